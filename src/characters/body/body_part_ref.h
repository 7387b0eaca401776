#pragma once
// One body-part slot of a character: its rigid body, sprite renderer and balance.
#include "platform/object.h"

class Balance;
class Fields;
class Rigidbody2D;
class SpriteRenderer;

struct BodyPartRef {
    Ref<Rigidbody2D> Rb;
    Ref<SpriteRenderer> Sr;
    Ref<Balance> Bal;

    GameObject* PartObject() const;
    Transform* transform() const;
    template <class T>
    T* FindOnPart() const {
        GameObject* go = PartObject();
        return go ? go->GetComponent<T>() : nullptr;
    }
    // Looks up the renderer and balance on the rigid body's object.
    void CacheComponents();
    void Inspect(Fields& f);
};
