/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * A host's choice of our SDK's video codec through the library
 * (SetVideoCodec, VantropeSetVideoCodec): the file's video stream is the
 * codec chosen as libavformat reads it, the audience's own where none was
 * chosen; a name our SDK does not code with fails Encode in SetupAudiences
 * with our SDK's words.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../support/poll.h"
#include "media_probe.h"
#include "test_media.h"
#include "vantrope_host.h"
#include "vantropeu.h"
#include "vantropeu_c.h"

namespace {

// Records short video files and checks which codec they hold by reading them back. Each row of
// kChoices goes through one of two routes, the C calls in RecordThroughTheCInterface or the C++
// host behind vantrope_host::Record, and both end in a file that media_probe opens. The size and
// frame count below are shared by both routes, so a single set of expectations fits either. A
// separate test gives a codec name that is refused and checks the error, its step and its words.
constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFrames = 10;

std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A video-only file through the C interface; the codec as chosen.
bool RecordThroughTheCInterface(const std::string& path, const char* video_codec) {
    VtEncoder* encoder = VantropeCreate();
    if (encoder == nullptr) return false;
    VantropeSetOutputPath(encoder, Utf16(path).c_str());
    VantropeSetVideoSize(encoder, kWidth, kHeight);
    VantropeSetVideoFps(encoder, 25.0f);
    // The && keeps Encode from running when the codec was refused, and a false result also skips
    // the push loop below.
    bool done = VantropeSetVideoCodec(encoder, video_codec) == 1 && VantropeEncode(encoder, 0, nullptr) == 1;
    for (int i = 0; done && i < kFrames; ++i) {
        const std::vector<std::uint8_t> frame = test_media::PatternFrame(kWidth, kHeight, i);
        done = VantropePushVideoRGBData(encoder, kWidth, kHeight, kWidth * 4, frame.data()) == 1;
    }
    VantropeFlushVideo(encoder);
    // PollUntil stands before "&& done" so that the wait takes place even after a failed push. In
    // the other order a false done would skip it and the encoder would be destroyed without
    // waiting.
    done = PollUntil([&] { return VantropeDetectEncodeDone(encoder) != 0; }, std::chrono::seconds(60)) && done;
    VantropeDestroy(encoder);
    return done;
}

// One row of the table: the route, the codec asked for and the codec expected in the file. The
// name becomes part of the test's name and of its file name, so it must be unique and hold only
// letters, digits and underscores.
struct Choice {
    const char* name;
    bool c_interface;
    const char* video_codec;  // null: none chosen
    const char* file_codec;   // as libavformat names the file's video
};

// GoogleTest finds this by argument lookup and prints the row's name instead of the raw bytes of
// the struct.
void PrintTo(const Choice& c, std::ostream* out) { *out << c.name; }

// The default audience's own codec is rv20.
const Choice kChoices[] = {
    {"cxx_rv40", false, "rv40", "rv40"},
    {"cxx_audiences_own", false, nullptr, "rv20"},
    {"c_rv40", true, "rv40", "rv40"},
    {"c_empty_is_the_audiences_own", true, "", "rv20"},
};

class VantropeVideoCodec : public testing::TestWithParam<Choice> {
protected:
    void TearDown() override { std::remove(path_.c_str()); }
    std::string path_;
};

TEST_P(VantropeVideoCodec, TheFilesVideoIsTheCodecChosen) {
    const Choice& c = GetParam();
    path_ = vantrope_host::TempFile(std::string("codec_") + c.name + ".rm");
    if (c.c_interface) {
        ASSERT_TRUE(RecordThroughTheCInterface(path_, c.video_codec));
    } else {
        vantrope_host::Feed feed;
        feed.path = path_;
        feed.width = kWidth;
        feed.height = kHeight;
        feed.audio = false;
        // 10 frames at the default 25 fps give 0.4 seconds, so this route should push as many
        // frames as the C route.
        feed.seconds = kFrames / feed.fps;
        feed.video_codec = c.video_codec;
        const vantrope_host::Outcome outcome = vantrope_host::Record(feed);
        ASSERT_EQ(outcome.encode_result, 1) << std::hex << outcome.last_error << " " << outcome.failure_reason;
        ASSERT_TRUE(outcome.done);
    }
    const media_probe::FileFacts facts = media_probe::Probe(path_);
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_EQ(facts.video.codec, c.file_codec);
    // One packet for each pushed frame: a lost or doubled frame would change the count of 10.
    EXPECT_EQ(facts.video.packet_ms.size(), static_cast<std::size_t>(kFrames));
}

INSTANTIATE_TEST_SUITE_P(Choices, VantropeVideoCodec, testing::ValuesIn(kChoices),
                         [](const testing::TestParamInfo<Choice>& info) { return std::string(info.param.name); });

// Encode itself must fail, before a frame is pushed. The checks tie the numeric error to the
// step's name, and look for both the refused name and a usable one in the reason.
TEST(VantropeVideoCodecRefusal, ANameOurSdkDoesNotCodeWithFailsEncodeWithItsWords) {
    vantrope_host::Feed feed;
    feed.path = vantrope_host::TempFile("codec_refused.rm");
    feed.audio = false;
    feed.video_codec = "rv99";
    const vantrope_host::Outcome outcome = vantrope_host::Record(feed);
    EXPECT_EQ(outcome.encode_result, 0);
    EXPECT_EQ(outcome.last_error, 0x38bb003u) << std::hex << outcome.last_error;
    EXPECT_STREQ(CVantrope::ErrorStep(outcome.failed_step), "SetupAudiences");
    EXPECT_NE(outcome.failure_reason.find("no video codec \"rv99\""), std::string::npos) << outcome.failure_reason;
    EXPECT_NE(outcome.failure_reason.find("rv40"), std::string::npos) << "the words name our codecs";
    // Opening for reading creates nothing, so a null result shows that the refused encode left no
    // file at this path.
    FILE* file = std::fopen(feed.path.c_str(), "rb");
    EXPECT_EQ(file, nullptr) << "no file is written";
    if (file != nullptr) std::fclose(file);
}

}  // namespace
