/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Pictures that are hard to code, at the default audience: how many of the
 * frames pushed reach the file, the longest gap between two pictures in it,
 * and the file's rate beside the audience's (bench section "hard").
 */
#ifndef VANTROPEU_BENCH_PRODUCER_HARD_PICTURE_BENCH_H
#define VANTROPEU_BENCH_PRODUCER_HARD_PICTURE_BENCH_H

#include "audience_catalog.h"
#include "sdk_driver.h"

namespace hard_picture_bench {

// Prints each clip's figures beside the targets at the audience (the
// default one); true when all are met.
bool Run(sdk_driver::SdkLibrary& sdk, const audience_catalog::AudienceDefinition& audience);

}  // namespace hard_picture_bench

#endif
