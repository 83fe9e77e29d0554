/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * How many bits a second the video encoder may spend so that the whole
 * file keeps to its audience: the audience's video rate, or less when the
 * audio stream and the container's own bytes (each packet's header, each
 * video frame's header, the index) would take the file above the
 * audience's total.
 */
#ifndef VANTROPEU_PRODUCER_BIT_RATE_BUDGET_H
#define VANTROPEU_PRODUCER_BIT_RATE_BUDGET_H

#include "session_settings.h"

namespace encsession {

// Samples in one AC-3 frame, which the file holds one to a packet.
constexpr int kAc3FrameSamples = 1536;

// The container's bits a second for packets at these rates.
double ContainerBitsPerSecond(double video_packets_per_second, double audio_packets_per_second);

// The video encoder's rate for an encode's settings (which have video).
int VideoBitRateBudget(const SessionSettings& settings);

}  // namespace encsession

#endif
