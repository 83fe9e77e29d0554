/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Polls a condition with a generous deadline instead of sleeping and hoping.
#ifndef VANTROPEU_TESTS_SUPPORT_POLL_H
#define VANTROPEU_TESTS_SUPPORT_POLL_H

#include <chrono>
#include <thread>

template <typename Condition>
bool PollUntil(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

#endif
