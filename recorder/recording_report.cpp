#include "recording_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The encoder codes each side of the picture in multiples of this.
constexpr int kCodedSideMultiple = 4;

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

// Why frames repeated or pictures were left out.
std::string FramesLine(const MediaInput& input, const RecordingResult& result, double input_fps) {
    const PushStats& video = result.video;
    if (video.repeated == 0 && video.dropped == 0) return {};
    std::string line = std::to_string(video.pushed) + " frames: ";
    if (video.repeated > 0) line += std::to_string(video.repeated) + " showed the previous picture again";
    if (video.dropped > 0) {
        if (video.repeated > 0) line += ", ";
        line += std::to_string(video.dropped) + " of the input's pictures were left out";
    }
    // A live input's rate is measured: a capture slower or faster than it
    // declares drifts, and the frames keep step with the clock.
    if (input_fps > 0 && std::fabs(input_fps - input.fps) > 0.005 * input.fps) {
        line += std::string(" (the input ") + (input.live ? "gave " : "has ") + Rate(input_fps) +
                " pictures a second, the recording " + Rate(input.fps) + ")";
    } else if (input.live) {
        line += video.repeated >= video.dropped ? " (no new picture came in time)"
                                                : " (pictures came faster than the frame rate)";
    }
    return line;
}

std::string SoundLine(const RecordingResult& result) {
    if (result.silence_inserted == 0 && result.samples_dropped == 0) return {};
    std::string line = "sound: ";
    if (result.silence_inserted > 0) {
        line += Seconds(static_cast<double>(result.silence_inserted) / kAudioRate) +
                " of silence put in where the input's time stamps jumped ahead";
    }
    if (result.samples_dropped > 0) {
        if (result.silence_inserted > 0) line += ", ";
        line += Seconds(static_cast<double>(result.samples_dropped) / kAudioRate) +
                " left out where they went back";
    }
    return line;
}

std::string SizeDifference(const RecorderOptions& options, const MediaInput& input, const FileSummary& file,
                           const AudienceList& audiences) {
    if (!file.video.present || (file.width == input.width && file.height == input.height)) return {};
    const AudienceInfo* audience = audiences.Chosen(options.audience);
    std::string why = "the encoder chose it";
    if (file.width == (input.width & ~(kCodedSideMultiple - 1)) &&
        file.height == (input.height & ~(kCodedSideMultiple - 1))) {
        why = "the encoder codes each side in multiples of " + std::to_string(kCodedSideMultiple) + " pixels";
    } else if (audience != nullptr && audience->max_width > 0 && file.width <= audience->max_width &&
               file.height <= audience->max_height) {
        why = "the audience '" + audience->name + "' takes pictures of at most " + std::to_string(audience->max_width) +
              "x" + std::to_string(audience->max_height) + ", so the encoder scaled it down";
    }
    return "the file's frame size is " + std::to_string(file.width) + "x" + std::to_string(file.height) +
           ", not the " + std::to_string(input.width) + "x" + std::to_string(input.height) + " asked: " + why;
}

std::string RateDifference(const RecorderOptions& options, const MediaInput& input, const FileSummary& file,
                           const AudienceList& audiences) {
    if (!file.video.present || file.fps <= 0 || std::fabs(file.fps - input.fps) <= 0.005 * input.fps) return {};
    std::string why = "the encoder stored it so";
    const AudienceInfo* audience = audiences.Chosen(options.audience);
    if (audience != nullptr && audience->max_fps < input.fps && file.fps <= audience->max_fps + 0.01) {
        why = "the audience '" + audience->name + "' takes at most " + Rate(audience->max_fps) + " frames a second";
    } else if (std::fabs(file.fps - std::floor(input.fps)) < 0.001) {
        why = "the file states only the whole part of the rate";
    }
    return "the file's frame rate is " + Rate(file.fps) + " fps, not the " + Rate(input.fps) + " asked: " + why;
}

// A file that ends before the length it states (or that --duration asks).
std::string EndedEarly(const MediaInput& input, const RecordingResult& result) {
    if (input.live || result.interrupted || input.stated_seconds <= 0) return {};
    const double expected = input.duration_seconds > 0 ? std::min(input.duration_seconds, input.stated_seconds)
                                                       : input.stated_seconds;
    const double pushed = static_cast<double>(result.video.pushed) / input.fps;
    const double slack = std::max(0.25, 2 / input.fps);
    if (pushed >= expected - slack) return {};
    return input.description + " ended at " + Seconds(pushed) + ", before the " + Seconds(input.stated_seconds) +
           " it states: the file may be cut short";
}

void Add(std::vector<std::string>& lines, const std::string& line) {
    if (!line.empty()) lines.push_back(line);
}

std::string JsonNumber(double value) { return std::isfinite(value) ? Printed("%.6g", value) : "null"; }

std::string JsonStream(const FileStream& stream, const std::string& more) {
    if (!stream.present) return "null";
    return "{\"codec\": " + JsonString(stream.codec) + ", \"seconds\": " + JsonNumber(stream.seconds) +
           ", \"packets\": " + std::to_string(stream.packets) + ", \"bytes\": " + std::to_string(stream.bytes) +
           more + "}";
}

std::string Json(const RecorderOptions& options, const MediaInput& input, const RecordingResult& result,
                 const FileSummary& file, const RecordingReport& report, double input_fps) {
    std::string warnings;
    for (const std::string& warning : report.warnings) warnings += (warnings.empty() ? "" : ", ") + JsonString(warning);
    const std::string video_more = ", \"width\": " + std::to_string(file.width) + ", \"height\": " +
                                   std::to_string(file.height) + ", \"fps\": " + JsonNumber(file.fps);
    const std::string audio_more = ", \"sample_rate\": " + std::to_string(file.sample_rate) +
                                   ", \"channels\": " + std::to_string(file.channels);
    return std::string("{\n") +
           "  \"output\": " + JsonString(options.output_path) + ",\n" +
           "  \"source\": " + JsonString(input.description) + ",\n" +
           "  \"live\": " + (input.live ? "true" : "false") + ",\n" +
           "  \"file\": {\"bytes\": " + std::to_string(file.size_bytes) + ", \"seconds\": " +
           JsonNumber(file.Seconds()) + ", \"bit_rate\": " + JsonNumber(file.BitRate()) + ",\n" +
           "           \"video\": " + JsonStream(file.video, video_more) + ",\n" +
           "           \"audio\": " + JsonStream(file.audio, audio_more) + "},\n" +
           "  \"asked\": {\"width\": " + std::to_string(input.width) + ", \"height\": " +
           std::to_string(input.height) + ", \"fps\": " + JsonNumber(input.fps) + ", \"seconds\": " +
           JsonNumber(input.duration_seconds) + "},\n" +
           "  \"input_fps\": " + JsonNumber(input_fps) + ",\n" +
           "  \"video\": {\"pushed\": " + std::to_string(result.video.pushed) + ", \"repeated\": " +
           std::to_string(result.video.repeated) + ", \"dropped\": " + std::to_string(result.video.dropped) +
           ", \"refused\": " + std::to_string(result.video.refused) + "},\n" +
           "  \"audio\": {\"pushed_samples\": " + std::to_string(result.audio.pushed) + ", \"silence_samples\": " +
           std::to_string(result.silence_inserted) + ", \"dropped_samples\": " +
           std::to_string(result.samples_dropped) + ", \"refused\": " + std::to_string(result.audio.refused) +
           "},\n" +
           "  \"wall_seconds\": " + JsonNumber(result.wall_seconds) + ",\n" +
           "  \"interrupted\": " + (result.interrupted ? "true" : "false") + ",\n" +
           "  \"signal\": " + std::to_string(result.signal) + ",\n" +
           "  \"lost_source\": " + (result.lost_source.empty() ? "null" : JsonString(result.lost_source)) + ",\n" +
           "  \"warnings\": [" + warnings + "],\n" +
           "  \"exit_status\": " + std::to_string(result.exit_status) + "\n" +
           "}\n";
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
    Add(report.summary, FramesLine(input, result, input_fps));
    Add(report.summary, SoundLine(result));
    if (file.read) {
        Add(report.warnings, SizeDifference(options, input, file, audiences));
        Add(report.warnings, RateDifference(options, input, file, audiences));
    }
    Add(report.warnings, EndedEarly(input, result));
    report.json = Json(options, input, result, file, report, input_fps);
    return report;
}
