// When the closing summary speaks of drift: only for a live input, only
// above a second an hour and above what the measured span can tell (a frame,
// or an audio block, over it), and in the words a user reads.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "recording_report.h"

namespace {

struct DriftCase {
    std::string name;
    bool live;
    double measured_fps;  // against 30 declared
    double span_seconds;  // over which the library measured it
    std::string said;     // the summary's drift line, empty for none
};

void PrintTo(const DriftCase& drift, std::ostream* out) { *out << drift.name; }

class DriftInTheSummary : public testing::TestWithParam<DriftCase> {};

TEST_P(DriftInTheSummary, IsSaidOnlyWhenMeaningful) {
    const DriftCase& drift = GetParam();
    MediaInput input;
    input.live = drift.live;
    input.fps = 30;
    input.width = 160;
    input.height = 120;
    RecordingResult result;
    VtEncodeStatistics& library = result.library;
    library.video_declared_fps = 30;
    library.video_measured_fps = drift.measured_fps;
    library.video_rate_span_us = static_cast<long long>(drift.span_seconds * 1e6);
    library.video_drift_ms_per_hour = (drift.measured_fps / 30 - 1) * 3.6e6;
    const RecordingReport report = MakeReport(RecorderOptions(), input, result, FileSummary(), AudienceList());

    std::string said;
    for (const std::string& line : report.summary) {
        if (line.find("drifts") != std::string::npos) said = line;
    }
    EXPECT_EQ(said, drift.said);
    EXPECT_NE(report.json.find("\"drift_ms_per_hour\": "), std::string::npos) << report.json;
}

const std::string kSlowCapture =
    "the input delivered 29.97 frames/s against the declared 30: the picture drifts 3.6 s an hour behind the clock";

INSTANTIATE_TEST_SUITE_P(
    Recorder, DriftInTheSummary,
    testing::Values(DriftCase{"slow_capture_over_an_hour", true, 29.97, 3600, kSlowCapture},
                    DriftCase{"slow_capture_over_a_minute", true, 29.97, 60, kSlowCapture},
                    DriftCase{"too_short_to_tell", true, 29.97, 10, ""},
                    DriftCase{"fast_capture", true, 31, 10,
                              "the input delivered 31 frames/s against the declared 30: the picture drifts 120.0 s an "
                              "hour ahead of the clock"},
                    DriftCase{"below_a_second_an_hour", true, 29.995, 36000, ""},
                    DriftCase{"a_file_measures_the_encoder", false, 120, 10, ""}),
    [](const testing::TestParamInfo<DriftCase>& info) { return info.param.name; });

}  // namespace
