/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The reference filtered once at every codable quarter-sample position, as
 * the motion search reads it, equals the prediction of each block filtered
 * anew, inside the picture, across its edges and out to the margin.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "motion_compensation.h"
#include "picture.h"

namespace {

TEST(QuarterSamplePlanes, HoldWhatEachBlockPredictsAtEveryPosition) {
    rv40::Plane reference(48, 32);
    std::uint32_t state = 12345;
    for (std::uint8_t& sample : reference.samples) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<std::uint8_t>(state >> 24);
    }
    // The widest margin and a search's of eight samples each way.
    for (const int margin : {rv40::QuarterSamplePlanes::kMargin, rv40::QuarterSamplePlanes::MarginFor(8)}) {
        SCOPED_TRACE("margin " + std::to_string(margin));
        rv40::QuarterSamplePlanes planes;
        planes.Build(reference, margin);
        // Blocks at the picture's corners and well inside, displaced out to
        // the margin's edge and by every fraction.
        const int whole[] = {-margin - 16, -margin - 8, -margin, -9, -1, 0, 1, 5, 12, 24, 40, 48, 56};
        for (const int block : {8, 16}) {
            for (const int wx : whole) {
                for (const int wy : whole) {
                    for (int fraction = 0; fraction < 16; ++fraction) {
                        const rv40::MotionVector vector{wx * 4 + (fraction & 3), wy * 4 + (fraction >> 2)};
                        // 3/4 across and down is never coded, so never built.
                        if (!rv40::IsCodableVector(vector) || !planes.Covers(16, 8, block, block, vector)) continue;
                        std::uint8_t prediction[256];
                        rv40::PredictLuma(reference, 16, 8, block, block, vector, prediction);
                        for (int y = 0; y < block; ++y) {
                            const std::uint8_t* row = planes.At(16, 8 + y, vector);
                            for (int x = 0; x < block; ++x) {
                                ASSERT_EQ(row[x], prediction[y * block + x])
                                    << "vector " << vector.x << "/4, " << vector.y << "/4, sample " << x << ", " << y;
                            }
                        }
                    }
                }
            }
        }
        EXPECT_TRUE(planes.Covers(0, 0, 16, 16, rv40::MotionVector{-margin * 4, -margin * 4}));
        EXPECT_FALSE(planes.Covers(0, 0, 16, 16, rv40::MotionVector{-margin * 4 - 1, 0}));
        EXPECT_FALSE(planes.Covers(32, 16, 16, 16, rv40::MotionVector{(margin + 1) * 4, 0}));
    }
}

}  // namespace
