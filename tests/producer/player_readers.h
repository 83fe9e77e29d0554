/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Reading a written file as the players and tools our users open it with,
 * each in a child process under a time limit: mpv and VLC decode its video
 * into a raw file whose pictures are counted, from the start or from a
 * time they seek to; mkvmerge rewrites it as Matroska, whole or split at a
 * time. Each says whether the program is installed, so that a test skips
 * the readers a machine lacks.
 */
#ifndef VANTROPEU_TESTS_PRODUCER_PLAYER_READERS_H
#define VANTROPEU_TESTS_PRODUCER_PLAYER_READERS_H

#include <string>
#include <vector>

namespace player_readers {

// True when program is found in PATH.
bool Installed(const std::string& program);

// What a player decoded of the video from start_s on.
struct Decoded {
    bool ran = false;    // it ran and exited with status 0 within the limit
    int pictures = 0;    // pictures it gave out
    std::string errors;  // its messages about reading or decoding the file
};

// mpv in its encoding mode, pictures as raw video in NUT, sound left out;
// it seeks exactly, to the picture at start_s.
Decoded MpvDecoded(const std::string& path, double start_s);

// VLC (cvlc) transcoding the video to raw pictures in AVI, sound left out;
// it starts at the key frame before start_s. VLC refuses to run as root:
// there it runs as the unprivileged user "nobody", on a copy of the file.
Decoded VlcDecoded(const std::string& path, double start_s);

// mkvmerge's rewrite of the file as Matroska: its exit status (0 without
// warnings) and what it printed; when split_s > 0, split there (at the
// key frame from split_s on) into parts whose paths are given.
struct Rewritten {
    int status = -1;
    std::string output;
    std::vector<std::string> parts;
};
Rewritten MkvmergeRewrite(const std::string& path, const std::string& output_stem, double split_s);

}  // namespace player_readers

#endif
