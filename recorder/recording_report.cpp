/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "recording_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string Printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Seconds(double seconds) { return Printed("%.2f s", seconds); }
std::string Rate(double fps) { return Printed("%g", std::round(fps * 1000) / 1000); }

std::string Size(long long bytes) {
    if (bytes < 1000 * 1000) return Printed("%.0f kB", bytes / 1000.0);
    return Printed("%.1f MB", bytes / 1e6);
}

std::string Channels(int channels) {
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : std::to_string(channels) + " channels";
}

std::string FileLine(const RecorderOptions& options, const MediaInput& input, const RecordingResult& result,
                     const FileSummary& file) {
    std::string line = "wrote " + options.output_path + " (" + Size(file.size_bytes) + ", " +
                       Printed("%.0f kbit/s", file.BitRate() / 1000) + "): ";
    if (file.video.present) {
        line += "video " + Seconds(file.video.seconds) + ", " + std::to_string(file.width) + "x" +
                std::to_string(file.height) + " at " + Rate(file.fps) + " fps";
    }
    if (file.audio.present) {
        line += "; audio " + Seconds(file.audio.seconds) + ", " + std::to_string(file.sample_rate) + " Hz " +
                Channels(file.channels);
    } else {
        line += "; no audio";
    }
    line += "; from " + input.description;
    if (result.interrupted) line += " (stopped by an interrupt)";
    return line;
}

std::string Count(long long count, const std::string& what) { return std::to_string(count) + " " + what; }

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

// Why the recorder repeated frames or left the input's pictures out. A live
// input's rate is measured: a capture slower or faster than it declares
// drifts, and the frames keep step with the clock.
std::string PictureRateReason(const MediaInput& input, const PushStats& video, double input_fps) {
    if (input_fps > 0 && std::fabs(input_fps - input.fps) > 0.005 * input.fps) {
        return std::string(" (the input ") + (input.live ? "gave " : "has ") + Rate(input_fps) +
               " pictures a second, the recording " + Rate(input.fps) + ")";
    }
    if (!input.live) return {};
    return video.repeated >= video.dropped ? " (no new picture came in time)"
                                           : " (pictures came faster than the frame rate)";
}

// Frames the producer SDK skipped, by its own count, to keep the video
// within the audience's bit rate.
std::string SkippedForRate(const RecorderOptions& options, const RecordingResult& result,
                           const AudienceList& audiences) {
    const long long skipped = result.library.video_frames_skipped_for_rate;
    if (skipped <= 0) return {};
    const AudienceInfo* audience = audiences.Chosen(options.audience);
    const std::string within = audience != nullptr && audience->video_bps > 0
                                   ? "the " + Printed("%.0f", audience->video_bps / 1000.0) +
                                         " kbit/s of video that the audience '" + audience->name + "' allows"
                                   : "the audience's bit rate";
    return Count(skipped, "skipped by the encoder, never two in a row, to keep within " + within);
}

// Frames the producer SDK took but that the file, read back, does not
// hold beyond those it said it skipped: the audience's cap on the frame
// rate, or the SDK's own choice.
std::string LeftOutByTheSdk(const RecorderOptions& options, const MediaInput& input, const RecordingResult& result,
                            const FileSummary& file, const AudienceList& audiences) {
    const long long left_out =
        result.library.video_frames_sent - result.library.video_frames_skipped_for_rate - file.video.packets;
    if (!file.read || !file.video.present || left_out <= 0) return {};
    const AudienceInfo* audience = audiences.Chosen(options.audience);
    if (audience != nullptr && audience->max_fps > 0 && audience->max_fps < input.fps) {
        return Count(left_out, "left out by the encoder, as the audience '" + audience->name + "' takes at most " +
                                   Rate(audience->max_fps) + " frames a second");
    }
    return Count(left_out, "taken by the encoder but not written");
}

// What became of the frames: the recorder's repeats and left-out pictures
// beside the library's refusals and drops and what the SDK left out. The
// library counts the SDK's skipped frames among its dropped ones; each is
// said once, with its reason.
std::string FramesLine(const RecorderOptions& options, const MediaInput& input, const RecordingResult& result,
                       const FileSummary& file, const AudienceList& audiences, double input_fps) {
    const PushStats& video = result.video;
    const VtEncodeStatistics& library = result.library;
    std::vector<std::string> parts;
    if (video.repeated > 0) parts.push_back(Count(video.repeated, "showed the previous picture again"));
    if (video.dropped > 0) parts.push_back(Count(video.dropped, "of the input's pictures were left out"));
    if (!parts.empty()) parts.back() += PictureRateReason(input, video, input_fps);
    if (library.video_frames_refused > 0)
        parts.push_back(Count(library.video_frames_refused, "refused by the encoder"));
    if (const long long dropped = library.video_frames_dropped - library.video_frames_skipped_for_rate; dropped > 0) {
        parts.push_back(
            Count(dropped, result.interrupted ? "dropped at the stop, still queued" : "dropped by the encoder"));
    }
    if (std::string skipped = SkippedForRate(options, result, audiences); !skipped.empty()) {
        parts.push_back(skipped);
    }
    if (std::string left_out = LeftOutByTheSdk(options, input, result, file, audiences); !left_out.empty()) {
        parts.push_back(left_out);
    }
    if (parts.empty()) return {};
    return std::to_string(library.video_frames_pushed) + " frames pushed: " + Joined(parts);
}

std::string SoundLine(const RecordingResult& result) {
    std::vector<std::string> parts;
    if (result.silence_inserted > 0) {
        parts.push_back(Seconds(static_cast<double>(result.silence_inserted) / kAudioRate) +
                        " of silence put in where the input's time stamps jumped ahead");
    }
    if (result.samples_dropped > 0) {
        parts.push_back(Seconds(static_cast<double>(result.samples_dropped) / kAudioRate) +
                        " left out where they went back");
    }
    const VtEncodeStatistics& library = result.library;
    const auto seconds_of = [](long long bytes) {
        return Seconds(static_cast<double>(bytes) / kAudioBytesPerSample / kAudioRate);
    };
    if (library.audio_bytes_refused > 0)
        parts.push_back(seconds_of(library.audio_bytes_refused) + " refused by the encoder");
    // The bytes the SDK left out are among the library's dropped ones.
    if (const long long dropped = library.audio_bytes_dropped - library.audio_bytes_left_out; dropped > 0) {
        parts.push_back(seconds_of(dropped) +
                        (result.interrupted ? " dropped at the stop, still queued" : " dropped by the encoder"));
    }
    if (library.audio_bytes_left_out > 0) {
        parts.push_back(seconds_of(library.audio_bytes_left_out) + " taken by the encoder but left out of the file");
    }
    return parts.empty() ? std::string() : "sound: " + Joined(parts);
}

// The media time each stream was pushed to, and how far apart two ends
// may lie and still count as one (a frame or two, a codec's padding).
double VideoSeconds(const MediaInput& input, const RecordingResult& result) {
    return static_cast<double>(result.video.pushed) / input.fps;
}
double AudioSeconds(const RecordingResult& result) { return static_cast<double>(result.audio.pushed) / kAudioRate; }
double EndSlack(const MediaInput& input) { return std::max(0.25, 2 / input.fps); }

enum class EarlyEnd { kNeither, kSound, kPicture };

// One stream ended well before the other (a file's sound shorter than its
// picture, a lavfi graph whose sine ends): it was flushed there, and the
// other went on to its own end or --duration. A stop or a lost device
// ends both, and says so itself.
EarlyEnd StreamThatEndedEarly(const MediaInput& input, const RecordingResult& result) {
    if (!input.audio || result.interrupted || !result.lost_source.empty()) return EarlyEnd::kNeither;
    const double video = VideoSeconds(input, result);
    const double audio = AudioSeconds(result);
    if (std::fabs(video - audio) <= EndSlack(input)) return EarlyEnd::kNeither;
    return audio < video ? EarlyEnd::kSound : EarlyEnd::kPicture;
}

std::string StreamEndedEarly(const MediaInput& input, const RecordingResult& result) {
    const EarlyEnd early = StreamThatEndedEarly(input, result);
    if (early == EarlyEnd::kNeither) return {};
    const bool sound_first = early == EarlyEnd::kSound;
    const double video = VideoSeconds(input, result);
    const double audio = AudioSeconds(result);
    return std::string("the ") + (sound_first ? "sound" : "picture") + " of " + input.description + " ended at " +
           Seconds(std::min(video, audio)) + ", the " + (sound_first ? "picture" : "sound") + " went on to " +
           Seconds(std::max(video, audio));
}

// A drift below a second an hour, or below what the measured span can tell
// (a frame or an audio block over it), is noise rather than the input's clock.
constexpr double kMsPerHour = 3.6e6;
constexpr double kLeastDriftMsPerHour = 1000;

double DriftResolution(double step_seconds, long long span_us) {
    return span_us > 0 ? kMsPerHour * step_seconds / (static_cast<double>(span_us) / 1e6) : INFINITY;
}

bool MeaningfulDrift(double ms_per_hour, double resolution) {
    return std::isfinite(resolution) && std::fabs(ms_per_hour) > std::max(kLeastDriftMsPerHour, resolution);
}

std::string DriftText(double ms_per_hour, const std::string& reference) {
    return Printed("%.1f s an hour ", std::fabs(ms_per_hour) / 1000) + (ms_per_hour < 0 ? "behind " : "ahead of ") +
           reference;
}

// The library measures the pushes of a live input against the declared
// rates: a capture whose clock runs slow or fast drifts from real time, and
// the picture from the sound. A stream that ended early was measured up to
// a last push that came late (its end is known only once the other stream
// has gone on), and the two no longer run side by side: neither its drift
// nor the one between them is said.
std::vector<std::string> DriftLines(const MediaInput& input, const VtEncodeStatistics& library, EarlyEnd early) {
    std::vector<std::string> lines;
    if (!input.live) return lines;
    const double video_resolution = library.video_declared_fps > 0
                                        ? DriftResolution(1 / library.video_declared_fps, library.video_rate_span_us)
                                        : INFINITY;
    const double audio_resolution =
        DriftResolution(static_cast<double>(kLiveAudioBlockSamples) / kAudioRate, library.audio_rate_span_us);
    if (early != EarlyEnd::kPicture && MeaningfulDrift(library.video_drift_ms_per_hour, video_resolution)) {
        lines.push_back("the input delivered " + Rate(library.video_measured_fps) + " frames/s against the declared " +
                        Rate(library.video_declared_fps) + ": the picture drifts " +
                        DriftText(library.video_drift_ms_per_hour, "the clock"));
    }
    if (!input.audio) return lines;
    if (early != EarlyEnd::kSound && MeaningfulDrift(library.audio_drift_ms_per_hour, audio_resolution)) {
        lines.push_back("the sound came at " + Printed("%.0f", library.audio_measured_sample_rate) +
                        " samples/s against the declared " + Printed("%.0f", library.audio_declared_sample_rate) +
                        ": it drifts " + DriftText(library.audio_drift_ms_per_hour, "the clock"));
    }
    if (early == EarlyEnd::kNeither &&
        MeaningfulDrift(library.video_drift_against_audio_ms_per_hour, std::max(video_resolution, audio_resolution))) {
        lines.push_back("the picture drifts " + DriftText(library.video_drift_against_audio_ms_per_hour, "the sound"));
    }
    return lines;
}

std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// Whether a picture of width x height is larger than the audience's cap
// (a portrait picture against the cap turned round).
bool AboveTheCap(const AudienceInfo& audience, int width, int height) {
    if (!audience.HasSizeCap()) return false;
    int max_width = audience.max_width, max_height = audience.max_height;
    if (height > width) std::swap(max_width, max_height);
    return width > max_width || height > max_height;
}

// Why the file's frame size is not the size asked, by what the SDK stated
// of the size asked: the audience's cap (applied by the recorder to decoded
// pictures, which it pushes at the coded size, and by the SDK to frames
// pushed larger), or the SDK's own rule.
std::string SizeDifference(const RecorderOptions& options, const MediaInput& input, const FileSummary& file,
                           const AudienceList& audiences) {
    if (!file.video.present || (file.width == input.asked_width && file.height == input.asked_height)) return {};
    const AudienceInfo* audience = audiences.Chosen(options.audience);
    const std::string asked = SizeText(input.asked_width, input.asked_height);
    std::string why = "the encoder chose it";
    if (input.coded.stated && FrameSize{file.width, file.height} == input.coded.size) {
        if (audience != nullptr && AboveTheCap(*audience, input.asked_width, input.asked_height)) {
            const bool pushed_scaled = input.width != input.asked_width || input.height != input.asked_height;
            why = "the audience '" + audience->name + "' takes pictures of at most " +
                  SizeText(audience->max_width, audience->max_height) + ", so the " +
                  (pushed_scaled ? "recorder" : "encoder") + " scaled it down";
        } else {
            why = "the producer SDK codes a picture of " + asked + " at " + SizeText(file.width, file.height);
        }
    }
    return "the file's frame size is " + SizeText(file.width, file.height) + ", not the " + asked + " asked: " + why;
}

std::string RateDifference(const RecorderOptions& options, const MediaInput& input, const FileSummary& file,
                           const AudienceList& audiences) {
    if (!file.video.present || file.fps <= 0 || std::fabs(file.fps - input.fps) <= 0.005 * input.fps) return {};
    std::string why = "the encoder stored it so";
    const AudienceInfo* audience = audiences.Chosen(options.audience);
    if (audience != nullptr && audience->max_fps > 0 && audience->max_fps < input.fps &&
        file.fps <= audience->max_fps + 0.01) {
        why = "the audience '" + audience->name + "' takes at most " + Rate(audience->max_fps) + " frames a second";
    } else if (std::fabs(file.fps - std::floor(input.fps)) < 0.001) {
        why = "the file states only the whole part of the rate";
    }
    return "the file's frame rate is " + Rate(file.fps) + " fps, not the " + Rate(input.fps) + " asked: " + why;
}

// A file that ends before the length it states (or that --duration asks):
// its longer stream does.
std::string EndedEarly(const MediaInput& input, const RecordingResult& result) {
    if (input.live || result.interrupted || input.stated_seconds <= 0) return {};
    const double expected =
        input.duration_seconds > 0 ? std::min(input.duration_seconds, input.stated_seconds) : input.stated_seconds;
    const double pushed = std::max(VideoSeconds(input, result), input.audio ? AudioSeconds(result) : 0.0);
    if (pushed >= expected - EndSlack(input)) return {};
    return input.description + " ended at " + Seconds(pushed) + ", before the " + Seconds(input.stated_seconds) +
           " it states: the file may be cut short";
}

void Add(std::vector<std::string>& lines, const std::string& line) {
    if (!line.empty()) lines.push_back(line);
}

std::string JsonNumber(double value) { return std::isfinite(value) ? Printed("%.6g", value) : "null"; }

// One JSON object on one line, its members in the order added.
class JsonObject {
public:
    JsonObject& Add(const std::string& key, long long value) { return Member(key, std::to_string(value)); }
    JsonObject& Add(const std::string& key, double value) { return Member(key, JsonNumber(value)); }
    JsonObject& Member(const std::string& key, const std::string& json) {
        text_ += (text_.empty() ? "" : ", ") + JsonString(key) + ": " + json;
        return *this;
    }
    std::string Text() const { return "{" + text_ + "}"; }

private:
    std::string text_;
};

// One stream's figures in the library's statistics.
struct StreamFigures {
    long long pushed, sent, refused, dropped;  // frames, or bytes
    long long queue_fill, queue_highest_fill, writer_wait_us, push_wait_us, media_time_us, rate_span_us;
    double declared_rate, measured_rate, drift_ms_per_hour;
};

// count_suffix names the unit of the counts, rate the unit of the rates.
JsonObject JsonStreamFigures(const StreamFigures& f, const std::string& count_suffix, const std::string& rate) {
    JsonObject object;
    object.Add("pushed" + count_suffix, f.pushed)
        .Add("sent" + count_suffix, f.sent)
        .Add("refused" + count_suffix, f.refused)
        .Add("dropped" + count_suffix, f.dropped)
        .Add("queue_fill", f.queue_fill)
        .Add("queue_highest_fill", f.queue_highest_fill)
        .Add("writer_wait_us", f.writer_wait_us)
        .Add("push_wait_us", f.push_wait_us)
        .Add("media_time_us", f.media_time_us)
        .Add("rate_span_us", f.rate_span_us)
        .Add("declared_" + rate, f.declared_rate)
        .Add("measured_" + rate, f.measured_rate)
        .Add("drift_ms_per_hour", f.drift_ms_per_hour);
    return object;
}

// The library's statistics of the encode, its names kept.
std::string JsonLibrary(const VtEncodeStatistics& s) {
    const StreamFigures video{.pushed = s.video_frames_pushed,
                              .sent = s.video_frames_sent,
                              .refused = s.video_frames_refused,
                              .dropped = s.video_frames_dropped,
                              .queue_fill = s.video_queue_fill,
                              .queue_highest_fill = s.video_queue_highest_fill,
                              .writer_wait_us = s.video_writer_wait_us,
                              .push_wait_us = s.video_push_wait_us,
                              .media_time_us = s.video_media_time_us,
                              .rate_span_us = s.video_rate_span_us,
                              .declared_rate = s.video_declared_fps,
                              .measured_rate = s.video_measured_fps,
                              .drift_ms_per_hour = s.video_drift_ms_per_hour};
    const StreamFigures audio{.pushed = s.audio_bytes_pushed,
                              .sent = s.audio_bytes_sent,
                              .refused = s.audio_bytes_refused,
                              .dropped = s.audio_bytes_dropped,
                              .queue_fill = s.audio_queue_fill,
                              .queue_highest_fill = s.audio_queue_highest_fill,
                              .writer_wait_us = s.audio_writer_wait_us,
                              .push_wait_us = s.audio_push_wait_us,
                              .media_time_us = s.audio_media_time_us,
                              .rate_span_us = s.audio_rate_span_us,
                              .declared_rate = s.audio_declared_sample_rate,
                              .measured_rate = s.audio_measured_sample_rate,
                              .drift_ms_per_hour = s.audio_drift_ms_per_hour};
    const std::string video_json = JsonStreamFigures(video, "", "fps")
                                       .Add("drift_against_audio_ms_per_hour", s.video_drift_against_audio_ms_per_hour)
                                       .Add("in_file", s.video_frames_in_file)
                                       .Add("skipped_for_rate", s.video_frames_skipped_for_rate)
                                       .Text();
    const std::string audio_json = JsonStreamFigures(audio, "_bytes", "sample_rate")
                                       .Add("in_file_bytes", s.audio_bytes_in_file)
                                       .Add("left_out_bytes", s.audio_bytes_left_out)
                                       .Text();
    return "{\"video\": " + video_json + ",\n              \"audio\": " + audio_json +
           ",\n              \"av_skew_us\": " + std::to_string(s.av_skew_us) + "}";
}

std::string JsonStrings(const std::vector<std::string>& lines) {
    std::string list;
    for (const std::string& line : lines) list += (list.empty() ? "" : ", ") + JsonString(line);
    return "[" + list + "]";
}

std::string JsonStream(const FileStream& stream, const std::string& more) {
    if (!stream.present) return "null";
    return "{\"codec\": " + JsonString(stream.codec) + ", \"seconds\": " + JsonNumber(stream.seconds) +
           ", \"packets\": " + std::to_string(stream.packets) + ", \"bytes\": " + std::to_string(stream.bytes) + more +
           "}";
}

std::string Json(const RecorderOptions& options, const MediaInput& input, const RecordingResult& result,
                 const FileSummary& file, const RecordingReport& report, double input_fps) {
    const std::string video_more = ", \"width\": " + std::to_string(file.width) +
                                   ", \"height\": " + std::to_string(file.height) +
                                   ", \"fps\": " + JsonNumber(file.fps);
    const std::string audio_more =
        ", \"sample_rate\": " + std::to_string(file.sample_rate) + ", \"channels\": " + std::to_string(file.channels);
    return std::string("{\n") + "  \"output\": " + JsonString(options.output_path) + ",\n" +
           "  \"source\": " + JsonString(input.description) + ",\n" + "  \"live\": " + (input.live ? "true" : "false") +
           ",\n" + "  \"file\": {\"bytes\": " + std::to_string(file.size_bytes) +
           ", \"seconds\": " + JsonNumber(file.Seconds()) + ", \"bit_rate\": " + JsonNumber(file.BitRate()) + ",\n" +
           "           \"video\": " + JsonStream(file.video, video_more) + ",\n" +
           "           \"audio\": " + JsonStream(file.audio, audio_more) + "},\n" +
           "  \"asked\": {\"width\": " + std::to_string(input.asked_width) +
           ", \"height\": " + std::to_string(input.asked_height) + ", \"fps\": " + JsonNumber(input.fps) +
           ", \"seconds\": " + JsonNumber(input.duration_seconds) + "},\n" +
           "  \"pushed\": {\"width\": " + std::to_string(input.width) +
           ", \"height\": " + std::to_string(input.height) + "},\n" + "  \"input_fps\": " + JsonNumber(input_fps) +
           ",\n" + "  \"video\": {\"pushed\": " + std::to_string(result.video.pushed) +
           ", \"repeated\": " + std::to_string(result.video.repeated) +
           ", \"dropped\": " + std::to_string(result.video.dropped) +
           ", \"refused\": " + std::to_string(result.video.refused) + "},\n" +
           "  \"audio\": {\"pushed_samples\": " + std::to_string(result.audio.pushed) +
           ", \"silence_samples\": " + std::to_string(result.silence_inserted) +
           ", \"dropped_samples\": " + std::to_string(result.samples_dropped) +
           ", \"refused\": " + std::to_string(result.audio.refused) + "},\n" +
           "  \"library\": " + JsonLibrary(result.library) + ",\n" +
           "  \"wall_seconds\": " + JsonNumber(result.wall_seconds) + ",\n" +
           "  \"interrupted\": " + (result.interrupted ? "true" : "false") + ",\n" +
           "  \"signal\": " + std::to_string(result.signal) + ",\n" +
           "  \"lost_source\": " + (result.lost_source.empty() ? "null" : JsonString(result.lost_source)) + ",\n" +
           "  \"summary\": " + JsonStrings(report.summary) + ",\n" + "  \"warnings\": " + JsonStrings(report.warnings) +
           ",\n" + "  \"exit_status\": " + std::to_string(result.exit_status) + "\n" + "}\n";
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

RecordingReport MakeReport(const RecorderOptions& options, const MediaInput& input, const RecordingResult& result,
                           const FileSummary& file, const AudienceList& audiences) {
    RecordingReport report;
    const double input_fps = input.video ? input.video->InputPictureRate() : 0;
    if (file.read) {
        Add(report.summary, FileLine(options, input, result, file));
    } else {
        Add(report.warnings, "the file " + options.output_path + " cannot be read back (" + file.error + ")");
    }
    Add(report.summary, FramesLine(options, input, result, file, audiences, input_fps));
    Add(report.summary, SoundLine(result));
    for (const std::string& line : DriftLines(input, result.library, StreamThatEndedEarly(input, result))) {
        Add(report.summary, line);
    }
    if (file.read) {
        Add(report.warnings, SizeDifference(options, input, file, audiences));
        Add(report.warnings, RateDifference(options, input, file, audiences));
    }
    Add(report.warnings, StreamEndedEarly(input, result));
    Add(report.warnings, EndedEarly(input, result));
    report.json = Json(options, input, result, file, report, input_fps);
    return report;
}
