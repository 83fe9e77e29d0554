/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * A slice's header: picture type, quantiser, code set modifier, time stamp,
 * the picture's size and the slice's first macroblock.
 */
#ifndef VANTROPEU_PRODUCER_RV40_SLICE_HEADER_H
#define VANTROPEU_PRODUCER_RV40_SLICE_HEADER_H

#include "bit_writer.h"

namespace rv40 {

enum class PictureType { kIntra = 0, kInter = 2 };

struct SliceHeader {
    PictureType type = PictureType::kIntra;
    int quantiser = 0;
    int code_set_modifier = 0;  // raises the quantiser that picks the code sets
    int time_stamp = 0;         // in milliseconds, of which the low 13 bits are coded
    int width = 0;              // the coded size, multiples of 4
    int height = 0;
    int first_macroblock = 0;
};

void WriteSliceHeader(BitWriter& writer, const SliceHeader& header);

}  // namespace rv40

#endif
