/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "slice_threads.h"

namespace rv40 {

void SliceProgress::Reset(int slices) {
    const std::lock_guard<std::mutex> lock(mutex_);
    done_.assign(static_cast<std::size_t>(slices), false);
}

// Different slices wait on the one condition variable, each for its own predecessor, so all
// waiters are woken and each tests its own flag again.
void SliceProgress::MarkDone(int slice) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_[static_cast<std::size_t>(slice)] = true;
    }
    changed_.notify_all();
}

void SliceProgress::WaitForEarlier(int slice) {
    // Slice 0 has no predecessor, and its index less one would fall before the start of done_.
    if (slice == 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return done_[static_cast<std::size_t>(slice - 1)]; });
}

SliceThreads::SliceThreads(int threads) {
    helpers_.reserve(static_cast<std::size_t>(threads > 1 ? threads - 1 : 0));
    try {
        // Numbering starts at 1 because the calling thread works as worker 0; with one thread or
        // fewer the loop starts no helper.
        for (int worker = 1; worker < threads; ++worker) helpers_.emplace_back(&SliceThreads::Help, this, worker);
    } catch (...) {
        // The helpers already started end before the error leaves.
        Stop();
        throw;
    }
}

SliceThreads::~SliceThreads() { Stop(); }

void SliceThreads::Stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that a helper between testing its condition and falling asleep
        // cannot miss the wake-up.
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& helper : helpers_) {
        if (helper.joinable()) helper.join();
    }
    helpers_.clear();
}

void SliceThreads::TakeSlices(int worker) {
    // Slices are taken in order, so the one a slice waits on has been
    // taken already and never waits on a later one.
    for (int slice = next_.fetch_add(1); slice < slices_; slice = next_.fetch_add(1)) {
        (*code_)(slice, worker, progress_);
        progress_.MarkDone(slice);
    }
}

void SliceThreads::Help(int worker) {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Comparing generations lets a helper that comes back late still find the new frame,
            // and keeps one that has finished from running the same frame twice.
            work_ready_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
        }
        TakeSlices(worker);
        bool last;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // A helper that found no slice left counts down too, so CodeSlices cannot return while
            // one may still read code_ or next_.
            last = --helping_ == 0;
        }
        if (last) work_done_.notify_one();
    }
}

void SliceThreads::CodeSlices(int slices, const SliceCoder& code) {
    // Set before the generation changes under the mutex: helpers read these fields after seeing
    // that change, and the previous call waited until they had finished.
    code_ = &code;
    slices_ = slices;
    next_.store(0);
    progress_.Reset(slices);
    // One slice needs no helper to wake.
    const bool helped = !helpers_.empty() && slices > 1;
    if (helped) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            helping_ = static_cast<int>(helpers_.size());
            ++generation_;
        }
        work_ready_.notify_all();
    }
    TakeSlices(0);
    if (helped) {
        std::unique_lock<std::mutex> lock(mutex_);
        work_done_.wait(lock, [&] { return helping_ == 0; });
    }
    code_ = nullptr;
}

}  // namespace rv40
