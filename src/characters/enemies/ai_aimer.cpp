/*
 * Steers a character's aim point at a target and reports when a shot may be fired. Start-up turns
 * skill into chances, smoothing and noise, then draws the first shot. Each frame picks the point
 * that draw calls for, eases the aim toward it and hands it to the character. A drop in loaded
 * ammo is taken as a shot and triggers the next draw, which also restarts the reaction delay and
 * the noise fade.
 */
#include "characters/enemies/ai_aimer.h"

#include "characters/body/character.h"
#include "platform/base/random.h"
#include "platform/physics/physics.h"
#include "platform/time.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/weapon_manager.h"

#include <cmath>
#include <limits>

namespace {
float LerpPair(Vec2 p, float s) { return p.x + (p.y - p.x) * s; }
Vec2 PartPosition(const BodyPartRef& part) {
    if (Rigidbody2D* rb = part.Rb.Get()) return rb->position();
    if (Transform* t = part.transform()) return t->position();
    return {};
}
}  // namespace

void AIAimer::OnCreate() {
    _character = GetComponent<Character>();
    _weaponManager = GetComponent<::WeaponManager>();
    _noiseSeed = Random::Value() * 100.f;
}

void AIAimer::OnStart() {
    if (randomiseSkill) skill = Random::Range(skillRange.x, skillRange.y);
    ApplySkill();
    // Starting on the target keeps the first frames from sweeping the aim in from the origin.
    if (Character* t = ResolveTarget()) _aim = PartPosition(t->MidTorso);
    else _aim = transform().position() + Vec2{3.f, 0.f};
    // Must follow ApplySkill, since the draw reads the hit chances set there.
    RollNextShot();
}

void AIAimer::SetSkill(float newSkill) {
    skill = Mathf::Clamp01(newSkill);
    ApplySkill();
}

void AIAimer::ApplySkill() {
    const float s = Mathf::Clamp01(skill);
    _hitChance = LerpPair(hitChance, s);
    _headshotChance = LerpPair(headshotChance, s);
    _smoothTime = std::max(0.01f, LerpPair(aimSmoothTime, s));
    _noiseAmplitude = LerpPair(aimNoise, s);
}

Character* AIAimer::ResolveTarget() {
    if (Character* t = target.Get()) return t;
    return PlayerManager::Player();
}

void AIAimer::RollNextShot() {
    const float s = Mathf::Clamp01(skill);
    _shotWillHit = Random::Value() < _hitChance;
    // The headshot chance applies to hits alone: at skill 0.5, 0.575 * 0.25 makes about 14% of
    // draws headshots.
    _shotWillHeadshot = _shotWillHit && Random::Value() < _headshotChance;
    _missHeight = Random::Range(0.75f, 1.25f) * LerpPair(missHeight, s);
    _rolledAt = Time::time();
    _readyAt = _rolledAt + LerpPair(reactionDelay, s);
}

void AIAimer::OnFrame() {
    // Cleared first, so every early return below leaves the aimer not ready.
    _readyToFire = false;
    Character* c = _character.Get();
    if (!c || !c->IsConscious) return;
    Character* t = ResolveTarget();
    WeaponManager* slot = _weaponManager.Get();
    if (!t || !t->IsConscious || !slot || !slot->IsHoldingWeapon()) return;
    if (!_forcedAim) {
        slot->Aim();
        _forcedAim = true;
    }
    if (Gun* gun = dynamic_cast<Gun*>(slot->Weapon.Get())) {
        if (overrideWeaponSpread && _spreadGun.Get() != gun) {
            gun->SetSpread(spreadDegrees);
            _spreadGun = gun;
        }
        // A reload raises the count and so draws nothing; -1 means there is no earlier count to
        // compare.
        if (_lastLoadedAmmo >= 0 && gun->CurrentLoadedAmmo < _lastLoadedAmmo &&
            Time::time() - _rolledAt >= minRollInterval)
            RollNextShot();
        _lastLoadedAmmo = gun->CurrentLoadedAmmo;
    } else {
        _spreadGun = nullptr;
        _lastLoadedAmmo = -1;
    }

    const Vec2 head = PartPosition(t->Head);
    if (_shotWillHeadshot) _desiredPoint = head;
    else if (_shotWillHit) _desiredPoint = PartPosition(t->MidTorso);
    else _desiredPoint = head + Vec2{0.f, _missHeight};

    Vec2 noise;
    if (_noiseAmplitude > 0.f) {
        const float span = _readyAt - _rolledAt;
        // Noise fades linearly over the reaction delay: 0.09 s into a 0.36 s delay, 75% of the
        // amplitude remains.
        const float f = span != 0.f ? Mathf::Clamp01((Time::time() - _rolledAt) / span) : 0.f;
        if (f < 1.f) {
            const float tn = NOISE_SPEED * Time::time();
            // The shift of 37 gives the vertical axis its own noise track, so the aim doesn't just
            // wobble along a diagonal.
            noise = Vec2{2.f * Mathf::PerlinNoise(_noiseSeed, tn) - 1.f, 2.f * Mathf::PerlinNoise(_noiseSeed + 37.f, tn) - 1.f} *
                    ((1.f - f) * _noiseAmplitude);
        }
    }
    _aim = Mathf::SmoothDamp(_aim, _desiredPoint + noise, _aimVelocity, _smoothTime, Mathf::Infinity, Time::deltaTime());
    c->AimMode = AimMode::WorldPoint;
    c->AimWorldPoint = _aim;
    _readyToFire = Time::time() >= _readyAt && MuzzleSettled();
}

bool AIAimer::MuzzleSettled() const {
    const WeaponManager* slot = _weaponManager.Get();
    const Weapon* w = slot ? slot->Weapon.Get() : nullptr;
    const Transform* point = w ? w->AimPoint() : nullptr;
    // With no aim point to measure, the eased aim's distance from the desired point decides.
    if (!point) return (_aim - _desiredPoint).Magnitude() <= settleDistance;
    const Vec2 v = _desiredPoint - point->position();
    if (v.SqrMagnitude() < std::numeric_limits<float>::min()) return true;
    const Character* c = _character.Get();
    // Facing left, the aim point's rotation is turned half a circle before comparing, so 10
    // degrees counts as 190.
    const float angle = point->rotation() + (c && !c->IsFacingRight ? 180.f : 0.f);
    return Vec2::Angle(v, Vec2::FromAngle(angle)) <= settleAngle;
}

// Edited chances, smoothing and noise wait for the next ApplySkill, while reactionDelay and
// missHeight are read afresh at each draw.
void AIAimer::Inspect(Fields& f) {
    f("target", target);
    f("skill", skill);
    f("randomiseSkill", randomiseSkill);
    f("skillRange", skillRange);
    f("hitChance", hitChance);
    f("headshotChance", headshotChance);
    f("aimSmoothTime", aimSmoothTime);
    f("reactionDelay", reactionDelay);
    f("missHeight", missHeight);
    f("aimNoise", aimNoise);
    f("overrideWeaponSpread", overrideWeaponSpread);
    f("spreadDegrees", spreadDegrees);
    f("minRollInterval", minRollInterval);
    f("settleAngle", settleAngle);
    f("settleDistance", settleDistance);
}
