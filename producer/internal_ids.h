/*
 * Identifiers through which the SDK finds its own objects behind the
 * interfaces handed back to it, so that objects of another implementation
 * are refused instead of misread.
 */
#ifndef VANTROPEU_PRODUCER_INTERNAL_IDS_H
#define VANTROPEU_PRODUCER_INTERNAL_IDS_H

#include "com_object.h"

namespace encsession {

constexpr Guid kIidOwnMediaInput = {0x5D1B6F0A, 0x3C2E, 0x4A77, {0x9B, 0x41, 0x6E, 0x0F, 0x2A, 0x88, 0xC3, 0x21}};
constexpr Guid kIidOwnPrefilter = {0x5D1B6F0A, 0x3C2E, 0x4A77, {0x9B, 0x41, 0x6E, 0x0F, 0x2A, 0x88, 0xC3, 0x22}};
constexpr Guid kIidOwnOutputProfile = {0x5D1B6F0A, 0x3C2E, 0x4A77, {0x9B, 0x41, 0x6E, 0x0F, 0x2A, 0x88, 0xC3, 0x23}};
constexpr Guid kIidOwnDestination = {0x5D1B6F0A, 0x3C2E, 0x4A77, {0x9B, 0x41, 0x6E, 0x0F, 0x2A, 0x88, 0xC3, 0x24}};
constexpr Guid kIidOwnMediaProfile = {0x5D1B6F0A, 0x3C2E, 0x4A77, {0x9B, 0x41, 0x6E, 0x0F, 0x2A, 0x88, 0xC3, 0x25}};
constexpr Guid kIidOwnAudience = {0x5D1B6F0A, 0x3C2E, 0x4A77, {0x9B, 0x41, 0x6E, 0x0F, 0x2A, 0x88, 0xC3, 0x26}};

// The SDK's own object of type T behind an interface, with a new
// reference; empty for foreign objects. T answers own_iid with itself.
template <typename T>
Ref<T> OwnObject(producer::IBase* object, const Guid& own_iid) {
    if (object == nullptr) {
        return Ref<T>();
    }
    void* own = nullptr;
    if (object->QueryInterface(&own_iid, &own) < 0 || own == nullptr) {
        return Ref<T>();
    }
    return Ref<T>(static_cast<T*>(own));
}

}  // namespace encsession

#endif
