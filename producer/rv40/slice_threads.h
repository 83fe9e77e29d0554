/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Codes the slices of a frame on several threads at once: each slice is
 * coded on its own, so any thread may take the next one not yet begun. The
 * calling thread works too, and returns when every slice is coded.
 */
#ifndef VANTROPEU_PRODUCER_RV40_SLICE_THREADS_H
#define VANTROPEU_PRODUCER_RV40_SLICE_THREADS_H

#include <functional>

namespace rv40 {

// Calls `code(slice, worker)` once for each slice from 0 to `slices` - 1, on
// up to `threads` threads; `worker` (0 to `threads` - 1) names the thread,
// so that each may keep state of its own. One thread codes the slices in
// order on the calling thread.
void CodeSlices(int slices, int threads, const std::function<void(int slice, int worker)>& code);

}  // namespace rv40

#endif
