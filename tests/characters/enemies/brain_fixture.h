/*
 * Sets up a player at x = 0 and one enemy, armed or not, on top of the weapon fixture. A test
 * registers a behaviour with MakeBehavior, then passes its name to Place, which spawns both
 * characters and gives the brain that name. The assertions in Place leave only Place itself, so
 * after a failure some of the shared pointers can still be null.
 */
#pragma once
// An armed enemy facing the player across flat ground, with a behaviour asset made per test.
#include "characters/body/character_movement.h"
#include "characters/enemies/ai_brain.h"
#include "platform/base/random.h"
#include "platform/time.h"
#include "weapons/guns/weapon_fixture.h"

#include <string>

class BrainTest : public WeaponTest {
protected:
    Character* player = nullptr;
    Character* enemy = nullptr;
    Gun* enemyGun = nullptr;
    AIBrain* brain = nullptr;

    void SetUp() override {
        WeaponTest::SetUp();
        Random::Seed(7);
    }

    static AIBehavior* MakeBehavior(const std::string& name, nlohmann::json fields) {
        // Written over whatever type the caller gave, because the cast below yields null for an
        // asset of another class.
        fields["type"] = "AIBehavior";
        return dynamic_cast<AIBehavior*>(Assets::AddAsset(name, fields));
    }

    // The player at x = 0 and an enemy at `enemyX`, holding a rifle when `armed`.
    void Place(float enemyX, bool armed, const std::string& behavior) {
        player = Spawn("characters/player", {0.f, 0.3f});
        enemy = Spawn("characters/enemy", {enemyX, 0.3f});
        ASSERT_NE(player, nullptr);
        ASSERT_NE(enemy, nullptr);
        brain = enemy->AIBrain.Get();
        ASSERT_NE(brain, nullptr);
        if (armed) {
            GameObject* go = Assets::Instantiate(*Assets::GetTemplate("weapons/apocalypse_assault_rifle"), {enemyX + 1.f, 2.f});
            enemyGun = go ? go->GetComponent<Gun>() : nullptr;
            ASSERT_NE(enemyGun, nullptr);
            ASSERT_TRUE(enemyGun->ShootingPoint);
            enemy->WeaponManager->EquipWeapon(enemyGun);
        }
        brain->Behavior.name = behavior;
    }

    static float LowerX(const Character* c) { return c->LowerTorso.Rb->position().x; }
};
