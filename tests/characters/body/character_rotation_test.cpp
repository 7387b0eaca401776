/*
 * Drives characters through their aim input and checks which way they face and where the head and
 * the weapon holder point. The fixture spawns them with no aim direction, so each test first sets
 * an aim mode and a target or angle, then runs frames and reads the result. The tests of head and
 * holder angles also put a weapon in place before those frames.
 */
#include "characters/body/balance.h"
#include "characters/body/character_rotation.h"
#include "character_fixture.h"
#include "weapons/guns/weapon_manager.h"

#include <cmath>

namespace {
class TestWeapon final : public Weapon {};
}

TEST_F(CharacterTest, AimingLeftAndRightFlipsOncePerSideChange) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    c->AimMode = AimMode::WorldPoint;
    // Starting from the right, these points change side three times: 5 to -5, -8 to 4 and 6 to -2.
    // Ten frames are run for each point, so a character that kept flipping back and forth would
    // exceed that count.
    const float sides[] = {5.f, -5.f, -3.f, -8.f, 4.f, 6.f, -2.f};
    int flips = 0, sideChanges = 0;
    bool facing = c->IsFacingRight;
    bool lastSide = true;
    for (float x : sides) {
        const float torsoX = c->LowerTorso.transform()->position().x;
        c->AimWorldPoint = {torsoX + x, 3.f};
        const bool side = x > 0.f;
        sideChanges += side != lastSide;
        lastSide = side;
        for (int i = 0; i < 10; ++i) {
            Loop::RunFrame(0.02f);
            if (c->IsFacingRight != facing) {
                ++flips;
                facing = c->IsFacingRight;
            }
        }
        EXPECT_EQ(c->IsFacingRight, side) << "faces the aim point at " << x;
        EXPECT_EQ(c->LowerTorso.transform()->localScale().x >= 0.f, side);
    }
    EXPECT_EQ(flips, sideChanges);
}

TEST_F(CharacterTest, HeadAndWeaponHolderFollowTheAimWithAWeapon) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    c->WeaponManager->Weapon = c->WeaponManager->WeaponHolder->gameObject().AddComponent<TestWeapon>();
    c->AimMode = AimMode::Direction;
    c->AimDirection = 30.f;
    // The angle itself comes from AimDirection: this vector points at about 27 degrees, yet the
    // head must read exactly 30.
    c->AimDirectionInput = {1.f, 0.5f};
    Loop::RunFrame(0.02f);
    EXPECT_FLOAT_EQ(c->CharacterRotation->HeadRotation, 30.f);
    EXPECT_FLOAT_EQ(c->CharacterRotation->WeaponHolderBalance->TargetRotation, 30.f);
    c->IsRunning = true;
    Loop::RunFrame(0.02f);
    EXPECT_FLOAT_EQ(c->CharacterRotation->WeaponHolderBalance->TargetRotation, 0.f) << "held level while running";
    c->IsAiming = true;
    Loop::RunFrame(0.02f);
    EXPECT_FLOAT_EQ(c->CharacterRotation->WeaponHolderBalance->TargetRotation, 30.f) << "aiming overrides";

    // Facing left the angle is measured on the mirrored rig: level ahead is 180 + 180.
    c->IsRunning = false;
    c->AimDirectionInput = {-1.f, 0.f};
    c->AimDirection = 180.f;
    Loop::RunFrames(2, 0.02f);
    EXPECT_FALSE(c->IsFacingRight);
    EXPECT_FLOAT_EQ(c->CharacterRotation->HeadRotation, 360.f);
}

TEST_F(CharacterTest, ARunnerAimsHalfwayTowardStraightAhead) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    c->WeaponManager->Weapon = c->WeaponManager->WeaponHolder->gameObject().AddComponent<TestWeapon>();
    c->AimMode = AimMode::WorldPoint;
    Transform* holder = c->WeaponManager->WeaponHolder.Get();
    // Rebuilds the point from which the aim angle is measured, so that the target lies at 60
    // degrees from it. Halfway to level is then (0 + 60) / 2 = 30.
    const Vec2 pivot = holder->TransformPoint({-CharacterRotation::AIM_PIVOT_OFFSET, 0.f}) +
                       c->WeaponManager->Weapon->transform().localPosition().Rotated(c->WeaponManager->Weapon->transform().rotation());
    c->AimWorldPoint = pivot + Vec2::FromAngle(60.f) * 10.f;
    c->IsRunning = true;
    Loop::RunFrame(0.02f);
    EXPECT_NEAR(c->CharacterRotation->HeadRotation, 30.f, 1.5f) << "the bisector of level and 60 degrees";
}
