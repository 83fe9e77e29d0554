/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The threads that code slices, kept from frame to frame: every slice of
 * every frame coded once, on a worker of the pool, after the slice before
 * it where a slice waits for that one; as many frames in a row as a
 * recording gives, for any number of slices beside the number of threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "slice_threads.h"

namespace {

TEST(SliceThreads, CodeEverySliceOnceFrameAfterFrame) {
    for (const int threads : {1, 2, 3, 8}) {
        rv40::SliceThreads pool(threads);
        ASSERT_EQ(pool.threads(), threads);
        for (int frame = 0; frame < 200; ++frame) {
            const int slices = 1 + frame % 11;
            std::vector<std::atomic<int>> coded(static_cast<std::size_t>(slices));
            std::atomic<bool> worker_in_range{true};
            pool.CodeSlices(slices, [&](int slice, int worker, rv40::SliceProgress&) {
                if (worker < 0 || worker >= threads) worker_in_range = false;
                ++coded[static_cast<std::size_t>(slice)];
            });
            for (int slice = 0; slice < slices; ++slice)
                ASSERT_EQ(coded[static_cast<std::size_t>(slice)].load(), 1) << threads << " " << frame << " " << slice;
            ASSERT_TRUE(worker_in_range.load());
        }
    }
}

TEST(SliceThreads, LetASliceWaitForTheOneBefore) {
    rv40::SliceThreads pool(4);
    for (int frame = 0; frame < 100; ++frame) {
        constexpr int kSlices = 9;
        std::vector<std::atomic<bool>> done(kSlices);
        std::atomic<bool> in_order{true};
        pool.CodeSlices(kSlices, [&](int slice, int, rv40::SliceProgress& progress) {
            progress.WaitForEarlier(slice);
            if (slice > 0 && !done[static_cast<std::size_t>(slice - 1)]) in_order = false;
            done[static_cast<std::size_t>(slice)] = true;
        });
        ASSERT_TRUE(in_order.load()) << frame;
    }
}

}  // namespace
