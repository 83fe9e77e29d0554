/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Command-line parsing with getopt_long. One table lists every option with
 * its short form, its value, its section and its help text: the parser and
 * the help text both read it, so the two cannot drift apart. A usage error
 * is one sentence naming the option.
 */
#include "recorder_options.h"

#include <getopt.h>
#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Turns the command line into RecorderOptions and writes the help text and the list of option
// names. ParseRecorderOptions builds a GetoptTable, lets getopt_long walk the arguments, finds the
// table entry for each value it returns and calls that entry's apply, which checks the text and
// stores it. Most conflicts between options wait for CheckCombinations, when all of them are
// known. Each check returns an empty string for success or the sentence to show, and the first
// sentence ends the parse. getopt_long keeps its state in globals, so two threads must not parse
// at once.
const char* const kPictureQualities[] = {"normal", "smooth", "sharp", "sharpslideshow"};

// Five digits at most keep the number within 99999, so atoi cannot overflow. Signs, blanks and an
// empty text are refused, and value is then left alone.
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
    // The end must be reached, which refuses "25fps", and the result must be finite, since strtod
    // also reads "inf" and "nan". value is written even on failure, so the callers parse into a
    // local variable.
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

// "640x480" (or "640X480").
bool ParseWidthByHeight(const std::string& text, int& width, int& height) {
    // The text is split at the first x. In "640x480x2" the second one lands in the height, where
    // it is no digit and is refused.
    const size_t x = text.find_first_of("xX");
    return x != std::string::npos && ParseWholeNumber(text.substr(0, x), width) &&
           ParseWholeNumber(text.substr(x + 1), height);
}

std::string ParseSize(const std::string& text, RecorderOptions& options) {
    int width = 0, height = 0;
    if (!ParseWidthByHeight(text, width, height)) {
        return "--size wants WIDTHxHEIGHT in pixels, for example 640x480, not '" + text + "'";
    }
    // The help text of --size spells these limits out as numbers, so a change of the constants
    // must be made there as well.
    if (width < kMinFrameSide || height < kMinFrameSide || width > kMaxFrameWidth || height > kMaxFrameHeight) {
        return "--size " + text + " is outside what the encoder takes: from " + std::to_string(kMinFrameSide) + "x" +
               std::to_string(kMinFrameSide) + " to " + std::to_string(kMaxFrameWidth) + "x" +
               std::to_string(kMaxFrameHeight);
    }
    options.width = width;
    options.height = height;
    return {};
}

// "WxH+X+Y", or "WxH" at the top left corner.
std::string ParseRegion(const std::string& text, RecorderOptions& options) {
    const std::string wanted =
        "--region wants WIDTHxHEIGHT+X+Y in pixels, for example 640x480+100+50, not '" + text + "'";
    const size_t plus = text.find('+');
    ScreenRegion region;
    // Without a '+', substr gets npos and takes the whole text. Only the lower limit is checked
    // here; whether the region lies on the screen is not looked at.
    if (!ParseWidthByHeight(text.substr(0, plus), region.width, region.height) || region.width < kMinFrameSide ||
        region.height < kMinFrameSide) {
        return wanted;
    }
    if (plus != std::string::npos) {
        // In "640x480+100+50" the signs stand at 7 and 11, so X is the three characters from 8 and
        // Y is the rest. One offset alone is refused, and so is a negative one, because '-' is not
        // a digit.
        const size_t second = text.find('+', plus + 1);
        if (second == std::string::npos || !ParseWholeNumber(text.substr(plus + 1, second - plus - 1), region.x) ||
            !ParseWholeNumber(text.substr(second + 1), region.y)) {
            return wanted;
        }
    }
    // Stored only once every part is good, so a refused text leaves no half-read region behind.
    options.region = region;
    options.screen = true;
    return {};
}

std::string ParseFps(const std::string& text, RecorderOptions& options) {
    double fps = 0;
    // A NaN would pass both comparisons; ParseDecimal has already refused it. The sentence below
    // and the help text name the limits as plain numbers.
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
    // The name is kept as typed, although the check ignores case: "Sharp" is stored as "Sharp", so
    // whoever reads the option must ignore case too.
    options.picture_quality = text;
    return {};
}

// A codec's short name as the SDK states it; whether the SDK codes with it
// is the SDK's to say, when the encoder starts.
std::string ParseVideoCodec(const std::string& text, RecorderOptions& options) {
    constexpr size_t kMostLetters = 15;  // what the library takes
    bool plain = !text.empty() && text.size() <= kMostLetters;
    for (char c : text) {
        // The ranges are written out so that the result does not depend on the locale, and bytes
        // outside ASCII are refused. The limit of 15 also stands in the sentence below.
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    }
    if (!plain) {
        return "--video-codec wants a codec's short name of at most 15 letters and digits (the codec column of "
               "--list-audiences), not '" +
               text + "'";
    }
    options.video_codec = text;
    return {};
}

// Puts the option's name and what it wants into one sentence when the text is empty, and otherwise
// stores the text in field. A repeated option simply replaces the earlier value, unless its caller
// checks first, as ParseInput does.
std::string NonEmpty(const char* option, const char* wanted, const std::string& text, std::string& field) {
    if (text.empty()) return std::string(option) + " wants " + wanted;
    field = text;
    return {};
}

std::string ParseOutput(const std::string& text, RecorderOptions& options) {
    if (text == "-") {
        return "--output cannot be standard output ('-'): a RealMedia file gets its header written again at the "
               "end, so it needs a file that can be written in place";
    }
    return NonEmpty("--output", "the path of the file to write", text, options.output_path);
}

std::string ParseInput(const std::string& text, RecorderOptions& options) {
    // A non-empty URL can serve as the mark of an earlier --input, because NonEmpty never stores
    // an empty one.
    if (!options.input_url.empty()) {
        return "--input is given twice ('" + options.input_url + "' and '" + text + "'): record one input at a time";
    }
    return NonEmpty("--input", "a file, '-' for standard input, or what --format takes", text, options.input_url);
}

std::string ChooseExisting(RecorderOptions& options, ExistingOutput choice) {
    const ExistingOutput other = choice == ExistingOutput::kReplace ? ExistingOutput::kKeep : ExistingOutput::kReplace;
    // The same switch given twice is fine; only the opposite one is refused. This is checked on
    // the spot, since the field can hold just one of the two.
    if (options.existing_output == other) return "-y and -n contradict each other: give one of them";
    options.existing_output = choice;
    return {};
}

// The values index kSectionTitles, and UsageText prints the sections in this order: a new section
// needs its title at the same place.
enum class Section { kSource, kEncoder, kOutput, kMessages, kCommand };

const char* const kSectionTitles[] = {
    "What to record (the test pattern unless told otherwise; at most one video and\n"
    "one audio source):",
    "Encoder settings:",
    "Output:",
    "Messages:",
    "",
};

using Apply = std::string (*)(const std::string& value, RecorderOptions& options);

// One row of the option table. value_name does two jobs: it is the placeholder shown in the help,
// and its presence makes getopt_long demand a value. apply gets an empty string for a switch.
struct OptionEntry {
    const char* name;        // the long name
    char short_name;         // 0: none
    const char* value_name;  // null: a switch
    Section section;
    const char* help;  // lines separated by '\n'
    Apply apply;
};

// Within a section the help lists the entries in this order. An entry may be put in anywhere, as
// the numbers of the long-only ones are worked out from their position each time. Short letters
// must be unique, because FindByValue returns the first match. Help lines start at column 30, so
// up to 50 characters fit on an 80-column terminal.
const OptionEntry kOptions[] = {
    {"test-pattern", 0, nullptr, Section::kSource,
     "a moving pattern with a frame counter and time\ncode, and a 1 kHz stereo tone (10 s unless\n--duration)",
     [](const std::string&, RecorderOptions& o) {
         o.test_pattern = true;
         return std::string();
     }},
    {"input", 'i', "URL", Section::kSource,
     "a file FFmpeg reads, '-' for standard input, a\nFIFO, or what --format takes (a device, a lavfi\ngraph)",
     ParseInput},
    {"format", 'f', "NAME", Section::kSource,
     "the format or device of --input, as ffmpeg's -f\n(for example lavfi, x11grab, v4l2, pulse, alsa)",
     [](const std::string& v, RecorderOptions& o) {
         return NonEmpty("--format", "an FFmpeg input format name", v, o.input_format);
     }},
    {"realtime", 0, nullptr, Section::kSource,
     "read an --input file at its own pace (as\nffmpeg's -re), not as fast as the encoder goes",
     [](const std::string&, RecorderOptions& o) {
         o.realtime = true;
         return std::string();
     }},
    {"screen", 0, nullptr, Section::kSource, "the X11 screen of $DISPLAY, pointer drawn",
     [](const std::string&, RecorderOptions& o) {
         o.screen = true;
         return std::string();
     }},
    {"display", 0, "NAME", Section::kSource, "the screen of X11 display NAME (implies --screen)",
     [](const std::string& v, RecorderOptions& o) {
         o.screen = true;
         return NonEmpty("--display", "an X11 display name, for example :0", v, o.display_name);
     }},
    {"region", 0, "WxH+X+Y", Section::kSource, "only this part of the screen (implies --screen)", ParseRegion},
    {"camera", 0, "DEVICE", Section::kSource, "a V4L2 camera, for example /dev/video0",
     [](const std::string& v, RecorderOptions& o) {
         return NonEmpty("--camera", "a camera device, for example /dev/video0", v, o.camera_device);
     }},
    {"microphone", 0, "NAME", Section::kSource,
     "a PulseAudio source (ALSA where PulseAudio is\nmissing); 'default' is the default microphone",
     [](const std::string& v, RecorderOptions& o) {
         return NonEmpty("--microphone", "a sound source name, for example default", v, o.microphone);
     }},
    {"no-audio", 0, nullptr, Section::kSource, "video only",
     [](const std::string&, RecorderOptions& o) {
         o.audio = false;
         return std::string();
     }},

    {"size", 's', "WxH", Section::kEncoder,
     "frame size, 16x16 to 1920x1080 (test pattern\n640x480, file or camera its own size, screen its\nsize fitted to "
     "1280x720); the audience's size cap\nmay code it smaller",
     ParseSize},
    {"fps", 0, "RATE", Section::kEncoder,
     "frames per second, 1 to 60 (test pattern 25, file\nor camera its own rate, screen 30)", ParseFps},
    {"audience", 0, "NAME", Section::kEncoder,
     "target audience (see --list-audiences); the\nSDK's default audience unless given",
     [](const std::string& v, RecorderOptions& o) {
         return NonEmpty("--audience", "an audience name (see --list-audiences)", v, o.audience);
     }},
    {"picture-quality", 0, "NAME", Section::kEncoder, "normal (default), smooth, sharp or sharpslideshow",
     ParsePictureQuality},
    {"video-codec", 0, "NAME", Section::kEncoder,
     "the video codec (our SDK's: rv20 or rv40); the\naudience's own (the codec column of\n--list-audiences) "
     "unless given",
     ParseVideoCodec},

    {"duration", 't', "SECONDS", Section::kOutput, "stop after this much media time", ParseDuration},
    {"output", 'o', "FILE", Section::kOutput, "the file to write (default recording.rm)", ParseOutput},
    {"overwrite", 'y', nullptr, Section::kOutput,
     "replace the output if it exists (otherwise asked\non a terminal, refused without one)",
     [](const std::string&, RecorderOptions& o) { return ChooseExisting(o, ExistingOutput::kReplace); }},
    {"no-overwrite", 'n', nullptr, Section::kOutput, "never replace an existing output",
     [](const std::string&, RecorderOptions& o) { return ChooseExisting(o, ExistingOutput::kKeep); }},
    {"stats", 0, "FILE", Section::kOutput, "write the closing summary to FILE as JSON",
     [](const std::string& v, RecorderOptions& o) {
         return NonEmpty("--stats", "the path of the JSON file to write", v, o.stats_path);
     }},
    {"preview", 0, nullptr, Section::kOutput, "show the frames in a window while recording",
     [](const std::string&, RecorderOptions& o) {
         o.preview = true;
         return std::string();
     }},

    {"quiet", 'q', nullptr, Section::kMessages, "print only errors",
     [](const std::string&, RecorderOptions& o) {
         o.quiet = true;
         return std::string();
     }},
    {"verbose", 'v', nullptr, Section::kMessages,
     "also print the library's traces and FFmpeg's\nmessages, for developers",
     [](const std::string&, RecorderOptions& o) {
         o.verbose = true;
         return std::string();
     }},

    {"list-audiences", 0, nullptr, Section::kCommand, "list the audiences that the SDK knows, and exit",
     [](const std::string&, RecorderOptions& o) {
         o.list_audiences = true;
         return std::string();
     }},
    {"help", 'h', nullptr, Section::kCommand, "show this help, and exit",
     [](const std::string&, RecorderOptions& o) {
         o.help = true;
         return std::string();
     }},
    {"version", 0, nullptr, Section::kCommand, "show the version, and exit",
     [](const std::string&, RecorderOptions& o) {
         o.version = true;
         return std::string();
     }},
};

// Higher than any character, so a long-only option cannot be taken for a short letter: "realtime",
// at index 3, gets 1003.
constexpr int kLongOnlyBase = 1000;  // getopt_long's value for entry i: its short name, or this + i

// Finds the entry behind a value of getopt_long. The formula must stay the same as in the
// GetoptTable constructor, or an option would run another one's apply.
const OptionEntry* FindByValue(int value) {
    for (size_t i = 0; i < std::size(kOptions); ++i) {
        const int own = kOptions[i].short_name != 0 ? kOptions[i].short_name : kLongOnlyBase + static_cast<int>(i);
        if (own == value) return &kOptions[i];
    }
    return nullptr;
}

const OptionEntry* FindByName(const std::string& name) {
    for (const OptionEntry& entry : kOptions) {
        if (name == entry.name) return &entry;
    }
    return nullptr;
}

std::string Spelled(const OptionEntry& entry) { return std::string("--") + entry.name; }

// "-o" or "--output" (or a prefix of a long name): an option, not a value.
bool LooksLikeOption(const std::string& text) {
    // Only letters in the table count, so "-5" is still a value, and so is a single "-", which
    // --input takes for standard input.
    if (text.size() == 2 && text[0] == '-' && text[1] != '-') return FindByValue(text[1]) != nullptr;
    if (text.rfind("--", 0) != 0 || text.size() == 2) return false;
    // "--output=x" gives "output". Without '=' the length becomes a huge number and substr takes
    // all that is left.
    const std::string name = text.substr(2, text.find('=') - 2);
    for (const OptionEntry& entry : kOptions) {
        // A prefix is enough, because getopt_long accepts shortened names: "--out" would be read
        // as --output.
        if (std::strncmp(entry.name, name.c_str(), name.size()) == 0) return true;
    }
    return false;
}

// The sentence for getopt_long's '?': an unknown option, or a value given
// to a switch.
std::string UnknownOption(const std::string& argument) {
    const size_t equals = argument.find('=');
    if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
        // For "--quiet=1" the name is "quiet", a switch, so the sentence says that it takes no
        // value instead of calling it unknown.
        const OptionEntry* entry = FindByName(argument.substr(2, equals - 2));
        if (entry != nullptr && entry->value_name == nullptr) return Spelled(*entry) + " takes no value";
    }
    return "unknown option '" + argument + "'";
}

// Sources that cannot go together, and settings that contradict each other.
std::string CheckCombinations(const RecorderOptions& o) {
    // The microphone counts as a conflict too, since the pattern has its own tone. Only the first
    // conflicting source is named.
    if (o.test_pattern) {
        const char* other = !o.input_url.empty()       ? "--input"
                            : o.screen                 ? "--screen"
                            : !o.camera_device.empty() ? "--camera"
                            : !o.microphone.empty()    ? "--microphone"
                                                       : nullptr;
        if (other != nullptr) {
            return std::string("--test-pattern and ") + other +
                   " are two sources: the test pattern brings its own picture and tone, so record one of them";
        }
    }
    // --display and --region set screen as well, so either of them beside --camera also ends here.
    if (o.screen && !o.camera_device.empty()) {
        return "--screen and --camera are two video sources: record one of them at a time";
    }
    if (!o.microphone.empty() && !o.audio) {
        return "--microphone and --no-audio contradict each other: give one of them";
    }
    if (!o.input_format.empty() && o.input_url.empty()) {
        return "--format names the format of an --input: give the --input too";
    }
    if (o.realtime && o.input_url.empty()) return "--realtime paces an --input file: give the --input too";
    if (o.quiet && o.verbose) return "--quiet and --verbose contradict each other: give one of them";
    // This returns whatever the result, so a check added below it would be skipped whenever a
    // frame rate is given.
    if (o.fps > 0) return DurationBelowOneFrame(o.duration_seconds, o.fps);
    return {};
}

}  // namespace

// A duration of 0 or less counts as not given. 0.03 s at 25 fps is 0.75 of a frame and is refused,
// with 0.04 s named as the length of one; exactly 0.04 s passes. With a duration set, fps must be
// above 0, because the sentence divides by it.
std::string DurationBelowOneFrame(double duration_seconds, double fps) {
    if (duration_seconds <= 0 || duration_seconds * fps >= 1) return {};
    char text[160];
    std::snprintf(text, sizeof text, "--duration %g is shorter than one frame at %g fps (%.3g s)", duration_seconds,
                  fps, 1 / fps);
    return text;
}

bool IsKnownPictureQuality(const std::string& name) {
    for (const char* known : kPictureQualities) {
        if (strcasecmp(name.c_str(), known) == 0) return true;
    }
    return false;
}

// Builds both forms that getopt_long needs from kOptions. The short string comes out as
// ":i:f:s:t:o:ynqvh", where a colon after a letter means that it needs a value.
GetoptTable::GetoptTable() {
    short_options = ":";  // ':' for a missing value, '?' for an unknown option
    for (size_t i = 0; i < std::size(kOptions); ++i) {
        const OptionEntry& entry = kOptions[i];
        const int value = entry.short_name != 0 ? entry.short_name : kLongOnlyBase + static_cast<int>(i);
        // The null flag makes getopt_long return the value instead of storing it somewhere. The
        // names point into kOptions, which lives as long as the program.
        long_options.push_back(
            {entry.name, entry.value_name != nullptr ? required_argument : no_argument, nullptr, value});
        if (entry.short_name != 0) {
            short_options += entry.short_name;
            if (entry.value_name != nullptr) short_options += ':';
        }
    }
    // getopt_long has no count of the entries: it stops at this one of zeros.
    long_options.push_back({nullptr, 0, nullptr, 0});
}

// Expects the arguments without the program's name. On an error the options may already be partly
// filled, so only a result with ok set is to be used.
OptionsParse ParseRecorderOptions(const std::vector<std::string>& arguments) {
    const GetoptTable table;
    // getopt_long skips the first element, so without a name here the first real argument would be
    // lost.
    std::vector<std::string> texts = {"vantropeu-record"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into texts, which must not grow or change from here on. getopt_long may
    // reorder the pointers, but not the strings.
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(texts.size());

    OptionsParse parse;
    // Keeps getopt_long from printing messages of its own; the sentences are made here.
    opterr = 0;
    optind = 0;  // start afresh: the parser may run more than once in a process
    int value = 0;
    while ((value = getopt_long(argc, argv.data(), table.short_options.c_str(), table.long_options.data(), nullptr)) !=
           -1) {
        const std::string argument = argv[optind - 1];
        if (value == '?') {
            // For an unknown short option optopt holds its letter, which is surer than the
            // argument: inside a cluster such as "-xq" optind has not moved on yet. An unknown
            // long name leaves optopt at 0, and a switch given a value leaves its known value
            // there; both go to UnknownOption.
            parse.error = optopt != 0 && FindByValue(optopt) == nullptr && argument.rfind("--", 0) != 0
                              ? "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'"
                              : UnknownOption(argument);
            return parse;
        }
        if (value == ':') {
            // optopt holds the value of the option, short or long, so even a shortened "--outp" is
            // reported by its full name.
            const OptionEntry* entry = FindByValue(optopt);
            parse.error = (entry != nullptr ? Spelled(*entry) : argument) + " needs a value";
            return parse;
        }
        const OptionEntry* entry = FindByValue(value);
        const std::string given = optarg != nullptr ? optarg : "";
        // "--input -o out.rm": the value that getopt took is the next option.
        if (entry->value_name != nullptr && optarg == argv[optind - 1] && LooksLikeOption(given)) {
            // optarg points at the start of an argument only when the value stood on its own. In
            // "--input=-o" it points inside one, so a value that looks like an option can still be
            // given that way.
            parse.error = Spelled(*entry) + " needs a value, and '" + given + "' is an option (a value that starts " +
                          "with '-' goes as " + Spelled(*entry) + "=" + given + ")";
            return parse;
        }
        parse.error = entry->apply(given, parse.options);
        if (!parse.error.empty()) return parse;
    }
    // getopt_long has moved arguments that are neither options nor values to the end, so the first
    // of them now stands at optind.
    if (optind < argc) {
        parse.error = std::string("'") + argv[optind] +
                      "' is not an option: name the input with --input and the output with --output";
        return parse;
    }
    // Runs after the last option, so the order in which options were given does not matter to
    // these checks.
    parse.error = CheckCombinations(parse.options);
    parse.ok = parse.error.empty();
    return parse;
}

std::string UsageText() {
    constexpr size_t kHelpColumn = 30;
    std::string text = "Usage: vantropeu-record [OPTION]...\n"
                       "Records live media into a RealMedia file.\n";
    for (size_t section = 0; section < std::size(kSectionTitles); ++section) {
        text += "\n";
        if (*kSectionTitles[section] != 0) text += std::string(kSectionTitles[section]) + "\n";
        for (const OptionEntry& entry : kOptions) {
            if (static_cast<size_t>(entry.section) != section) continue;
            // The six spaces are as wide as "  -o, ", which lines up the long names with and
            // without a short form.
            std::string line = entry.short_name != 0 ? std::string("  -") + entry.short_name + ", " : "      ";
            line += Spelled(entry);
            if (entry.value_name != nullptr) line += std::string("=") + entry.value_name;
            // "  -o, --output=FILE" has 19 characters and gets 11 spaces. An entry of 30 or more
            // has its help start on the next line instead.
            line += line.size() < kHelpColumn ? std::string(kHelpColumn - line.size(), ' ')
                                              : "\n" + std::string(kHelpColumn, ' ');
            const std::string help = entry.help;
            size_t start = 0;
            while (true) {
                const size_t end = help.find('\n', start);
                // On the last line end is npos, and the length is then still larger than what is
                // left, so substr takes the rest.
                line += help.substr(start, end - start) + "\n";
                if (end == std::string::npos) break;
                line += std::string(kHelpColumn, ' ');
                start = end + 1;
            }
            text += line;
        }
    }
    text += "\n"
            "Ctrl-C (or SIGTERM, SIGHUP) stops the recording and finishes the file; a second\n"
            "Ctrl-C aborts at once.\n"
            "Exit status: 0 done, 1 the recording failed, 2 a usage error, 128 + the\n"
            "signal's number when a signal stopped it (130 for Ctrl-C; the file is complete\n"
            "up to then).\n";
    return text;
}

// Gives the long names first, then the short ones, each with its dashes, for example "--output"
// and "-o". It reads the table that the parser uses, so a new option appears here by itself.
std::vector<std::string> RecorderOptionNames() {
    const GetoptTable table;
    std::vector<std::string> names;
    for (const option& entry : table.long_options) {
        // The closing entry of zeros has no name and is left out.
        if (entry.name != nullptr) names.push_back(std::string("--") + entry.name);
    }
    for (const char short_name : table.short_options) {
        // The colons only mark options with values and are no options themselves.
        if (short_name != ':') names.push_back(std::string("-") + short_name);
    }
    return names;
}
