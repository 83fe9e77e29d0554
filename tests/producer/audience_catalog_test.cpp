/*
 * The audience definitions: the parser's refusals, and the file the SDK
 * ships in the real folder.
 */
#include <gtest/gtest.h>

#include "audience_catalog.h"
#include "sdk_driver.h"

namespace {

using audience_catalog::AudienceDefinition;

TEST(AudienceCatalog, ParsesLinesInFileOrderSkippingCommentsAndBlankLines) {
    std::vector<AudienceDefinition> audiences;
    std::string error;
    ASSERT_TRUE(
        audience_catalog::Parse("# heading\n\nslow 64000 32000 32000 10\r\n  fast\t2000000 1776000 224000 29.97\n"
                                "capped 96000 56000 40000 12 176x144\n",
                                audiences, &error))
        << error;
    ASSERT_EQ(audiences.size(), 3u);
    EXPECT_EQ(audiences[0].name, "slow");
    EXPECT_EQ(audiences[0].total_bps, 64000);
    EXPECT_EQ(audiences[1].name, "fast");
    EXPECT_EQ(audiences[1].video_bps, 1776000);
    EXPECT_EQ(audiences[1].audio_bps, 224000);
    EXPECT_DOUBLE_EQ(audiences[1].max_fps, 29.97);
    EXPECT_EQ(audiences[1].max_width, 0) << "no size cap without the column";
    EXPECT_EQ(audiences[2].max_width, 176);
    EXPECT_EQ(audiences[2].max_height, 144);
}

TEST(AudienceCatalog, RefusesMalformedLinesNamingTheLine) {
    const char* const kBadFiles[] = {
        "a 64000 32000 32000\n",               // a field missing
        "a 64000 32000 32000 10 extra\n",      // a field too many
        "a 64000 x 32000 10\n",                // not a number
        "a 64000 -1 32000 10\n",               // not positive
        "a 64000 48000 32000 10\n",            // more than the total
        "a 64000 32000 32000 0\n",             // no frame rate
        "a 64000 32000 32000 10fps\n",         // trailing text
        "a 64000 32000 32000 10 176\n",        // a size without its height
        "a 64000 32000 32000 10 176x0\n",      // an empty size
        "a 64000 32000 32000 10 176x144x2\n",  // not a size
        "a 64000 32000 32000 10 176x144 1\n",  // a field too many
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

}  // namespace
