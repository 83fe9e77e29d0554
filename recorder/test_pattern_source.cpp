/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The pattern is drawn top-down into a scratch picture and stored bottom-up
 * in the frame, as the encoder expects. Digits come from a 3×5 bitmap font
 * scaled to the frame, so the counter stays readable at any size.
 */
#include "test_pattern_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

struct Bgr {
    unsigned char b, g, r;
};

// White, yellow, cyan, green, magenta, red, blue: the usual bars.
const Bgr kBars[] = {{235, 235, 235}, {16, 235, 235}, {235, 235, 16}, {16, 235, 16},
                     {235, 16, 235},  {16, 16, 235},  {235, 16, 16}};

// 3 columns × 5 rows per glyph, top row first, bit 2 the left column.
const unsigned char kDigitFont[11][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {0, 2, 0, 2, 0},  // ':'
};

class TestPatternVideo : public VideoSource {
public:
    TestPatternVideo(int width, int height, double fps) : width_(width), height_(height), fps_(fps) {}

    bool ReadFrame(long long index, FrameBuffer& frame) override {
        frame.resize(static_cast<size_t>(width_) * height_ * 4);
        frame_ = &frame;
        DrawBars(index);
        DrawMovingBox(index);
        DrawCaption(index);
        return true;
    }

private:
    // Row y counted from the top of the picture.
    unsigned char* Pixel(int x, int y) {
        return frame_->data() + (static_cast<size_t>(height_ - 1 - y) * width_ + x) * 4;
    }

    void Fill(int x0, int y0, int x1, int y1, Bgr colour) {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0);
        x1 = std::min(x1, width_), y1 = std::min(y1, height_);
        for (int y = y0; y < y1; ++y) {
            unsigned char* p = Pixel(x0, y);
            for (int x = x0; x < x1; ++x, p += 4) {
                p[0] = colour.b, p[1] = colour.g, p[2] = colour.r, p[3] = 0;
            }
        }
    }

    // The bars scroll one pixel per frame so that motion is visible.
    void DrawBars(long long index) {
        const int bars = static_cast<int>(std::size(kBars));
        for (int y = 0; y < height_; ++y) {
            unsigned char* p = Pixel(0, y);
            const unsigned char shade = static_cast<unsigned char>(255 * y / height_);
            for (int x = 0; x < width_; ++x, p += 4) {
                const long long shifted = (x + index) % width_;
                const Bgr bar = kBars[shifted * bars / width_];
                p[0] = static_cast<unsigned char>((bar.b * 3 + shade) / 4);
                p[1] = static_cast<unsigned char>((bar.g * 3 + shade) / 4);
                p[2] = static_cast<unsigned char>((bar.r * 3 + shade) / 4);
                p[3] = 0;
            }
        }
    }

    // A black box that bounces across the picture once every two seconds.
    void DrawMovingBox(long long index) {
        const int side = std::max(8, height_ / 6);
        const double period = 2.0 * fps_;
        const double phase = std::fmod(static_cast<double>(index), period) / period;
        const double travel = phase < 0.5 ? phase * 2 : (1 - phase) * 2;
        const int x = static_cast<int>(travel * (width_ - side));
        const int y = height_ / 2 - side / 2;
        Fill(x, y, x + side, y + side, {16, 16, 16});
    }

    void DrawGlyph(int glyph, int x0, int y0, int scale, Bgr colour) {
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 3; ++column) {
                if (kDigitFont[glyph][row] & (4 >> column)) {
                    Fill(x0 + column * scale, y0 + row * scale, x0 + (column + 1) * scale, y0 + (row + 1) * scale,
                         colour);
                }
            }
        }
    }

    void DrawText(const char* text, int x, int y, int scale) {
        for (; *text != 0; ++text, x += 4 * scale) {
            const int glyph = *text == ':' ? 10 : *text - '0';
            if (glyph >= 0 && glyph <= 10) DrawGlyph(glyph, x, y, scale, {255, 255, 255});
        }
    }

    // Frame counter and time code (HH:MM:SS:FF) on a dark band at the top.
    void DrawCaption(long long index) {
        const int scale = std::max(1, height_ / 60);
        const int band = 7 * scale;
        Fill(0, 0, width_, band * 2 + scale, {0, 0, 0});
        const long long whole_fps = std::max(1LL, std::llround(fps_));
        const long long seconds = static_cast<long long>(index / fps_);
        char counter[32], timecode[96];
        std::snprintf(counter, sizeof counter, "%06lld", index);
        std::snprintf(timecode, sizeof timecode, "%02lld:%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60, index % whole_fps);
        DrawText(counter, scale, scale, scale);
        DrawText(timecode, scale, band + scale, scale);
    }

    int width_, height_;
    double fps_;
    FrameBuffer* frame_ = nullptr;
};

class TestToneAudio : public AudioSource {
public:
    int ReadSamples(int16_t* samples, int count) override {
        // A quarter of full scale leaves room for the encoder's gain prefilter.
        const double amplitude = 0.25 * 32767;
        for (int i = 0; i < count; ++i, ++position_) {
            const double t = static_cast<double>(position_) / kAudioRate;
            const auto value = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * kTestToneHz * t)));
            samples[2 * i] = value;
            samples[2 * i + 1] = value;
        }
        return count;
    }

private:
    long long position_ = 0;
};

}  // namespace

MediaInput OpenTestPattern(const RecorderOptions& options) {
    MediaInput input;
    input.width = options.width > 0 ? options.width : kTestPatternWidth;
    input.height = options.height > 0 ? options.height : kTestPatternHeight;
    // Drawn and pushed at the size asked: the SDK scales it to the audience's cap.
    input.asked_width = input.width;
    input.asked_height = input.height;
    input.fps = options.fps > 0 ? options.fps : kTestPatternFps;
    input.live = true;
    input.duration_seconds = options.duration_seconds > 0 ? options.duration_seconds : kTestPatternSeconds;
    input.video = std::make_unique<TestPatternVideo>(input.width, input.height, input.fps);
    if (options.audio) input.audio = std::make_unique<TestToneAudio>();
    input.description = "the test pattern";
    return input;
}
