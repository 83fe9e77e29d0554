/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * One job per output file: our producer SDK holds an exclusive advisory
 * lock on the file while it writes, so a second job on the same file fails
 * at start, and the library reports that as a failed start; the first
 * job's file stays whole.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "media_probe.h"
#include "sdk_driver.h"
#include "sdk_job_test.h"
#include "vantrope_host.h"

namespace {

using sdk_driver::DirectJob;
using sdk_driver::JobOptions;

// A sharing violation, as the SDK reports a file another job writes.
constexpr producer::Status kFileLocked = static_cast<producer::Status>(0x80070020u);
// The library's code for a job that failed to start.
constexpr unsigned int kStartFailed = 0x531b003u;

class OutputLock : public sdk_driver::SdkJobTest {};

TEST_F(OutputLock, ASecondJobOnTheSameFileFailsAtStartAndTheFirstFileStaysWhole) {
    JobOptions options = Options("locked.rm");
    options.audio = false;
    DirectJob first(sdk_, options);
    ASSERT_GE(first.setup_status(), 0);
    ASSERT_GE(first.Start(), 0);
    sdk_driver::FeedPattern(first, options, 10);

    DirectJob second(sdk_, options);
    ASSERT_GE(second.setup_status(), 0);
    EXPECT_EQ(second.Start(), kFileLocked);
    EXPECT_EQ(second.events().started, 0);

    sdk_driver::FeedPattern(first, options, 15);
    ASSERT_GE(first.End(), 0);
    first.Release();
    second.Release();
    const media_probe::FileFacts facts = media_probe::Probe(options.filename);
    ASSERT_TRUE(facts.opened) << facts.error;
    EXPECT_EQ(facts.video.packet_ms.size(), 25u);

    // Once the first job has finished, the file is free again.
    DirectJob third(sdk_, options);
    ASSERT_GE(third.Start(), 0);
    sdk_driver::FeedPattern(third, options, 5);
    ASSERT_GE(third.End(), 0);
    third.Release();
    EXPECT_EQ(media_probe::Probe(options.filename).video.packet_ms.size(), 5u);
}

TEST_F(OutputLock, TheLibraryReportsAFileHeldElsewhereAsAFailedStart) {
    const std::string path = Options("held.rm").filename;
    const int held = open(path.c_str(), O_WRONLY | O_CREAT, 0666);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    vantrope_host::Feed feed;
    feed.path = path;
    feed.seconds = 0.5;
    const vantrope_host::Outcome refused = vantrope_host::Record(feed);
    EXPECT_NE(refused.encode_result, 1);
    EXPECT_EQ(refused.last_error, kStartFailed);
    close(held);

    const vantrope_host::Outcome recorded = vantrope_host::Record(feed);
    EXPECT_EQ(recorded.encode_result, 1) << std::hex << recorded.last_error;
    EXPECT_TRUE(recorded.done);
}

}  // namespace
