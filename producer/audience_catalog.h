/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The audience definitions of our producer SDK: one audience per line of a
 * text file shipped as real/common/audiences.txt, from low to high
 * bandwidth. The SDK loads them for the name "audiences"; the recorder lists
 * them. This parser is the one reader of that file.
 *
 * File format: blank lines and lines starting with '#' are skipped; every
 * other line holds five to seven fields separated by spaces or tabs:
 *
 *     name  total_bps  video_bps  audio_bps  max_fps  [max_size  [codec]]
 *
 * name has no spaces; the three bit rates are whole bits per second, with
 * video_bps + audio_bps at most total_bps; max_fps is the frame-rate cap, a
 * positive number of frames per second; max_size, WIDTHxHEIGHT in pixels,
 * is the largest picture the audience's bit rate codes well: larger frames
 * are scaled down to fit it. Without it the frame size is not capped.
 * codec, after a size, names the video codec the audience is coded with
 * (a lower-case letter, then lower-case letters and digits: "rv40");
 * without it, the SDK's first video codec (rv20).
 *
 * CodedFrameSize is the one statement of what a frame size becomes under an
 * audience's cap: the SDK codes at it, the recorder pushes decoded pictures
 * at it and explains a file's size by it.
 */
#ifndef VANTROPEU_PRODUCER_AUDIENCE_CATALOG_H
#define VANTROPEU_PRODUCER_AUDIENCE_CATALOG_H

#include <string>
#include <string_view>
#include <vector>

namespace audience_catalog {

struct AudienceDefinition {
    std::string name;
    int total_bps = 0;
    int video_bps = 0;
    int audio_bps = 0;
    double max_fps = 0.0;
    int max_width = 0;  // 0: the frame size is not capped
    int max_height = 0;
    std::string codec;  // the video codec's name; empty: the SDK's first
};

struct FrameSize {
    int width = 0;
    int height = 0;

    bool operator==(const FrameSize&) const = default;
};

// The codec codes each side in multiples of this, and no side below the
// smallest frame.
constexpr int kCodedSideMultiple = 4;
constexpr int kMinCodedSide = 16;

// A side cut to the codec's multiple.
constexpr int CodedSide(int side) { return side & ~(kCodedSideMultiple - 1); }

// The size a frame of width x height is coded at under a frame-size cap of
// max_width x max_height (either 0: no cap). A frame within the cap keeps
// its size, each side cut to the codec's multiple (the right-most columns
// and bottom rows beyond it are left out); a larger one is scaled down to
// fit the cap, its aspect ratio kept and its sides rounded to the multiple.
// The cap is turned round for a portrait frame. No side goes below
// kMinCodedSide. A coded size is its own coded size under the same cap.
FrameSize CodedFrameSize(int width, int height, int max_width, int max_height);

// Where the definitions sit below the folder of the host executable.
constexpr const char* kPathBesideExecutable = "real/common/audiences.txt";
// The file's name inside the SDK's common folder.
constexpr const char* kFileName = "audiences.txt";

// Parses the text of a definitions file into audiences, in file order.
// Returns false and describes the first bad line in *error on a malformed
// file; audiences is then left empty.
bool Parse(std::string_view text, std::vector<AudienceDefinition>& audiences, std::string* error);

// Reads and parses the file at path. Returns false, with the reason in
// *error, when it cannot be read or is malformed.
bool Load(const std::string& path, std::vector<AudienceDefinition>& audiences, std::string* error);

}  // namespace audience_catalog

#endif
