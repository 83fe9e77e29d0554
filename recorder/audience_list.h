/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The audiences of the producer SDK beside the executable, and the size it
 * codes a picture at, as the SDK states them: asked through the library
 * (CVantrope::GetAudienceCount, GetAudienceInfo, GetCodedVideoSize), so
 * that whatever SDK is installed answers for itself.
 */
#ifndef VANTROPEU_RECORDER_AUDIENCE_LIST_H
#define VANTROPEU_RECORDER_AUDIENCE_LIST_H

#include <string>
#include <vector>

#include "coded_size.h"

// A figure the SDK does not state.
constexpr int kNotStated = -1;

struct AudienceInfo {
    std::string name;
    int total_bps = kNotStated;  // bits per second
    int video_bps = kNotStated;
    int audio_bps = kNotStated;
    double max_fps = kNotStated;
    int max_width = kNotStated;  // 0: no cap
    int max_height = kNotStated;
    std::string video_codec;  // "" where not stated
    // The audience the library takes when SetAudiences named none, as the
    // library says. Only marked in the table and used for the report's
    // reasons; a recording without --audience names none.
    bool is_default = false;

    bool HasSizeCap() const { return max_width > 0 && max_height > 0; }
};

struct AudienceList {
    bool loaded = false;
    std::string error;  // why the SDK gave no audience, in its own words where it gave any
    std::vector<AudienceInfo> audiences;

    // The audience named (ignoring letter case), or null.
    const AudienceInfo* Find(const std::string& name) const;
    // The audience the SDK uses for name (empty: the default), or null.
    const AudienceInfo* Chosen(const std::string& name) const;
};

// Asks the SDK for its audiences.
AudienceList AskSdkAudiences();

// Asks the SDK the size it codes width x height at under the audience
// named (empty: its default).
CodedSize AskCodedSize(const std::string& audience, int width, int height);

// The sentence for an SDK that gave no audience.
std::string UnreadableSentence(const AudienceList& list);

// Why a recording with the audience named (empty: the SDK's default)
// cannot start, or empty. *usage_error: the name is not known.
std::string InstalledAudienceProblem(const AudienceList& list, const std::string& name, bool* usage_error);

// The --list-audiences table; what the SDK does not state shows as "?".
std::string FormatAudienceTable(const AudienceList& list);

#endif
