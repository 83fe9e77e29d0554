/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * A fixture for tests that drive our producer SDK directly through its pins
 * and read the files back: the SDK loaded, options naming files of the
 * test's own that are removed afterwards (unless VANTROPEU_KEEP_FILES is
 * set), and the pattern with its tone fed as the library paces them.
 */
#ifndef VANTROPEU_TESTS_PRODUCER_SDK_JOB_TEST_H
#define VANTROPEU_TESTS_PRODUCER_SDK_JOB_TEST_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdk_driver.h"

namespace sdk_driver {

inline std::string TempFile(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/vantropeu_producer_" + std::to_string(getpid()) + "_" + name;
}

// Sends `frames` pattern frames and, when options.audio, the tone due up to
// the end of each, in blocks of at most 1024 samples.
inline void FeedPattern(DirectJob& job, const JobOptions& options, int frames, double tone_hz = 1000.0,
                        double amplitude = 0.25) {
    std::int64_t audio_samples = 0;
    for (int i = 0; i < frames; ++i) {
        ASSERT_GE(job.SendFrame(i), 0) << "frame " << i;
        const auto due = static_cast<std::int64_t>((i + 1) / options.fps * options.sample_rate);
        while (options.audio && audio_samples < due) {
            const int count = static_cast<int>(std::min<std::int64_t>(1024, due - audio_samples));
            ASSERT_GE(job.SendAudio(count, tone_hz, amplitude), 0);
            audio_samples += count;
        }
    }
}

class SdkJobTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sdk_.loaded()) << sdk_.error(); }
    void TearDown() override {
        if (std::getenv("VANTROPEU_KEEP_FILES") == nullptr) {
            for (const std::string& file : files_) {
                std::remove(file.c_str());
            }
        }
    }
    JobOptions Options(const std::string& name) {
        JobOptions options;
        options.filename = TempFile(name);
        files_.push_back(options.filename);
        return options;
    }

    SdkLibrary sdk_;
    std::vector<std::string> files_;
};

}  // namespace sdk_driver

#endif
