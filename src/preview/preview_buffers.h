/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The preview's process-wide buffers: shared by every preview object, kept
 * between draws and never freed. One DrawFrame runs at a time in the process.
 */
#ifndef VANTROPEU_PREVIEW_PREVIEW_BUFFERS_H
#define VANTROPEU_PREVIEW_PREVIEW_BUFFERS_H

#include <cstddef>
#include <cstdint>

// The latest drawn frame, its rows in reverse order (allocated with new[]).
extern unsigned char* g_preview_flip_buffer;
// Byte size (height x stride) of the latest drawn frame; the flip buffer holds
// at least that many bytes.
extern std::int32_t g_preview_flip_size;
// The latest scaled image as read back: client width x height x 4 bytes.
extern unsigned char* g_preview_scaled_buffer;
// Bytes that the scaled buffer holds; it grows with the client area.
extern std::size_t g_preview_scaled_size;

#endif
