#pragma once
// Shard drop chances of the onboarding test: boosted chances for the first kills of the first
// rounds on the first map (read at each call).
#include <string_view>

class ShardDropOnboardingConfig {
public:
    static constexpr std::string_view DefaultBucket = "default";
    static constexpr std::string_view ThreeRoundsBucket = "first_three_rounds_boost";
    static constexpr std::string_view OneRoundBucket = "first_round_boost";
    static constexpr float BaseDropProbability = 0.1f;
    static constexpr int BoostedEnemyCount = 3;

    // The chance that the kill numbered `enemyKillNumber` (from 1) of attempt `roundNumber`
    // (from 1) on map `mapIndex` drops a shard; `defaultProbability` outside the boost buckets.
    static float GetDropProbability(float defaultProbability, int mapIndex, int roundNumber, int enemyKillNumber);
};
