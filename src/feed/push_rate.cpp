#include "push_rate.h"

namespace feed {

namespace {

constexpr double kMsPerHour = 3600.0 * 1000.0;

// Media time per wall time: 1 for a host that pushes at the declared rate.
double MediaPerWall(const PushRate::Reading& reading) {
    return reading.span_us > 0 ? static_cast<double>(reading.media_ns) / (static_cast<double>(reading.span_us) * 1000.0)
                               : 0.0;
}

}  // namespace

void PushRate::Record(std::int64_t now_us, std::int64_t units, std::int64_t media_ns) {
    const std::uint32_t sequence = sequence_.load();
    sequence_.store(sequence + 1);
    // The first push starts the span: its own media lies before it.
    if (!started_.load()) {
        started_.store(true);
        first_us_.store(now_us);
    } else {
        units_.store(units_.load() + units);
        media_ns_.store(media_ns_.load() + media_ns);
    }
    last_us_.store(now_us);
    sequence_.store(sequence + 2);
}

PushRate::Reading PushRate::Read() const {
    for (;;) {
        const std::uint32_t before = sequence_.load();
        const Reading reading{last_us_.load() - first_us_.load(), units_.load(), media_ns_.load()};
        if ((before & 1u) == 0 && sequence_.load() == before) {
            return reading;
        }
    }
}

double UnitsPerSecond(const PushRate::Reading& reading) {
    return reading.span_us > 0 ? static_cast<double>(reading.units) * 1e6 / static_cast<double>(reading.span_us) : 0.0;
}

double DriftMsPerHour(const PushRate::Reading& reading) {
    const double ratio = MediaPerWall(reading);
    return ratio > 0.0 ? (ratio - 1.0) * kMsPerHour : 0.0;
}

double DriftMsPerHour(const PushRate::Reading& stream, const PushRate::Reading& reference) {
    const double stream_ratio = MediaPerWall(stream);
    const double reference_ratio = MediaPerWall(reference);
    return stream_ratio > 0.0 && reference_ratio > 0.0 ? (stream_ratio / reference_ratio - 1.0) * kMsPerHour : 0.0;
}

}  // namespace feed
