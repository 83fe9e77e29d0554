/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What the SDK's and the recorder's libswscale conversions share: how many
 * slice threads a conversion gets, and frames that convert from or into
 * bytes someone else owns.
 */
#ifndef VANTROPEU_PRODUCER_SCALER_SUPPORT_H
#define VANTROPEU_PRODUCER_SCALER_SUPPORT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/cpu.h>
}

namespace scaler_support {

// More threads than this only cost CPU time at every size we convert.
constexpr int kMaxScalerThreads = 4;

// One slice thread for every `pixels_per_thread` pixels, at least one, at
// most kMaxScalerThreads and the cores this process may run on (its CPU
// affinity, not all of the machine's).
inline int ScalerThreads(int width, int height, int pixels_per_thread) {
    const int cores = std::max(1, av_cpu_count());
    return std::clamp(width * height / pixels_per_thread, 1, std::min(cores, kMaxScalerThreads));
}

// A buffer reference to bytes that outlive the frame it is put in: it
// frees nothing.
inline AVBufferRef* BorrowedBuffer(std::uint8_t* data, std::size_t size, int flags) {
    return av_buffer_create(
        data, size, [](void*, std::uint8_t*) {}, nullptr, flags);
}

}  // namespace scaler_support

#endif
