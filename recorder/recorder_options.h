/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The recorder's command line: what to record, the encoder's settings, the
 * output and the command's own switches, parsed with getopt_long from one
 * table that also writes the help text, and checked for range and for
 * conflicts before anything is opened.
 */
#ifndef VANTROPEU_RECORDER_RECORDER_OPTIONS_H
#define VANTROPEU_RECORDER_RECORDER_OPTIONS_H

#include <getopt.h>

#include <string>
#include <vector>

// Frame sizes that the producer SDK encodes.
constexpr int kMinFrameSide = 16;
constexpr int kMaxFrameWidth = 1920;
constexpr int kMaxFrameHeight = 1080;
constexpr double kMinFps = 1.0;
constexpr double kMaxFps = 60.0;

// A part of the screen: WxH+X+Y.
struct ScreenRegion {
    int width = 0;  // 0: the whole screen
    int height = 0;
    int x = 0;
    int y = 0;
};

// What to do when the output file exists already (ffmpeg's -y and -n).
enum class ExistingOutput { kAsk, kReplace, kKeep };

struct RecorderOptions {
    // What to record; nothing named: the test pattern.
    bool test_pattern = false;
    std::string input_url;     // --input: a path, "-" or what --format takes
    std::string input_format;  // --format
    bool realtime = false;     // --realtime: a file at its own pace
    bool screen = false;       // --screen, --display, --region
    std::string display_name;  // --display; empty: $DISPLAY
    ScreenRegion region;
    std::string camera_device;  // --camera
    std::string microphone;     // --microphone
    bool audio = true;          // --no-audio clears it
    // The encoder's settings.
    int width = 0;  // 0: the source's own default
    int height = 0;
    double fps = 0.0;             // 0: the source's own default
    std::string audience;         // empty: the SDK's default audience
    std::string picture_quality;  // empty: "normal"
    std::string video_codec;      // empty: the audience's own
    // Output.
    double duration_seconds = 0.0;  // 0: the source's own length
    std::string output_path = "recording.rm";
    ExistingOutput existing_output = ExistingOutput::kAsk;
    std::string stats_path;  // --stats: the summary as JSON
    bool preview = false;
    // Messages and the command's own switches.
    bool quiet = false;
    bool verbose = false;
    bool list_audiences = false;
    bool help = false;
    bool version = false;

    bool UsesTestPattern() const {
        return test_pattern || (input_url.empty() && !screen && camera_device.empty() && microphone.empty());
    }
};

struct OptionsParse {
    bool ok = false;
    std::string error;  // one sentence, for a usage error
    RecorderOptions options;
};

OptionsParse ParseRecorderOptions(const std::vector<std::string>& arguments);

// The sentence refusing a --duration shorter than one frame at fps, or
// empty when it is not.
std::string DurationBelowOneFrame(double duration_seconds, double fps);

// Known picture-quality names, compared ignoring letter case.
bool IsKnownPictureQuality(const std::string& name);

std::string UsageText();

// What getopt_long is given, made from the option table that also writes
// the help text: the long options (ended by an empty entry) and the short
// ones, each followed by ':' when it takes a value.
struct GetoptTable {
    GetoptTable();
    std::vector<option> long_options;
    std::string short_options;
};

// Every spelling that getopt_long accepts, read from its table: "--size",
// "-s", ...
std::vector<std::string> RecorderOptionNames();

#endif
