/*
 * The audiences that the producer SDK offers, read from the same definitions
 * file that the SDK loads, in the real folder beside the executable.
 */
#ifndef VANTROPEU_RECORDER_AUDIENCE_LIST_H
#define VANTROPEU_RECORDER_AUDIENCE_LIST_H

#include <string>
#include <vector>

#include "audience_catalog.h"
#include "producer_vocabulary.h"

// The audience the SDK takes when none is named.
constexpr size_t kDefaultAudienceIndex = producer::kDefaultAudienceIndex;

using AudienceInfo = audience_catalog::AudienceDefinition;

struct AudienceList {
    bool loaded = false;
    std::string error;  // why the definitions could not be read
    std::string path;
    std::vector<AudienceInfo> audiences;

    // The audience named (ignoring letter case), or null.
    const AudienceInfo* Find(const std::string& name) const;
    // The audience the SDK uses for name (empty: the default), or null.
    const AudienceInfo* Chosen(const std::string& name) const;
};

// The size the SDK codes frames of width x height at for the audience
// (null: no size cap), by the rule the SDK itself applies.
audience_catalog::FrameSize CodedSize(const AudienceInfo* audience, int width, int height);

// Reads the definitions beside the running executable. A missing, broken
// or empty file, or a folder in its place, is not loaded, and error names
// the file and the fault.
AudienceList LoadInstalledAudiences();

// The sentence for definitions that are not loaded.
std::string UnreadableSentence(const AudienceList& list);

// Why a recording with the audience named (empty: the SDK's default)
// cannot start, or empty. *usage_error: the name is not known.
std::string InstalledAudienceProblem(const AudienceList& list, const std::string& name, bool* usage_error);

// The --list-audiences table.
std::string FormatAudienceTable(const AudienceList& list);

#endif
