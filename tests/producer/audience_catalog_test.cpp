/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The audience definitions: the parser's refusals, and the file the SDK
 * ships in the real folder.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "audience_catalog.h"
#include "sdk_driver.h"

namespace {

using audience_catalog::AudienceDefinition;

TEST(AudienceCatalog, ParsesLinesInFileOrderSkippingCommentsAndBlankLines) {
    std::vector<AudienceDefinition> audiences;
    std::string error;
    ASSERT_TRUE(
        audience_catalog::Parse("# heading\n\nslow 64000 32000 32000 10\r\n  fast\t2000000 1776000 224000 29.97\n"
                                "capped 96000 56000 40000 12 176x144\n"
                                "modern 96000 56000 40000 12 320x240 rv40\n",
                                audiences, &error))
        << error;
    ASSERT_EQ(audiences.size(), 4u);
    EXPECT_EQ(audiences[0].name, "slow");
    EXPECT_EQ(audiences[0].total_bps, 64000);
    EXPECT_EQ(audiences[1].name, "fast");
    EXPECT_EQ(audiences[1].video_bps, 1776000);
    EXPECT_EQ(audiences[1].audio_bps, 224000);
    EXPECT_DOUBLE_EQ(audiences[1].max_fps, 29.97);
    EXPECT_EQ(audiences[1].max_width, 0) << "no size cap without the column";
    EXPECT_EQ(audiences[2].max_width, 176);
    EXPECT_EQ(audiences[2].max_height, 144);
    EXPECT_EQ(audiences[2].codec, "") << "the SDK's first video codec without the column";
    EXPECT_EQ(audiences[3].max_width, 320);
    EXPECT_EQ(audiences[3].codec, "rv40");
}

TEST(AudienceCatalog, RefusesMalformedLinesNamingTheLine) {
    const char* const kBadFiles[] = {
        "a 64000 32000 32000\n",                    // a field missing
        "a 64000 32000 32000 10 extra\n",           // a field too many
        "a 64000 x 32000 10\n",                     // not a number
        "a 64000 -1 32000 10\n",                    // not positive
        "a 64000 48000 32000 10\n",                 // more than the total
        "a 64000 32000 32000 0\n",                  // no frame rate
        "a 64000 32000 32000 10fps\n",              // trailing text
        "a 64000 32000 32000 10 176\n",             // a size without its height
        "a 64000 32000 32000 10 176x0\n",           // an empty size
        "a 64000 32000 32000 10 176x144x2\n",       // not a size
        "a 64000 32000 32000 10 176x144 1\n",       // not a codec's name
        "a 64000 32000 32000 10 176x144 RV40\n",    // not in lower case
        "a 64000 32000 32000 10 176x144 rv40 x\n",  // a field too many
    };
    for (const char* text : kBadFiles) {
        std::vector<AudienceDefinition> audiences;
        std::string error;
        const std::string file = std::string("# ok\n") + text;
        EXPECT_FALSE(audience_catalog::Parse(file, audiences, &error)) << text;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
        EXPECT_TRUE(audiences.empty());
    }
}

TEST(AudienceCatalog, TheShippedFileHoldsAudiencesFromLowToHighWithADefaultAtFourteen) {
    std::vector<AudienceDefinition> audiences;
    std::string error;
    ASSERT_TRUE(
        audience_catalog::Load(sdk_driver::SdkLibrary::RealFolder() + "/common/audiences.txt", audiences, &error))
        << error;
    ASSERT_GE(audiences.size(), 16u);
    for (std::size_t i = 1; i < audiences.size(); ++i) {
        EXPECT_GT(audiences[i].total_bps, audiences[i - 1].total_bps) << audiences[i].name;
        EXPECT_NE(audiences[i].name, audiences[i - 1].name);
    }
    // The default must carry 25 fps video at a picture quality worth having.
    EXPECT_GE(audiences[14].video_bps, 500000);
    EXPECT_GE(audiences[14].max_fps, 25.0);
    // Every audience caps the frame size within the sizes the SDK takes;
    // the fastest lets the largest frames through.
    for (const AudienceDefinition& audience : audiences) {
        EXPECT_GE(audience.max_width, 16) << audience.name;
        EXPECT_GE(audience.max_height, 16) << audience.name;
        EXPECT_LE(audience.max_width, 1920) << audience.name;
        EXPECT_LE(audience.max_height, 1920) << audience.name;
    }
    EXPECT_EQ(audiences.back().max_width * audiences.back().max_height, 1920 * 1080);
}

// The one sizing rule that the SDK codes by and the recorder pushes
// decoded pictures by: a frame within the cap (or without one) keeps its
// size cut to multiples of 4; a larger one is scaled to fit, aspect kept,
// the cap turned round for portrait frames, sides rounded to multiples of
// 4 and never below 16.
struct CodedSizeCase {
    const char* name;
    int width, height;
    int max_width, max_height;  // 0: no cap
    int coded_width, coded_height;
};

void PrintTo(const CodedSizeCase& size, std::ostream* out) { *out << size.name; }

class CodedFrameSize : public ::testing::TestWithParam<CodedSizeCase> {};

TEST_P(CodedFrameSize, FollowsTheCapAndTheCodecsMultiple) {
    const CodedSizeCase& c = GetParam();
    const audience_catalog::FrameSize coded =
        audience_catalog::CodedFrameSize(c.width, c.height, c.max_width, c.max_height);
    EXPECT_EQ(coded, (audience_catalog::FrameSize{c.coded_width, c.coded_height}))
        << coded.width << "x" << coded.height;
    // Frames pushed at the coded size are coded at it, unscaled.
    EXPECT_EQ(audience_catalog::CodedFrameSize(coded.width, coded.height, c.max_width, c.max_height), coded);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CodedFrameSize,
    ::testing::Values(CodedSizeCase{"no_cap", 640, 480, 0, 0, 640, 480},
                      CodedSizeCase{"odd_sides_cut_to_multiples_of_4", 321, 243, 0, 0, 320, 240},
                      CodedSizeCase{"largest_odd_frame", 1921, 1081, 0, 0, 1920, 1080},
                      CodedSizeCase{"below_the_smallest_side", 19, 18, 0, 0, 16, 16},
                      CodedSizeCase{"a_cap_with_a_side_of_0_is_none", 1920, 1080, 0, 960, 1920, 1080},
                      CodedSizeCase{"cap_wider_than_the_frame", 640, 480, 1920, 1080, 640, 480},
                      CodedSizeCase{"within_the_cap_odd_width", 853, 480, 1280, 720, 852, 480},
                      CodedSizeCase{"exactly_the_cap", 1280, 960, 1280, 960, 1280, 960},
                      CodedSizeCase{"hd_under_the_default_cap", 1920, 1080, 1280, 960, 1280, 720},
                      CodedSizeCase{"hd_under_a_narrowband_cap", 1920, 1080, 160, 120, 160, 88},
                      CodedSizeCase{"portrait_fits_the_cap_turned_round", 1080, 1920, 1280, 960, 720, 1280},
                      CodedSizeCase{"one_side_over_the_cap", 1300, 700, 1280, 960, 1280, 688},
                      CodedSizeCase{"scaled_side_rounded_to_nearest", 1366, 768, 1280, 720, 1280, 720},
                      CodedSizeCase{"a_pixel_over_the_cap", 161, 97, 160, 120, 160, 96},
                      CodedSizeCase{"square_under_a_4_by_3_cap", 1000, 1000, 640, 480, 480, 480},
                      CodedSizeCase{"wide_strip_keeps_the_smallest_side", 1920, 20, 1280, 720, 1280, 16},
                      CodedSizeCase{"tall_strip_keeps_the_smallest_side", 20, 1920, 1280, 720, 16, 1280}),
    [](const ::testing::TestParamInfo<CodedSizeCase>& info) { return std::string(info.param.name); });

}  // namespace
