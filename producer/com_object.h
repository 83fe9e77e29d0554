/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What every object of the SDK shares: the reference counting and the
 * interface lookup of producer::RefCounted, references held in SdkRef, and
 * the lookup of the SDK's own objects behind the interfaces handed back to
 * it, so that objects of another implementation are refused instead of
 * misread. Objects start with one reference, owned by whoever created them,
 * and delete themselves when the last one is released.
 */
#ifndef VANTROPEU_PRODUCER_COM_OBJECT_H
#define VANTROPEU_PRODUCER_COM_OBJECT_H

#include <type_traits>

#include "producer_sdk.h"
#include "ref_counted.h"
#include "sdk_ref.h"

namespace encsession {

using producer::Guid;
using producer::SdkRef;
using producer::Status;

// Whether T carries kOwnIid, the identifier that finds the SDK's own T.
template <typename T, typename = void>
struct HasOwnIid : std::false_type {};
template <typename T>
struct HasOwnIid<T, std::void_t<decltype(T::kOwnIid)>> : std::true_type {};

// An SDK object: Self, the final class, implements Interfaces. A Self that
// carries kOwnIid answers it with itself.
template <typename Self, typename... Interfaces>
class SdkObject : public producer::RefCounted<Interfaces...> {
protected:
    Status QueryOther(const Guid& iid, void** out) override {
        if constexpr (HasOwnIid<Self>::value) {
            if (iid == Self::kOwnIid) {
                this->AddRef();
                *out = static_cast<Self*>(this);
                return producer::kOk;
            }
        }
        return producer::kNoInterface;
    }
};

// Stores a new reference on object into *out for the caller.
template <typename Interface, typename T>
Status HandOut(T* object, Interface** out) {
    if (out == nullptr) {
        return producer::kNullPointer;
    }
    object->AddRef();
    *out = static_cast<Interface*>(object);
    return producer::kOk;
}

// The SDK's own object of type T behind an interface, with a new
// reference; empty for foreign objects.
template <typename T>
SdkRef<T> OwnObject(producer::IBase* object) {
    static_assert(HasOwnIid<T>::value, "only objects that carry kOwnIid are found behind an interface");
    if (object == nullptr) {
        return SdkRef<T>();
    }
    void* own = nullptr;
    if (object->QueryInterface(&T::kOwnIid, &own) < 0 || own == nullptr) {
        return SdkRef<T>();
    }
    return SdkRef<T>(static_cast<T*>(own));
}

}  // namespace encsession

#endif
