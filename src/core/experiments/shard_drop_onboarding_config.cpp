/*
 * Picks the shard drop chance of one kill from the onboarding bucket. The checks run from the
 * general exits to the narrow boosts, so their order matters.
 */
#include "core/experiments/shard_drop_onboarding_config.h"

#include "core/experiments/abs_handler.h"

float ShardDropOnboardingConfig::GetDropProbability(float defaultProbability, int mapIndex, int roundNumber,
                                                    int enemyKillNumber) {
    const std::string bucket = ABsHandler::shardDropOnboardingAB().GetAssignedBucket();
    if (bucket != ThreeRoundsBucket && bucket != OneRoundBucket) return defaultProbability;
    if (mapIndex != 0) return BaseDropProbability;
    // This must precede the boosts below. In "first_three_rounds_boost", round 1 gives kill 1 a
    // chance of 1, kills 2 and 3 get 0.6, and kill 4 gets 0.1.
    if (roundNumber == 1 && enemyKillNumber == 1) return 1.f;
    if (enemyKillNumber > BoostedEnemyCount) return BaseDropProbability;
    if (bucket == ThreeRoundsBucket && roundNumber < 4) return 0.6f;
    if (bucket == OneRoundBucket && roundNumber == 1) return 0.7f;
    return BaseDropProbability;
}
