/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The bytes of one pushed frame, held by the pushing thread and refilled for
 * every frame. Its start is aligned for libswscale's widest stores, so that a
 * decoded picture is converted straight into it rather than through a
 * second, aligned frame that is then copied over.
 */
#ifndef VANTROPEU_RECORDER_FRAME_BUFFER_H
#define VANTROPEU_RECORDER_FRAME_BUFFER_H

#include <cstddef>
#include <new>
#include <vector>

// libswscale's AVX2 stores want 32 bytes; a cache line is more than enough.
constexpr std::size_t kFrameAlignment = 64;

template <typename T>
struct FrameAllocator {
    using value_type = T;
    FrameAllocator() = default;
    template <typename U>
    FrameAllocator(const FrameAllocator<U>&) {}
    T* allocate(std::size_t count) {
        return static_cast<T*>(::operator new (count * sizeof(T), std::align_val_t{kFrameAlignment}));
    }
    void deallocate(T* bytes, std::size_t) { ::operator delete (bytes, std::align_val_t{kFrameAlignment}); }
    template <typename U>
    bool operator==(const FrameAllocator<U>&) const {
        return true;
    }
};

using FrameBuffer = std::vector<unsigned char, FrameAllocator<unsigned char>>;

#endif
