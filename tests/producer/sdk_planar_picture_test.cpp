/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Planar YUV 4:2:0 pictures through the video pin: a sample's shape comes
 * from the pin's format and its byte count, never guessed; YUV 4:2:0 is
 * coded as it comes, its colours unconverted (saturated colours that no
 * RGB picture holds survive), cropped or scaled to the coded size; a sample
 * of another byte count is refused with the reason.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audience_catalog.h"
#include "media_probe.h"
#include "sample_shape.h"
#include "sdk_driver.h"
#include "sdk_job_test.h"

namespace {

using encsession::PixelLayout;
using encsession::SampleShape;
using sdk_driver::DirectJob;
using sdk_driver::JobOptions;
using Picture = std::vector<std::uint8_t>;

// Runs without the SDK: calls the shape function directly, and each row gives a byte count, the
// pin's layout and size, and the shape that must come out.
TEST(SampleShape, ComesFromThePinsFormatAndTheByteCount) {
    struct Case {
        std::uint64_t bytes;
        PixelLayout layout;
        int width;
        int height;
        // Without a value the sample must be refused; the last number of a shape is its stride in
        // bytes.
        std::optional<SampleShape> shape;
        const char* what;
    };
    // For RGB the stride is the byte count divided by the rows, so 1344 * 240 bytes on a 320x240
    // pin give 1344, at least the 1280 that 320 pixels need. YUV must match exactly: 321x241 takes
    // 77361 luma bytes and two chroma planes of 161 * 121, 116323 in all, while 321 * 241 * 3 / 2
    // gives only 116041 and is refused.
    const Case cases[] = {
        {320 * 240 * 4, PixelLayout::kRgb32, 320, 240, SampleShape{PixelLayout::kRgb32, 320, 240, 1280}, "RGB rows"},
        {1344 * 240, PixelLayout::kRgb32, 320, 240, SampleShape{PixelLayout::kRgb32, 320, 240, 1344}, "padded rows"},
        {1276 * 240, PixelLayout::kRgb32, 320, 240, std::nullopt, "rows shorter than the width"},
        {320 * 240 * 4 + 1, PixelLayout::kRgb32, 320, 240, std::nullopt, "no whole rows"},
        {320 * 240 * 3 / 2, PixelLayout::kYuv420, 320, 240, SampleShape{PixelLayout::kYuv420, 320, 240, 320},
         "YUV 4:2:0"},
        {321 * 241 + 2 * 161 * 121, PixelLayout::kYuv420, 321, 241, SampleShape{PixelLayout::kYuv420, 321, 241, 321},
         "odd sides: chroma rounded up"},
        {321 * 241 * 3 / 2, PixelLayout::kYuv420, 321, 241, std::nullopt, "odd sides, chroma rounded down"},
        {320 * 240 * 4, PixelLayout::kYuv420, 320, 240, std::nullopt, "RGB bytes on a YUV pin"},
        {320 * 240 * 3 / 2 + 320, PixelLayout::kYuv420, 320, 240, std::nullopt, "a padded YUV sample"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(encsession::ShapeOfSample(c.bytes, c.layout, c.width, c.height, &why), c.shape) << c.what;
        // A reason is written exactly when no shape is returned, so a refusal without a reason
        // fails here, and so does a reason beside a valid shape.
        EXPECT_EQ(why.empty(), c.shape.has_value()) << c.what << ": " << why;
    }
}

// A picture whose colours lie outside what RGB holds: bands of saturated
// chroma (U and V near their limits) over a luma ramp that moves with the
// frame.
Picture SaturatedPicture(int width, int height, int index) {
    // Chroma sides are rounded up, so odd picture sizes keep a chroma sample for their last column
    // and row.
    const int chroma_width = encsession::ChromaSide(width);
    const int chroma_height = encsession::ChromaSide(height);
    Picture picture(encsession::Yuv420Bytes(width, height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Luma stays within 32 to 95 and the ramp moves by two levels a frame, so a repeated
            // or swapped frame differs from the expected one.
            picture[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(32 + (x + y + index * 2) % 64);
        }
    }
    // The planes lie one after another without padding: luma, then U, then V.
    std::uint8_t* u = picture.data() + static_cast<std::ptrdiff_t>(width) * height;
    std::uint8_t* v = u + static_cast<std::ptrdiff_t>(chroma_width) * chroma_height;
    for (int y = 0; y < chroma_height; ++y) {
        for (int x = 0; x < chroma_width; ++x) {
            // Four columns of bands, shifted by one in the lower half. On 320x240 chroma is
            // 160x120, so x = 130, y = 70 gives (3 + 1) % 4 = 0: U 236 and V 232. The four bands
            // cover each pairing of high and low U and V.
            const int band = (x * 4 / chroma_width + y * 2 / chroma_height) % 4;
            u[y * chroma_width + x] = static_cast<std::uint8_t>(band % 2 == 0 ? 236 : 24);
            v[y * chroma_width + x] = static_cast<std::uint8_t>(band < 2 ? 232 : 28);
        }
    }
    return picture;
}

// The top-left part of a YUV 4:2:0 picture, plane by plane.
Picture Cropped(const Picture& picture, int width, int height, int to_width, int to_height) {
    Picture out;
    const std::uint8_t* plane = picture.data();
    // Plane 0 is luma at full size; planes 1 and 2 are U and V, whose source and kept sides are
    // both halved, rounding up.
    for (int p = 0; p < 3; ++p) {
        const int columns = p == 0 ? width : encsession::ChromaSide(width);
        const int rows = p == 0 ? height : encsession::ChromaSide(height);
        const int keep_columns = p == 0 ? to_width : encsession::ChromaSide(to_width);
        const int keep_rows = p == 0 ? to_height : encsession::ChromaSide(to_height);
        for (int y = 0; y < keep_rows; ++y) {
            out.insert(out.end(), plane + y * columns, plane + y * columns + keep_columns);
        }
        // Steps over the whole source plane, not just the kept rows; otherwise the next plane
        // would start inside the cropped-off part of this one.
        plane += static_cast<std::ptrdiff_t>(columns) * rows;
    }
    return out;
}

// PSNR of one plane of two YUV 4:2:0 pictures of width x height.
double PlanePsnr(const Picture& a, const Picture& b, int width, int height, int plane) {
    // Both pictures must be packed planes of exactly this size, since one offset serves for both.
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    const std::size_t chroma = static_cast<std::size_t>(encsession::ChromaSide(width)) * encsession::ChromaSide(height);
    const std::size_t start = plane == 0 ? 0 : luma + (plane - 1) * chroma;
    const std::size_t count = plane == 0 ? luma : chroma;
    double squared = 0.0;
    for (std::size_t i = start; i < start + count; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        squared += d * d;
    }
    const double mean = squared / static_cast<double>(count);
    // Equal planes would divide by zero, so they count as 99 dB. The 35 dB asked for below means a
    // mean squared error of about 20.6.
    return mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

struct PlanarCase {
    int width;
    int height;
    // Index into the audiences in the order of the catalog file, also handed to the job;
    // reordering that file changes what a case tests.
    int audience;
    const char* what;
};

class SdkPlanarPictures : public sdk_driver::SdkJobTest, public ::testing::WithParamInterface<PlanarCase> {};

TEST_P(SdkPlanarPictures, AreCodedAsTheyCome) {
    const PlanarCase c = GetParam();
    constexpr int kFrames = 12;
    JobOptions options = Options("planar.rm");
    options.audio = false;
    options.black_level = false;
    options.width = c.width;
    options.height = c.height;
    options.audience = c.audience;
    options.video_type = producer::kVideoSampleYuv420;
    {
        // The job lives only in this block, so it is gone before the file is decoded below.
        DirectJob job(sdk_, options);
        ASSERT_GE(job.setup_status(), 0);
        ASSERT_GE(job.Start(), 0);
        // Frames last 40 ms each: frame 3 covers 120 to 160 ms, and the end of the stream follows
        // at 480 ms.
        for (int i = 0; i < kFrames; ++i) {
            const Picture picture = SaturatedPicture(c.width, c.height, i);
            ASSERT_GE(job.Send(job.video_pin(), picture.data(), static_cast<std::uint32_t>(picture.size()), i * 40,
                               i * 40 + 40),
                      0)
                << c.what << ", frame " << i;
        }
        ASSERT_GE(job.Send(job.video_pin(), nullptr, 0, kFrames * 40, kFrames * 40 + 50, producer::kSampleEndOfStream),
                  0);
    }
    std::vector<audience_catalog::AudienceDefinition> audiences;
    std::string error;
    // The expected size is worked out from the catalog's caps rather than written into the cases.
    ASSERT_TRUE(
        audience_catalog::Load(sdk_driver::SdkLibrary::RealFolder() + "/common/audiences.txt", audiences, &error))
        << error;
    const audience_catalog::AudienceDefinition& audience = audiences[static_cast<std::size_t>(c.audience)];
    const audience_catalog::FrameSize coded =
        audience_catalog::CodedFrameSize(c.width, c.height, audience.max_width, audience.max_height);
    int width = 0;
    int height = 0;
    const std::vector<Picture> pictures = media_probe::DecodeYuvPictures(options.filename, &width, &height);
    ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kFrames)) << c.what;
    ASSERT_EQ(width, coded.width) << c.what;
    ASSERT_EQ(height, coded.height) << c.what;
    // Cropping alone leaves the width at CodedSide of the pin's width; anything narrower means the
    // picture was scaled to fit the audience.
    const bool scaled = coded.width < audience_catalog::CodedSide(c.width);
    for (int i = 0; i < kFrames; ++i) {
        const Picture sent = SaturatedPicture(c.width, c.height, i);
        // A scaled picture has no exact counterpart here, so only its U plane is judged. The sent
        // values 236 and 24 lie 108 and 104 from neutral 128; an average of at least 80 leaves
        // room for blending at the band edges, but not for washed-out colours.
        if (scaled) {
            // Scaled, the bands keep their saturated colours on average.
            const std::size_t luma = static_cast<std::size_t>(width) * height;
            double u_spread = 0.0;
            const std::size_t chroma = static_cast<std::size_t>(width / 2) * (height / 2);
            for (std::size_t k = 0; k < chroma; ++k) {
                u_spread += std::abs(static_cast<int>(pictures[i][luma + k]) - 128);
            }
            EXPECT_GE(u_spread / static_cast<double>(chroma), 80.0) << c.what << ", frame " << i;
            continue;
        }
        const Picture expected = Cropped(sent, c.width, c.height, coded.width, coded.height);
        // Each plane is judged by itself, so good luma cannot hide damaged chroma.
        for (int plane = 0; plane < 3; ++plane) {
            EXPECT_GE(PlanePsnr(pictures[i], expected, width, height, plane), 35.0)
                << c.what << ", frame " << i << ", plane " << plane;
        }
    }
}

// 322x243 has an odd height, so its chroma planes are 161x122. 328x244 is no multiple of 16 on
// either side: 244 is 15 macroblock rows and 4 lines.
INSTANTIATE_TEST_SUITE_P(Sizes, SdkPlanarPictures,
                         ::testing::Values(PlanarCase{320, 240, 14, "the pin's size"},
                                           PlanarCase{322, 243, 14, "cropped to the codec's multiple"},
                                           PlanarCase{328, 244, 14, "a partial macroblock row, the sample lent"},
                                           PlanarCase{1280, 720, 9, "scaled to the audience's cap"}),
                         [](const ::testing::TestParamInfo<PlanarCase>& info) {
                             // Names come from the size alone, so two cases of one size would
                             // clash.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

class SdkPlanarRefusals : public sdk_driver::SdkJobTest {};

TEST_F(SdkPlanarRefusals, ASampleOfAnotherByteCountIsRefusedWithTheReason) {
    // No size is set here, so the pictures below depend on the default pin being 320x240.
    JobOptions options = Options("planar_refused.rm");
    options.audio = false;
    options.video_type = producer::kVideoSampleYuv420;
    DirectJob job(sdk_, options);
    ASSERT_GE(job.Start(), 0);
    const Picture good = SaturatedPicture(320, 240, 0);
    ASSERT_GE(job.Send(job.video_pin(), good.data(), static_cast<std::uint32_t>(good.size()), 0, 40), 0);
    // 307200 bytes, a full RGB32 picture of this size, where YUV 4:2:0 takes 115200.
    const Picture rgb(320 * 240 * 4);
    EXPECT_LT(job.Send(job.video_pin(), rgb.data(), static_cast<std::uint32_t>(rgb.size()), 40, 80), 0);
    const char* reason = nullptr;
    // Read before the next sample is sent; the reason must name both the layout expected and the
    // byte count received.
    ASSERT_GE(job.job()->GetString("failureReason", &reason), 0);
    EXPECT_NE(std::strstr(reason, "YUV 4:2:0"), nullptr) << reason;
    EXPECT_NE(std::strstr(reason, "307200"), nullptr) << reason;
    // A refusal must not end the job: the next well-formed sample is accepted.
    EXPECT_GE(job.Send(job.video_pin(), good.data(), static_cast<std::uint32_t>(good.size()), 80, 120), 0)
        << "the pictures after it are taken";
}

}  // namespace
