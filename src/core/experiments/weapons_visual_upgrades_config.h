#pragma once
// Whether weapon upgrade tiers and the weapon unveil animation are on (read at each call).
#include "core/experiments/abs_handler.h"

#include <string_view>

class WeaponsVisualUpgradesConfig {
public:
    static constexpr std::string_view OffBucket = "Off";
    static constexpr std::string_view WeaponUpgradesBucket = "WeaponUpgrades";
    static constexpr std::string_view WeaponUpgradesAndUnveilAnimationBucket = "WeaponUpgradesAndUnveilAnimation";

    static bool HasUnveilAnimation() {
        return ABsHandler::weaponsVisualUpgradesAB().GetAssignedBucket() == WeaponUpgradesAndUnveilAnimationBucket;
    }
    static bool HasWeaponUpgrades() {
        return ABsHandler::weaponsVisualUpgradesAB().GetAssignedBucket() == WeaponUpgradesBucket || HasUnveilAnimation();
    }
};
