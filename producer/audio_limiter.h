/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The audio gain prefilter: every sample multiplied by the gain, then a
 * look-ahead peak limiter that keeps the result at or below a ceiling just
 * under full scale by turning the gain down smoothly around loud peaks
 * instead of clipping them.
 *
 * For each sample the limiter works out the gain that would bring its
 * loudest channel down to the ceiling (1 where it is below). The gain
 * applied is the smallest of those over a window of look-ahead length,
 * recovering towards 1 at the release rate once the loud part has passed,
 * and averaged over the window again so that it moves without steps. Each
 * sample leaves the limiter one window behind its gain's computation, so
 * the gain has come down by the time the peak it answers leaves: the
 * output never exceeds the ceiling. A steady tone above about 100 Hz meets
 * a peak in every window and so keeps one gain throughout: it comes out
 * louder, not distorted.
 *
 * Channels share one gain, so that the stereo image stays. The limiter
 * delays its output by the window less one sample; it holds those samples
 * back instead of putting silence first, and Flush gives them out at the
 * end, so that the time line stays exact.
 */
#ifndef VANTROPEU_PRODUCER_AUDIO_LIMITER_H
#define VANTROPEU_PRODUCER_AUDIO_LIMITER_H

#include <cstddef>
#include <vector>

namespace encsession {

class AudioLimiter {
public:
    // Full scale is 1.0; the ceiling leaves a little room below it.
    static constexpr double kCeiling = 0.966;  // -0.3 dBFS
    static constexpr double kLookAheadSeconds = 0.005;
    static constexpr double kReleaseSeconds = 0.2;

    void Open(int channels, int sample_rate, double gain_db);

    // Takes count samples from each plane and writes in their place the
    // samples that are ready, which it returns the number of (count, once
    // the first window has passed).
    int Process(float* const* planes, int count);
    // Writes the samples held back (at most delay() of them) at the start
    // of each plane; returns how many.
    int Flush(float* const* planes);

    int delay() const { return window_ - 1; }
    double gain() const { return gain_; }

private:
    // Takes one sample frame (silence for null planes); returns the gain
    // for the frame that leaves.
    double Push(const float* const* planes, int index);
    // Keeps a frame's needed gain in the run of the window's smallest.
    void KeepSmallestNeed(long long frame, double need);
    // Writes the frame that leaves, amplified by gain, at index `at` of the
    // planes, unless the first window is still filling or it is not one of
    // the first real_frames frames taken.
    bool Release(float* const* planes, int at, double gain, long long real_frames);

    int channels_ = 0;
    int window_ = 1;
    double gain_ = 1.0;
    double release_ = 0.0;  // share of the way back to 1 a sample
    long long taken_ = 0;   // sample frames taken so far

    // The input, a window of it, per channel.
    std::vector<std::vector<float>> held_;
    // The needed gains of the window, as a rising run of (frame, gain): the
    // front is the window's smallest.
    std::vector<long long> run_frames_;
    std::vector<double> run_gains_;
    std::size_t run_begin_ = 0;
    std::size_t run_size_ = 0;
    // The released gains of the window and their sum.
    std::vector<double> released_;
    double released_sum_ = 0.0;
    double last_released_ = 1.0;
};

}  // namespace encsession

#endif
