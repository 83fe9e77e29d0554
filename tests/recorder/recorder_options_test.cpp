// The command line: what each option sets, and the one sentence of each
// usage error.
#include <gtest/gtest.h>

#include "recorder_options.h"
#include "utf16_text.h"

namespace {

TEST(RecorderOptions, DefaultsRecordTheTestPatternWithAudio) {
    const OptionsParse parse = ParseRecorderOptions({});
    ASSERT_TRUE(parse.ok);
    EXPECT_EQ(parse.options.source, SourceKind::kTestPattern);
    EXPECT_TRUE(parse.options.audio);
    EXPECT_EQ(parse.options.output_path, "recording.rm");
    EXPECT_EQ(parse.options.width, 0);
    EXPECT_TRUE(parse.options.audience.empty());
}

TEST(RecorderOptions, EverySetterHasItsOption) {
    const OptionsParse parse = ParseRecorderOptions({"--size=1280x720", "--fps", "29.97", "--audience", "lan-2000k",
                                                     "--picture-quality=SMOOTH", "--no-audio", "-t", "2.5", "-o",
                                                     "out.rm", "--input", "movie.mkv", "--verbose"});
    ASSERT_TRUE(parse.ok) << parse.error;
    const RecorderOptions& o = parse.options;
    EXPECT_EQ(o.width, 1280);
    EXPECT_EQ(o.height, 720);
    EXPECT_DOUBLE_EQ(o.fps, 29.97);
    EXPECT_EQ(o.audience, "lan-2000k");
    EXPECT_EQ(o.picture_quality, "SMOOTH");
    EXPECT_FALSE(o.audio);
    EXPECT_DOUBLE_EQ(o.duration_seconds, 2.5);
    EXPECT_EQ(o.output_path, "out.rm");
    EXPECT_EQ(o.source, SourceKind::kFile);
    EXPECT_EQ(o.input_path, "movie.mkv");
    EXPECT_TRUE(o.verbose);
}

TEST(RecorderOptions, DisplayImpliesTheScreen) {
    const OptionsParse parse = ParseRecorderOptions({"--display", ":3"});
    ASSERT_TRUE(parse.ok);
    EXPECT_EQ(parse.options.source, SourceKind::kScreen);
    EXPECT_EQ(parse.options.display_name, ":3");
}

TEST(RecorderOptions, SizeLimitsAreInclusive) {
    EXPECT_TRUE(ParseRecorderOptions({"--size", "16x16"}).ok);
    EXPECT_TRUE(ParseRecorderOptions({"--size", "1920x1080"}).ok);
}

struct UsageErrorCase {
    std::vector<std::string> arguments;
    const char* sentence_part;
};

void PrintTo(const UsageErrorCase& usage, std::ostream* out) {
    for (const std::string& argument : usage.arguments) *out << '\'' << argument << "' ";
}

class RecorderUsageError : public testing::TestWithParam<UsageErrorCase> {};

TEST_P(RecorderUsageError, NamesTheOption) {
    const OptionsParse parse = ParseRecorderOptions(GetParam().arguments);
    EXPECT_FALSE(parse.ok);
    EXPECT_NE(parse.error.find(GetParam().sentence_part), std::string::npos) << parse.error;
    EXPECT_EQ(parse.error.find('\n'), std::string::npos) << "one sentence, one line";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecorderUsageError,
    testing::Values(UsageErrorCase{{"--size", "640"}, "--size wants WIDTHxHEIGHT"},
                    UsageErrorCase{{"--size", "x480"}, "--size wants WIDTHxHEIGHT"},
                    UsageErrorCase{{"--size", "-640x480"}, "--size wants WIDTHxHEIGHT"},
                    UsageErrorCase{{"--size", "15x480"}, "outside what the encoder takes"},
                    UsageErrorCase{{"--size", "1921x1080"}, "outside what the encoder takes"},
                    UsageErrorCase{{"--size", "99999999x1"}, "--size wants WIDTHxHEIGHT"},
                    UsageErrorCase{{"--fps", "0"}, "--fps wants"},
                    UsageErrorCase{{"--fps", "61"}, "--fps wants"},
                    UsageErrorCase{{"--fps", "nan"}, "--fps wants"},
                    UsageErrorCase{{"--fps", "25fps"}, "--fps wants"},
                    UsageErrorCase{{"--duration", "0"}, "--duration wants"},
                    UsageErrorCase{{"--picture-quality", "blurry"}, "--picture-quality wants"},
                    UsageErrorCase{{"--audience="}, "--audience wants"},
                    UsageErrorCase{{"--output", ""}, "--output wants"},
                    UsageErrorCase{{"--size"}, "--size needs a value"},
                    UsageErrorCase{{"--no-audio=yes"}, "--no-audio takes no value"},
                    UsageErrorCase{{"--frobnicate"}, "unknown option '--frobnicate'"},
                    UsageErrorCase{{"movie.mkv"}, "unknown option 'movie.mkv'"}));

TEST(Utf16Text, FileNamesSurviveTheRoundTrip) {
    const std::string name = "/tmp/B\xC3\xBC" "cher-\xE2\x82\xAC-\xF0\x9F\x98\x80.rm";  // ü, €, an emoji
    const std::u16string wide = Utf8ToUtf16(name);
    EXPECT_EQ(wide.size(), name.size() - 1 - 2 - 2);  // the emoji is a surrogate pair
    EXPECT_EQ(Utf16ToUtf8(wide.c_str()), name);
}

TEST(Utf16Text, MalformedBytesBecomeReplacementCharacters) {
    const std::u16string wide = Utf8ToUtf16("a\xFF" "b\xC3");
    EXPECT_EQ(wide, std::u16string(u"a\uFFFDb\uFFFD"));
}

}  // namespace
