#pragma once
// Melee hitboxes: trigger areas that land one heavy push on a body part and then switch
// themselves off. MobAttack only hurts the player (a crawler's bite throws the player back
// the way it came); AttackObject hurts any body part it touches (a mob or hazard crushing
// whatever is under it). A mob's death switches its hitboxes off too.
#include "platform/base/maths.h"
#include "platform/event.h"
#include "platform/object.h"

class Character;
class Collider2D;

class MobAttack final : public Component {
public:
    static constexpr Vec2 kPushDirection{-1.f, 0.f};
    static constexpr float kDamage = 5000.f;
    static constexpr float kBulletForce = 25.f;

    Ref<Character> ch;  // the mob this bite belongs to

    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnTriggerEnter2D(Collider2D& other) override;

private:
    void SwitchOff();
    Ref<Collider2D> _collider;
    Subscription _onDie;
};

class AttackObject final : public Component {
public:
    static constexpr Vec2 kPushDirection{0.f, -1.f};
    static constexpr float kDamage = 1000.f;
    static constexpr float kBulletForce = 25.f;

    Ref<Character> ch;       // the owner, optional: without one the hitbox never goes off by death
    Ref<Collider2D> col;     // the trigger switched off after the hit (this object's own when unset)

    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnTriggerEnter2D(Collider2D& other) override;

private:
    void SwitchOff();
    Subscription _onDie;
};
