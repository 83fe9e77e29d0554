/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What the encoding job reports of its run through its properties: the
 * SDK's own words for its latest failure, readable after Start failed and
 * after a sample was refused, from any thread; and what it took but left
 * out, counted.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "sdk_driver.h"
#include "sdk_job_test.h"

namespace {

using sdk_driver::DirectJob;
using sdk_driver::JobOptions;
using sdk_driver::Status;

std::string FailureReason(producer::IEncodingJob* job) {
    const char* text = nullptr;
    const Status status = job->GetString(producer::property::kFailureReason, &text);
    EXPECT_GE(status, 0);
    return status >= 0 && text != nullptr ? text : "<none>";
}

// The reason as another thread than the caller's reads it.
std::string FailureReasonFromAnotherThread(producer::IEncodingJob* job) {
    std::string reason;
    std::thread reader([&] { reason = FailureReason(job); });
    reader.join();
    return reason;
}

class SdkReport : public sdk_driver::SdkJobTest {};

struct FailingOutput {
    const char* name;
    std::string path;
    std::string reason_part;  // the operating system's words for it
};

// An output that cannot be written fails Start, and the job says why in
// the words of the SDK's log.
TEST_F(SdkReport, AnOutputThatCannotBeWrittenGivesTheReason) {
    const std::string directory = sdk_driver::TempFile("a_directory.rm");
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    const FailingOutput outputs[] = {
        {"a directory", directory, std::strerror(EISDIR)},
        {"a full device", "/dev/full", std::strerror(ENOSPC)},
        {"a folder that does not exist", directory + "/missing/out.rm", std::strerror(ENOENT)},
    };
    for (const FailingOutput& output : outputs) {
        JobOptions options;
        options.filename = output.path;
        DirectJob job(sdk_, options);
        ASSERT_GE(job.setup_status(), 0) << output.name;
        EXPECT_EQ(FailureReason(job.job()), "") << output.name << ": nothing has failed yet";
        EXPECT_LT(job.Start(), 0) << output.name;
        const std::string reason = FailureReasonFromAnotherThread(job.job());
        EXPECT_NE(reason.find(output.path), std::string::npos) << output.name << ": " << reason;
        EXPECT_NE(reason.find(output.reason_part), std::string::npos) << output.name << ": " << reason;
    }
    rmdir(directory.c_str());
}

// A file limited in size, as a full disk limits it: once a write fails,
// the samples are refused and the job says why.
TEST_F(SdkReport, AWriteFailureRefusesTheSamplesAndGivesTheReason) {
    JobOptions options = Options("limited.rm");
    options.audio = false;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit saved = limit;
    void (*const saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = 32 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    {
        DirectJob job(sdk_, options);
        ASSERT_GE(job.setup_status(), 0);
        ASSERT_GE(job.Start(), 0);
        Status status = 0;
        for (int i = 0; i < 2000 && status >= 0; ++i) {
            status = job.SendFrame(i);
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, saved_handler);
        EXPECT_LT(status, 0) << "a sample is refused once the file cannot grow";
        const std::string reason = FailureReasonFromAnotherThread(job.job());
        EXPECT_NE(reason.find(options.filename), std::string::npos) << reason;
        EXPECT_NE(reason.find(std::strerror(EFBIG)), std::string::npos) << reason;
        job.End();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, saved_handler);
}

// A sample the pins refuse is the job's latest failure too.
TEST_F(SdkReport, ARefusedSampleGivesTheReason) {
    JobOptions options = Options("refused.rm");
    options.audio = false;
    DirectJob job(sdk_, options);
    ASSERT_GE(job.setup_status(), 0);
    ASSERT_GE(job.Start(), 0);
    ASSERT_GE(job.SendFrame(0), 0);
    ASSERT_GE(job.SendFrame(1), 0);
    const std::vector<std::uint8_t> frame(static_cast<std::size_t>(options.width) * options.height * 4);
    EXPECT_LT(job.Send(job.video_pin(), frame.data(), static_cast<std::uint32_t>(frame.size()), 0, 40), 0);
    EXPECT_NE(FailureReasonFromAnotherThread(job.job()).find("video sample refused: starts at 0 ms"),
              std::string::npos);
    EXPECT_GE(job.End(), 0);
}

}  // namespace
