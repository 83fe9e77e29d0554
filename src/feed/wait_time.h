/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Time spent in one kind of wait of the feed (a push waiting for room, a
 * writer held back by the other stream), the wait going on included: a host
 * that reads it while a thread is held up sees the hold grow. One thread
 * waits, any thread reads.
 */
#ifndef VANTROPEU_FEED_WAIT_TIME_H
#define VANTROPEU_FEED_WAIT_TIME_H

#include <atomic>
#include <cstdint>

namespace feed {

// Microseconds of a clock that only moves forward (platform::MonotonicUs).
using MicrosecondClock = unsigned long long (*)();

inline std::int64_t NowUs(MicrosecondClock clock) { return static_cast<std::int64_t>(clock()); }

class WaitTime {
public:
    void Begin(std::int64_t now_us) { since_us_.store(now_us); }
    // The start is forgotten before the total grows, so that a reader in
    // between counts the ending wait once at most (never twice).
    void End(std::int64_t now_us) {
        const std::int64_t since = since_us_.exchange(kIdle);
        if (since != kIdle && now_us > since) {
            total_us_.fetch_add(now_us - since);
        }
    }
    std::int64_t TotalUs(std::int64_t now_us) const {
        const std::int64_t total = total_us_.load();
        const std::int64_t since = since_us_.load();
        return since != kIdle && now_us > since ? total + (now_us - since) : total;
    }

private:
    static constexpr std::int64_t kIdle = -1;
    std::atomic<std::int64_t> total_us_{0};
    std::atomic<std::int64_t> since_us_{kIdle};
};

// One waiting loop's share: from its first wait to the end of the scope.
class WaitTimer {
public:
    WaitTimer(WaitTime& time, MicrosecondClock clock) : time_(time), clock_(clock) {}
    WaitTimer(const WaitTimer&) = delete;
    WaitTimer& operator=(const WaitTimer&) = delete;
    ~WaitTimer() {
        if (waiting_) {
            time_.End(NowUs(clock_));
        }
    }
    // Before each wait of the loop; the first one starts the count.
    void BeforeWait() {
        if (!waiting_) {
            waiting_ = true;
            time_.Begin(NowUs(clock_));
        }
    }

private:
    WaitTime& time_;
    MicrosecondClock clock_;
    bool waiting_ = false;
};

}  // namespace feed

#endif
