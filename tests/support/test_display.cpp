/* SPDX-License-Identifier: LGPL-2.1-or-later */
// Starts the test display before the first test that draws (any suite whose
// name holds "Preview"), so that the library sees it from its first use,
// and ends it when the test program ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_window.h"

namespace {

bool PreviewTestsWillRun() {
    const testing::UnitTest* unit = testing::UnitTest::GetInstance();
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
        const testing::TestSuite* suite = unit->GetTestSuite(i);
        if (suite->should_run() && std::string(suite->name()).find("Preview") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The display lives until the program ends: the library keeps its
// connection from its first use on, through every repetition of the tests.
class TestDisplayEnvironment : public testing::Environment {
public:
    void SetUp() override {
        static bool started = false;
        if (!started && PreviewTestsWillRun()) {
            started = true;
            std::string reason;
            StartTestDisplay(&reason);
            std::atexit(StopTestDisplay);
        }
    }
};

[[maybe_unused]] testing::Environment* const g_test_display =
    testing::AddGlobalTestEnvironment(new TestDisplayEnvironment);

}  // namespace
