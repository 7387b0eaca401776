// Test entry point: quiet information lines (tests read the log through LogCapture), and the
// game's shared random source seeded the same way before every test, so a test sees the same
// draws whether it runs alone, in a filtered run or after others.
#include "platform/base/random.h"
#include "platform/log.h"

#include <gtest/gtest.h>

namespace {
class SeedEveryTest final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { Random::Seed(20261227u); }
};
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Log::SetPrintLevel(LogLevel::Warning);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SeedEveryTest);
    return RUN_ALL_TESTS();
}
