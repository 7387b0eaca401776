/*
 * Decides each frame which way the character faces, then late in the frame computes the angle it
 * aims at. The sign of the lower torso's local x scale is the source of the facing, and the late
 * pass uses it to correct the angle for a mirrored rig. The result goes to the head and the weapon
 * holder, but the holder is levelled to 0 while running or reloading without aiming.
 */
#include "characters/body/character_rotation.h"

#include "characters/body/balance.h"
#include "characters/body/body_physics_controller.h"
#include "characters/body/character.h"
#include "platform/fields.h"
#include "platform/physics/physics.h"
#include "weapons/guns/weapon_manager.h"

#include <cmath>

void CharacterRotation::Inspect(Fields& f) { f("WeaponHolderBalance", WeaponHolderBalance); }

void CharacterRotation::OnCreate() { _character = GetComponent<Character>(); }

// The handles below are kept resolved while nothing is destroyed: a crowd's rotations read the
// same ones every frame.
Character* CharacterRotation::Body() {
    Character* c = _characterKnown.Get(_character);
    return c && c->HasBody() ? c : nullptr;
}

void CharacterRotation::OnFrame() {
    Character* c = Body();
    if (!c || !c->IsConscious) return;
    // The lower torso's pose read by slot: flipping the rig turns it round, never replaces it.
    const uint32_t lower = _lowerKnown.Get(c->LowerTorso.Rb);
    if (!lower) return;
    c->IsFacingRight = Poses::LocalScale(lower).x >= 0.f;
    bool flip = false;
    if (c->AimMode == AimMode::Direction) {
        flip = (c->AimDirectionInput.x > 0.f && !c->IsFacingRight) || (c->AimDirectionInput.x < 0.f && c->IsFacingRight);
    } else if (c->AimMode == AimMode::WorldPoint) {
        const float x = Poses::Position(lower).x;
        // A point straight above or below the torso causes no flip. Facing right with the torso at
        // x 4, a point at x 3 does.
        flip = (c->IsFacingRight && x > c->AimWorldPoint.x) || (!c->IsFacingRight && x < c->AimWorldPoint.x);
    }
    if (flip) c->BodyController->FlipCharacter();
    // Read again because a flip changes the mirroring, and the late pass needs the new side in
    // this same frame.
    c->IsFacingRight = Poses::LocalScale(lower).x >= 0.f;
}

void CharacterRotation::OnLateFrame() {
    Character* c = Body();
    if (!c || !c->IsConscious) return;
    ::WeaponManager* wm = _weaponsKnown.Get(c->WeaponManager);
    Weapon* weapon = _weaponKnown.Get(wm->Weapon);
    if (!weapon) return;

    float a = _targetRotation;
    if (c->AimMode == AimMode::Direction) {
        a = c->AimDirection;
    } else if (c->AimMode == AimMode::WorldPoint) {
        Transform* holder = _holderKnown.Get(wm->WeaponHolder);
        Vec2 pivot = holder ? holder->TransformPoint({-AIM_PIVOT_OFFSET, 0.f}) : weapon->transform().position();
        Vec2 local = weapon->transform().localPosition();
        if (Transform* aim = weapon->AimPoint()) local += aim->localPosition();
        pivot += Vec2{local}.Rotated(weapon->transform().rotation());
        Vec2 v = (c->AimWorldPoint - pivot).Normalized();
        // Blends the aim evenly with the running direction: aiming straight up while running right
        // gives 45 degrees.
        if (c->IsRunning) v = ((c->IsFacingRight ? Vec2{1.f, 0.f} : Vec2{-1.f, 0.f}) + v).Normalized();
        a = std::atan2(v.y, v.x) * Mathf::Rad2Deg;
    }
    // A mirrored rig points its zero angle left, so a level aim to the left, 180, becomes 360, the
    // same as no rotation. The sum is not wrapped.
    if (!c->IsFacingRight) a += 180.f;
    _targetRotation = a;
    HeadRotation = _targetRotation;

    // On-screen joystick aim (which snaps the holder) arrives with the combat controls.
    if (Balance* b = _holderBalanceKnown.Get(WeaponHolderBalance))
        b->TargetRotation = (c->IsAiming || (!c->IsRunning && !c->IsReloading)) ? _targetRotation : 0.f;
}
