/*
 * Command-line parsing. Every option takes "--name value" or
 * "--name=value"; a usage error is one sentence naming the option.
 */
#include "recorder_options.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

const char* const kPictureQualities[] = {"normal", "smooth", "sharp", "sharpslideshow"};

bool ParseWholeNumber(const std::string& text, int& value) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    value = std::atoi(text.c_str());
    return true;
}

bool ParseDecimal(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

// "640x480" (or "640X480").
std::string ParseSize(const std::string& text, RecorderOptions& options) {
    size_t x = text.find_first_of("xX");
    int width = 0, height = 0;
    if (x == std::string::npos || !ParseWholeNumber(text.substr(0, x), width) ||
        !ParseWholeNumber(text.substr(x + 1), height)) {
        return "--size wants WIDTHxHEIGHT in pixels, for example 640x480, not '" + text + "'";
    }
    if (width < kMinFrameSide || height < kMinFrameSide || width > kMaxFrameWidth ||
        height > kMaxFrameHeight) {
        return "--size " + text + " is outside what the encoder takes: from " +
               std::to_string(kMinFrameSide) + "x" + std::to_string(kMinFrameSide) + " to " +
               std::to_string(kMaxFrameWidth) + "x" + std::to_string(kMaxFrameHeight);
    }
    options.width = width;
    options.height = height;
    return {};
}

std::string ParseFps(const std::string& text, RecorderOptions& options) {
    double fps = 0;
    if (!ParseDecimal(text, fps) || fps < kMinFps || fps > kMaxFps) {
        return "--fps wants a frame rate from 1 to 60 frames per second, not '" + text + "'";
    }
    options.fps = fps;
    return {};
}

std::string ParseDuration(const std::string& text, RecorderOptions& options) {
    double seconds = 0;
    if (!ParseDecimal(text, seconds) || seconds <= 0 || seconds > 24 * 3600) {
        return "--duration wants a number of seconds above 0 (at most 86400), not '" + text + "'";
    }
    options.duration_seconds = seconds;
    return {};
}

std::string ParsePictureQuality(const std::string& text, RecorderOptions& options) {
    if (!IsKnownPictureQuality(text)) {
        return "--picture-quality wants normal, smooth, sharp or sharpslideshow, not '" + text + "'";
    }
    options.picture_quality = text;
    return {};
}

std::string ParseAudience(const std::string& text, RecorderOptions& options) {
    if (text.empty()) return "--audience wants an audience name (see --list-audiences)";
    options.audience = text;
    return {};
}

std::string ParseOutput(const std::string& text, RecorderOptions& options) {
    if (text.empty()) return "--output wants the path of the file to write";
    options.output_path = text;
    return {};
}

std::string ParseInput(const std::string& text, RecorderOptions& options) {
    if (text.empty()) return "--input wants the path of a media file";
    options.source = SourceKind::kFile;
    options.input_path = text;
    return {};
}

std::string ParseDisplay(const std::string& text, RecorderOptions& options) {
    options.source = SourceKind::kScreen;
    options.display_name = text;
    return {};
}

using ValueParser = std::function<std::string(const std::string&, RecorderOptions&)>;
using Switch = std::function<void(RecorderOptions&)>;

const std::map<std::string, ValueParser>& ValueOptions() {
    static const std::map<std::string, ValueParser> options = {
        {"--size", ParseSize},         {"--fps", ParseFps},
        {"--duration", ParseDuration}, {"--audience", ParseAudience},
        {"--picture-quality", ParsePictureQuality},
        {"--output", ParseOutput},     {"--input", ParseInput},
        {"--display", ParseDisplay},
    };
    return options;
}

const std::map<std::string, Switch>& Switches() {
    static const std::map<std::string, Switch> switches = {
        {"--test-pattern", [](RecorderOptions& o) { o.source = SourceKind::kTestPattern; }},
        {"--screen", [](RecorderOptions& o) { o.source = SourceKind::kScreen; }},
        {"--no-audio", [](RecorderOptions& o) { o.audio = false; }},
        {"--list-audiences", [](RecorderOptions& o) { o.list_audiences = true; }},
        {"--preview", [](RecorderOptions& o) { o.preview = true; }},
        {"--verbose", [](RecorderOptions& o) { o.verbose = true; }},
        {"-v", [](RecorderOptions& o) { o.verbose = true; }},
        {"--help", [](RecorderOptions& o) { o.help = true; }},
        {"-h", [](RecorderOptions& o) { o.help = true; }},
        {"--version", [](RecorderOptions& o) { o.version = true; }},
    };
    return switches;
}

// -s, -o, -d as short forms of the most used value options.
std::string LongName(const std::string& name) {
    if (name == "-s") return "--size";
    if (name == "-o") return "--output";
    if (name == "-i") return "--input";
    if (name == "-t") return "--duration";
    return name;
}

}  // namespace

bool IsKnownPictureQuality(const std::string& name) {
    for (const char* known : kPictureQualities) {
        if (strcasecmp(name.c_str(), known) == 0) return true;
    }
    return false;
}

OptionsParse ParseRecorderOptions(const std::vector<std::string>& arguments) {
    OptionsParse parse;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool has_inline_value = false;
        size_t equals = name.find('=');
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            has_inline_value = true;
        }
        name = LongName(name);

        if (auto found = Switches().find(name); found != Switches().end()) {
            if (has_inline_value) {
                parse.error = name + " takes no value";
                return parse;
            }
            found->second(parse.options);
            continue;
        }
        auto found = ValueOptions().find(name);
        if (found == ValueOptions().end()) {
            parse.error = "unknown option '" + arguments[i] + "'";
            return parse;
        }
        if (!has_inline_value) {
            if (i + 1 >= arguments.size()) {
                parse.error = name + " needs a value";
                return parse;
            }
            value = arguments[++i];
        }
        parse.error = found->second(value, parse.options);
        if (!parse.error.empty()) return parse;
    }
    parse.ok = true;
    return parse;
}

std::string UsageText() {
    return
        "Usage: vantropeu-record [OPTION]...\n"
        "Records live media into a RealMedia file.\n"
        "\n"
        "What to record (the test pattern unless told otherwise):\n"
        "      --test-pattern          a moving pattern with a frame counter and time code,\n"
        "                              and a 1 kHz stereo tone (10 s unless --duration)\n"
        "  -i, --input=FILE            any audio/video file that FFmpeg decodes, as fast as\n"
        "                              the encoder takes it\n"
        "      --screen                the X11 screen of $DISPLAY, until Ctrl-C or --duration\n"
        "      --display=NAME          the X11 screen of display NAME (implies --screen)\n"
        "\n"
        "Encoder settings:\n"
        "  -s, --size=WxH              frame size, 16x16 to 1920x1080 (test pattern 640x480,\n"
        "                              file its own size, screen its size fitted to 1280x720)\n"
        "      --fps=RATE              frames per second, 1 to 60 (test pattern 25, file its\n"
        "                              own rate, screen 15)\n"
        "      --audience=NAME         target audience (see --list-audiences); the SDK's\n"
        "                              default audience unless given\n"
        "      --picture-quality=NAME  normal (default), smooth, sharp or sharpslideshow\n"
        "      --no-audio              video only (the screen has no sound: always video only)\n"
        "\n"
        "Output:\n"
        "  -t, --duration=SECONDS      stop after this much media time\n"
        "  -o, --output=FILE           the file to write, replaced if it exists\n"
        "                              (default recording.rm)\n"
        "      --preview               show the frames in a window while recording\n"
        "\n"
        "  -v, --verbose               print the library's trace texts on stderr\n"
        "      --list-audiences        list the audiences that the SDK knows, and exit\n"
        "  -h, --help                  show this help, and exit\n"
        "      --version               show the version, and exit\n"
        "\n"
        "Ctrl-C stops the recording and finishes the file; a second Ctrl-C aborts at once.\n"
        "Exit status: 0 done, 1 the recording failed, 2 a usage error, 130 stopped by Ctrl-C\n"
        "(the file is complete up to that point).\n";
}
