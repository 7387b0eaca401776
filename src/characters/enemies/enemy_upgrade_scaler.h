#pragma once
// Gives an opponent a random share of an upgrade budget taken from the player's own gun and
// fire-rate levels, and writes the opponent's weapon tuning from it.
#include "platform/base/maths.h"
#include "platform/fields.h"
#include "platform/object.h"

class Character;
class Upgrade;

class EnemyUpgradeScaler final : public Component {
public:
    static constexpr int MAX_ENEMY_UPGRADE_INDEX = 30;
    static constexpr float MIN_PLAYER_MULT = 0.0001f;

    // The two fire-rate upgrades of the player's loadout: the one in use and the default one.
    struct LoadoutUpgrades {
        const Upgrade* activeFirerate = nullptr;
        const Upgrade* defaultFirerate = nullptr;
    };
    // Reads them from the loadout's object (`playerSetup`); the loadout installs it.
    static inline LoadoutUpgrades (*readLoadout)(GameObject& playerSetup) = nullptr;

    AssetRef<Upgrade> playerGun;
    Ref<GameObject> playerSetup;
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
