/*
 * Draws an aiming beam by stretching a sprite between two points worked out anew in each late
 * frame. OnLateFrame picks the start and direction from the held weapon, or from this object when
 * there is none, and Draw places the sprite. With requireHeldWeapon set, the beam shows only for a
 * living, conscious, armed character; otherwise the component runs until the character dies.
 */
#include "weapons/combat/aim_line.h"

#include "characters/body/character.h"
#include "platform/fields.h"
#include "platform/render.h"
#include "weapons/guns/weapon.h"
#include "weapons/guns/weapon_manager.h"

#include <cmath>

void AimLine::Inspect(Fields& f) {
    f("rends", rends);
    f("range", range);
    f("width", width);
    f("characterTransform", characterTransform);
    f("requireHeldWeapon", requireHeldWeapon);
}

Character* AimLine::owner() const { return _character.Get(); }

void AimLine::OnCreate() {
    if (!rends) rends = gameObject().GetComponentInChildren<SpriteRenderer>(true);
    _character = gameObject().GetComponentInParent<Character>();
}

void AimLine::OnEnable() {
    if (Character* c = _character.Get()) _onDie = c->onDie.Subscribe([this] { OnCharacterDied(); });
}

void AimLine::OnDisable() { _onDie = {}; }

void AimLine::OnCharacterDied() {
    if (SpriteRenderer* r = rends.Get()) r->SetEnabled(false);
    // With requireHeldWeapon the component stays enabled, since its check in each late frame hides
    // the beam and can show it again.
    if (!requireHeldWeapon) SetEnabled(false);
}

void AimLine::OnLateFrame() {
    Character* c = _character.Get();
    WeaponManager* wm = c ? c->WeaponManager.Get() : nullptr;
    Weapon* weapon = wm ? wm->Weapon.Get() : nullptr;
    if (requireHeldWeapon) {
        const bool show = c && c->IsConscious && !c->IsDead && weapon;
        if (SpriteRenderer* r = rends.Get()) r->SetEnabled(show);
        if (!show) return;
    }
    if (!characterTransform) characterTransform = c ? &c->transform() : &transform();
    Vec2 dir;
    if (weapon) {
        const Transform* muzzle = weapon->AimPoint();
        if (!muzzle) muzzle = &weapon->transform();
        _start = muzzle->position();
        dir = muzzle->right();
        // The weapon was reached through c, so c is not null here.
        if (!c->IsFacingRight) dir = dir * -1.f;
    } else {
        _start = transform().position();
        dir = transform().right();
        const Transform* t = characterTransform.Get();
        // Without a weapon, facing is read from the scale: a mirrored character has a negative x.
        if (t && t->lossyScale().x <= 0.f) dir = dir * -1.f;
    }
    _end = _start + dir.Normalized() * range;
    Draw();
}

void AimLine::Draw() {
    SpriteRenderer* r = rends.Get();
    if (!r || &r->transform() == &transform()) return;  // a beam on the line's own object is not moved
    Transform& beam = r->transform();
    const Vec2 d = _end - _start;
    // The sprite is placed by its middle: from (0, 0) to (3, 3) it sits at (1.5, 1.5), turned 45
    // degrees.
    beam.SetPositionAndRotation((_start + _end) * 0.5f, std::atan2(d.y, d.x) * Mathf::Rad2Deg);
    const Transform* parent = beam.parent();
    const Vec2 ps = parent ? parent->lossyScale() : Vec2{1.f, 1.f};
    // Local scale is multiplied by the parent's, so it is divided out: length 5 under a parent
    // scaled by 2 needs 2.5. The sign is dropped for mirrored parents, and a scale near zero
    // counts as 1 to avoid a huge result.
    beam.SetLocalScale({d.Magnitude() / (std::abs(ps.x) > 1e-6f ? std::abs(ps.x) : 1.f),
                        width / (std::abs(ps.y) > 1e-6f ? std::abs(ps.y) : 1.f)});
}
