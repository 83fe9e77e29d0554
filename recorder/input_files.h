/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The local files that an FFmpeg input URL opens, found the way
 * libavformat's protocols find them, so that the output can be checked
 * against each of them before anything is written.
 */
#ifndef VANTROPEU_RECORDER_INPUT_FILES_H
#define VANTROPEU_RECORDER_INPUT_FILES_H

#include <string>
#include <vector>

// The paths that the input opens: a plain path or "file:" opens the file;
// "concat:" each of its parts; "concatf:" its list and each URL the list
// names; "subfile", "cache:", "async:", "crypto" and "hls" the URL they wrap;
// "bluray:" the disc image or folder. Network protocols, pipes and file
// descriptors name no file. Paths are as given, relative ones to the
// current folder.
std::vector<std::string> LocalFilesOfInput(const std::string& url);

#endif
