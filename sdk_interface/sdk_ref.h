/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * SdkRef: one counted reference on an SDK object, released when the holder
 * goes out of scope; a copy adds a reference of its own. Set-up steps keep
 * their local references in these, so that "each step releases what it
 * holds only locally" holds on every path.
 */
#ifndef VANTROPEU_SDK_INTERFACE_SDK_REF_H
#define VANTROPEU_SDK_INTERFACE_SDK_REF_H

#include "producer_sdk.h"

namespace producer {

template <typename T>
class SdkRef {
public:
    SdkRef() = default;
    explicit SdkRef(T* adopted) : object_(adopted) {}
    // A copy holds a reference of its own.
    SdkRef(const SdkRef& other) : object_(other.object_) {
        if (object_ != nullptr) {
            object_->AddRef();
        }
    }
    SdkRef(SdkRef&& other) noexcept : object_(other.Detach()) {}
    SdkRef& operator=(SdkRef other) noexcept {
        T* held = object_;
        object_ = other.object_;
        other.object_ = held;
        return *this;
    }
    ~SdkRef() { Reset(); }

    // A new reference on an object that someone else holds.
    static SdkRef Share(T* object) {
        if (object != nullptr) {
            object->AddRef();
        }
        return SdkRef(object);
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Place for an out reference: releases what is held first.
    T** out() {
        Reset();
        return &object_;
    }

    void Reset() {
        if (object_ != nullptr) {
            T* object = object_;
            object_ = nullptr;
            object->Release();
        }
    }

    // Hands the reference to a field of the caller's.
    T* Detach() {
        T* object = object_;
        object_ = nullptr;
        return object;
    }

private:
    T* object_ = nullptr;
};

// The typed queries into a reference, which releases what it held first.
template <typename T>
Status QueryInterface(IBase* object, SdkRef<T>& out) {
    return QueryInterface(object, out.out());
}

template <typename T>
Status CreateObject(IJobFactory* factory, SdkRef<T>& out) {
    return CreateObject(factory, out.out());
}

template <typename T>
Status BuildObject(IJobFactory* factory, IPropertyBag* properties, SdkRef<T>& out) {
    return BuildObject(factory, properties, out.out());
}

// Releases the reference in a field, if any, and clears the field.
template <typename T>
inline void ReleaseField(T*& field) {
    if (field != nullptr) {
        T* object = field;
        field = nullptr;
        object->Release();
    }
}

}  // namespace producer

#endif
