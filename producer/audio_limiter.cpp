/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "audio_limiter.h"

#include <algorithm>
#include <cmath>

namespace encsession {

// Resets all state, so it must come before each new stream. At 48000 Hz the window is 240 frames
// and the delay 239; a gain of 6 dB becomes a factor of about 1.995.
void AudioLimiter::Open(int channels, int sample_rate, double gain_db) {
    channels_ = channels;
    window_ = std::max(2, static_cast<int>(std::lround(kLookAheadSeconds * sample_rate)));
    gain_ = std::pow(10.0, gain_db / 20.0);
    release_ = 1.0 - std::exp(-1.0 / (kReleaseSeconds * sample_rate));
    taken_ = 0;
    held_.assign(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(window_), 0.0f));
    run_frames_.assign(static_cast<std::size_t>(window_), 0);
    run_gains_.assign(static_cast<std::size_t>(window_), 1.0);
    run_begin_ = 0;
    run_size_ = 0;
    // The average starts as if a window of quiet frames had gone before. The sum must match the
    // array from the start, since Push only adds differences to it.
    released_.assign(static_cast<std::size_t>(window_), 1.0);
    released_sum_ = window_;
    last_released_ = 1.0;
}

void AudioLimiter::KeepSmallestNeed(long long frame, double need) {
    const std::size_t window = static_cast<std::size_t>(window_);
    // Needs at least as large as this one can never be the window's
    // smallest again.
    while (run_size_ > 0 && run_gains_[(run_begin_ + run_size_ - 1) % window] >= need) {
        --run_size_;
    }
    const std::size_t back = (run_begin_ + run_size_) % window;
    run_frames_[back] = frame;
    run_gains_[back] = need;
    ++run_size_;
    // Needs that have left the window.
    while (run_frames_[run_begin_] <= frame - window_) {
        run_begin_ = (run_begin_ + 1) % window;
        --run_size_;
    }
}

double AudioLimiter::Push(const float* const* planes, int index) {
    const long long frame = taken_++;
    // Overwrites the sample one window older, which the Release after the previous Push has
    // already given out; the two must therefore alternate.
    const std::size_t slot = static_cast<std::size_t>(frame % window_);
    double peak = 0.0;
    for (int c = 0; c < channels_; ++c) {
        const float sample = planes != nullptr ? planes[c][index] : 0.0f;
        held_[static_cast<std::size_t>(c)][slot] = sample;
        peak = std::max(peak, std::fabs(gain_ * sample));
    }
    // An amplified peak of 1.932 needs 0.966 / 1.932 = 0.5.
    KeepSmallestNeed(frame, peak > kCeiling ? kCeiling / peak : 1.0);
    const double smallest = run_gains_[run_begin_];
    // The gain drops to a smaller need at once but climbs back only by the release share of the
    // remaining distance.
    const double released = std::min(smallest, last_released_ + (1.0 - last_released_) * release_);
    last_released_ = released;
    // The gain one window old must be subtracted before its slot is overwritten.
    released_sum_ += released - released_[slot];
    released_[slot] = released;
    if (slot == static_cast<std::size_t>(window_ - 1)) {
        // Summed afresh once a window, so that rounding does not build up.
        released_sum_ = 0.0;
        for (double value : released_) {
            released_sum_ += value;
        }
    }
    return gain_ * released_sum_ / window_;
}

bool AudioLimiter::Release(float* const* planes, int at, double gain, long long real_frames) {
    // With a window of 240, frame 0 leaves once 240 frames have been taken.
    const long long leaving = taken_ - 1 - delay();
    if (leaving < 0 || leaving >= real_frames) {
        return false;
    }
    // The frame leaving sits in the slot after the one just taken.
    const std::size_t slot = static_cast<std::size_t>(leaving % window_);
    for (int c = 0; c < channels_; ++c) {
        planes[c][at] = static_cast<float>(held_[static_cast<std::size_t>(c)][slot] * gain);
    }
    return true;
}

// Works in place because ready never passes i: each write lands on a sample already read. With a
// window of 240, a first block of 1000 frames returns 761.
int AudioLimiter::Process(float* const* planes, int count) {
    int ready = 0;
    for (int i = 0; i < count; ++i) {
        const double gain = Push(planes, i);
        ready += Release(planes, ready, gain, taken_) ? 1 : 0;
    }
    return ready;
}

// Pushes silence to move the held frames out, so the planes need room for them. That silence
// counts in taken_, so Open must run before more audio is processed.
int AudioLimiter::Flush(float* const* planes) {
    const long long real_frames = taken_;
    int ready = 0;
    for (int i = 0; i < delay(); ++i) {
        const double gain = Push(nullptr, 0);
        ready += Release(planes, ready, gain, real_frames) ? 1 : 0;
    }
    return ready;
}

}  // namespace encsession
