/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* How long each waiting thread of the feed sleeps at the most between two
 * looks. How long a quiet stream may hold the other back is the SDK's and
 * the library's one bound (quiet_stream_bound.h). */
#ifndef VANTROPEU_FEED_POLL_INTERVALS_H
#define VANTROPEU_FEED_POLL_INTERVALS_H

namespace feed {

constexpr unsigned int kAudioWaitMs = 20;   // an audio push waiting for room
constexpr unsigned int kVideoWaitMs = 50;   // a video push waiting for room
constexpr unsigned int kWriterPollMs = 20;  // a writer pacing: its looks time a quiet stream's hold
// A writer on an empty queue: an append, a flush, Stop and a failure each
// raise its signal, so the bound is only a net for a raise forgotten.
constexpr unsigned int kWriterIdleMs = 250;

}  // namespace feed

#endif
