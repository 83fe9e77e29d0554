/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* How long each waiting thread of the feed sleeps at the most between two
 * looks. How long a quiet stream may hold the other back is the SDK's and
 * the library's one bound (quiet_stream_bound.h). */
#ifndef VANTROPEU_FEED_POLL_INTERVALS_H
#define VANTROPEU_FEED_POLL_INTERVALS_H

namespace feed {

constexpr unsigned int kAudioWaitMs = 20;   // an audio push waiting for room
constexpr unsigned int kVideoWaitMs = 50;   // a video push waiting for room
constexpr unsigned int kWriterPollMs = 20;  // a writer on an empty queue or pacing

}  // namespace feed

#endif
