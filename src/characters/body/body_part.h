#pragma once
// The damage receiver of one body part: a hit turns into hit-point loss on the character's health,
// a push on the body and a damage number; the head and leg variants also dip the torso briefly.
// It also keeps the part's local position from creation, so a limb switched back to its solver
// sits right.
#include "core/util/dynamic_value.h"
#include "platform/base/maths.h"
#include "platform/object.h"

class BloodCascade;
class Character;
class Rigidbody2D;
struct RaycastHit2D;

class BodyPart : public Component {
public:
    Ref<::Character> Character;  // the owner; the nearest one above when not set
    float _damageMultiplier = 1.f;
    int _maxBloodCascades = 3;
    DynamicFloat _bloodCascadeLifetime{DynamicValueMode::BetweenTwoConstants, 0.f, 2.f, 10.f};  // seconds

    // A bullet: `hit` on this part's collider, `damage` before the part's multiplier, `bulletForce`
    // the push size, `showHeadshot` whether the number may be marked as a headshot.
    virtual void TakeDamage(const RaycastHit2D& hit, float damage, float bulletForce, bool showHeadshot);
    // A push (skills, blasts, melee): `force` the push direction, unit length at the game's call sites.
    virtual void TakeDamage(Vec2 force, float damage, float bulletForce);

    // The multiplier the damage is scaled by (the head's is adjusted).
    virtual float EffectiveMultiplier() const { return _damageMultiplier; }
    // A live part of a bleeding character with fewer than its cascades so far; they never come back.
    bool CanSpawnBloodCascade() const;
    void AddBloodCascade(BloodCascade& cascade);
    int currentBloodCascades() const { return _currentBloodCascades; }
    void FixLocalPosition();
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    // The bullet form without a push: the number, then the hit points.
    void ApplyBulletDamage(const RaycastHit2D& hit, float damage, bool showHeadshot);
    Rigidbody2D* body() const;

private:
    Ref<Rigidbody2D> _rb;
    Vec2 _initialLocalPos;
    int _currentBloodCascades = 0;
};

class Head final : public BodyPart {
public:
    float _offsetReductionFactor = 0.7f;
    float _offsetReductionDuration = 0.4f;  // seconds
    float EffectiveMultiplier() const override;
    using BodyPart::TakeDamage;
    // Always pushed; a corpse's head takes no damage.
    void TakeDamage(const RaycastHit2D& hit, float damage, float bulletForce, bool showHeadshot) override;
    void Inspect(Fields& f) override;
};

class Torso final : public BodyPart {
public:
    static constexpr float TORSO_WEIGHT_MULTIPLIER = 1.25f;
    using BodyPart::TakeDamage;
    // A corpse's torso still takes damage, and is pushed harder than a limb.
    void TakeDamage(const RaycastHit2D& hit, float damage, float bulletForce, bool showHeadshot) override;
};

class Leg final : public BodyPart {
public:
    float _offsetReductionFactor = 0.8f;
    float _offsetReductionDuration = 0.2f;  // seconds
    using BodyPart::TakeDamage;
    // Standing, the push goes to the whole lower torso (the leg itself follows its solver); a
    // corpse's leg is only pushed.
    void TakeDamage(const RaycastHit2D& hit, float damage, float bulletForce, bool showHeadshot) override;
    void Inspect(Fields& f) override;
};
