/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "push_rate.h"

namespace feed {

namespace {

// Keeps running sums for two straight-line fits over a stream's pushes and turns their slopes into
// rates and drift. Record changes the atomics between two steps of sequence_; Read copies them,
// retries unless the copy comes from one settled record, and only then computes slopes. The
// load-then-store updates need a single recording thread.
constexpr double kMsPerHour = 3600.0 * 1000.0;

// The least-squares slope of y over x from the sums; 0 while every x is alike.
double Slope(double n, double x, double xx, double y, double xy) {
    // Pushes at 0, 1 and 2 s with 0, 30 and 60 units give a spread of 3*5 - 3*3 = 6 and a slope of
    // (3*150 - 3*90) / 6 = 30.
    const double spread = n * xx - x * x;
    return spread > 0.0 ? (n * xy - x * y) / spread : 0.0;
}

}  // namespace

void PushRate::Record(std::int64_t now_us, std::int64_t units, std::int64_t media_ns) {
    const std::uint32_t sequence = sequence_.load();
    sequence_.store(sequence + 1);
    // The first push starts the line: its own media lies before it.
    if (first_us_.load() < 0) {
        first_us_.store(now_us);
    } else {
        units_after_first_.store(units_after_first_.load() + units);
        media_ns_after_first_.store(media_ns_after_first_.load() + media_ns);
    }
    last_us_.store(now_us);
    const double x = static_cast<double>(now_us - first_us_.load()) / 1e6;
    const double pushed_units = static_cast<double>(units_after_first_.load());
    const double pushed_media = static_cast<double>(media_ns_after_first_.load()) / 1e9;
    auto add = [](std::atomic<double>& sum, double value) { sum.store(sum.load() + value); };
    add(sums_.n, 1.0);
    add(sums_.x, x);
    add(sums_.xx, x * x);
    add(sums_.units, pushed_units);
    add(sums_.x_units, x * pushed_units);
    add(sums_.media, pushed_media);
    add(sums_.x_media, x * pushed_media);
    sequence_.store(sequence + 2);
}

PushRate::Reading PushRate::Read() const {
    for (;;) {
        const std::uint32_t before = sequence_.load();
        const std::int64_t first_us = first_us_.load();
        const std::int64_t span_us = first_us < 0 ? 0 : last_us_.load() - first_us;
        const Sums s{sums_.n.load(),       sums_.x.load(),     sums_.xx.load(),     sums_.units.load(),
                     sums_.x_units.load(), sums_.media.load(), sums_.x_media.load()};
        // The copy above may mix two records, so nothing is derived from it before this check.
        if ((before & 1u) == 0 && sequence_.load() == before) {
            return {span_us, Slope(s.n, s.x, s.xx, s.units, s.x_units), Slope(s.n, s.x, s.xx, s.media, s.x_media)};
        }
    }
}

double DriftMsPerHour(const PushRate::Reading& reading) {
    return reading.media_per_wall > 0.0 ? (reading.media_per_wall - 1.0) * kMsPerHour : 0.0;
}

double DriftMsPerHour(const PushRate::Reading& stream, const PushRate::Reading& reference) {
    // The ratio cancels the wall clock: two streams both at 0.999 give 0 here, though each alone
    // gives -3600.
    return stream.media_per_wall > 0.0 && reference.media_per_wall > 0.0
               ? (stream.media_per_wall / reference.media_per_wall - 1.0) * kMsPerHour
               : 0.0;
}

}  // namespace feed
