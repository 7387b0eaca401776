#pragma once
// A straight line from the held weapon's muzzle along its aim, drawn by a stretched sprite.
#include "platform/base/maths.h"
#include "platform/event.h"
#include "platform/object.h"

class Character;
class SpriteRenderer;

class AimLine final : public Component {
public:
    Ref<SpriteRenderer> rends;  // the beam; found on this object or below it when not set
    float range = 5.f;
    float width = 0.04f;
    Ref<Transform> characterTransform;
    bool requireHeldWeapon = false;

    void SetRange(float length) { range = length; }
    void OnCharacterDied();
    Vec2 start() const { return _start; }
    Vec2 end() const { return _end; }
    Character* owner() const;
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnLateFrame() override;

private:
    void Draw();
    Ref<Character> _character;
    Subscription _onDie;
    Vec2 _start, _end;
};
