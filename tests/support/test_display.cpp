// Starts the test display before the first test that draws (any suite whose
// name begins with "Preview"), so that the library sees it from its first
// use, and ends it after the last test.
#include <gtest/gtest.h>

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

class TestDisplayEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (PreviewTestsWillRun()) {
            std::string reason;
            StartTestDisplay(&reason);
        }
    }
    void TearDown() override { StopTestDisplay(); }
};

[[maybe_unused]] testing::Environment* const g_test_display =
    testing::AddGlobalTestEnvironment(new TestDisplayEnvironment);

}  // namespace
