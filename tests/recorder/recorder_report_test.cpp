/* SPDX-License-Identifier: LGPL-2.1-or-later */
// When the closing summary speaks of drift: only for a live input, only
// above a second an hour and above what the measured span can tell (a frame,
// or an audio block, over it), and in the words a user reads. And how it
// accounts for frames and sound that did not reach the file, from the
// library's figures and the file read back.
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

struct LossCase {
    std::string name;
    long long pushed, sent, dropped, skipped;  // the library's frame counts
    long long packets_in_file;                 // video packets read back
    double audience_max_fps;
    long long audio_dropped, audio_left_out;  // bytes
    std::string frames_said;                  // the summary's frames line, empty for none
    std::string sound_said;                   // its sound line, empty for none
};

void PrintTo(const LossCase& loss, std::ostream* out) { *out << loss.name; }

class LossesInTheSummary : public testing::TestWithParam<LossCase> {};

// Each loss is said once, with its reason: the library counts what the SDK
// skipped or left out among its dropped ones, and the file read back shows
// anything else missing.
TEST_P(LossesInTheSummary, AreSaidOnceWithTheirReason) {
    const LossCase& loss = GetParam();
    RecorderOptions options;
    options.audience = "broadband-1500k";
    AudienceList audiences;
    audiences.loaded = true;
    AudienceInfo audience;
    audience.name = "broadband-1500k";
    audience.video_bps = 1200000;
    audience.max_fps = loss.audience_max_fps;
    audiences.audiences.push_back(audience);
    MediaInput input;
    input.fps = 30;
    input.width = input.asked_width = 160;
    input.height = input.asked_height = 120;
    RecordingResult result;
    VtEncodeStatistics& library = result.library;
    library.video_frames_pushed = loss.pushed;
    library.video_frames_sent = loss.sent;
    library.video_frames_dropped = loss.dropped;
    library.video_frames_skipped_for_rate = loss.skipped;
    library.video_frames_in_file = loss.sent - loss.skipped;
    library.audio_bytes_dropped = loss.audio_dropped;
    library.audio_bytes_left_out = loss.audio_left_out;
    FileSummary file;
    file.read = true;
    file.video.present = true;
    file.video.packets = loss.packets_in_file;
    file.width = 160;
    file.height = 120;
    file.fps = 30;
    const RecordingReport report = MakeReport(options, input, result, file, audiences);

    std::string frames, sound;
    for (const std::string& line : report.summary) {
        if (line.find(" frames pushed: ") != std::string::npos) frames = line;
        if (line.rfind("sound: ", 0) == 0) sound = line;
    }
    EXPECT_EQ(frames, loss.frames_said);
    EXPECT_EQ(sound, loss.sound_said);
    EXPECT_NE(report.json.find("\"in_file\": " + std::to_string(loss.sent - loss.skipped) +
                               ", \"skipped_for_rate\": " + std::to_string(loss.skipped)),
              std::string::npos)
        << report.json;
    EXPECT_NE(report.json.find("\"left_out_bytes\": " + std::to_string(loss.audio_left_out)), std::string::npos)
        << report.json;
}

const std::string kSkipped =
    "4 skipped by the encoder, never two in a row, to keep within the 1200 kbit/s of video that the audience "
    "'broadband-1500k' allows";
const std::string kSecondLeftOut = "1.00 s taken by the encoder but left out of the file";

INSTANTIATE_TEST_SUITE_P(
    Recorder, LossesInTheSummary,
    testing::Values(LossCase{"skipped_to_hold_the_rate", 100, 100, 4, 4, 96, 30, 176400, 176400,
                             "100 frames pushed: " + kSkipped, "sound: " + kSecondLeftOut},
                    LossCase{"skipped_and_missing_from_the_file", 100, 100, 4, 4, 90, 30, 0, 0,
                             "100 frames pushed: " + kSkipped + ", 6 taken by the encoder but not written", ""},
                    LossCase{"dropped_beside_skipped", 100, 97, 7, 4, 93, 30, 264600, 176400,
                             "100 frames pushed: 3 dropped by the encoder, " + kSkipped,
                             "sound: 0.50 s dropped by the encoder, " + kSecondLeftOut},
                    LossCase{"capped_frame_rate", 60, 60, 0, 0, 30, 15, 0, 0,
                             "60 frames pushed: 30 left out by the encoder, as the audience 'broadband-1500k' takes "
                             "at most 15 frames a second",
                             ""},
                    LossCase{"all_in_the_file", 30, 30, 0, 0, 30, 30, 0, 0, "", ""}),
    [](const testing::TestParamInfo<LossCase>& info) { return info.param.name; });

}  // namespace
