/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "realmedia_slices.h"

#include <utility>

namespace encsession::realmedia {

namespace {

// Converts between a frame's slices and the frame with its slice table in front, and turns the
// table's offsets into the parts a frame is written in. SlicedFrame and ReadSlicedFrame are each
// other's inverse: offsets count from the first byte after the table, not from the start of the
// frame. SliceParts works from those offsets alone; nothing here keeps state between calls.
constexpr std::size_t kTableEntryBytes = 8;

void PutLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Each byte is widened before its shift: a top byte of 0x80 or more shifted as an int would run
// into the sign bit.
std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

std::vector<std::uint8_t> SlicedFrame(const std::vector<std::uint8_t>& slices,
                                      const std::vector<std::uint32_t>& offsets) {
    std::vector<std::uint8_t> frame;
    frame.reserve(1 + kTableEntryBytes * offsets.size() + slices.size());
    // The byte holds 0 to 255, so offsets must have 1 to 256 entries.
    frame.push_back(static_cast<std::uint8_t>(offsets.size() - 1));
    for (const std::uint32_t offset : offsets) {
        PutLittleEndian32(frame, 1);
        PutLittleEndian32(frame, offset);
    }
    frame.insert(frame.end(), slices.begin(), slices.end());
    return frame;
}

bool ReadSlicedFrame(const std::vector<std::uint8_t>& frame, Slices* slices) {
    if (frame.empty()) {
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(frame[0]) + 1;
    const std::size_t table_bytes = 1 + kTableEntryBytes * count;
    // At least one byte must follow the table: a first byte of 1 means two slices and a table of
    // 17 bytes, so a frame of 17 bytes is refused.
    if (frame.size() <= table_bytes) {
        return false;
    }
    const std::size_t slice_bytes = frame.size() - table_bytes;
    std::vector<std::uint32_t> offsets;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = frame.data() + 1 + kTableEntryBytes * i;
        const std::uint32_t offset = LittleEndian32(entry + 4);
        // Strictly rising offsets, all below slice_bytes, mean that no slice is empty; back() is
        // reached only once an offset is stored.
        const bool ordered = i == 0 ? offset == 0 : offset > offsets.back();
        if (LittleEndian32(entry) != 1 || !ordered || offset >= slice_bytes) {
            return false;
        }
        offsets.push_back(offset);
    }
    // The caller's Slices changes only after every entry has passed, so a false return leaves it
    // as it was.
    slices->offsets = std::move(offsets);
    slices->bytes.assign(frame.begin() + static_cast<std::ptrdiff_t>(table_bytes), frame.end());
    return true;
}

std::vector<VideoPart> SliceParts(const std::vector<std::uint32_t>& offsets, std::size_t frame_bytes) {
    std::vector<VideoPart> parts;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        VideoPart part;
        part.index = i;
        part.count = offsets.size();
        part.offset = offsets[i];
        // Offsets 0, 100 and 250 in 400 bytes give parts of 100, 150 and 150. The subtraction is
        // unsigned, so frame_bytes must not be below the last offset.
        part.bytes = (i + 1 < offsets.size() ? offsets[i + 1] : frame_bytes) - offsets[i];
        parts.push_back(part);
    }
    return parts;
}

}  // namespace encsession::realmedia
