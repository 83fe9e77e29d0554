/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The encoders the quality benchmark compares, each as the command that
 * codes one generated source, and what each coded file holds.
 *   ours rv20, ours rv40: vantropeu-record at the audience, from a copy of
 *     the recorder beside a copy of its producer SDK whose audiences file
 *     names that codec for every audience (the file's last column), so that
 *     both come from the same build whatever the shipped default is;
 *   ffmpeg rv20: libavcodec's rv20 with its best decisions (-mbd rd
 *     -trellis 1), one pass with a buffer;
 *   x264: libx264's baseline profile, two passes.
 * Both of ffmpeg's are given our rv40 file's size, frame rate, bits a
 * second and longest distance between key frames.
 */
#ifndef VANTROPEU_BENCH_RECORDER_QUALITY_ENCODERS_H
#define VANTROPEU_BENCH_RECORDER_QUALITY_ENCODERS_H

#include <string>
#include <vector>

// A coded file's video stream, read through libavformat.
struct CodedVideo {
    bool ok = false;
    std::string failure;
    long long bytes = 0;  // the video packets' payload, without the container's bytes
    int frames = 0;
    int longest_key_distance = 0;  // frames from one key frame to the next, or to the end
};
CodedVideo ReadCodedVideo(const std::string& path);

// Copies the recorder and its `real` folder into folder/codec, the
// audiences file rewritten to name codec on every audience; the copied
// recorder's path, or empty with *error set.
std::string PrepareRecorderWithCodec(const std::string& recorder, const std::string& folder, const std::string& codec,
                                     std::string* error);

// The recorder's command for source at the audience, video only.
std::vector<std::string> RecorderCommand(const std::string& recorder, const std::string& audience,
                                         const std::string& source, const std::string& output);

// What ffmpeg's encoders are given.
struct FfmpegTarget {
    long long video_bps = 0;  // bits a second
    double fps = 0;
    int key_distance = 1;
    std::string pass_log;  // stem of x264's two-pass statistics
};

// libavcodec's rv20 into a RealMedia file (the one container ffmpeg writes
// it in), in one pass at the rate with a
// buffer (its two passes fail at the low rates).
std::vector<std::string> FfmpegRv20Command(const std::string& source, const FfmpegTarget& target,
                                           const std::string& output);

// The two passes of libx264's baseline profile into a Matroska file.
std::vector<std::vector<std::string>> X264Commands(const std::string& source, const FfmpegTarget& target,
                                                   const std::string& output);

#endif
