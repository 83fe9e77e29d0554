/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Codes the slices of a frame on several threads at once: each slice is
 * coded on its own, so any thread may take the next one not yet begun. The
 * calling thread works too, and returns when every slice is coded.
 *
 * One sample crosses slices: the decoder's plane and diagonal intra
 * predictions read the sample above left of a macroblock even where that
 * lies in the slice before (the macroblock one row below a slice's first
 * one, where that is not the first of its row). A slice waits for the one
 * before it to end before coding that macroblock.
 */
#ifndef VANTROPEU_PRODUCER_RV40_SLICE_THREADS_H
#define VANTROPEU_PRODUCER_RV40_SLICE_THREADS_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace rv40 {

// Which slices of a frame are coded, for a slice to wait on the one before.
class SliceProgress {
public:
    explicit SliceProgress(int slices) : done_(static_cast<std::size_t>(slices), false) {}

    void MarkDone(int slice);
    // Returns once slice `slice` - 1 (if any) is coded.
    void WaitForEarlier(int slice);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> done_;
};

// Calls `code(slice, worker, progress)` once for each slice from 0 to
// `slices` - 1, on up to `threads` threads, taking the slices in order;
// `worker` (0 to `threads` - 1) names the thread, so that each may keep
// state of its own. One thread codes the slices in order on the calling
// thread.
void CodeSlices(int slices, int threads,
                const std::function<void(int slice, int worker, SliceProgress& progress)>& code);

}  // namespace rv40

#endif
