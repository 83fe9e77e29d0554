/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Codes the slices of a frame on several threads at once: each slice is
 * coded on its own, so any thread may take the next one not yet begun. The
 * calling thread works too, and returns when every slice is coded. The
 * helper threads live as long as the encoder that owns them and wait
 * between frames, so that a frame pays for no thread's start.
 *
 * One sample crosses slices: the decoder's plane and diagonal intra
 * predictions read the sample above left of a macroblock even where that
 * lies in the slice before (the macroblock one row below a slice's first
 * one, where that is not the first of its row). A slice waits for the one
 * before it to end before coding that macroblock.
 */
#ifndef VANTROPEU_PRODUCER_RV40_SLICE_THREADS_H
#define VANTROPEU_PRODUCER_RV40_SLICE_THREADS_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rv40 {

// Which slices of a frame are coded, for a slice to wait on the one before.
class SliceProgress {
public:
    explicit SliceProgress(int slices) { Reset(slices); }

    // Every one of `slices` slices not yet coded.
    void Reset(int slices);
    void MarkDone(int slice);
    // Returns once slice `slice` - 1 (if any) is coded.
    void WaitForEarlier(int slice);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> done_;
};

using SliceCoder = std::function<void(int slice, int worker, SliceProgress& progress)>;

// A calling thread and `threads` - 1 helpers that code slices together.
class SliceThreads {
public:
    // Starts the helpers; throws std::system_error where the system
    // starts no more threads.
    explicit SliceThreads(int threads);
    ~SliceThreads();
    SliceThreads(const SliceThreads&) = delete;
    SliceThreads& operator=(const SliceThreads&) = delete;

    int threads() const { return static_cast<int>(helpers_.size()) + 1; }

    // Calls `code(slice, worker, progress)` once for each slice from 0 to
    // `slices` - 1, taking the slices in order; `worker` (0 to threads() -
    // 1) names the thread, so that each may keep state of its own, and 0 is
    // the calling thread. Returns when every slice is coded.
    void CodeSlices(int slices, const SliceCoder& code);

private:
    // Takes slices in order until none is left.
    void TakeSlices(int worker);
    void Help(int worker);
    // Ends the helpers.
    void Stop();

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable work_done_;
    const SliceCoder* code_ = nullptr;
    int slices_ = 0;
    std::atomic<int> next_{0};
    SliceProgress progress_{0};
    std::uint64_t generation_ = 0;  // counts the frames handed to the helpers
    int helping_ = 0;               // helpers not yet done with this one
    bool stopping_ = false;
    std::vector<std::thread> helpers_;
};

}  // namespace rv40

#endif
