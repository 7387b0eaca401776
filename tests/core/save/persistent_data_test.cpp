/*
 * Checks that InitializeNullValues gives a default record a zero coin holder and an empty shard
 * list, while a record that already has a holder and a set flag keeps both and gains only the
 * list.
 */
#include "core/save/persistent_data.h"

#include <gtest/gtest.h>

TEST(PersistentData, InitializeNullValuesFillsOnlyWhatIsMissing) {
    PersistentData d;
    d.InitializeNullValues();
    ASSERT_NE(d.coinsAmountBigIntegerObservedValue, nullptr);
    ASSERT_NE(d.weaponShardStates, nullptr);
    EXPECT_EQ(d.coinsAmountBigIntegerObservedValue->value, 0);
    EXPECT_TRUE(d.weaponShardStates->empty());

    auto coins = std::make_shared<BigIntegerObservedValue>();
    coins->value = 99;
    PersistentData kept;
    kept.coinsAmountBigIntegerObservedValue = coins;
    kept.hasShownRatePrompt = true;
    kept.InitializeNullValues();
    // Compares pointers, so swapping the holder for an equal copy would fail too.
    EXPECT_EQ(kept.coinsAmountBigIntegerObservedValue, coins);
    EXPECT_EQ(kept.coinsAmountBigIntegerObservedValue->value, 99);
    EXPECT_TRUE(kept.hasShownRatePrompt);
    ASSERT_NE(kept.weaponShardStates, nullptr);
}
