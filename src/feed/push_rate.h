/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The rate at which a host pushes one stream, against the wall clock. Each
 * queued push is stamped when it came in; the rate is the slope of the
 * least-squares line through (wall time since the first push, units and
 * media time queued after it), so that the jitter of a capture's arrivals
 * weighs less the longer it runs, instead of hanging on its first and
 * latest push. The pushing thread records and never waits; any thread
 * reads. A sequence count around each record lets a reader take the sums of
 * one record together: one that finds the count odd or changed reads again.
 */
#ifndef VANTROPEU_FEED_PUSH_RATE_H
#define VANTROPEU_FEED_PUSH_RATE_H

#include <atomic>
#include <cstdint>

namespace feed {

class PushRate {
public:
    struct Reading {
        std::int64_t span_us;     // wall time from the first push to the latest
        double units_per_second;  // frames or bytes; 0 until two pushes lie apart in time
        double media_per_wall;    // media time per wall time: 1 at the declared rate; 0 likewise
    };

    // One queued push of `units` lasting `media_ns`, that came in at `now_us`.
    void Record(std::int64_t now_us, std::int64_t units, std::int64_t media_ns);
    Reading Read() const;

private:
    struct Sums {
        double n, x, xx, units, x_units, media, x_media;
    };
    // The sums of the line fit over the pushes, x in seconds since the
    // first push; units and media are those queued after the first push.
    struct AtomicSums {
        std::atomic<double> n{0}, x{0}, xx{0}, units{0}, x_units{0}, media{0}, x_media{0};
    };

    std::atomic<std::uint32_t> sequence_{0};
    std::atomic<std::int64_t> first_us_{-1};  // -1 before the first push
    std::atomic<std::int64_t> last_us_{0};
    std::atomic<std::int64_t> units_after_first_{0};
    std::atomic<std::int64_t> media_ns_after_first_{0};
    AtomicSums sums_;
};

// Media time gained on the wall clock, in milliseconds per hour of wall time:
// a capture of 29.97 frames a second that declares 30 gives -3600. 0 until
// the stream has a rate.
double DriftMsPerHour(const PushRate::Reading& reading);
// The same of `stream` against `reference` (both read at one moment), in
// milliseconds per hour of the reference's media time. 0 until both have a rate.
double DriftMsPerHour(const PushRate::Reading& stream, const PushRate::Reading& reference);

}  // namespace feed

#endif
