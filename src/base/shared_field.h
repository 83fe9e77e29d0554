/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Fields that other threads read without a lock (flags, counts, time stamps,
 * the last-error code) are plain in the public header and accessed here, each
 * as one whole atomic value, so that no reader sees a torn or stale-forever value.
 */
#ifndef VANTROPEU_BASE_SHARED_FIELD_H
#define VANTROPEU_BASE_SHARED_FIELD_H

#include <atomic>

namespace shared {

// Reading changes nothing, so it is allowed on a field seen as const.
template <typename T>
inline T Load(const T& field) {
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_seq_cst);
}

template <typename T, typename V>
inline void Store(T& field, V value) {
    std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_seq_cst);
}

template <typename T>
inline T Increment(T& field) {
    return std::atomic_ref<T>(field).fetch_add(1, std::memory_order_seq_cst) + 1;
}

template <typename T>
inline T Decrement(T& field) {
    return std::atomic_ref<T>(field).fetch_sub(1, std::memory_order_seq_cst) - 1;
}

}  // namespace shared

#endif
