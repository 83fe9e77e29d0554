/*
 * The recorder's command line: what to record, the encoder's settings and
 * the command's own switches, parsed and checked for range before anything
 * is opened.
 */
#ifndef VANTROPEU_RECORDER_RECORDER_OPTIONS_H
#define VANTROPEU_RECORDER_RECORDER_OPTIONS_H

#include <string>
#include <vector>

enum class SourceKind { kTestPattern, kFile, kScreen };

// Frame sizes that the producer SDK encodes.
constexpr int kMinFrameSide = 16;
constexpr int kMaxFrameWidth = 1920;
constexpr int kMaxFrameHeight = 1080;
constexpr double kMinFps = 1.0;
constexpr double kMaxFps = 60.0;

struct RecorderOptions {
    SourceKind source = SourceKind::kTestPattern;
    std::string input_path;        // --input
    std::string display_name;      // --display; empty: $DISPLAY
    int width = 0;                 // 0: the source's own default
    int height = 0;
    double fps = 0.0;              // 0: the source's own default
    std::string audience;          // empty: the SDK's default audience
    std::string picture_quality;   // empty: "normal"
    bool audio = true;
    double duration_seconds = 0.0; // 0: the source's own length
    std::string output_path = "recording.rm";
    bool list_audiences = false;
    bool preview = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
};

struct OptionsParse {
    bool ok = false;
    std::string error;  // one sentence, for a usage error
    RecorderOptions options;
};

OptionsParse ParseRecorderOptions(const std::vector<std::string>& arguments);

// Known picture-quality names, compared ignoring letter case.
bool IsKnownPictureQuality(const std::string& name);

std::string UsageText();

#endif
