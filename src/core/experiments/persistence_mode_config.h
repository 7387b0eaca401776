#pragma once
// Cost constants of the upgrade prices.
#include <vector>

class PersistenceModeConfig {
public:
    static constexpr int DefaultIncomeBaseCost = 20;
    static constexpr float IncomeCostGrowthBase = 2.0f;
    static constexpr float CombatSceneCostGrowthBase = 2.7f;

    static float GetCombatSceneCostGrowthBase() { return CombatSceneCostGrowthBase; }
    // The caller's base costs, unchanged.
    static const std::vector<int>& GetCombatBaseCosts(const std::vector<int>& defaultCosts) { return defaultCosts; }
};
