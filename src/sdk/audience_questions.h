/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What a host asks of the producer SDK outside an encode, asked through the
 * SDK's own interface (producer_vocabulary.h): its audiences, read from the
 * AudienceEnumerator loaded with the audience definitions, each with its
 * name and what its streams' settings state; and the size its video stream
 * codes a picture at. What the SDK does not state stays kNotStated.
 */
#ifndef VANTROPEU_SDK_AUDIENCE_QUESTIONS_H
#define VANTROPEU_SDK_AUDIENCE_QUESTIONS_H

#include <string>
#include <vector>

#include "producer_sdk.h"

struct VtLock;

namespace sdk_questions {

constexpr int kNotStated = -1;
// The most audiences read: an SDK that counts more is read that far.
constexpr producer::Count kMostAudiences = 1024;

struct AudienceFacts {
    std::string name;            // in the ANSI code page, as the SDK gave it
    int total_bps = kNotStated;  // the sum of the streams' rates, where each states one
    int video_bps = kNotStated;
    int audio_bps = kNotStated;
    int max_width = kNotStated;  // 0: no cap
    int max_height = kNotStated;
    double max_fps = kNotStated;
    std::string video_codec;  // "" where not stated
};

// Reads the definitions into `audiences` (emptied first). Returns 0, or the
// failure code (error_codes.h) of the step that failed, with its trace.
unsigned int ReadAudiences(producer::IJobFactory* factory, std::vector<AudienceFacts>& audiences);

struct CodedSize {
    int width;
    int height;
    bool stated;  // false: the SDK states no rule, the size asked is given back
};

// The coded size of a width x height picture under the audience of that
// name (letter case ignored), or the default audience for null. Returns 0
// and fills `coded`, or the failure code with its trace.
unsigned int AskCodedSize(producer::IJobFactory* factory, const char* audience_or_null, int width, int height,
                          CodedSize& coded);

// The audiences one encoder object read last, for GetAudienceInfo, with
// the lock that makes one question of the object run at a time.
class AudienceList {
public:
    AudienceList();
    ~AudienceList();
    AudienceList(const AudienceList&) = delete;
    AudienceList& operator=(const AudienceList&) = delete;

    VtLock* lock;
    bool read = false;  // a GetAudienceCount has read the SDK's definitions
    std::vector<AudienceFacts> audiences;
};

// A frame-rate text as the SDK states it ("30", "7.5", "29.97"): plain
// decimal digits with at most one point, read the same under every locale;
// kNotStated for anything else.
double ParseFrameRate(const char* text);

}  // namespace sdk_questions

#endif
