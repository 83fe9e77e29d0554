/*
 * Reference counting and interface lookup shared by every object of the
 * SDK. Objects start with one reference, owned by whoever created them, and
 * delete themselves when the last one is released. Counts are atomic: the
 * host's threads and the SDK's worker release objects concurrently.
 */
#ifndef VANTROPEU_PRODUCER_COM_OBJECT_H
#define VANTROPEU_PRODUCER_COM_OBJECT_H

#include <atomic>
#include <initializer_list>

#include "producer_sdk.h"

namespace encsession {

using producer::Guid;
using producer::Status;

// Counted object implementing one interface. Self is the final class.
template <typename Interface, typename Self>
class RefCounted : public Interface {
public:
    std::uint32_t VT_STDCALL AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }

    std::uint32_t VT_STDCALL Release() override {
        const std::uint32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            delete static_cast<Self*>(this);
        }
        return left;
    }

    // Answers for the base interface and for each identifier in iids, which
    // all name Interface or one of its bases.
    Status AnswerQuery(const Guid* iid, void** out, std::initializer_list<const Guid*> iids) {
        if (out == nullptr) {
            return producer::kNullPointer;
        }
        *out = nullptr;
        if (iid == nullptr) {
            return producer::kNoInterface;
        }
        bool known = *iid == producer::IBase::kIid;
        for (const Guid* candidate : iids) {
            known = known || *iid == *candidate;
        }
        if (!known) {
            return producer::kNoInterface;
        }
        AddRef();
        *out = static_cast<Interface*>(this);
        return producer::kOk;
    }

protected:
    RefCounted() = default;
    ~RefCounted() = default;

private:
    std::atomic<std::uint32_t> count_{1};
};

// A counted reference that releases on scope exit.
template <typename T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* adopted) : object_(adopted) {}
    Ref(const Ref& other) : object_(other.object_) {
        if (object_ != nullptr) {
            object_->AddRef();
        }
    }
    Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    Ref& operator=(Ref other) noexcept {
        T* held = object_;
        object_ = other.object_;
        other.object_ = held;
        return *this;
    }
    ~Ref() { Reset(); }

    static Ref Share(T* object) {
        if (object != nullptr) {
            object->AddRef();
        }
        return Ref(object);
    }
    void Reset() {
        if (object_ != nullptr) {
            T* held = object_;
            object_ = nullptr;
            held->Release();
        }
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Hands the reference to the caller.
    T* Detach() {
        T* held = object_;
        object_ = nullptr;
        return held;
    }

private:
    T* object_ = nullptr;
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
// reference; empty for foreign objects. T answers T::kOwnIid with itself.
template <typename T>
Ref<T> OwnObject(producer::IBase* object) {
    if (object == nullptr) {
        return Ref<T>();
    }
    void* own = nullptr;
    if (object->QueryInterface(&T::kOwnIid, &own) < 0 || own == nullptr) {
        return Ref<T>();
    }
    return Ref<T>(static_cast<T*>(own));
}

}  // namespace encsession

#endif
