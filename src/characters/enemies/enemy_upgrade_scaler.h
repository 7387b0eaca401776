#pragma once
// Gives an opponent a random share of an upgrade budget taken from the player's own gun and
// fire-rate levels, and writes the opponent's weapon tuning from it.
#include "platform/base/maths.h"
#include "platform/fields.h"
#include "platform/object.h"

class Character;
class PlayerLoadoutSetup;
class Upgrade;

class EnemyUpgradeScaler final : public Component {
public:
    static constexpr int MAX_ENEMY_UPGRADE_INDEX = 30;
    static constexpr float MIN_PLAYER_MULT = 0.0001f;

    AssetRef<Upgrade> playerGun;
    // The player's loadout: its fire-rate upgrade in use and its default one. It picks them when it
    // is created, so they are known by the time this starts.
    Ref<PlayerLoadoutSetup> playerSetup;
    Ref<Character> enemy;
    int totalOffset = 4;
    int maxDifference = 3;
    Vec2 damageWeightRange{0.25f, 0.75f};
    bool logResult = false;

    int EnemyDamageLevel() const { return _damageLevel; }
    int EnemyFireRateLevel() const { return _fireRateLevel; }

    // The split of a budget by the damage weight: {damage level, fire-rate level}.
    struct Split {
        int damageLevel = 0;
        int fireRateLevel = 0;
    };
    static Split SplitBudget(int budget, float weight);

    void ApplyUpgrades();
    void Inspect(Fields& f) override;

protected:
    void OnStart() override { ApplyUpgrades(); }

private:
    int _damageLevel = 0;
    int _fireRateLevel = 0;
};
