/*
 * How the bytes of a video sample lie. A sample carries only its byte
 * count, height x stride of 32-bit pixels; the pin knows the size the host
 * set. A capture host may still send frames of another size (a window that
 * was resized) or with padded rows, so the layout is read from the sample:
 *
 *  - the pin's size with rows of 4 x width bytes, or padded by less than a
 *    fifth, is taken at once: it is what hosts send;
 *  - otherwise every layout the byte count allows is a candidate: each
 *    size of unpadded rows whose aspect ratio lies within 8 times the pin's
 *    (rows of the pin's height holding whole pixels are a wider frame, not
 *    padding), and the pin's size with rows padded wider when they do not. The candidate whose rows
 *    follow on from each other best wins (pictures change little from one
 *    row to the next, while a wrong width shears them), the one nearest the
 *    pin's aspect ratio among those about as good.
 *
 * Only the sample's own bytes are read. A byte count that allows no layout
 * (not whole pixels, too few for a picture) has none.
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

// The layout of the sample of `bytes` bytes at `frame`, sent to a pin of
// the given size.
std::optional<FrameLayout> InferFrameLayout(const std::uint8_t* frame, std::uint64_t bytes, int pin_width,
                                            int pin_height);

}  // namespace encsession

#endif
