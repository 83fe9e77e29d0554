/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The calls that other threads make into an encoder object, counted so that
 * its destruction can wait for them. Each operation that any host thread may
 * call counts itself in for its whole run (InsideCall). The destructor
 * closes the object (AwaitCallsOut): from then on the operations see it
 * closing, and it waits, woken by each call that leaves, until none is
 * inside. A call counts itself in before it reads whether the object is
 * closing, and the destructor closes before it reads the count, so either
 * the call sees the close or the destructor sees the call.
 */
#ifndef VANTROPEU_BASE_INSIDE_CALLS_H
#define VANTROPEU_BASE_INSIDE_CALLS_H

#include "../platform/platform.h"
#include "shared_field.h"

namespace inside_calls {

// Counts one call in while it lives; `left` is raised as it leaves while the
// object is closing. The last thing it touches of the object is the count.
class InsideCall {
public:
    InsideCall(int& inside, const int& closing, VtSignal* left) : inside_(inside), closing_(closing), left_(left) {
        shared::Increment(inside_);
    }
    ~InsideCall() {
        if (shared::Load(closing_) != 0) {
            platform::RaiseSignal(left_);
        }
        shared::Decrement(inside_);
    }
    InsideCall(const InsideCall&) = delete;
    InsideCall& operator=(const InsideCall&) = delete;

private:
    int& inside_;
    const int& closing_;
    VtSignal* left_;
};

// Closes the object, raises `wake` so that every wait of a call inside looks
// again, and returns once no call is inside. A call raises `wake` just
// before it leaves; the bound covers the moment between that raise and its
// leaving.
inline void AwaitCallsOut(int& inside, int& closing, VtSignal* wake) {
    constexpr unsigned int kLongestWaitMs = 20;
    shared::Store(closing, 1);
    platform::RaiseSignal(wake);
    for (;;) {
        const unsigned int seen = platform::SignalCount(wake);
        if (shared::Load(inside) == 0) {
            return;
        }
        platform::WaitSignal(wake, seen, kLongestWaitMs);
    }
}

}  // namespace inside_calls

#endif
