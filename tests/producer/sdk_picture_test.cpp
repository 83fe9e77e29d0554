/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The pictures in files of our producer SDK driven directly through its
 * video pin: every frame clean, only frames of the pin's shape taken,
 * nothing read beyond a sample, and key frames at scene changes and at
 * the key-frame interval.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "media_probe.h"
#include "sdk_driver.h"
#include "sdk_job_test.h"
#include "test_media.h"
#include "test_sources.h"

namespace {

using sdk_driver::DirectJob;
using sdk_driver::JobOptions;
using Frame = std::vector<std::uint8_t>;

class SdkPictures : public sdk_driver::SdkJobTest {
protected:
    JobOptions VideoOnly(const std::string& name, int width, int height) {
        JobOptions options = Options(name);
        options.audio = false;
        options.width = width;
        options.height = height;
        return options;
    }
    // Sends frames made by make(index) at the pin's rate, then the end of
    // the stream.
    void EncodeVideo(const JobOptions& options, int frames, const std::function<Frame(int)>& make) {
        DirectJob job(sdk_, options);
        ASSERT_GE(job.setup_status(), 0);
        ASSERT_GE(job.Start(), 0);
        auto time_ms = [&](int index) { return static_cast<std::int64_t>(index * 1000.0 / options.fps); };
        for (int i = 0; i < frames; ++i) {
            const Frame frame = make(i);
            ASSERT_GE(job.Send(job.video_pin(), frame.data(), static_cast<std::uint32_t>(frame.size()), time_ms(i),
                               time_ms(i + 1)),
                      0)
                << "frame " << i;
        }
        ASSERT_GE(
            job.Send(job.video_pin(), nullptr, 0, time_ms(frames), time_ms(frames) + 50, producer::kSampleEndOfStream),
            0);
        job.Release();
    }
};

struct CleanCase {
    int width;
    int height;
    const char* complexity;
};

class SdkCleanFrames : public SdkPictures, public ::testing::WithParamInterface<CleanCase> {};

// On a test pattern whose caption flips whole blocks between black and
// white (many at once on frames such as 64, 100 or 128), every decoded
// frame is close to the frame that was sent: no block keeps the previous
// picture. (Below 640x480 the pattern's saturated bars lose more than that
// to 4:2:0 chroma alone, before any coding.)
TEST_P(SdkCleanFrames, EveryFrameOfTheTestPatternIsClean) {
    const CleanCase size = GetParam();
    JobOptions options = VideoOnly("clean.rm", size.width, size.height);
    options.complexity = size.complexity;
    constexpr int kFrames = 130;  // through frames 64, 100 and 128
    EncodeVideo(options, kFrames, [&](int i) { return test_sources::CounterPatternFrame(size.width, size.height, i); });
    int width = 0;
    int height = 0;
    const std::vector<Frame> pictures = media_probe::DecodePictures(options.filename, &width, &height);
    ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kFrames));
    ASSERT_EQ(width, size.width);
    double lowest = 99.0;
    int lowest_frame = -1;
    for (int i = 0; i < kFrames; ++i) {
        const Frame sent = test_sources::TopFirstPicture(test_sources::CounterPatternFrame(size.width, size.height, i),
                                                         size.width, size.height, size.width, size.height);
        const double psnr = test_media::Psnr(pictures[i], width, sent, size.width, size.width, size.height);
        if (psnr < lowest) {
            lowest = psnr;
            lowest_frame = i;
        }
    }
    RecordProperty("lowest_psnr", std::to_string(lowest));
    EXPECT_GE(lowest, 30.0) << "frame " << lowest_frame;
}

INSTANTIATE_TEST_SUITE_P(Sizes, SdkCleanFrames,
                         ::testing::Values(CleanCase{640, 480, "low"}, CleanCase{640, 480, "medium"},
                                           CleanCase{640, 480, "high"}),
                         [](const ::testing::TestParamInfo<CleanCase>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" +
                                    info.param.complexity;
                         });

struct OtherSizeCase {
    int width;
    int height;
    int stride;     // 0: 4 x width
    bool accepted;  // as rows of the pin's frame, the host's stride
    const char* what;
};

class SdkOtherSizes : public SdkPictures, public ::testing::WithParamInterface<OtherSizeCase> {};

// A sample holds a picture of the pin's size: its rows may be padded (the
// host's stride), and what lies beyond the pin's width in them is left out;
// a sample of another byte count is refused, with the reason, and the
// frames around it are coded as they are.
TEST_P(SdkOtherSizes, OnlyFramesOfThePinsShapeAreTaken) {
    const OtherSizeCase sent = GetParam();
    constexpr int kPinWidth = 320;
    constexpr int kPinHeight = 240;
    constexpr int kFrames = 10;
    const JobOptions options = VideoOnly("other_size.rm", kPinWidth, kPinHeight);
    auto frame_of = [&](int i) {
        return i < kFrames / 2 ? test_media::PatternFrame(kPinWidth, kPinHeight, i)
                               : test_media::PatternFrame(sent.width, sent.height, i, sent.stride);
    };
    {
        DirectJob job(sdk_, options);
        ASSERT_GE(job.Start(), 0);
        for (int i = 0; i < kFrames; ++i) {
            const Frame frame = frame_of(i);
            const producer::Status status =
                job.Send(job.video_pin(), frame.data(), static_cast<std::uint32_t>(frame.size()), i * 40, i * 40 + 40);
            const bool expected = i < kFrames / 2 || sent.accepted;
            ASSERT_EQ(status >= 0, expected) << sent.what << ", frame " << i;
            if (!expected) {
                const char* reason = nullptr;
                ASSERT_GE(job.job()->GetString("failureReason", &reason), 0);
                EXPECT_NE(std::strstr(reason, std::to_string(frame.size()).c_str()), nullptr) << reason;
            }
        }
        ASSERT_GE(job.Send(job.video_pin(), nullptr, 0, kFrames * 40, kFrames * 40 + 50, producer::kSampleEndOfStream),
                  0);
    }
    int width = 0;
    int height = 0;
    const std::vector<Frame> pictures = media_probe::DecodePictures(options.filename, &width, &height);
    ASSERT_EQ(pictures.size(), static_cast<std::size_t>(sent.accepted ? kFrames : kFrames / 2)) << sent.what;
    EXPECT_EQ(width, kPinWidth);
    EXPECT_EQ(height, kPinHeight);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const int index = static_cast<int>(i);
        // Rows of the pin's height and the sample's stride: the pin's width
        // of each, unscaled.
        const int stride = static_cast<int>(frame_of(index).size()) / kPinHeight;
        const Frame expected =
            test_sources::TopFirstPicture(frame_of(index), stride / 4, kPinHeight, stride / 4, kPinHeight, stride);
        Frame cropped;
        for (int y = 0; y < kPinHeight; ++y) {
            const auto row = expected.begin() + static_cast<std::ptrdiff_t>(y) * stride;
            cropped.insert(cropped.end(), row, row + kPinWidth * 4);
        }
        EXPECT_GE(test_media::Psnr(pictures[i], width, cropped, kPinWidth, kPinWidth, kPinHeight), 30.0)
            << sent.what << ", frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SdkOtherSizes,
    ::testing::Values(OtherSizeCase{640, 480, 0, true, "larger: the pin's rows of two of its rows"},
                      OtherSizeCase{160, 120, 0, false, "smaller"}, OtherSizeCase{320, 240, 1344, true, "padded rows"},
                      OtherSizeCase{320, 180, 0, false, "fewer rows"},
                      OtherSizeCase{400, 240, 0, true, "rows of the pin's height, wider"}),
    [](const ::testing::TestParamInfo<OtherSizeCase>& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
               (info.param.stride != 0 ? "_stride" + std::to_string(info.param.stride) : "");
    });

struct ResizeCase {
    int width;
    int height;
    const char* what;
};

class SdkResizedPin : public SdkPictures, public ::testing::WithParamInterface<ResizeCase> {};

// A host whose window is resized states the new size on the pin before the
// frames of that size: each is scaled whole to the size coded since the
// start, and none is refused.
TEST_P(SdkResizedPin, FramesAfterANewSizeAreScaledToTheCodedSize) {
    const ResizeCase sent = GetParam();
    constexpr int kPinWidth = 320;
    constexpr int kPinHeight = 240;
    constexpr int kFrames = 10;
    const JobOptions options = VideoOnly("resized_pin.rm", kPinWidth, kPinHeight);
    auto frame_of = [&](int i) {
        return i < kFrames / 2 ? test_media::PatternFrame(kPinWidth, kPinHeight, i)
                               : test_media::PatternFrame(sent.width, sent.height, i);
    };
    {
        DirectJob job(sdk_, options);
        ASSERT_GE(job.Start(), 0);
        for (int i = 0; i < kFrames; ++i) {
            if (i == kFrames / 2) {
                producer::SdkRef<producer::IVideoPinFormat> format;
                ASSERT_GE(job.video_pin()->QueryInterface(&producer::IVideoPinFormat::kIid,
                                                          reinterpret_cast<void**>(format.out())),
                          0);
                ASSERT_GE(format->SetSize(sent.width, sent.height), 0) << sent.what;
            }
            const Frame frame = frame_of(i);
            ASSERT_GE(
                job.Send(job.video_pin(), frame.data(), static_cast<std::uint32_t>(frame.size()), i * 40, i * 40 + 40),
                0)
                << sent.what << ", frame " << i;
        }
        ASSERT_GE(job.Send(job.video_pin(), nullptr, 0, kFrames * 40, kFrames * 40 + 50, producer::kSampleEndOfStream),
                  0);
    }
    int width = 0;
    int height = 0;
    const std::vector<Frame> pictures = media_probe::DecodePictures(options.filename, &width, &height);
    ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kFrames)) << sent.what;
    EXPECT_EQ(width, kPinWidth);
    EXPECT_EQ(height, kPinHeight);
    for (int i = kFrames / 2; i < kFrames; ++i) {
        const Frame expected =
            test_sources::TopFirstPicture(frame_of(i), sent.width, sent.height, kPinWidth, kPinHeight, 0);
        EXPECT_GE(test_media::Psnr(pictures[i], width, expected, kPinWidth, kPinWidth, kPinHeight), 30.0)
            << sent.what << ", frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, SdkResizedPin,
                         ::testing::Values(ResizeCase{640, 480, "larger"}, ResizeCase{160, 120, "smaller"},
                                           ResizeCase{320, 180, "fewer rows"}, ResizeCase{400, 240, "wider"}),
                         [](const ::testing::TestParamInfo<ResizeCase>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// Whatever a sample's size, nothing behind its last byte reaches the
// picture: bright red behind each sample stays out of the file. A sample
// that holds no picture of the pin's shape is refused; an empty one
// repeats the previous picture.
TEST_F(SdkPictures, NothingBehindASamplesBytesIsRead) {
    const JobOptions options = VideoOnly("bounds.rm", 320, 240);
    sdk_driver::SdkLibrary& sdk = sdk_;
    DirectJob job(sdk, options);
    ASSERT_GE(job.Start(), 0);
    producer::ISampleAllocator* allocator = nullptr;
    ASSERT_GE(sdk.factory()->Create(&producer::ISampleAllocator::kIid, reinterpret_cast<void**>(&allocator)), 0);
    struct SizeCase {
        std::uint32_t size;
        bool accepted;
    };
    const SizeCase sizes[] = {{320 * 240 * 4, true},
                              {640 * 480 * 4, true},
                              {640 * 240 * 4, true},
                              {320 * 120 * 4, false},
                              {320 * 240 * 4 + 4, false},
                              {4, false},
                              {1, false},
                              {0, true},
                              {320 * 240 * 4 - 4, false}};
    int frame = 0;
    std::size_t taken = 0;
    for (const SizeCase& c : sizes) {
        producer::IMediaSample* sample = nullptr;
        ASSERT_GE(allocator->GetSample(c.size, &sample), 0);
        std::uint8_t* bytes = sample->GetBuffer();
        std::fill_n(bytes, c.size, std::uint8_t{100});  // grey
        for (std::uint32_t i = c.size; i < c.size + 64; ++i) {
            bytes[i] = (i - c.size) % 4 == 2 ? 255 : 0;  // red, in the bytes behind
        }
        sample->SetTime(frame * 40, frame * 40 + 40);
        EXPECT_EQ(job.video_pin()->EncodeSample(sample) >= 0, c.accepted) << c.size << " bytes";
        taken += c.accepted ? 1 : 0;
        sample->Release();
        ++frame;
    }
    allocator->Release();
    ASSERT_GE(job.Send(job.video_pin(), nullptr, 0, frame * 40, frame * 40 + 50, producer::kSampleEndOfStream), 0);
    job.Release();
    int width = 0;
    int height = 0;
    const std::vector<Frame> pictures = media_probe::DecodePictures(options.filename, &width, &height);
    ASSERT_EQ(pictures.size(), taken) << "one picture for every sample taken";
    for (std::size_t p = 0; p < pictures.size(); ++p) {
        int reddest = 0;
        for (std::size_t i = 0; i < pictures[p].size(); i += 4) {
            reddest = std::max(reddest, pictures[p][i + 2] - pictures[p][i + 1]);
        }
        EXPECT_LT(reddest, 24) << "picture " << p;
    }
}

struct KeyFrameCase {
    double interval_s;
    std::vector<int> cuts;  // frames where the scene changes
};

class SdkKeyFrames : public SdkPictures, public ::testing::WithParamInterface<KeyFrameCase> {};

// Every scene change starts with a key frame, and key frames are never
// further apart than the interval.
TEST_P(SdkKeyFrames, KeyFramesComeAtSceneChangesAndAtLeastOnceAnInterval) {
    const KeyFrameCase keys = GetParam();
    JobOptions options = VideoOnly("scenes.rm", 320, 240);
    options.key_frame_interval_s = keys.interval_s;
    constexpr int kFrames = 150;
    test_sources::FilterFrames mandelbrot(test_sources::MandelbrotSource(320, 240, options.fps), 320, 240);
    ASSERT_TRUE(mandelbrot.opened()) << mandelbrot.error();
    Frame fractal;
    // The scenes take turns: the pattern, the fractal zooming in, ...
    EncodeVideo(options, kFrames, [&](int i) {
        const int scene =
            static_cast<int>(std::count_if(keys.cuts.begin(), keys.cuts.end(), [i](int cut) { return cut <= i; }));
        if (scene % 2 == 0) {
            return test_media::PatternFrame(320, 240, i);
        }
        mandelbrot.Next(fractal);
        return fractal;
    });
    const media_probe::FileFacts facts = media_probe::Probe(options.filename);
    ASSERT_TRUE(facts.opened) << facts.error;
    ASSERT_EQ(facts.video.packet_ms.size(), static_cast<std::size_t>(kFrames));
    const std::vector<int>& key_frames = facts.video.key_frames;
    ASSERT_FALSE(key_frames.empty());
    EXPECT_EQ(key_frames.front(), 0);
    for (int cut : keys.cuts) {
        EXPECT_NE(std::find(key_frames.begin(), key_frames.end(), cut), key_frames.end()) << "scene change at " << cut;
    }
    // Key frames come every 2 s where the rate allows, as it does here.
    const int distance = static_cast<int>(std::min(keys.interval_s, 2.0) * options.fps);
    std::vector<int> ends = key_frames;
    ends.push_back(kFrames);
    for (std::size_t k = 1; k < ends.size(); ++k) {
        EXPECT_LE(ends[k] - ends[k - 1], distance) << "after the key frame at " << ends[k - 1];
    }
    // Nothing but the scene changes, the interval and the end of the video
    // make key frames.
    EXPECT_LE(key_frames.size(), keys.cuts.size() + static_cast<std::size_t>(kFrames / distance) + 2);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SdkKeyFrames,
                         ::testing::Values(KeyFrameCase{2.0, {37, 80}}, KeyFrameCase{1.0, {13, 14, 60, 124}},
                                           KeyFrameCase{10.0, {}}),
                         [](const ::testing::TestParamInfo<KeyFrameCase>& info) {
                             return "every" + std::to_string(static_cast<int>(info.param.interval_s)) + "s_" +
                                    std::to_string(info.param.cuts.size()) + "cuts";
                         });

}  // namespace
