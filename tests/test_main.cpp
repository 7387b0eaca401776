// Test entry point: quiet information lines (tests read the log through LogCapture).
#include "platform/log.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Log::SetPrintLevel(LogLevel::Warning);
    return RUN_ALL_TESTS();
}
