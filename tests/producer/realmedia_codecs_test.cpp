/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The codec table's choice of an audience's video codec: the one its
 * definition names, rv20 where it names none, and none where it names a
 * codec the SDK does not have (a job for it is refused, not coded in
 * another codec).
 */
#include <gtest/gtest.h>

#include <string>

#include "audience_catalog.h"
#include "realmedia_codecs.h"

namespace {

namespace realmedia = encsession::realmedia;

struct ChoiceCase {
    const char* named;
    const realmedia::CodecRow* chosen;
};

TEST(RealMediaCodecs, AnAudienceIsCodedWithTheVideoCodecItNames) {
    const ChoiceCase kCases[] = {
        {"", &realmedia::kRv20Codec},
        {"rv20", &realmedia::kRv20Codec},
        {"rv40", &realmedia::kRv40Codec},
        {"ac3", nullptr},
        {"h264", nullptr},
    };
    for (const ChoiceCase& choice : kCases) {
        audience_catalog::AudienceDefinition audience;
        audience.codec = choice.named;
        EXPECT_EQ(realmedia::CodecFor(audience, true), choice.chosen) << "\"" << choice.named << "\"";
        EXPECT_EQ(realmedia::CodecFor(audience, false), &realmedia::kAc3Codec) << "\"" << choice.named << "\"";
    }
}

}  // namespace
