/*
 * Checks that ReadStoredCount returns 0 for a negative or absent value and 3 for a stored 3,
 * without changing what is stored.
 */
#include "core/save/stored_count.h"

#include "platform/log.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

TEST(StoredCount, ANegativeCountReadsAsZeroSaidOncePerKeyAndTheStoredValueStays) {
    Prefs::UseMemory();
    Prefs::SetInt("Current Level Rounds", -7);
    Prefs::SetInt("Some Purchases", 3);
    LogCapture cap;
    EXPECT_EQ(ReadStoredCount("Current Level Rounds"), 0);
    EXPECT_EQ(ReadStoredCount("Current Level Rounds"), 0);
    EXPECT_EQ(ReadStoredCount("Some Purchases"), 3);
    EXPECT_EQ(ReadStoredCount("Never Stored"), 0);
    // The bad key is read twice but reported once, and neither the valid nor the absent key adds a
    // warning.
    EXPECT_EQ(cap.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "\"Current Level Rounds\" is -7"));
    EXPECT_EQ(Prefs::GetInt("Current Level Rounds"), -7) << "nothing is written back by a read";
    Prefs::UseMemory();
}
