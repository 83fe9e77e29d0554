/*
 * How the bytes of a video sample lie. A sample carries only its byte
 * count, height x stride of 32-bit pixels; the pin knows the size the host
 * set. A capture host may still send frames of another size (a window that
 * was resized) or with padded rows, so the layout is read from the byte
 * count, in this order of likelihood:
 *
 *  1. the pin's size, rows of 4 x width bytes or padded up to 5 x width;
 *  2. the pin's aspect ratio at another size, rows unpadded (a window scaled
 *     as a whole);
 *  3. the pin's width with another number of rows;
 *  4. the pin's height with rows of other whole pixels (a window made
 *     wider or narrower), else the pin's size with rows padded wider;
 *  5. unpadded rows of the size, among those the byte count allows, whose
 *     aspect ratio lies nearest the pin's, at most 4 times off it.
 *
 * A byte count that fits none of these (not whole pixels, too few for a
 * picture) has no layout.
 */
#ifndef VANTROPEU_PRODUCER_FRAME_LAYOUT_H
#define VANTROPEU_PRODUCER_FRAME_LAYOUT_H

#include <cstdint>
#include <optional>

namespace encsession {

constexpr int kBytesPerPixel = 4;

struct FrameLayout {
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes from one row to the next

    bool operator==(const FrameLayout&) const = default;
};

// The layout of a sample of `bytes` bytes sent to a pin of the given size.
std::optional<FrameLayout> InferFrameLayout(std::uint64_t bytes, int pin_width, int pin_height);

}  // namespace encsession

#endif
