/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Reading a written file as other programs do: ffprobe's packet list and
 * format, the RealMedia header as it is stored, and GStreamer's rmdemux
 * (gst-launch-1.0, and a small seeking program) in child processes.
 */
#ifndef VANTROPEU_TESTS_PRODUCER_FILE_READERS_H
#define VANTROPEU_TESTS_PRODUCER_FILE_READERS_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace file_readers {

// A command's standard output (through the shell); empty when it could not
// run.
std::string OutputOf(const std::string& command);

// The file's packets in stored order, as ffprobe lists them.
struct Packet {
    bool video = false;
    double time_s = 0.0;
    double duration_s = 0.0;
};
std::vector<Packet> PacketList(const std::string& path);

// The largest distance between a packet's time and the latest packet of
// the other stream before it in the file, over the packets from skip_s on
// up to the end of the shorter stream (0 for a file with one stream).
double LargestOrderGap(const std::vector<Packet>& packets, double skip_s = 0.5);

// Where each stream's last packet ends; -1 for a stream without packets.
struct StreamEnds {
    double video_s = -1.0;
    double audio_s = -1.0;
};
StreamEnds Ends(const std::vector<Packet>& packets);

// What ffprobe says of the file as a whole and of its video stream.
struct ProbedFormat {
    bool opened = false;
    double duration_s = 0.0;
    std::string video_rate;  // r_frame_rate, as "num/den"
    double video_rate_value = 0.0;
};
ProbedFormat Format(const std::string& path);

// The RealMedia header's numbers and index as stored.
struct IndexEntry {
    std::uint32_t time_ms = 0;
    std::uint32_t offset = 0;
};
struct StoredHeader {
    bool parsed = false;
    std::string error;
    std::uint32_t packets = 0;                      // PROP
    std::uint32_t duration_ms = 0;                  // PROP
    std::uint32_t index_offset = 0;                 // PROP
    std::uint32_t data_offset = 0;                  // PROP
    std::uint32_t data_bytes = 0;                   // the DATA chunk's size
    std::uint32_t data_packets = 0;                 // the DATA chunk's count
    std::vector<std::uint32_t> stream_duration_ms;  // MDPR, by stream number
    std::vector<std::vector<IndexEntry>> index;     // INDX, by stream number
    std::uint64_t index_end = 0;                    // where the last INDX chunk ends
    std::uint64_t file_bytes = 0;
};
StoredHeader ReadStoredHeader(const std::string& path);

// gst-launch-1.0 filesrc ! rmdemux with a queue and a fakesink on each of
// `streams` streams: true when it reached the end of the stream before
// the time limit.
bool GstreamerPlaysToEnd(const std::string& path, int streams, std::chrono::seconds limit);

// What GStreamer's decodebin (the way its players open a file) decodes of
// a file with both streams: whether it played to the end, the pictures and
// the length of the sound.
struct DecodedMedia {
    bool played = false;
    int pictures = 0;
    double sound_s = 0.0;
};
DecodedMedia GstreamerDecoded(const std::string& path);

// The buffers GStreamer's rmdemux gives out on the video stream, each as
// it hands them to a decoder.
std::vector<std::vector<std::uint8_t>> GstreamerVideoBuffers(const std::string& path);

// GStreamer seeks to each of `targets_s` in turn (flushing, from a paused
// pipeline) and gives the time of the first video buffer after each, or -1
// for a seek it refused. Empty when the pipeline did not start.
std::vector<double> GstreamerSeekLandings(const std::string& path, bool has_audio,
                                          const std::vector<double>& targets_s);

}  // namespace file_readers

#endif
