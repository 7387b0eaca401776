/*
 * Adds the player's gun and fire-rate indices, shifts the sum by a fixed offset plus a random
 * amount, and turns it into two levels for one enemy. ApplyUpgrades rolls the budget and the
 * weight, SplitBudget divides them, and the player's own upgrades are then evaluated at the
 * resulting levels. The character is written only after every required reference has resolved.
 */
#include "characters/enemies/enemy_upgrade_scaler.h"

#include "characters/body/character.h"
#include "core/experiments/abs_handler.h"
#include "platform/base/format.h"
#include "platform/base/random.h"
#include "platform/log.h"
#include "progression/upgrades/upgrade.h"
#include "weapons/combat/player_loadout_setup.h"

#include <algorithm>
#include <cmath>

void EnemyUpgradeScaler::Inspect(Fields& f) {
    f("playerGun", playerGun);
    f("playerSetup", playerSetup);
    f("enemy", enemy);
    f("totalOffset", totalOffset);
    f("maxDifference", maxDifference);
    f("damageWeightRange", damageWeightRange);
    f("logResult", logResult);
}

// Damage is recomputed from what fire rate could hold, so points over the fire-rate cap flow back
// to it. Budget 50 at weight 0.25 gives 12.5, rounded to 12; fire rate gets 38, capped to 30, and
// damage ends at 20. Above 60 both sit at 30 and the rest is dropped.
EnemyUpgradeScaler::Split EnemyUpgradeScaler::SplitBudget(int budget, float weight) {
    const float product = weight * static_cast<float>(budget);
    // Halves go to the even neighbour (the default rounding mode).
    const int share = std::clamp(static_cast<int>(std::nearbyint(product)), 0, MAX_ENEMY_UPGRADE_INDEX);
    Split s;
    s.fireRateLevel = std::clamp(budget - share, 0, MAX_ENEMY_UPGRADE_INDEX);
    s.damageLevel = std::clamp(budget - s.fireRateLevel, 0, MAX_ENEMY_UPGRADE_INDEX);
    return s;
}

void EnemyUpgradeScaler::ApplyUpgrades() {
    const PlayerLoadoutSetup* setup = playerSetup.Get();
    const Upgrade* gun = playerGun.Get();
    const Upgrade* fire = setup ? setup->ActiveFirerateUpgrade() : nullptr;
    const Upgrade* defaultFire = setup ? setup->defaultFirerate.Get() : nullptr;
    Character* target = enemy.Get();
    if (!gun || !fire || !target) {
        Log::Error("EnemyUpgradeScaler is missing a reference, enemy left unscaled.");
        return;
    }

    const int player = gun->GetIndex() + fire->GetIndex();
    const int budget = std::max(0, player + totalOffset + Random::Range(-maxDifference, maxDifference + 1));
    const float w = Random::Range(damageWeightRange.x, damageWeightRange.y);
    const Split split = SplitBudget(budget, w);

    // Relative to the player's current value, so an equal value gives 1; the floor keeps a zero
    // out of the divisor.
    target->DamageScale = gun->EvaluateFloat(split.damageLevel) / std::max(gun->GetFloat(), MIN_PLAYER_MULT);
    // The experiment changes only the reload source; the fire interval below uses the active
    // upgrade either way.
    const Upgrade* reloadSource =
        ABsHandler::machineGunFireFixAB().on && defaultFire ? defaultFire : fire;
    target->ReloadScale =
        reloadSource->EvaluateFloat2(split.fireRateLevel) / std::max(reloadSource->GetFloat2(), MIN_PLAYER_MULT);
    target->FireIntervalOverride = fire->EvaluateFloat(split.fireRateLevel);
    _damageLevel = split.damageLevel;
    _fireRateLevel = split.fireRateLevel;

    if (logResult) {
        // Each fragment's placeholders are its own values.
        Log::Info(Format("[{0}] player {1} -> enemy budget {2} ", "EnemyUpgradeScaler", player, budget) +
                  Format("(weight {0:0.00}) = damage {1} (x{2:0.00}), ", w, _damageLevel, target->DamageScale) +
                  Format("fire rate {0} ({1:0.00}s, reload x{2:0.00})", _fireRateLevel, target->FireIntervalOverride,
                         target->ReloadScale));
    }
}
