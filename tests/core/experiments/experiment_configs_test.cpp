// The configuration readers over the A/B buckets, and the fixed factors beside them.
#include "core/experiments/abs_handler.h"
#include "core/experiments/combat_controls_config.h"
#include "core/experiments/fast_fire_config.h"
#include "core/experiments/higher_reward_incentive_config.h"
#include "core/experiments/persistence_mode_config.h"
#include "core/experiments/shard_drop_onboarding_config.h"
#include "core/experiments/upgrade_gate_config.h"
#include "core/experiments/weapons_visual_upgrades_config.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

namespace {
// The config readers are static and take their answer from the handler's tests, so a case is set
// up by storing a bucket and letting the table be built anew.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        Prefs::UseMemory();
        ABsHandler::ResetForTests();
    }
    void TearDown() override {
        ABsHandler::ResetForTests();
        Prefs::UseMemory();
    }
    // The install as if this bucket had been stored in an earlier process.
    static void Stored(const char* key, const char* bucket) {
        // The old table has to go, or its tests would still hold the previous case's bucket. It is
        // built again when a reader next asks for it, with both values below already in Prefs. The
        // flag makes the tests without a stored bucket take their default instead of a draw.
        ABsHandler::ResetForTests();
        Prefs::SetInt("absInitialized", 1);
        Prefs::SetString(key, bucket);
    }
};

// Has just the two members the gate functions are given to work with, so they can be tested
// without a real upgrade. As it stands it uses sub-upgrades and is a Gun; the tests change one
// member at a time.
struct FakeUpgrade {
    enum class UpgradeUse { Income = 0, Firerate = 1, Gun = 2, Rockets = 3 };
    bool usesSubUpgrades = true;
    UpgradeUse upgradeUse = UpgradeUse::Gun;
};
}  // namespace

TEST_F(ConfigTest, WeaponsVisualUpgrades) {
    struct Case {
        const char* bucket;
        bool upgrades, unveil;
    };
    // The unveil animation comes only together with the upgrades; no bucket gives it alone.
    for (const Case& c : {Case{"Off", false, false}, Case{"WeaponUpgrades", true, false},
                          Case{"WeaponUpgradesAndUnveilAnimation", true, true}}) {
        Stored("WeaponsVisualUpgradesAB", c.bucket);
        EXPECT_EQ(WeaponsVisualUpgradesConfig::HasWeaponUpgrades(), c.upgrades) << c.bucket;
        EXPECT_EQ(WeaponsVisualUpgradesConfig::HasUnveilAnimation(), c.unveil) << c.bucket;
    }
}

TEST_F(ConfigTest, HigherRewardIncentive) {
    struct Case {
        const char* bucket;
        int multiplier;
        const char* text;
    };
    // 2x and double_it both multiply by 2 and differ only in the button's text.
    for (const Case& c : {Case{"2x", 2, "2x coins"}, Case{"3x", 3, "3x coins"}, Case{"4x", 4, "4x coins"},
                          Case{"double_it", 2, "Double it"}}) {
        Stored("HigherRewardIncentive", c.bucket);
        EXPECT_EQ(HigherRewardIncentiveConfig::Multiplier(), c.multiplier) << c.bucket;
        EXPECT_EQ(HigherRewardIncentiveConfig::ButtonText(), c.text) << c.bucket;
    }
}

TEST_F(ConfigTest, CombatControls) {
    struct Case {
        const char* bucket;
        bool fireButton, joystick;
    };
    // The joystick bucket has the fire button as well, so HasFireButton is true for two of the
    // three buckets.
    for (const Case& c : {Case{"default", false, false}, Case{"fire_button", true, false},
                          Case{"joystick_fire_button", true, true}}) {
        Stored("CombatControls", c.bucket);
        EXPECT_EQ(CombatControlsConfig::HasFireButton(), c.fireButton) << c.bucket;
        EXPECT_EQ(CombatControlsConfig::HasJoystick(), c.joystick) << c.bucket;
    }
    EXPECT_EQ(CombatControlsConfig::AutoFirePreferenceKey, "CombatControls.AutoFire");
}

TEST_F(ConfigTest, ReadersFollowABucketChangedInTheSameProcess) {
    Stored("CombatControls", "default");
    EXPECT_FALSE(CombatControlsConfig::HasFireButton());
    // Changed on the live test, not through Stored, so the table is the same one and the new
    // answer can only come from reading the bucket again.
    ABsHandler::combatControlsAB().SetBucket("fire_button");
    EXPECT_TRUE(CombatControlsConfig::HasFireButton()) << "nothing is cached";
}

TEST_F(ConfigTest, UpgradeGateModeAndGating) {
    FakeUpgrade gated;
    FakeUpgrade plain;
    // Differs from gated in this one member, which alone must keep it ungated in all three modes.
    plain.usesSubUpgrades = false;
    struct Case {
        const char* bucket;
        GateMode mode;
    };
    for (const Case& c : {Case{"control", GateMode::Control}, Case{"cooldown", GateMode::Cooldown},
                          Case{"delayed", GateMode::Delayed}}) {
        Stored("UpgradeGateV1", c.bucket);
        EXPECT_EQ(UpgradeGateConfig::Mode(), c.mode) << c.bucket;
        EXPECT_EQ(UpgradeGateConfig::Gates(gated), c.mode != GateMode::Control) << c.bucket;
        EXPECT_FALSE(UpgradeGateConfig::Gates(plain)) << c.bucket;
    }
    EXPECT_EQ(static_cast<int>(GateMode::Delayed), 2);
}

TEST_F(ConfigTest, UpgradeGateLengthsAndSkipPrices) {
    FakeUpgrade gun;
    FakeUpgrade income;
    income.upgradeUse = FakeUpgrade::UpgradeUse::Income;
    struct Case {
        int tier;
        int seconds, incomeSeconds, gems;
    };
    // Tiers below 1 read as tier 1 and tiers above 6 as tier 6, out to both ends of int. Income
    // waits are capped at 3600 seconds: tier 3 keeps its 1800, while tier 4 drops from 5400 to
    // 3600. The gem price depends on the tier alone. The lowest int is written as a subtraction
    // because 2147483648 does not fit in an int before it is negated.
    for (const Case& c : {Case{-5, 30, 30, 0}, Case{0, 30, 30, 0}, Case{1, 30, 30, 0}, Case{2, 300, 300, 2},
                          Case{3, 1800, 1800, 4}, Case{4, 5400, 3600, 12}, Case{5, 10800, 3600, 20},
                          Case{6, 18000, 3600, 30}, Case{9, 18000, 3600, 30}, Case{2147483647, 18000, 3600, 30},
                          Case{-2147483647 - 1, 30, 30, 0}}) {
        EXPECT_EQ(UpgradeGateConfig::DurationSeconds(c.tier, gun), c.seconds) << c.tier;
        EXPECT_EQ(UpgradeGateConfig::DurationSeconds(c.tier, income), c.incomeSeconds) << c.tier;
        EXPECT_EQ(UpgradeGateConfig::SkipGemsAtFull(c.tier), c.gems) << c.tier;
    }
    EXPECT_TRUE(UpgradeGateConfig::GateIncome);
    EXPECT_EQ(UpgradeGateConfig::TimeScale, 1.f);
}

TEST_F(ConfigTest, ShardDropOnboardingChances) {
    struct Case {
        const char* bucket;
        int map, round, kill;
        float expected;
    };
    // Differs from every boosted chance in the table, so getting it back shows that the argument
    // was passed through.
    const float passThrough = 0.42f;
    for (const Case& c : {
             // Boosts apply on map 0 only. The first bucket covers rounds 1 to 3, with 1.0 for
             // kill 1 and 0.6 for kills 2 and 3; the other covers round 1, with 0.7 for kill 2.
             // Outside those limits, as in round 4 or at kill 4, both give 0.1 and ignore the
             // chance passed in. Only the default bucket returns that chance.
             Case{"first_three_rounds_boost", 0, 1, 1, 1.0f}, Case{"first_three_rounds_boost", 0, 3, 2, 0.6f},
             Case{"first_three_rounds_boost", 0, 4, 2, 0.1f}, Case{"first_three_rounds_boost", 0, 2, 4, 0.1f},
             Case{"first_three_rounds_boost", 1, 1, 1, 0.1f}, Case{"first_three_rounds_boost", 0, 1, 3, 0.6f},
             Case{"first_round_boost", 0, 1, 1, 1.0f}, Case{"first_round_boost", 0, 1, 2, 0.7f},
             Case{"first_round_boost", 0, 2, 2, 0.1f}, Case{"first_round_boost", 0, 1, 4, 0.1f},
             Case{"first_round_boost", 3, 1, 2, 0.1f}, Case{"default", 0, 1, 1, passThrough},
             Case{"default", 5, 9, 9, passThrough}}) {
        Stored("ShardDropOnboarding", c.bucket);
        EXPECT_EQ(ShardDropOnboardingConfig::GetDropProbability(passThrough, c.map, c.round, c.kill), c.expected)
            << c.bucket << " map " << c.map << " round " << c.round << " kill " << c.kill;
    }
}

TEST(FastFireConfig, Factors) {
    EXPECT_EQ(FastFireConfig::AdjustDuration(1.36f), 1.f);
    // Durations are divided by 1.36 and speeds multiplied by it. The expected values repeat the
    // same float operation, so an exact comparison holds.
    EXPECT_EQ(FastFireConfig::AdjustDuration(0.5f), 0.5f / 1.36f);
    EXPECT_EQ(FastFireConfig::AdjustSpeed(2.f), 2.f * 1.36f);
    EXPECT_EQ(FastFireConfig::AdjustDamage(100.f), 100.f * 0.54f);
    EXPECT_EQ(FastFireConfig::AdjustHeadshotMultiplier(2.5f), 2.f) << "never below 2";
    // 4 is reduced to 3, while 2.5 and 1 both end at the floor of 2, so a multiplier below 2 is
    // raised.
    EXPECT_EQ(FastFireConfig::AdjustHeadshotMultiplier(4.f), 3.f);
    EXPECT_EQ(FastFireConfig::AdjustHeadshotMultiplier(1.f), 2.f);
}

TEST(PersistenceModeConfig, CostConstants) {
    EXPECT_EQ(PersistenceModeConfig::DefaultIncomeBaseCost, 20);
    EXPECT_EQ(PersistenceModeConfig::IncomeCostGrowthBase, 2.0f);
    EXPECT_EQ(PersistenceModeConfig::GetCombatSceneCostGrowthBase(), 2.7f);
    // A named vector, because the result is a reference to the argument: the addresses are
    // compared, and a temporary would be gone before the reference could be used again.
    const std::vector<int> costs = {10, 20, 40};
    EXPECT_EQ(&PersistenceModeConfig::GetCombatBaseCosts(costs), &costs) << "the caller's costs, unchanged";
}
