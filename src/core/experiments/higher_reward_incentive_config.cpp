/*
 * Turns the bucket of the higher-reward test into a coin multiplier and a button label, keeping no
 * state of its own.
 */
#include "core/experiments/higher_reward_incentive_config.h"

#include "core/experiments/abs_handler.h"
#include "platform/base/format.h"

int HigherRewardIncentiveConfig::Multiplier() {
    const std::string bucket = ABsHandler::higherRewardIncentiveAB().GetAssignedBucket();
    if (bucket == QuadrupleBucket) return 4;
    if (bucket == TripleBucket) return 3;
    // Both "2x" and "double_it" end here, as does an unknown bucket; ButtonText tells "double_it"
    // apart by its label.
    return 2;
}

std::string HigherRewardIncentiveConfig::ButtonText() {
    if (ABsHandler::higherRewardIncentiveAB().GetAssignedBucket() == DoubleItBucket) return std::string(DoubleItLabel);
    return Format("{0}x coins", Multiplier());
}
