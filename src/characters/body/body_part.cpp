/*
 * Turns hits into damage, pushes and torso dips. The bullet forms share ApplyBulletDamage, which
 * scales the damage, shows the number and then lowers the character's health; each variant decides
 * around it who is pushed, where, and whether a dead or unconscious character still takes damage.
 * The force form skips the number and pushes the part's own body. Owner, health and body are
 * looked up on each hit, and a missing one skips just the steps that need it.
 */
#include "characters/body/body_part.h"

#include "characters/body/character.h"
#include "characters/body/character_health.h"
#include "characters/body/torso_height_controller.h"
#include "characters/world/blood_cascade.h"
#include "core/experiments/fast_fire_config.h"
#include "platform/fields.h"
#include "platform/physics/physics.h"
#include "presentation/hud/damage_popup_handler.h"
#include "presentation/menus/vrelk_settings.h"

void BodyPart::Inspect(Fields& f) {
    f("Character", Character);
    f("_damageMultiplier", _damageMultiplier);
    f("_maxBloodCascades", _maxBloodCascades);
    f("_bloodCascadeLifetime", _bloodCascadeLifetime);
}

void BodyPart::OnCreate() {
    _rb = GetComponent<Rigidbody2D>();
    _initialLocalPos = transform().localPosition();
    // Only fills an empty reference, so an owner set beforehand is kept.
    if (!Character) Character = gameObject().GetComponentInParent<::Character>();
}

Rigidbody2D* BodyPart::body() const { return _rb.Get(); }

void BodyPart::FixLocalPosition() { transform().SetLocalPosition(_initialLocalPos); }

void BodyPart::ApplyBulletDamage(const RaycastHit2D& hit, float damage, bool showHeadshot) {
    // Uses the virtual multiplier, so a head's adjusted value reaches both the number and the
    // health: at 1.5, a damage of 10 shows and deals 15.
    const float dealt = EffectiveMultiplier() * damage;
    // The mark follows the part's own multiplier, so an adjusted head still reads as a headshot.
    if (DamagePopupHandler* popups = DamagePopupHandler::instance())
        popups->ShowPopup(dealt, hit.point, showHeadshot && _damageMultiplier > 2.f);
    ::Character* c = Character.Get();
    // The number above has already been shown, so a part without an owner or health still displays
    // its hit.
    if (c && c->Health) c->Health->TakeDamage(dealt, false);
}

void BodyPart::TakeDamage(const RaycastHit2D& hit, float damage, float, bool showHeadshot) {
    ApplyBulletDamage(hit, damage, showHeadshot);
}

void BodyPart::TakeDamage(Vec2 force, float damage, float bulletForce) {
    ::Character* c = Character.Get();
    if (c && c->Health) c->Health->TakeDamage(EffectiveMultiplier() * damage, false);
    // The push is force times bulletForce, applied as an impulse: (0, 1) with 5 gives (0, 5). It
    // does not depend on the damage having landed.
    if (Rigidbody2D* rb = _rb.Get()) rb->AddForce(force * bulletForce, ForceMode::Impulse);
}

bool BodyPart::CanSpawnBloodCascade() const {
    const ::Character* c = Character.Get();
    const CharacterHealth* health = c ? c->Health.Get() : nullptr;
    // With a maximum of 3, counts 0, 1 and 2 pass and a fourth cascade is refused.
    return health && health->Blood > 0.f && _currentBloodCascades < _maxBloodCascades;
}

void BodyPart::AddBloodCascade(BloodCascade& cascade) {
    // The limit is not tested here, so callers ask CanSpawnBloodCascade first.
    ++_currentBloodCascades;
    if (::Character* c = Character.Get()) cascade.Initialize(*c);
    // The lifetime routine is started on the cascade, not on this part, after it has been given
    // its character.
    cascade.StartRoutine(cascade.Lifetime(_bloodCascadeLifetime.GetValue()));
}

// ---- head -------------------------------------------------------------------------------------

void Head::Inspect(Fields& f) {
    BodyPart::Inspect(f);
    f("_offsetReductionFactor", _offsetReductionFactor);
    f("_offsetReductionDuration", _offsetReductionDuration);
}

float Head::EffectiveMultiplier() const { return FastFireConfig::AdjustHeadshotMultiplier(_damageMultiplier); }

void Head::TakeDamage(const RaycastHit2D& hit, float damage, float bulletForce, bool showHeadshot) {
    // The push comes before the death check, so a dead character's head still reacts to bullets.
    // The negated normal points into the surface that was hit.
    if (Rigidbody2D* rb = body())
        rb->AddForceAtPosition(-hit.normal * bulletForce * Vrelk::Settings::BulletForceMultiplier, hit.point, ForceMode::Impulse);
    ::Character* c = Character.Get();
    if (!c || c->IsDead) return;
    ApplyBulletDamage(hit, damage, showHeadshot);
    // Reached only with a living owner, so a corpse's torso height is left alone.
    if (TorsoHeightController* h = c->HeightController.Get()) h->TemporaryChangeHeight(_offsetReductionFactor, _offsetReductionDuration);
}

// ---- torso ------------------------------------------------------------------------------------

void Torso::TakeDamage(const RaycastHit2D& hit, float damage, float bulletForce, bool showHeadshot) {
    ApplyBulletDamage(hit, damage, showHeadshot);
    // The weight multiplier comes on top of the settings one: a bulletForce of 8 counts as 10
    // before the settings apply.
    if (Rigidbody2D* rb = body())
        rb->AddForceAtPosition(-hit.normal * bulletForce * TORSO_WEIGHT_MULTIPLIER * Vrelk::Settings::BulletForceMultiplier,
                               hit.point, ForceMode::Impulse);
}

// ---- leg --------------------------------------------------------------------------------------

void Leg::Inspect(Fields& f) {
    BodyPart::Inspect(f);
    f("_offsetReductionFactor", _offsetReductionFactor);
    f("_offsetReductionDuration", _offsetReductionDuration);
}

void Leg::TakeDamage(const RaycastHit2D& hit, float damage, float bulletForce, bool showHeadshot) {
    ::Character* c = Character.Get();
    // Tests consciousness, not death as the head does: an unconscious character's leg, or one
    // without an owner, skips the damage and falls through to the plain push below.
    if (c && c->IsConscious) {
        ApplyBulletDamage(hit, damage, showHeadshot);
        // Applied to the body as a whole rather than at the hit point, and without the settings
        // multiplier used for the limp leg.
        if (Rigidbody2D* lower = c->LowerTorso.Rb.Get()) lower->AddForce(-hit.normal * bulletForce, ForceMode::Impulse);
        if (TorsoHeightController* h = c->HeightController.Get())
            h->TemporaryChangeHeight(_offsetReductionFactor, _offsetReductionDuration);
        return;
    }
    if (Rigidbody2D* rb = body())
        rb->AddForceAtPosition(-hit.normal * bulletForce * Vrelk::Settings::BulletForceMultiplier, hit.point, ForceMode::Impulse);
}
