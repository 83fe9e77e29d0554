/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Inputs that look like what hosts record, in the Windows DIB layout (B, G,
 * R, 0 per pixel, rows bottom-up, stride 4 x width):
 *  - a test-pattern-like picture: colour bars scrolling one pixel a frame, a
 *    black box bouncing across, and a frame counter of flat cells that flip
 *    between black and white (in binary, so that many flip at once on
 *    whole-second frames such as 100 or 128), as a caption's digits do;
 *  - a natural-looking picture: FFmpeg's mandelbrot source, zooming in,
 *    rendered through libavfilter;
 *  - any other of FFmpeg's sources (a cellular automaton, noise) the same
 *    way, for pictures that are hard to code.
 */
#ifndef VANTROPEU_TESTS_PRODUCER_TEST_SOURCES_H
#define VANTROPEU_TESTS_PRODUCER_TEST_SOURCES_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace test_sources {

// Frame index of the bars-and-counter pattern.
std::vector<std::uint8_t> CounterPatternFrame(int width, int height, int index);

// A DIB frame (rows bottom-up, stride bytes each; 4 x width when 0) as a
// picture of to_width x to_height, rows top first and unpadded, scaled by
// libswscale's bilinear filter where the sizes differ.
std::vector<std::uint8_t> TopFirstPicture(const std::vector<std::uint8_t>& frame, int width, int height, int to_width,
                                          int to_height, int stride = 0);

// The mandelbrot source's description at a size and rate.
std::string MandelbrotSource(int width, int height, double fps);

// Frames of one of FFmpeg's sources, described as libavfilter's graphs
// describe it (source=option=value:...), scaled to width x height, in order.
class FilterFrames {
public:
    FilterFrames(const std::string& source, int width, int height);
    ~FilterFrames();
    FilterFrames(const FilterFrames&) = delete;
    FilterFrames& operator=(const FilterFrames&) = delete;

    bool opened() const { return graph_ != nullptr; }
    const std::string& error() const { return error_; }
    // The next frame; false once the source fails.
    bool Next(std::vector<std::uint8_t>& frame);

private:
    struct Graph;
    std::unique_ptr<Graph> graph_;
    int width_;
    int height_;
    std::string error_;
};

// What a test feeds: one of the two sources above by name ("pattern",
// "mandelbrot").
class FrameSource {
public:
    FrameSource(const std::string& name, int width, int height, double fps);
    bool ok() const { return mandelbrot_ == nullptr || mandelbrot_->opened(); }
    std::string error() const { return mandelbrot_ != nullptr ? mandelbrot_->error() : std::string(); }
    // The frame of the given index; frames are asked for in order.
    const std::vector<std::uint8_t>& Frame(int index);

private:
    int width_;
    int height_;
    std::unique_ptr<FilterFrames> mandelbrot_;
    std::vector<std::uint8_t> frame_;
};

}  // namespace test_sources

#endif
