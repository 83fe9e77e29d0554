/* SPDX-License-Identifier: LGPL-2.1-or-later */
// The command line: what each option sets, and the one sentence of each
// usage error.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "recorder_options.h"
#include "utf16_text.h"

namespace {

// Argument lists, without a program name in front, go straight to ParseRecorderOptions, and the
// returned OptionsParse is inspected: either ok with the options filled in, or not ok with one
// sentence in error. Accepted lines are checked field by field and refused ones through a table. A
// further test compares the help text with the parser in both directions, so a new option has to
// be added to both. The UTF-16 tests at the end cover the conversion of file names. The tests
// share no state.
TEST(RecorderOptions, DefaultsRecordTheTestPatternWithAudio) {
    const OptionsParse parse = ParseRecorderOptions({});
    ASSERT_TRUE(parse.ok);
    EXPECT_TRUE(parse.options.UsesTestPattern());
    EXPECT_TRUE(parse.options.audio);
    EXPECT_EQ(parse.options.existing_output, ExistingOutput::kAsk);
    EXPECT_EQ(parse.options.output_path, "recording.rm");
    // Zero stands for no size asked. It cannot be confused with a given one, since sizes below 16
    // are refused.
    EXPECT_EQ(parse.options.width, 0);
    // An empty name can only mean that the option was not given, because "--audience=" is a usage
    // error.
    EXPECT_TRUE(parse.options.audience.empty());
}

// The list mixes the two spellings of a value, "--size=1280x720" and "--fps" followed by "29.97",
// so both ways are covered along with the fields they fill.
TEST(RecorderOptions, EverySetterHasItsOption) {
    const OptionsParse parse = ParseRecorderOptions({"--size=1280x720",
                                                     "--fps",
                                                     "29.97",
                                                     "--audience",
                                                     "lan-2000k",
                                                     "--picture-quality=SMOOTH",
                                                     "--video-codec",
                                                     "rv40",
                                                     "--no-audio",
                                                     "-t",
                                                     "2.5",
                                                     "-o",
                                                     "out.rm",
                                                     "--input",
                                                     "movie.mkv",
                                                     "--format=matroska",
                                                     "--realtime",
                                                     "--verbose",
                                                     "-y",
                                                     "--stats",
                                                     "s.json"});
    ASSERT_TRUE(parse.ok) << parse.error;
    const RecorderOptions& o = parse.options;
    EXPECT_EQ(o.width, 1280);
    EXPECT_EQ(o.height, 720);
    EXPECT_DOUBLE_EQ(o.fps, 29.97);
    EXPECT_EQ(o.audience, "lan-2000k");
    // The value is kept in the letters it was typed in; the help text test below passes "sharp" in
    // lower case, so both cases of letters are accepted.
    EXPECT_EQ(o.picture_quality, "SMOOTH");
    EXPECT_EQ(o.video_codec, "rv40");
    EXPECT_FALSE(o.audio);
    EXPECT_DOUBLE_EQ(o.duration_seconds, 2.5);
    EXPECT_EQ(o.output_path, "out.rm");
    // Naming an input is enough to turn the test pattern off; no other option is needed for that.
    EXPECT_FALSE(o.UsesTestPattern());
    EXPECT_EQ(o.input_url, "movie.mkv");
    EXPECT_EQ(o.input_format, "matroska");
    EXPECT_TRUE(o.realtime);
    EXPECT_TRUE(o.verbose);
    EXPECT_EQ(o.existing_output, ExistingOutput::kReplace);
    EXPECT_EQ(o.stats_path, "s.json");
}

// Options that can stand together on one line: a region, a display and a microphone are one video
// and one audio source, and neither -n nor -q meets its opposite.
TEST(RecorderOptions, DevicesAndTheirSettings) {
    const OptionsParse parse =
        ParseRecorderOptions({"--region=320x200+10+20", "--display", ":3", "--microphone", "default", "-n", "-q"});
    ASSERT_TRUE(parse.ok) << parse.error;
    const RecorderOptions& o = parse.options;
    EXPECT_TRUE(o.screen);
    EXPECT_FALSE(o.UsesTestPattern());
    // "320x200+10+20" is size first, then offset: width 320, height 200, x 10, y 20.
    EXPECT_EQ(o.region.width, 320);
    EXPECT_EQ(o.region.height, 200);
    EXPECT_EQ(o.region.x, 10);
    EXPECT_EQ(o.region.y, 20);
    EXPECT_EQ(o.microphone, "default");
    EXPECT_EQ(o.existing_output, ExistingOutput::kKeep);
    EXPECT_TRUE(o.quiet);
    // Parsed on a line of its own, because a camera beside the screen would be refused as two
    // video sources.
    EXPECT_EQ(ParseRecorderOptions({"--camera", "/dev/video0"}).options.camera_device, "/dev/video0");
}

// Here neither --screen nor --region is given, so the display alone must have selected the screen.
TEST(RecorderOptions, DisplayImpliesTheScreen) {
    const OptionsParse parse = ParseRecorderOptions({"--display", ":3"});
    ASSERT_TRUE(parse.ok);
    EXPECT_TRUE(parse.options.screen);
    EXPECT_EQ(parse.options.display_name, ":3");
}

// The accepted ends of the range; the usage errors below hold the values just outside, a width of
// 15 and one of 1921.
TEST(RecorderOptions, SizeLimitsAreInclusive) {
    EXPECT_TRUE(ParseRecorderOptions({"--size", "16x16"}).ok);
    EXPECT_TRUE(ParseRecorderOptions({"--size", "1920x1080"}).ok);
}

// A command line that must be refused, with a part of the sentence that explains it. Only a part
// is compared, so the rest of the wording can change without touching the table.
struct UsageErrorCase {
    std::vector<std::string> arguments;
    const char* sentence_part;
};

// The rows have no names, so a failure is identified by its arguments. The quotes keep an argument
// with a space, such as 'rv 40', visibly one argument.
void PrintTo(const UsageErrorCase& usage, std::ostream* out) {
    for (const std::string& argument : usage.arguments) *out << '\'' << argument << "' ";
}

// Needs no set-up: each row is parsed once and judged from the result alone.
class RecorderUsageError : public testing::TestWithParam<UsageErrorCase> {};

TEST_P(RecorderUsageError, NamesTheOption) {
    const OptionsParse parse = ParseRecorderOptions(GetParam().arguments);
    EXPECT_FALSE(parse.ok);
    EXPECT_NE(parse.error.find(GetParam().sentence_part), std::string::npos) << parse.error;
    // The newline is searched for in the whole message, so the parser must not end its sentence
    // with one either.
    EXPECT_EQ(parse.error.find('\n'), std::string::npos) << "one sentence, one line";
}

// The rows separate malformed values from values out of range: "99999999x1" fails as a size that
// cannot be read, "15x480" as one the encoder does not take. "nan" has its own row because it
// compares false with both ends of a range and slips through a plain "too small or too large"
// test; "25fps" shows that trailing text is not ignored. getopt_long by itself would take "-o" as
// the value of --input, so that refusal is an extra check. At 10 fps a frame lasts 0.1 s, hence
// 0.05 is too short.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecorderUsageError,
    testing::Values(UsageErrorCase{{"--size", "640"}, "--size wants WIDTHxHEIGHT"},
                    UsageErrorCase{{"--size", "x480"}, "--size wants WIDTHxHEIGHT"},
                    UsageErrorCase{{"--size", "-640x480"}, "--size wants WIDTHxHEIGHT"},
                    UsageErrorCase{{"--size", "15x480"}, "outside what the encoder takes"},
                    UsageErrorCase{{"--size", "1921x1080"}, "outside what the encoder takes"},
                    UsageErrorCase{{"--size", "99999999x1"}, "--size wants WIDTHxHEIGHT"},
                    UsageErrorCase{{"--fps", "0"}, "--fps wants"}, UsageErrorCase{{"--fps", "61"}, "--fps wants"},
                    UsageErrorCase{{"--fps", "nan"}, "--fps wants"}, UsageErrorCase{{"--fps", "25fps"}, "--fps wants"},
                    UsageErrorCase{{"--duration", "0"}, "--duration wants"},
                    UsageErrorCase{{"--picture-quality", "blurry"}, "--picture-quality wants"},
                    UsageErrorCase{{"--audience="}, "--audience wants"},
                    UsageErrorCase{{"--video-codec="}, "--video-codec wants a codec's short name"},
                    UsageErrorCase{{"--video-codec", "rv 40"}, "--video-codec wants a codec's short name"},
                    UsageErrorCase{{"--video-codec", "rv40rv40rv40rv40"}, "--video-codec wants a codec's short name"},
                    UsageErrorCase{{"--output", ""}, "--output wants"},
                    UsageErrorCase{{"--size"}, "--size needs a value"},
                    UsageErrorCase{{"--no-audio=yes"}, "--no-audio takes no value"},
                    UsageErrorCase{{"--frobnicate"}, "unknown option '--frobnicate'"},
                    UsageErrorCase{{"-Z"}, "unknown option '-Z'"},
                    UsageErrorCase{{"--region", "640x480+5"}, "--region wants WIDTHxHEIGHT+X+Y"},
                    UsageErrorCase{{"--camera="}, "--camera wants"},
                    UsageErrorCase{{"movie.mkv"}, "'movie.mkv' is not an option"},
                    UsageErrorCase{{"-o", "out.rm", "movie.mkv"}, "'movie.mkv' is not an option"},
                    UsageErrorCase{{"--input", "-o", "out.rm"}, "--input needs a value, and '-o' is an option"},
                    UsageErrorCase{{"-o", "-"}, "--output cannot be standard output"},
                    UsageErrorCase{{"--input", "a.mkv", "--input", "b.mkv"}, "--input is given twice"},
                    UsageErrorCase{{"--test-pattern", "--screen"}, "--test-pattern and --screen are two sources"},
                    UsageErrorCase{{"--screen", "--camera", "/dev/video0"}, "two video sources"},
                    UsageErrorCase{{"--microphone", "default", "--no-audio"}, "contradict each other"},
                    UsageErrorCase{{"--format", "lavfi"}, "--format names the format of an --input"},
                    UsageErrorCase{{"--realtime"}, "--realtime paces an --input file"},
                    UsageErrorCase{{"-q", "-v"}, "--quiet and --verbose contradict each other"},
                    UsageErrorCase{{"-y", "-n"}, "-y and -n contradict each other"},
                    UsageErrorCase{{"--fps", "10", "--duration", "0.05"}, "shorter than one frame at 10 fps"}));

// The way round the refusal of "--input -o": a value attached with an equals sign is taken as it
// stands.
TEST(RecorderOptions, AValueThatStartsWithADashGoesAfterAnEqualsSign) {
    const OptionsParse parse = ParseRecorderOptions({"--input=-o"});
    ASSERT_TRUE(parse.ok) << parse.error;
    EXPECT_EQ(parse.options.input_url, "-o");
    // A lone dash is not an option, so it is accepted as a separate value too.
    EXPECT_EQ(ParseRecorderOptions({"--input", "-"}).options.input_url, "-");
}

// Every option the help text shows is accepted, and every option that is
// accepted is in the help text: the options of the help text against those
// of the table that getopt_long is given. An option's line starts with
// "  -x, --name" or "      --name", its value after '='.
TEST(RecorderOptions, HelpTextAndParserAgree) {
    // Group 1 is the short name, group 2 the long one and group 3 the kind of value; a group that
    // took no part reads as empty text. Both prefixes are six characters wide, so the long name
    // starts in the same column with or without a short one.
    const std::regex option_line(R"(^(?:  (-[a-zA-Z]), |      )(--[a-z-]+)(?:=(\S+))?)");
    std::set<std::string> in_help;
    std::istringstream help(UsageText());
    for (std::string line; std::getline(help, line);) {
        std::smatch match;
        // Headings, continuation lines and other prose do not match and are passed over.
        if (!std::regex_search(line, match, option_line)) continue;
        // A sample value for each kind of value the help shows.
        const std::string kind = match[3];
        // The sample must pass the parser's own checks: "5" is valid both as a rate and as a
        // duration, the picture quality has to be one of its known words, and "value" is short and
        // without spaces, so it also passes as a codec name.
        const std::string value = kind == "WxH"                                  ? "320x240"
                                  : kind == "WxH+X+Y"                            ? "320x240+0+0"
                                  : kind == "RATE" || kind == "SECONDS"          ? "5"
                                  : std::string(match[2]) == "--picture-quality" ? "sharp"
                                                                                 : "value";
        // The short and the long spelling are parsed separately, each on a line of its own, so
        // that one cannot hide the failure of the other.
        for (const std::string& option : {std::string(match[1]), std::string(match[2])}) {
            if (option.empty()) continue;
            in_help.insert(option);
            std::vector<std::string> arguments = {option};
            if (!kind.empty()) arguments.push_back(value);
            // These two need the input they describe.
            if (match[2] == "--format" || match[2] == "--realtime") arguments.insert(arguments.end(), {"-i", "x"});
            const OptionsParse parse = ParseRecorderOptions(arguments);
            EXPECT_TRUE(parse.ok) << option << ": " << parse.error;
        }
    }
    // Short and long names count separately. Without this floor, a help layout that the pattern no
    // longer matches would leave the loop over in_help with nothing to check.
    EXPECT_GE(in_help.size(), 30u);
    const std::vector<std::string> accepted = RecorderOptionNames();
    for (const std::string& name : accepted) {
        EXPECT_EQ(in_help.count(name), 1u) << name << " is accepted but not in the help text";
    }
    for (const std::string& name : in_help) {
        // Counting, rather than searching, also catches a name that stands in the table twice.
        EXPECT_EQ(std::count(accepted.begin(), accepted.end(), name), 1) << name << " is in the help text but not in "
                                                                         << "getopt_long's table";
    }
}

TEST(RecorderOptions, HelpTextFitsAnEightyColumnTerminal) {
    std::istringstream help(UsageText());
    // The limit of 79 leaves the last column free. size() counts bytes, which equal columns as
    // long as the help text is plain ASCII.
    for (std::string line; std::getline(help, line);) EXPECT_LE(line.size(), 79u) << line;
}

TEST(Utf16Text, FileNamesSurviveTheRoundTrip) {
    // The literal is split after \xBC because the "c" that follows is a hexadecimal digit and
    // would be read as part of the escape.
    const std::string name = "/tmp/B\xC3\xBC"
                             "cher-\xE2\x82\xAC-\xF0\x9F\x98\x80.rm";  // ü, €, an emoji
    const std::u16string wide = Utf8ToUtf16(name);
    // From bytes to UTF-16 units: ü goes from 2 to 1, € from 3 to 1 and the emoji from 4 to 2, so
    // the 24 bytes become 19 units.
    EXPECT_EQ(wide.size(), name.size() - 1 - 2 - 2);  // the emoji is a surrogate pair
    EXPECT_EQ(Utf16ToUtf8(wide.c_str()), name);
}

TEST(Utf16Text, MalformedBytesBecomeReplacementCharacters) {
    // Two kinds of damage: 0xFF occurs nowhere in UTF-8, and 0xC3 opens a two-byte sequence that
    // the end of the text cuts off. The literal is split because "b" is a hexadecimal digit.
    const std::u16string wide = Utf8ToUtf16("a\xFF"
                                            "b\xC3");
    // Each bad byte gives one U+FFFD and the "b" between them survives, so decoding resumes right
    // after the damage instead of dropping the rest of the name.
    EXPECT_EQ(wide, std::u16string(u"a\uFFFDb\uFFFD"));
}

}  // namespace
