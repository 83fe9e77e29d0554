/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "quality_encoders.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

extern "C" {
#include <libavformat/avformat.h>
}

#include "ffmpeg_encoding.h"

namespace {

namespace fs = std::filesystem;

// Where the SDK beside a recorder keeps its audiences.
constexpr const char* kAudiencesFile = "real/common/audiences.txt";
// Fields of an audience's line up to its size cap; the codec follows.
constexpr int kFieldsBeforeCodec = 6;

const std::vector<std::string> kRv20Encoder = {"-c:v", "rv20", "-mbd", "rd", "-trellis", "1"};
// Both passes take this same list, as the second relies on statistics gathered under the first's
// settings.
const std::vector<std::string> kX264Encoder = {"-c:v", "libx264", "-profile:v", "baseline", "-preset", "medium"};

// Each audience's line with its codec field set to codec; comments and
// blank lines as they are.
std::string WithCodec(std::istream& in, const std::string& codec) {
    // Works on words, not columns: a changed line comes out with single spaces between its fields.
    std::string out, line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        // The count is tested first, since front() of an empty list is undefined; a blank line has
        // no words and leaves here.
        if (words.size() < kFieldsBeforeCodec || words.front()[0] == '#') {
            out += line + "\n";
            continue;
        }
        // Cuts the old codec and whatever follows it, so "a b c d e f rv20" becomes "a b c d e f
        // rv40". A line of just six fields gains a seventh.
        words.resize(kFieldsBeforeCodec);
        words.push_back(codec);
        for (const std::string& word : words) out += word + " ";
        // Turns the space after the last word into the line's end.
        out.back() = '\n';
    }
    return out;
}

// Pass 1 or 2 of two, or 0 for a single pass.
std::vector<std::string> FfmpegPass(const std::string& source, const FfmpegTarget& target,
                                    const std::vector<std::string>& encoder, int pass, const std::string& output) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", target.fps);
    std::vector<std::string> command = FfmpegCommand();
    Append(command, {"-i", source, "-an", "-r", rate});
    Append(command, encoder);
    // No B-frames for either encoder, and -g caps the distance between key frames at the one
    // measured in our rv40 file.
    Append(command, {"-b:v", std::to_string(target.video_bps), "-g", std::to_string(target.key_distance), "-bf", "0"});
    // Both passes must name the same log, which is how the second finds the first's statistics.
    if (pass > 0) Append(command, {"-pass", std::to_string(pass), "-passlogfile", target.pass_log});
    // The first pass is run for its statistics alone: its pictures go to the null muxer and output
    // is not used.
    if (pass == 1) {
        Append(command, {"-f", "null", "-"});
    } else {
        command.push_back(output);
    }
    return command;
}

}  // namespace

// Demuxes without decoding: each packet of the best video stream counts as one frame. On failure
// ok stays false and failure says why.
CodedVideo ReadCodedVideo(const std::string& path) {
    CodedVideo video;
    AVFormatContext* format = nullptr;
    // Nothing to close on this path: avformat_open_input frees the context itself when it fails.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        video.failure = path + " cannot be opened";
        return video;
    }
    const int stream = avformat_find_stream_info(format, nullptr) < 0
                           ? -1
                           : av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
        video.failure = path + " has no video stream";
        avformat_close_input(&format);
        return video;
    }
    AVPacket* packet = av_packet_alloc();
    int last_key = 0;
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream) {
            // The first frame opens the first stretch, so a key flag on it ends none.
            if ((packet->flags & AV_PKT_FLAG_KEY) != 0 && video.frames > 0) {
                video.longest_key_distance = std::max(video.longest_key_distance, video.frames - last_key);
                last_key = video.frames;
            }
            video.bytes += packet->size;
            ++video.frames;
        }
        // Packets of other streams hold a buffer too, so the release stands outside the test.
        av_packet_unref(packet);
    }
    // The stretch after the last key frame counts as well: keys at 0, 60 and 150 in 200 frames
    // give 60, 90 and 50, so 90.
    video.longest_key_distance = std::max(video.longest_key_distance, video.frames - last_key);
    av_packet_free(&packet);
    avformat_close_input(&format);
    video.ok = video.frames > 0;
    if (!video.ok) video.failure = path + " holds no video frame";
    return video;
}

// Each copying step runs only if those before it succeeded, so the error reported is the first
// one.
std::string PrepareRecorderWithCodec(const std::string& recorder, const std::string& folder, const std::string& codec,
                                     std::string* error) {
    const fs::path from = fs::path(recorder).parent_path();
    const fs::path to = fs::path(folder) / codec;
    std::error_code failed;
    fs::create_directories(to, failed);
    // copy_file without options refuses to overwrite, so folder must not already hold a recorder
    // for this codec.
    if (!failed) fs::copy_file(recorder, to / fs::path(recorder).filename(), failed);
    if (!failed) fs::copy(from / "real", to / "real", fs::copy_options::recursive, failed);
    if (failed) {
        *error = "the recorder cannot be copied into " + to.string() + ": " + failed.message();
        return {};
    }
    // Reads the file beside the given recorder and overwrites the copy, so the shipped one stays
    // as it is.
    std::ifstream shipped(from / kAudiencesFile);
    const std::string rewritten = WithCodec(shipped, codec);
    std::ofstream(to / kAudiencesFile, std::ios::trunc) << rewritten;
    // A file read to its end has eof set. One that could not be opened has not, and an empty one
    // gives empty text, so both are caught here.
    if (!shipped.eof() || rewritten.empty()) {
        *error = "the audiences file beside " + recorder + " cannot be read";
        return {};
    }
    return (to / fs::path(recorder).filename()).string();
}

std::vector<std::string> RecorderCommand(const std::string& recorder, const std::string& audience,
                                         const std::string& source, const std::string& output) {
    return {recorder, "-q", "-y", "--no-audio", "--audience", audience, "-i", source, "-o", output};
}

std::vector<std::string> FfmpegRv20Command(const std::string& source, const FfmpegTarget& target,
                                           const std::string& output) {
    // Its buffer holds 4 s at the rate, as our SDK's start-up latency
    // does, but no more than ffmpeg's RealMedia muxer takes of a frame (it
    // refuses frames of 64 KiB); its peak rate half again the rate.
    constexpr double kBufferSeconds = 4;
    // 65512 bytes are 524096 bits, and nine tenths of that 471686. The cap takes over from about
    // 118 kbit/s: at 96000 the buffer is 384000 bits, at 256000 it is 471686 and not 1024000.
    constexpr long long kLargestFrameBits = 65512LL * 8 * 9 / 10;
    const long long buffer =
        std::min(static_cast<long long>(static_cast<double>(target.video_bps) * kBufferSeconds), kLargestFrameBits);
    std::vector<std::string> encoder = kRv20Encoder;
    Append(encoder, {"-maxrate", std::to_string(target.video_bps * 3 / 2), "-bufsize", std::to_string(buffer)});
    // Pass 0 leaves out -pass and the log, so target.pass_log may be empty here.
    return FfmpegPass(source, target, encoder, 0, output);
}

// To be run in this order, the second only if the first succeeded, since it reads the log the
// first leaves at target.pass_log.
std::vector<std::vector<std::string>> X264Commands(const std::string& source, const FfmpegTarget& target,
                                                   const std::string& output) {
    return {FfmpegPass(source, target, kX264Encoder, 1, output), FfmpegPass(source, target, kX264Encoder, 2, output)};
}
