/*
 * Reaches a body part's object and transform through its rigid body, so an empty body reads as
 * null throughout, and caches the renderer and balance found on that object.
 */
#include "characters/body/body_part_ref.h"

#include "characters/body/balance.h"
#include "platform/fields.h"
#include "platform/physics/physics.h"
#include "platform/render.h"

GameObject* BodyPartRef::PartObject() const {
    Rigidbody2D* rb = Rb.Get();
    return rb ? &rb->gameObject() : nullptr;
}

Transform* BodyPartRef::transform() const {
    Rigidbody2D* rb = Rb.Get();
    return rb ? &rb->transform() : nullptr;
}

void BodyPartRef::CacheComponents() {
    Sr = FindOnPart<SpriteRenderer>();
    Bal = FindOnPart<Balance>();
}

void BodyPartRef::Inspect(Fields& f) { f("Rb", Rb); }
