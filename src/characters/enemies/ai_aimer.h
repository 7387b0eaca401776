#pragma once
// A finer aim for an armed opponent whose gun a fire scheduler pulls: it draws in advance whether
// the next shot hits, hits the head or misses, eases its aim toward that point with fading noise,
// and says when the muzzle is settled enough to fire.
#include "platform/base/maths.h"
#include "platform/object.h"

class Character;
class Gun;
class WeaponManager;

class AIAimer final : public Component {
public:
    Ref<Character> target;  // none: the registered player
    float skill = 0.5f;     // 0..1
    bool randomiseSkill = true;
    // Each pair: x at skill 0, y at skill 1.
    Vec2 skillRange{0.2f, 0.9f};
    Vec2 hitChance{0.3f, 0.85f};
    Vec2 headshotChance{0.05f, 0.45f};
    Vec2 aimSmoothTime{0.45f, 0.1f};
    Vec2 reactionDelay{0.6f, 0.12f};
    Vec2 missHeight{1.2f, 0.35f};
    Vec2 aimNoise{0.35f, 0.05f};
    bool overrideWeaponSpread = true;
    float spreadDegrees = 0.f;
    float minRollInterval = 0.f;
    float settleAngle = 1.5f;      // degrees
    float settleDistance = 0.15f;  // units, when the weapon has no aim point

    bool ReadyToFire() const { return _readyToFire; }
    bool ShotWillHit() const { return _shotWillHit; }
    bool ShotWillHeadshot() const { return _shotWillHeadshot; }
    float Skill() const { return skill; }
    float HitChance() const { return _hitChance; }
    float HeadshotChance() const { return _headshotChance; }

    // Clamps to [0, 1], stores and re-applies the skill.
    void SetSkill(float newSkill);
    // Draws the next shot: hit, headshot or miss, and when the aimer will be ready.
    void RollNextShot();

    Vec2 aim() const { return _aim; }
    Vec2 desiredPoint() const { return _desiredPoint; }
    float smoothTime() const { return _smoothTime; }
    float noiseAmplitude() const { return _noiseAmplitude; }
    float readyAt() const { return _readyAt; }
    float missHeightNow() const { return _missHeight; }

    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;

private:
    static constexpr float NOISE_SPEED = 1.7f;
    void ApplySkill();
    Character* ResolveTarget();
    bool MuzzleSettled() const;

    Ref<Character> _character;
    Ref<::WeaponManager> _weaponManager;
    float _hitChance = 0.f, _headshotChance = 0.f, _smoothTime = 0.01f, _noiseAmplitude = 0.f;
    Vec2 _aim, _aimVelocity, _desiredPoint;
    float _missHeight = 0.f;
    float _noiseSeed = 0.f;
    float _rolledAt = 0.f, _readyAt = 0.f;
    bool _forcedAim = false;
    int _lastLoadedAmmo = -1;
    Ref<Gun> _spreadGun;
    bool _readyToFire = false, _shotWillHit = false, _shotWillHeadshot = false;
};
