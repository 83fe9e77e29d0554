/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "slice_threads.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace rv40 {

void SliceProgress::MarkDone(int slice) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_[static_cast<std::size_t>(slice)] = true;
    }
    changed_.notify_all();
}

void SliceProgress::WaitForEarlier(int slice) {
    if (slice == 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return done_[static_cast<std::size_t>(slice - 1)]; });
}

void CodeSlices(int slices, int threads,
                const std::function<void(int slice, int worker, SliceProgress& progress)>& code) {
    SliceProgress progress(slices);
    const int workers = std::clamp(threads, 1, std::max(slices, 1));
    // Slices are taken in order, so the one a slice waits on has been
    // taken already and never waits on a later one.
    std::atomic<int> next{0};
    const auto work = [&](int worker) {
        for (int slice = next.fetch_add(1); slice < slices; slice = next.fetch_add(1)) {
            code(slice, worker, progress);
            progress.MarkDone(slice);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(workers - 1));
    for (int worker = 1; worker < workers; ++worker) helpers.emplace_back(work, worker);
    work(0);
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace rv40
