/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * A fixture for tests of one set-up step against the recording test SDK:
 * an encoder prepared as Encode prepares it, and Run, which runs the steps
 * before a step and then the step itself, and gives its calls.
 */
#ifndef VANTROPEU_TESTS_FAKESDK_STEP_FIXTURE_H
#define VANTROPEU_TESTS_FAKESDK_STEP_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakesdk/fake_sdk_control.h"
#include "support/fake_sdk_test_support.h"
#include "support/internals.h"
#include "support/trace_recorder.h"

namespace fakesdk {

class StepTest : public ::testing::Test {
protected:
    using Texts = std::vector<std::string>;

    void SetUp() override {
        FakeSdkReset();
        ASSERT_EQ(FakeSdkLiveObjects(nullptr), 0);
        encoder_.SetOutputPath(Wide("out.rm").c_str());
        PrepareLikeEncode(in_);
    }
    void TearDown() override { FakeSdkReset(); }

    // Runs the steps before `step`, then `step`; returns its status and its calls.
    int Run(int step, Texts* calls, bool with_counting = false) {
        EXPECT_EQ(RunSteps(in_, step), 0);
        const int mark = FakeSdkCallCount();
        const int status = RunStep(in_, step);
        *calls = Calls(mark, with_counting);
        return status;
    }

    CVantrope encoder_;
    CVantropeInternals in_{encoder_};
};

}  // namespace fakesdk

#endif
