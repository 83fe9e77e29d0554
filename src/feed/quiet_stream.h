/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The bounded hold of a quiet stream. A writer that is ahead of the other
 * stream waits for it, one sample at a time; but a stream that has gone
 * quiet must not hold the other back for good, or the host's push would wait
 * for room that nobody makes. As a muxer's interleaving delta does, the hold
 * is bounded in wall time: while the other stream's time stamp stands still,
 * the writer's waiting counts toward the bound whenever its own queue is full
 * or a host waits for room in it (its producer is held up: a host that
 * keeps the queue short by WaitForVideoRoom never fills it to its limit)
 * or the other stream has had no sample accepted
 * at all. Once the bound is reached the other stream counts as quiet and the
 * writer sends on without waiting, until the other stream's time stamp moves
 * again. The bound is the one the SDK awaits a silent stream by
 * (quiet_stream_bound.h); the encoder takes it unless a test sets another.
 */
#ifndef VANTROPEU_FEED_QUIET_STREAM_H
#define VANTROPEU_FEED_QUIET_STREAM_H

#include "quiet_stream_bound.h"

namespace feed {

class QuietStreamWatch {
public:
    enum Verdict { kHold, kTurnedQuiet, kQuiet };

    // One look during a pacing wait, with the other stream's time stamp.
    Verdict Look(long long other_pts, bool own_queue_full, unsigned long long now_ms, unsigned int bound_ms) {
        if (other_pts != watched_pts_) {
            watched_pts_ = other_pts;
            quiet_ = false;
            counting_ = false;
        }
        if (quiet_) {
            return kQuiet;
        }
        if (!own_queue_full && other_pts != 0) {
            counting_ = false;
            return kHold;
        }
        if (!counting_) {
            counting_ = true;
            counted_since_ms_ = now_ms;
        }
        if (now_ms - counted_since_ms_ < bound_ms) {
            return kHold;
        }
        quiet_ = true;
        return kTurnedQuiet;
    }

private:
    long long watched_pts_ = 0;
    bool quiet_ = false;
    bool counting_ = false;
    unsigned long long counted_since_ms_ = 0;
};

}  // namespace feed

#endif
