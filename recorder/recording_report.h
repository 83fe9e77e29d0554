/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What the recorder says when a recording has ended: the closing summary
 * of what the file holds (read from the file), what was repeated, dropped
 * or filled in and why (the recorder's counts beside the library's
 * statistics), a live input's drift from its declared rates where it is
 * measurably more than noise, warnings where the file differs from what was
 * asked, one stream ended well before the other, or a file input ended
 * early, and the same as JSON for --stats.
 */
#ifndef VANTROPEU_RECORDER_RECORDING_REPORT_H
#define VANTROPEU_RECORDER_RECORDING_REPORT_H

#include <string>
#include <vector>

#include "audience_list.h"
#include "file_summary.h"
#include "media_source.h"
#include "recorder_options.h"
#include "recording_session.h"

struct RecordingReport {
    std::vector<std::string> summary;   // for stdout
    std::vector<std::string> warnings;  // for stderr
    std::string json;                   // for --stats
};

RecordingReport MakeReport(const RecorderOptions& options, const MediaInput& input, const RecordingResult& result,
                           const FileSummary& file, const AudienceList& audiences);

// Text as a JSON string literal, quotes included.
std::string JsonString(const std::string& text);

#endif
