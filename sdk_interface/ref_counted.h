/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * RefCounted: the counted-reference half of an SDK object, for every object
 * that implements interfaces of producer_sdk.h. It counts references
 * atomically (the host's threads and an SDK's workers add and release them
 * concurrently), starts at the one reference its creator holds, and answers
 * QueryInterface for the base interface and for every identifier that its
 * interfaces carry, their bases' included. The concrete object's destructor
 * is virtual, so that the last Release deletes the whole object.
 */
#ifndef VANTROPEU_SDK_INTERFACE_REF_COUNTED_H
#define VANTROPEU_SDK_INTERFACE_REF_COUNTED_H

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "producer_sdk.h"

namespace producer {

// Whether interface I is asked for by iid: its own identifier or that of a
// base other than IBase.
template <typename I>
bool IsAskedFor(const Guid& iid) {
    if constexpr (kHasIid<I>) {
        if (iid == I::kIid) {
            return true;
        }
    }
    if constexpr (std::is_base_of_v<IPropertyBag, I> && !std::is_same_v<IPropertyBag, I>) {
        return iid == IPropertyBag::kIid;
    }
    return false;
}

enum class Lifetime {
    kDeletedAtZero,   // the last Release deletes the object
    kOwnedElsewhere,  // it lives on a stack or in a field: counted, never deleted
};

// Counts the references of an object that implements Interfaces; the
// first of them stands for the base interface.
template <typename First, typename... Others>
class RefCounted : public First, public Others... {
public:
    Status VT_STDCALL QueryInterface(const Guid* iid, void** out) override {
        if (out == nullptr) {
            return kNullPointer;
        }
        *out = nullptr;
        if (iid == nullptr) {
            return kNoInterface;
        }
        if (*iid == IBase::kIid || IsAskedFor<First>(*iid)) {
            *out = static_cast<First*>(this);
        } else if (!(AnswerAs<Others>(*iid, out) || ...)) {
            return QueryOther(*iid, out);
        }
        // The count itself, not a subclass's AddRef: an answered query is
        // no call of AddRef.
        RefCounted::AddRef();
        return kOk;
    }

    std::uint32_t VT_STDCALL AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }

    // The count left is the one this decrement produced: reading the count
    // again could read an object that another thread has just deleted.
    std::uint32_t VT_STDCALL Release() override {
        const std::uint32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0 && lifetime_ == Lifetime::kDeletedAtZero) {
            delete this;
        }
        return left;
    }

protected:
    explicit RefCounted(Lifetime lifetime = Lifetime::kDeletedAtZero) : lifetime_(lifetime) {}
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

    // Identifiers that no interface of the object carries: a subclass that
    // answers one stores a counted reference in *out and returns kOk.
    virtual Status QueryOther(const Guid& /*iid*/, void** /*out*/) { return kNoInterface; }

private:
    template <typename I>
    bool AnswerAs(const Guid& iid, void** out) {
        if (!IsAskedFor<I>(iid)) {
            return false;
        }
        *out = static_cast<I*>(this);
        return true;
    }

    std::atomic<std::uint32_t> count_{1};
    const Lifetime lifetime_;
};

}  // namespace producer

#endif
