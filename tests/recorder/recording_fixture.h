/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What the tests of the vantropeu-record command share: the command's
 * path, a scratch folder per test with the output in it, running the
 * recorder to its end, and the checks of what a file holds.
 */
#ifndef VANTROPEU_TESTS_RECORDER_RECORDING_FIXTURE_H
#define VANTROPEU_TESTS_RECORDER_RECORDING_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "media_probe.h"

inline const std::string kRecorder = VANTROPEU_RECORDER_PATH;

// The folder of the recorder, where its real folder lies.
std::string RecorderFolder();
// True when our producer SDK is built beside the recorder.
bool SdkBesideRecorder();
long long FileSize(const std::string& path);
bool Exists(const std::string& path);
std::vector<std::string> Lines(const std::string& text);
// Makes a media file with the ffmpeg command line from its input and
// output options; false when ffmpeg is missing or fails.
bool MakeMediaFile(const std::vector<std::string>& ffmpeg_arguments, const std::string& path);

// Runs argv to its end, checks its exit status, that it printed nothing on
// stdout and exactly one line on stderr, and returns that line (empty when it said another
// number of lines).
std::string OneSentenceOf(const std::vector<std::string>& argv, int exit_status,
                          const std::vector<std::string>& environment = {});

// A table case's name as a test's name, which takes no '-'.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

class Recording : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the recorder with --output and the arguments to its end.
    std::unique_ptr<ChildProcess> Run(const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& environment = {});
    // Runs it, expects success and reads the file back.
    MediaFacts Record(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});

    std::string folder_;
    std::string output_;
};

void ExpectRealMedia(const MediaFacts& facts);
void ExpectVideo(const MediaFacts& facts, int width, int height, long long frames);
void ExpectStereoAudioEndingWithVideo(const MediaFacts& facts, double within_seconds = 0.05);

#endif
