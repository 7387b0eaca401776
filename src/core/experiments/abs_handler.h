#pragma once
// The table of the game's nine A/B tests, built in table order on first use (when a new install
// draws its buckets), and the start-up step that reports the buckets to analytics.
#include "core/experiments/ab.h"

#include <array>
#include <string_view>
#include <vector>

class ABsHandler {
public:
    static constexpr std::string_view ABS_INITIALIZED_KEY = "absInitialized";

    ABsHandler() = delete;

    // Every constructed test, in construction order.
    static std::vector<AB*>& absList();

    static BinaryAB& enemyDroppingCoinAB();
    static BinaryAB& machineGunFireFixAB();
    static BinaryAB& aimLineAB();
    static BinaryAB& upgradePresentationAB();
    static MultiAB& weaponsVisualUpgradesAB();
    static MultiAB& higherRewardIncentiveAB();
    static MultiAB& shardDropOnboardingAB();
    static MultiAB& combatControlsAB();
    static MultiAB& upgradeGateAB();
    // The nine tests in table order.
    static std::array<AB*, 9> Table();
    // The first test of the table with this key, or nullptr.
    static AB* FindTest(std::string_view key);

    // Once per process, before analytics starts: builds the table, registers the custom
    // dimension values, stores "absInitialized", reports dimensions and the global custom event
    // fields (test key -> bucket), and flushes the stored settings so the draw is kept even if
    // the game is killed right after.
    static void Setup();
    static bool HasInitializedABs();
    static void ConfigureAnalyticsCustomDimensions();
    static void ConfigureAnalyticsGlobalCustomEventFields();

    // Drops the built table, so the next use builds it again from the stored settings, as a new
    // process would (tests).
    static void ResetForTests();
};
