/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "slice_threads.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace rv40 {

void CodeSlices(int slices, int threads, const std::function<void(int slice, int worker)>& code) {
    const int workers = std::clamp(threads, 1, std::max(slices, 1));
    if (workers == 1) {
        for (int slice = 0; slice < slices; ++slice) code(slice, 0);
        return;
    }
    std::atomic<int> next{0};
    const auto work = [&](int worker) {
        for (int slice = next.fetch_add(1); slice < slices; slice = next.fetch_add(1)) code(slice, worker);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(workers - 1));
    for (int worker = 1; worker < workers; ++worker) helpers.emplace_back(work, worker);
    work(0);
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace rv40
