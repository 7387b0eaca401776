/*
 * Maps the upgrade-gate bucket to a mode and looks up gate lengths and skip prices by tier. Both
 * lookups go through TierIndex, which keeps the array index in range for any tier.
 */
#include "core/experiments/upgrade_gate_config.h"

#include "core/experiments/abs_handler.h"

#include <algorithm>
#include <cmath>

GateMode UpgradeGateConfig::Mode() {
    const std::string bucket = ABsHandler::upgradeGateAB().GetAssignedBucket();
    if (bucket == CooldownBucket) return GateMode::Cooldown;
    if (bucket == DelayedBucket) return GateMode::Delayed;
    return GateMode::Control;
}

bool UpgradeGateConfig::Gates(bool usesSubUpgrades) { return Mode() != GateMode::Control && usesSubUpgrades; }

int UpgradeGateConfig::TierIndex(int tier) {
    // Widened to 64 bits so that subtracting 1 from the smallest int cannot overflow. Tier 0 gives
    // index 0, tier 9 gives 5.
    const int64_t index = int64_t{tier} - 1;
    return static_cast<int>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(TierDurationSeconds.size()) - 1));
}

int UpgradeGateConfig::DurationSeconds(int tier, bool isIncomeUpgrade) {
    int d = TierDurationSeconds[static_cast<size_t>(TierIndex(tier))];
    // The cap bites from tier 4 on: 5400 becomes 3600, while tier 3 keeps its 1800.
    if (isIncomeUpgrade) d = std::min(d, IncomeMaxSeconds);
    const float scaled = static_cast<float>(d) * TimeScale;
    const int rounded = static_cast<int>(std::nearbyint(scaled));
    return std::max(1, rounded);
}

int UpgradeGateConfig::SkipGemsAtFull(int tier) { return TierSkipGems[static_cast<size_t>(TierIndex(tier))]; }
