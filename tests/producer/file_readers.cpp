/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "file_readers.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>

namespace file_readers {

// Judges a recorded media file by what other programs make of it and by the bytes of its own
// header. Most readers build a shell command for ffprobe or GStreamer and turn its result into
// plain values: printed lines go through the comma splitter and number parser, while decoded
// output is left in files beside the input, measured or read back, then deleted. The stored-header
// reader runs no program and walks the RealMedia chunks in memory with the bounds-checked byte
// helpers. Failure shows in the returned value, as an empty list, a zero or a false flag, so
// callers must check that before trusting the rest.
std::string OutputOf(const std::string& command) {
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, read);
    }
    pclose(pipe);
    return output;
}

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Reads the leading number and ignores what follows, so "12.5\n" gives 12.5. Text that starts with
// no number, such as "N/A", gives 0.
double Number(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? 0.0 : value;
}

// An empty field between two commas is kept, so later fields hold their places: "a,,b" gives
// three. An empty line gives none.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ',')) {
        fields.push_back(field);
    }
    return fields;
}

// Big-endian, as RealMedia stores its numbers: 00 00 01 2C gives 300. A read past the end gives 0
// instead of failing, so a cut-off file yields zeros. The bytes are widened before the shift
// because a byte of 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    if (at + 4 > bytes.size()) {
        return 0;
    }
    return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

std::uint32_t U16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return at + 2 > bytes.size() ? 0 : static_cast<std::uint32_t>(bytes[at]) << 8 | bytes[at + 1];
}

// An empty result means that fewer than four bytes are left, which the chunk walk takes as the end
// of the file.
std::string Tag(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return at + 4 > bytes.size() ? std::string() : std::string(bytes.begin() + at, bytes.begin() + at + 4);
}

}  // namespace

std::vector<Packet> PacketList(const std::string& path) {
    const std::string listing = OutputOf("ffprobe -v error -show_entries packet=codec_type,pts_time,duration_time,pos "
                                         "-of csv=p=0 " +
                                         Quoted(path));
    std::vector<std::pair<double, Packet>> stored;
    std::stringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = Fields(line);
        if (fields.size() >= 4 && (fields[0] == "video" || fields[0] == "audio")) {
            // The position is only the sort key: "video,0.040,0.040,1234" is stored as 1234 with a
            // video packet at 0.04 s lasting 0.04 s. An unknown position reads as 0 and sorts
            // first.
            stored.push_back({Number(fields[3]), {fields[0] == "video", Number(fields[1]), Number(fields[2])}});
        }
    }
    // ffprobe lists a stream's packets as its parser gives them out, which
    // for AC-3 holds each frame until the next one begins (the last until
    // the end): the stored order is that of their places in the file.
    std::stable_sort(stored.begin(), stored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Packet> packets;
    for (const auto& entry : stored) {
        packets.push_back(entry.second);
    }
    return packets;
}

double LargestOrderGap(const std::vector<Packet>& packets, double skip_s) {
    std::optional<double> latest_video;
    std::optional<double> latest_audio;
    // Beyond the end of the shorter stream the other goes on alone.
    const StreamEnds ends = Ends(packets);
    // A stream without packets ends at -1, which makes this -1 too, so no packet at time 0 or
    // later is measured and the gap stays 0.
    const double both_until = std::min(ends.video_s, ends.audio_s);
    double gap = 0.0;
    for (const Packet& packet : packets) {
        // The packet is measured before its own time is recorded. With the latest audio at 0.90, a
        // video packet at 1.04 gives 0.14. Packets before skip_s are not measured but still set
        // the latest times, so the first measured one has a true neighbour.
        const std::optional<double>& other = packet.video ? latest_audio : latest_video;
        if (packet.time_s >= skip_s && packet.time_s < both_until) {
            // Before any packet of the other stream, the other stream's
            // time line stands at its start.
            gap = std::max(gap, std::fabs(packet.time_s - other.value_or(0.0)));
        }
        (packet.video ? latest_video : latest_audio) = packet.time_s;
    }
    return gap;
}

StreamEnds Ends(const std::vector<Packet>& packets) {
    StreamEnds ends;
    for (const Packet& packet : packets) {
        double& end = packet.video ? ends.video_s : ends.audio_s;
        // The largest end is kept, not that of the last packet in the list, so the result does not
        // depend on the packets' order.
        end = std::max(end, packet.time_s + packet.duration_s);
    }
    return ends;
}

ProbedFormat Format(const std::string& path) {
    ProbedFormat format;
    const std::string duration = OutputOf("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(path));
    // No output at all is the sign that ffprobe could not read the file. A duration that is
    // printed but not a number still counts as opened, with length 0.
    if (duration.empty()) {
        return format;
    }
    format.opened = true;
    format.duration_s = Number(duration);
    std::string rate =
        OutputOf("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 " + Quoted(path));
    rate.erase(std::remove(rate.begin(), rate.end(), '\n'), rate.end());
    format.video_rate = rate;
    const std::size_t slash = rate.find('/');
    // The check keeps a rate such as "0/0" from dividing by zero; the value then stays 0.
    // "30000/1001" gives about 29.97.
    if (slash != std::string::npos && Number(rate.substr(slash + 1)) > 0) {
        format.video_rate_value = Number(rate.substr(0, slash)) / Number(rate.substr(slash + 1));
    }
    return format;
}

StoredHeader ReadStoredHeader(const std::string& path) {
    StoredHeader header;
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A file that cannot be opened gives no bytes and fails the tag check below.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    header.file_bytes = bytes.size();
    if (Tag(bytes, 0) != ".RMF") {
        header.error = "no .RMF chunk";
        return header;
    }
    // The first chunk's own size leads to the chunk after it. All field offsets below count from
    // the first byte of their chunk, with the tag at 0 and the size at 4.
    std::size_t at = U32(bytes, 4);
    for (;;) {
        const std::string tag = Tag(bytes, at);
        const std::uint32_t size = U32(bytes, at + 4);
        if (tag == "PROP") {
            header.packets = U32(bytes, at + 26);
            header.duration_ms = U32(bytes, at + 30);
            header.index_offset = U32(bytes, at + 38);
            header.data_offset = U32(bytes, at + 42);
        } else if (tag == "MDPR") {
            const std::uint32_t number = U16(bytes, at + 10);
            // Grows the list to reach this stream number and never shrinks it, so descriptions may
            // come in any order. Stream 1 coming first makes two entries, with entry 0 at 0.
            header.stream_duration_ms.resize(std::max<std::size_t>(header.stream_duration_ms.size(), number + 1));
            header.stream_duration_ms[number] = U32(bytes, at + 36);
        } else if (tag == "DATA") {
            // The walk ends here because the packets follow; the index is reached by its offset
            // instead.
            header.data_bytes = size;
            header.data_packets = U32(bytes, at + 10);
            break;
        } else if (tag.empty() || size < 10) {
            header.error = "no DATA chunk";
            return header;
        }
        at += size;
    }
    // Index chunks form a chain in which each gives the offset of the next, and 0 ends it. A file
    // whose header gives 0 has no index but still counts as parsed.
    for (std::size_t index = header.index_offset; index != 0;) {
        if (Tag(bytes, index) != "INDX") {
            header.error = "no INDX chunk at the index offset";
            return header;
        }
        const std::uint32_t entries = U32(bytes, index + 10);
        const std::uint32_t stream = U16(bytes, index + 14);
        header.index.resize(std::max<std::size_t>(header.index.size(), stream + 1));
        for (std::uint32_t i = 0; i < entries; ++i) {
            // Entries of 14 bytes follow a 20-byte head: entry 2 of a chunk starts 48 bytes in,
            // with its time at 50 and its offset at 54.
            const std::size_t entry = index + 20 + 14 * static_cast<std::size_t>(i);
            header.index[stream].push_back({U32(bytes, entry + 2), U32(bytes, entry + 6)});
        }
        header.index_end = index + U32(bytes, index + 4);
        index = U32(bytes, index + 16);
    }
    header.parsed = true;
    return header;
}

bool GstreamerPlaysToEnd(const std::string& path, int streams, std::chrono::seconds limit) {
    std::string command = "timeout -s KILL " + std::to_string(limit.count()) +
                          " gst-launch-1.0 -q filesrc location=" + Quoted(path) + " ! rmdemux name=d";
    for (int i = 0; i < streams; ++i) {
        // The queue gives each stream its own thread, so one sink waiting for its first buffer
        // does not hold up the demuxer for the other.
        command += " d. ! queue ! fakesink";
    }
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    // A shell that could not be started, a death by signal and a nonzero exit all count as not
    // reaching the end.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

std::uintmax_t FileBytes(const std::string& path) {
    // Opened at its end, so the read position is the size.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    return file ? static_cast<std::uintmax_t>(file.tellg()) : 0;
}

}  // namespace

DecodedMedia GstreamerDecoded(const std::string& path) {
    // The decoded media into files, in shapes whose sizes count it: each
    // picture scaled to 16 x 16 of 32-bit pixels, the sound as one channel
    // of 16-bit samples at 48 kHz.
    constexpr int kPictureBytes = 16 * 16 * 4;
    // A picture takes 1024 bytes and a second of sound 96000, so 25600 bytes are 25 pictures and
    // 240000 bytes are 2.5 s.
    constexpr int kSoundBytesPerSecond = 2 * 48000;
    const std::string pictures = path + ".pictures";
    const std::string sound = path + ".sound";
    const std::string command = "timeout -s KILL 60 gst-launch-1.0 -q filesrc location=" + Quoted(path) +
                                " ! decodebin name=d d. ! video/x-raw ! queue ! videoconvert ! videoscale"
                                " ! video/x-raw,format=BGRx,width=16,height=16 ! filesink location=" +
                                Quoted(pictures) +
                                " d. ! audio/x-raw ! queue ! audioconvert ! audioresample"
                                " ! audio/x-raw,format=S16LE,channels=1,rate=48000 ! filesink location=" +
                                Quoted(sound) + " >/dev/null 2>&1";
    DecodedMedia media;
    media.played = std::system(command.c_str()) == 0;
    // Sizes are taken even after a failed run, so the counts then tell how far decoding came. They
    // must be read before the files are removed.
    media.pictures = static_cast<int>(FileBytes(pictures) / kPictureBytes);
    media.sound_s = static_cast<double>(FileBytes(sound)) / kSoundBytesPerSecond;
    std::remove(pictures.c_str());
    std::remove(sound.c_str());
    return media;
}

std::vector<std::vector<std::uint8_t>> GstreamerVideoBuffers(const std::string& path) {
    // One file per buffer, so that each buffer's end is known.
    const std::string folder = path + ".buffers";
    const std::string remove = "rm -rf " + Quoted(folder);
    std::vector<std::vector<std::uint8_t>> buffers;
    // Clearing the folder first matters: files left by a longer earlier run would be read as
    // buffers of this one.
    if (std::system((remove + " && mkdir " + Quoted(folder)).c_str()) != 0) {
        return buffers;
    }
    const std::string command =
        "timeout -s KILL 60 gst-launch-1.0 -q filesrc location=" + Quoted(path) +
        " ! rmdemux ! video/x-pn-realvideo ! multifilesink location=" + Quoted(folder + "/%06d") + " >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
        // Reads 000000, 000001 and so on until a number is missing, which restores the order in
        // which the buffers were given out.
        for (int i = 0;; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "/%06d", i);
            std::ifstream file(folder + name, std::ios::binary);
            if (!file) {
                break;
            }
            buffers.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
    }
    std::system(remove.c_str());
    return buffers;
}

std::vector<double> GstreamerSeekLandings(const std::string& path, bool has_audio,
                                          const std::vector<double>& targets_s) {
    std::string command = std::string("timeout -s KILL 60 ") + VANTROPEU_GST_SEEK_PROBE + " " + Quoted(path) +
                          (has_audio ? " audio" : " video-only");
    for (double target : targets_s) {
        command += " " + std::to_string(target);
    }
    std::vector<double> landings;
    std::stringstream lines(OutputOf(command + " 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = Fields(line);
        // Other lines are passed over. A refused seek prints -1 and keeps its place, but a run cut
        // off by the time limit can give fewer landings than targets, so compare the sizes before
        // pairing them.
        if (fields.size() == 2 && fields[0] == "landed") {
            landings.push_back(Number(fields[1]));
        }
    }
    return landings;
}

}  // namespace file_readers
