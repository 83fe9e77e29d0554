/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Tells when a picture begins a new scene, so that the encoder codes it as
 * a key frame: players seek to it, and a cut costs no worse prediction.
 *
 * The measure is taken from the luma of a sparse grid of the picture (one
 * sample in every 4 x 4 pixels) against the previous picture's: how much
 * of the brightness histogram (32 bins) moves, which motion and small
 * changes leave nearly alone, and how far the samples in the same places
 * lie apart, which tells a cut between scenes of alike brightness from a
 * fade. A picture is a new scene when a third of its histogram moves, or a
 * fifth moves and its samples differ by a tenth of the range on average.
 *
 * The grid may be taken row by row by a pass that writes the picture
 * anyway (the black-level correction, black_level.h), so that its rows are
 * not read a second time: BeginPicture, SampleRow for each grid row from
 * the top, then EndPicture, which decides as IsNewScene does.
 */
#ifndef VANTROPEU_PRODUCER_SCENE_CHANGE_H
#define VANTROPEU_PRODUCER_SCENE_CHANGE_H

#include <array>
#include <cstdint>
#include <vector>

struct AVFrame;

namespace encsession {

class SceneChangeDetector {
public:
    // How a picture compares with the previous one.
    struct Difference {
        double histogram = 0.0;  // share of the samples that changed bins, 0 to 1
        double samples = 0.0;    // mean difference of the samples, 0 to 255
    };

    // Takes the next picture (YUV 4:2:0); true when it begins a new scene.
    bool IsNewScene(const AVFrame* picture);
    const Difference& last_difference() const { return last_; }

    // The next picture's grid, taken row by row: whether luma row y is one
    // of the grid's, and its samples from the row's `width` luma values.
    static bool IsGridRow(int y) { return y % kGridStep == kGridStep / 2; }
    void BeginPicture();
    void SampleRow(const std::uint8_t* row, int width);
    // True when the picture sampled since BeginPicture begins a new scene.
    bool EndPicture();

private:
    static constexpr int kBins = 32;
    static constexpr int kGridStep = 4;
    std::vector<std::uint8_t> previous_samples_;
    std::vector<std::uint8_t> samples_;
    std::array<int, kBins> previous_histogram_{};
    std::array<int, kBins> histogram_{};
    bool has_previous_ = false;
    Difference last_;
};

}  // namespace encsession

#endif
