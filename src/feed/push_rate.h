/*
 * The rate at which a host pushes one stream, against the wall clock: the
 * media time queued after the first push over the wall time from the first
 * push to the latest, each push stamped when it came in. The pushing thread
 * records and never waits; any thread reads. A sequence count around each
 * record lets a reader take the values of one record together: one that
 * finds the count odd or changed reads again.
 */
#ifndef VANTROPEU_FEED_PUSH_RATE_H
#define VANTROPEU_FEED_PUSH_RATE_H

#include <atomic>
#include <cstdint>

namespace feed {

class PushRate {
public:
    struct Reading {
        std::int64_t span_us;   // wall time from the first push to the latest
        std::int64_t units;     // frames or bytes queued after the first push
        std::int64_t media_ns;  // their media time
    };

    // One queued push of `units` lasting `media_ns`, that came in at `now_us`.
    void Record(std::int64_t now_us, std::int64_t units, std::int64_t media_ns);
    Reading Read() const;

private:
    std::atomic<std::uint32_t> sequence_{0};
    std::atomic<bool> started_{false};
    std::atomic<std::int64_t> first_us_{0};
    std::atomic<std::int64_t> last_us_{0};
    std::atomic<std::int64_t> units_{0};
    std::atomic<std::int64_t> media_ns_{0};
};

// Units per second of wall time; 0 until two pushes lie apart in time.
double UnitsPerSecond(const PushRate::Reading& reading);
// Media time gained on the wall clock, in milliseconds per hour of wall time:
// a capture of 29.97 frames a second that declares 30 gives -3600. 0 until
// two pushes lie apart in time.
double DriftMsPerHour(const PushRate::Reading& reading);
// The same of `stream` against `reference` (both read at one moment): in
// milliseconds per hour of the reference's media time. 0 until both have a rate.
double DriftMsPerHour(const PushRate::Reading& stream, const PushRate::Reading& reference);

}  // namespace feed

#endif
