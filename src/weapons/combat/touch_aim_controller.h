#pragma once
// Drag to aim: a finger (or the mouse with its left button held) moves the character's aim point
// relative to where it was, within a radius around the lower torso.
#include "platform/base/maths.h"
#include "platform/object.h"

class Camera;
class Character;

class TouchAimController final : public Component {
public:
    static constexpr float AimSensitivityMultiplier = 1.2f;
    float aimSensitivity = 1.f;
    float aimClampRadius = 8.f;  // world units

    float RuntimeAimSensitivity() const { return aimSensitivity * AimSensitivityMultiplier; }
    Vec2 aimWorldPoint() const { return _aimWorldPoint; }
    int aimTouchId() const { return _aimTouchId; }
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnStart() override;
    void OnLateFrame() override;

private:
    Ref<Character> _character;
    Ref<Camera> _cam;
    Vec2 _aimWorldPoint;
    int _aimTouchId = -1;
    bool _tracking = false;
};

// The aim point within `radius` of `centre`, along the same direction.
Vec2 ClampAimPoint(Vec2 point, Vec2 centre, float radius);
