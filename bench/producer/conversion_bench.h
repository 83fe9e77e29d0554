/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The cost of turning a host's 32-bit RGB frame into the encoder's picture,
 * black-level prefilter included: our VideoConverter (libswscale's slice
 * threads, the prefilter in one pass over the converted planes, pictures
 * from a pool) beside the way the SDK converted before (one thread, a new
 * picture every frame, the prefilter as two passes), which is the
 * reference for both the time and the output: the pictures must be the
 * same within the conversion's rounding (PSNR per plane printed).
 */
#ifndef VANTROPEU_BENCH_PRODUCER_CONVERSION_BENCH_H
#define VANTROPEU_BENCH_PRODUCER_CONVERSION_BENCH_H

namespace conversion_bench {

// Prints the figures for 1280x720 and 1920x1080; false when one of ours is
// slower than its reference or differs from it beyond rounding.
bool Run();

}  // namespace conversion_bench

#endif
