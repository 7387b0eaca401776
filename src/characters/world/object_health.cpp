/*
 * Subtracts each hit from the health and, the first time none is left, calls the onDie listeners
 * before asking for the object's destruction.
 */
#include "characters/world/object_health.h"

#include "platform/fields.h"
#include "platform/log.h"

void ObjectHealth::Inspect(Fields& f) { f("health", health); }

void ObjectHealth::OnStart() { startingHealth = health; }

void ObjectHealth::TakeDamage(const RaycastHit2D&, float dmg, float) {
    health -= dmg;
    Log::Info("tnt hit");
    if (health > 0.f || _died) return;
    _died = true;
    onDie.InvokeEach();
    Destroy(&gameObject());
}
