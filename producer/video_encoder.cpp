/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "video_encoder.h"

#include "rv20_encoder.h"
#include "rv40_video_encoder.h"

namespace encsession {

std::unique_ptr<VideoEncoder> MakeVideoEncoder(const realmedia::CodecRow& codec) {
    // Rows are matched by address, not by content, so a copy of a row gets null even when all its
    // fields are equal.
    if (&codec == &realmedia::kRv20Codec) {
        return std::make_unique<Rv20Encoder>();
    }
    if (&codec == &realmedia::kRv40Codec) {
        return std::make_unique<Rv40VideoEncoder>();
    }
    return nullptr;
}

}  // namespace encsession
