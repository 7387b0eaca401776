#pragma once
// Humanoids from the real templates and the shipped test rifle.
#include "characters/body/character_fixture.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/weapon_manager.h"

class WeaponTest : public CharacterTest {
protected:
    Gun* Rifle(Vec2 at) {
        const Template* t = Assets::GetTemplate("weapons/test_rifle");
        EXPECT_NE(t, nullptr);
        if (!t) return nullptr;
        GameObject* go = Assets::Instantiate(*t, at);
        return go ? go->GetComponent<Gun>() : nullptr;
    }
    // The player with a rifle in its hands, settled.
    Character* ArmedPlayer(Gun*& rifle, Vec2 at = {0.f, 0.3f}) {
        Character* c = Spawn("characters/player", at);
        rifle = Rifle(at + Vec2{1.f, 2.f});
        if (!c || !rifle) return c;
        c->WeaponManager->EquipWeapon(rifle);
        Seconds(1.f);
        return c;
    }
    static Vec2 Local(const Transform& frame, Vec2 world) { return frame.InverseTransformPoint(world); }
};
