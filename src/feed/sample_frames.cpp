/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "sample_frames.h"

#include <algorithm>

namespace feed {

// Writes the kept bytes and the block's whole frames to out, then keeps the block's remainder.
void PartialFrame::Join(const unsigned char* block, std::uint32_t block_bytes, unsigned char* out) {
    const std::uint32_t whole = WholeBytes(block_bytes);
    if (whole == 0) {
        kept_.insert(kept_.end(), block, block + block_bytes);
        return;
    }
    const std::uint32_t kept = KeptBytes();
    std::copy(kept_.begin(), kept_.end(), out);
    // Fewer bytes than a frame are kept, so this cannot wrap: 3 kept and 6 new in 4-byte frames
    // copy 5.
    std::copy(block, block + (whole - kept), out + kept);
    kept_.assign(block + (whole - kept), block + block_bytes);
}

}  // namespace feed
