/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Planar YUV 4:2:0 pictures as they come: the layout declared to the SDK,
// the planes queued packed whatever their strides, the refusals with their
// codes, the statistics, and the preview's conversion of the pictures it
// draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "fakesdk/fake_sdk_control.h"
#include "preview/yuv_picture.h"
#include "support/fake_sdk_test_support.h"
#include "support/poll.h"
#include "support/preview_internals.h"
#include "support/test_window.h"
#include "support/trace_recorder.h"

namespace {

// Drives the encoder with small planar pictures and compares what a fake SDK received, what the
// statistics count and what the preview draws against values worked out here. Planes builds a
// source picture with chosen strides, and its Packed gives the bytes the sample should hold, so a
// push and its expected checksum come from the same object. The YuvPush tests choose a layout,
// start the encode, push, flush, wait for completion and then read the recorded samples; the
// layout must be chosen before Encode. The last two tests leave the encoder out and exercise the
// colour conversion and the drawing directly.
constexpr unsigned int kWidth = 5;  // odd: the chroma planes round up to 3 x 2
constexpr unsigned int kHeight = 3;
constexpr unsigned int kChromaWidth = 3;
constexpr unsigned int kChromaHeight = 2;
// 5 x 3 luma bytes plus two chroma planes of 3 x 2: 15 + 12 = 27.
constexpr std::uint32_t kPackedBytes = kWidth * kHeight + 2 * kChromaWidth * kChromaHeight;

// The result is compared with the checksum of the fake SDK's sample, so both must hash alike. Each
// step mixes the byte in before multiplying, which makes the hash depend on byte order: swapped
// planes or rows give another value. The multiplication wraps modulo 2^32, which is well defined
// for an unsigned type.
std::uint32_t Fnv1a(const std::vector<unsigned char>& bytes) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char byte : bytes) {
        hash = (hash ^ byte) * 16777619u;
    }
    return hash;
}

// Three planes with padded rows, each byte telling its plane, row and column;
// the padding 0xEE, which must never reach the sample.
struct Planes {
    unsigned int y_stride;
    unsigned int chroma_stride;
    std::vector<unsigned char> y, u, v;

    // Each stride must be at least its plane's width, or the last row's writes would run past the
    // end of its vector.
    Planes(unsigned int luma_stride, unsigned int chroma_row_stride, unsigned char seed)
        : y_stride(luma_stride),
          chroma_stride(chroma_row_stride),
          y(luma_stride * kHeight, 0xEE),
          u(chroma_row_stride * kChromaHeight, 0xEE),
          v(chroma_row_stride * kChromaHeight, 0xEE) {
        // With the seeds used here, 1 to 4, luma stays at or below 4 + 32 + 4 = 40, U lies in 0x81
        // to 0x96 and V in 0xC1 to 0xD6. The planes therefore share no value with each other or
        // with the padding, and a mix-up changes the checksum.
        for (unsigned int r = 0; r < kHeight; ++r)
            for (unsigned int c = 0; c < kWidth; ++c)
                y[r * y_stride + c] = static_cast<unsigned char>(seed + r * 16 + c);
        for (unsigned int r = 0; r < kChromaHeight; ++r)
            for (unsigned int c = 0; c < kChromaWidth; ++c) {
                u[r * chroma_stride + c] = static_cast<unsigned char>(0x80 + seed + r * 16 + c);
                v[r * chroma_stride + c] = static_cast<unsigned char>(0xC0 + seed + r * 16 + c);
            }
    }
    // Y, then U, then V, every row as long as its plane is wide.
    std::vector<unsigned char> Packed() const {
        // Rows are found through the stride but copied at the plane's width, so the result is 27
        // bytes long whatever the strides were.
        std::vector<unsigned char> packed;
        for (unsigned int r = 0; r < kHeight; ++r)
            packed.insert(packed.end(), y.begin() + r * y_stride, y.begin() + r * y_stride + kWidth);
        for (const std::vector<unsigned char>* plane : {&u, &v})
            for (unsigned int r = 0; r < kChromaHeight; ++r)
                packed.insert(packed.end(), plane->begin() + r * chroma_stride,
                              plane->begin() + r * chroma_stride + kChromaWidth);
        return packed;
    }
    // Returns the encoder's own answer, 1 for taken and 0 for refused, so that callers can expect
    // either.
    int Push(CVantrope& encoder) const {
        return encoder.PushVideoYUV420Data(kWidth, kHeight, y.data(), y_stride, u.data(), chroma_stride, v.data(),
                                           chroma_stride);
    }
};

class YuvPush : public fakesdk::WholeEncodeTest {
protected:
    YuvPush() : WholeEncodeTest(kWidth, kHeight) {}

    // A failed ASSERT here leaves this helper alone; the calling test goes on and reports its own
    // failures.
    void EncodeFlushed(int format) {
        ASSERT_EQ(encoder_.SetVideoFormat(format), 1);
        ASSERT_EQ(encoder_.Encode(0, nullptr), 1);
    }
    // The samples and the final counts are read after this returns, since completion is polled for
    // rather than reported by FlushVideo itself.
    void FlushAndAwait() {
        encoder_.FlushVideo();
        ASSERT_TRUE(PollUntil([&] { return encoder_.DetectEncodeDone() == 1; }));
    }
};

TEST_F(YuvPush, ThePinFormatDeclaresTheLayoutAndThePlanesArrivePackedInOrder) {
    EncodeFlushed(VT_VIDEO_YUV420);
    // FakeSdkFindCall gives -1 for a call that was not recorded, so an index of 0 or more means
    // the call was made.
    EXPECT_GE(FakeSdkFindCall("VideoPinFormat.SetType(11)", 0), 0) << "planar YUV 4:2:0 declared to the SDK";
    EXPECT_EQ(FakeSdkFindCall("VideoPinFormat.SetType(3)", 0), -1);
    const Planes tight(kWidth, kChromaWidth, 1);
    // Strides of 16 and 8 leave 11 bytes of padding after each luma row and 5 after each chroma
    // row; the sample must still be 27 bytes.
    const Planes padded(kWidth + 11, kChromaWidth + 5, 2);
    EXPECT_EQ(tight.Push(encoder_), 1);
    EXPECT_EQ(padded.Push(encoder_), 1);
    FlushAndAwait();

    ASSERT_EQ(FakeSdkSampleCount(FAKESDK_VIDEO_PIN), 3) << "two pictures and the end of stream";
    for (int i = 0; i < 2; ++i) {
        FakeSample sample{};
        ASSERT_EQ(FakeSdkSample(FAKESDK_VIDEO_PIN, i, &sample), 1);
        EXPECT_EQ(sample.size, kPackedBytes) << "Y, U and V unpadded";
        EXPECT_EQ(sample.checksum, Fnv1a((i == 0 ? tight : padded).Packed())) << "picture " << i;
        EXPECT_EQ(sample.start_ms, i * 40) << "stamped as RGB frames are";
    }
    VtEncodeStatistics s{};
    s.size = sizeof s;
    encoder_.GetStatistics(&s);
    // The end of stream is a third sample on the pin but no picture, so the counts stay at two.
    EXPECT_EQ(s.video_frames_pushed, 2);
    EXPECT_EQ(s.video_frames_sent, 2);
    EXPECT_EQ(s.video_frames_in_file, 2);
    fakesdk::ExpectEveryPushAccountedFor(encoder_);
    EXPECT_EQ(encoder_.GetLastError(), 0u);
}

TEST_F(YuvPush, TheDefaultLayoutStaysRgb32) {
    ASSERT_EQ(encoder_.Encode(0, nullptr), 1);
    // No SetVideoFormat call comes before Encode here, so this type is what the encoder declares
    // by itself.
    EXPECT_GE(FakeSdkFindCall("VideoPinFormat.SetType(3)", 0), 0);
    EXPECT_EQ(encoder_.SetVideoFormat(VT_VIDEO_YUV420), 0) << "the SDK has the layout once Encode has begun";
    EXPECT_EQ(encoder_.SetVideoFormat(7), 0);
    FlushAndAwait();
}

// Every refusal: 0, counted refused, its code and trace; nothing queued.
TEST_F(YuvPush, PicturesThatDoNotFitTheEncodeAreRefusedWithTheirCodes) {
    EncodeFlushed(VT_VIDEO_YUV420);
    const Planes p(kWidth, kChromaWidth, 3);
    const std::vector<unsigned char> rgb(kWidth * kHeight * 4, 0);
    const struct Case {
        const char* name;
        // Held as a function so that the push runs inside the loop, after that case's trace
        // recorder exists.
        std::function<int()> push;
        unsigned int code;
    } kCases[] = {
        {"no Y plane",
         [&] { return encoder_.PushVideoYUV420Data(kWidth, kHeight, nullptr, kWidth, p.u.data(), 3, p.v.data(), 3); },
         error_code::kYuvPlaneMissing},
        {"no V plane",
         [&] { return encoder_.PushVideoYUV420Data(kWidth, kHeight, p.y.data(), kWidth, p.u.data(), 3, nullptr, 3); },
         error_code::kYuvPlaneMissing},
        {"short Y stride",
         [&] {
             // One byte short: 4 for a row of 5.
             return encoder_.PushVideoYUV420Data(kWidth, kHeight, p.y.data(), kWidth - 1, p.u.data(), 3, p.v.data(), 3);
         },
         error_code::kYuvStrideShort},
        {"U stride of the width rounded down",
         [&] {
             // Half of 5 rounded down is 2, but a chroma row of this width holds 3 bytes.
             return encoder_.PushVideoYUV420Data(kWidth, kHeight, p.y.data(), kWidth, p.u.data(), 2, p.v.data(), 3);
         },
         error_code::kYuvStrideShort},
        {"short V stride",
         [&] {
             return encoder_.PushVideoYUV420Data(kWidth, kHeight, p.y.data(), kWidth, p.u.data(), 3, p.v.data(), 0);
         },
         error_code::kYuvStrideShort},
        {"another size",
         [&] { return encoder_.PushVideoYUV420Data(4, kHeight, p.y.data(), kWidth, p.u.data(), 3, p.v.data(), 3); },
         error_code::kYuvSizeDiffers},
        {"larger than 32 bits",
         [&] {
             // 0x10000 x 0x10000 is 2^32, which would wrap to 0 in 32 bits. The strides are just
             // wide enough for these dimensions, so they give no cause for refusal, and the
             // expected code shows that the size limit is reported ahead of the mismatch with the
             // encode's 5 x 3. The planes behind the pointers are tiny, so the refusal has to come
             // before any plane is read.
             return encoder_.PushVideoYUV420Data(0x10000, 0x10000, p.y.data(), 0x10000, p.u.data(), 0x8000, p.v.data(),
                                                 0x8000);
         },
         error_code::kYuvFrameTooLarge},
        {"an RGB picture", [&] { return encoder_.PushVideoRGBData(kWidth, kHeight, kWidth * 4, rgb.data()); },
         error_code::kRgbPushIntoYuvEncode},
    };
    long long refused = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TraceRecorder traces;
        EXPECT_EQ(c.push(), 0);
        EXPECT_EQ(encoder_.GetLastError(), c.code);
        EXPECT_TRUE(traces.Contains(std::string(CVantrope::ErrorStep(c.code)) +
                                    " refused: " + CVantrope::ErrorText(c.code) + "!"));
        VtEncodeStatistics s{};
        s.size = sizeof s;
        encoder_.GetStatistics(&s);
        // The count rises by one per case and is reused on the next line: a refused push counts as
        // pushed too, so after the eight cases both stand at 8.
        EXPECT_EQ(s.video_frames_refused, ++refused);
        EXPECT_EQ(s.video_frames_pushed, refused);
    }
    EXPECT_EQ(p.Push(encoder_), 1) << "a fitting picture is still taken";
    FlushAndAwait();
    // The one picture taken and the end of stream; the eight refused pushes added no sample.
    EXPECT_EQ(FakeSdkSampleCount(FAKESDK_VIDEO_PIN), 2);
    fakesdk::ExpectEveryPushAccountedFor(encoder_);
}

TEST_F(YuvPush, AnRgbEncodeRefusesPlanarPicturesAndAnEmptyPushEndsTheStream) {
    const Planes p(kWidth, kChromaWidth, 4);
    TraceRecorder traces;
    EXPECT_EQ(p.Push(encoder_), 0) << "before Encode";
    EXPECT_EQ(encoder_.GetLastError(), 0u) << "refused as any push before Encode, with no code";
    ASSERT_EQ(encoder_.Encode(0, nullptr), 1);
    EXPECT_EQ(p.Push(encoder_), 0);
    EXPECT_EQ(encoder_.GetLastError(), error_code::kYuvPushIntoRgbEncode);
    EXPECT_TRUE(traces.Contains(
        "PushVideoYUV420Data refused: a planar YUV 4:2:0 picture was pushed into an encode set up for RGB32 "
        "(SetVideoFormat)!"));
    // Zero sizes and null planes mark the end of the stream, not a picture. The call returns 0 as
    // a refusal does, so the wait that follows is what tells them apart.
    EXPECT_EQ(encoder_.PushVideoYUV420Data(0, 0, nullptr, 0, nullptr, 0, nullptr, 0), 0);
    ASSERT_TRUE(PollUntil([&] { return encoder_.DetectEncodeDone() == 1; })) << "the empty push stops";
    VtEncodeStatistics s{};
    s.size = sizeof s;
    encoder_.GetStatistics(&s);
    EXPECT_EQ(s.video_frames_pushed, 2) << "the empty push carries no picture";
    // These are the push before Encode and the one into the RGB32 encode; starting the encode does
    // not clear the earlier count.
    EXPECT_EQ(s.video_frames_refused, 2);
}

TEST(YuvPreviewConversion, Bt601LimitedRangeGivesTheKnownColoursBottomRowFirst) {
    // Two rows of two: black and white above, red and grey below (the
    // chroma of one 2x2 block serves all four, so each row is its own
    // picture here).
    const struct {
        // Y, U and V go in, B, G and R are expected out. For 81, 90, 240 the luma term is 1.164 x
        // 65 = 75.7, red adds 1.596 x 112 to reach about 254, and blue and green fall just below 0
        // and clamp to it. The last two entries lie outside the limited range: for all zeros, red
        // and blue clamp to 0 while green comes to about 135.
        unsigned char y, u, v;
        unsigned char b, g, r;
    } kColours[] = {
        {16, 128, 128, 0, 0, 0},  {235, 128, 128, 255, 255, 255}, {126, 128, 128, 128, 128, 128},
        {81, 90, 240, 0, 0, 255}, {145, 54, 34, 0, 255, 0},       {41, 240, 110, 255, 0, 0},
        {0, 0, 0, 0, 135, 0},     {255, 255, 255, 255, 125, 255},
    };
    for (const auto& c : kColours) {
        const unsigned char y[2] = {c.y, 16};  // the second row black
        // One pixel wide and two high, so a single U byte and a single V byte serve both rows, and
        // all strides are 1.
        const YuvPicture picture{1, 2, {y, 1}, {&c.u, 1}, {&c.v, 1}};
        std::vector<unsigned char> bgrx;
        ConvertForPreview(picture, bgrx);
        ASSERT_EQ(bgrx.size(), 8u);
        SCOPED_TRACE(testing::Message() << "Y " << int(c.y) << " U " << int(c.u) << " V " << int(c.v));
        // Four bytes a pixel and the bottom row first put the top pixel at bytes 4 to 7, as B, G,
        // R and a zero. The tolerance of 2 leaves room for rounding in the conversion.
        EXPECT_NEAR(bgrx[4], c.b, 2) << "the top row comes last";
        EXPECT_NEAR(bgrx[5], c.g, 2);
        EXPECT_NEAR(bgrx[6], c.r, 2);
        EXPECT_EQ(bgrx[7], 0);
    }
}

// The conversion yields the bottom row first, so a white row on top in the window shows that the
// drawing puts the rows back in order.
TEST(YuvPreview, APlanarPictureIsDrawnUprightInItsColours) {
    REQUIRE_TEST_DISPLAY();
    ResetPreviewBuffers();
    TestWindow window(4, 2);
    CDibPreview preview;
    ASSERT_EQ(preview.AttachWindow(window.handle()), 1);
    // Top row white, bottom row black, grey chroma.
    const unsigned char y[8] = {235, 235, 235, 235, 16, 16, 16, 16};
    const unsigned char chroma[2] = {128, 128};
    // The 4 x 2 picture needs 2 x 1 chroma samples, and as grey is 128 in both planes, one array
    // serves as U and V.
    preview.DrawYuv420Frame(YuvPicture{4, 2, {y, 4}, {chroma, 2}, {chroma, 2}});
    const std::vector<std::uint32_t> shown = window.ReadPixels();
    ASSERT_EQ(shown.size(), 8u);
    for (int x = 0; x < 4; ++x) {
        // The mask drops the top byte, leaving the 24 colour bits. Unlike the conversion test this
        // one allows no tolerance: 235 must become full white and 16 full black.
        EXPECT_EQ(shown[x] & 0xFFFFFFu, 0xFFFFFFu) << "top row, column " << x;
        EXPECT_EQ(shown[4 + x] & 0xFFFFFFu, 0u) << "bottom row, column " << x;
    }
}

}  // namespace
