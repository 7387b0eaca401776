/*
 * Two hitbox components that share one pattern: find a trigger collider on creation, subscribe to
 * the owner's death on start, and deal damage once on contact. The collider's enabled flag is the
 * only record of whether the hitbox is still armed. A hit and the owner's death both clear it
 * through SwitchOff, and neither class sets it again. The two differ in which contacts they
 * accept.
 */
#include "characters/enemies/mob_attack.h"

#include "characters/body/body_part.h"
#include "characters/body/character.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/physics/physics.h"

namespace {
// The trigger of a hitbox object: its first trigger collider, else its first collider.
Collider2D* OwnTrigger(const GameObject& go) {
    Collider2D* first = nullptr;
    for (Collider2D* c : go.GetComponents<Collider2D>()) {
        if (c->isTrigger) return c;
        // Kept only as a fallback, since a trigger later in the list still wins; the result is
        // null only when the object has no collider.
        if (!first) first = c;
    }
    return first;
}
}  // namespace

// ---- MobAttack -----------------------------------------------------------------------------

void MobAttack::Inspect(Fields& f) { f("ch", ch); }

void MobAttack::OnCreate() {
    _collider = OwnTrigger(gameObject());
    if (!_collider) Log::Warning("MobAttack: '{}' has no collider; it can never hit", name());
}

void MobAttack::OnStart() {
    if (Character* c = ch.Get()) _onDie = c->onDie.Subscribe([this] { SwitchOff(); });
    else Log::Warning("MobAttack: '{}' has no mob set; it stays on when the mob dies", name());
}

void MobAttack::SwitchOff() {
    if (Collider2D* c = _collider.Get()) c->SetEnabled(false);
}

void MobAttack::OnTriggerEnter2D(Collider2D& other) {
    // Several parts can enter in one step; the queued reports after the first hit find the
    // trigger off already.
    Collider2D* own = _collider.Get();
    if (!own || !own->enabled()) return;
    GameObject& go = other.gameObject();
    // Contacts rejected from here down leave the trigger on, so touching scenery or an unconscious
    // player does not use up the bite.
    if (!go.CompareTag("Player")) return;
    BodyPart* part = go.GetComponent<BodyPart>();
    if (!part) return;
    Character* target = part->Character.Get();
    if (!target || !target->IsConscious) return;
    part->TakeDamage(kPushDirection, kDamage, kBulletForce);
    SwitchOff();
}

// ---- AttackObject --------------------------------------------------------------------------

void AttackObject::Inspect(Fields& f) {
    f("ch", ch);
    f("col", col);
}

void AttackObject::OnCreate() {
    // A collider set beforehand is kept, which lets the hitbox switch off one on another object.
    if (!col) col = OwnTrigger(gameObject());
    if (!col) Log::Warning("AttackObject: '{}' has no collider; it can never hit", name());
}

void AttackObject::OnStart() {
    if (Character* c = ch.Get()) _onDie = c->onDie.Subscribe([this] { SwitchOff(); });
}

void AttackObject::SwitchOff() {
    if (Collider2D* c = col.Get()) c->SetEnabled(false);
}

void AttackObject::OnTriggerEnter2D(Collider2D& other) {
    Collider2D* own = col.Get();
    if (!own || !own->enabled()) return;
    // Neither tag nor consciousness is checked, so the first body part to enter uses up the hit,
    // even one of an unconscious character.
    BodyPart* part = other.gameObject().GetComponent<BodyPart>();
    if (!part) return;
    part->TakeDamage(kPushDirection, kDamage, kBulletForce);
    SwitchOff();
}
