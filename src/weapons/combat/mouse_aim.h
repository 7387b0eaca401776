#pragma once
// Point to aim: the character aims at the mouse, within a radius around its lower torso.
#include "platform/base/maths.h"
#include "platform/object.h"

class Camera;
class Character;

class MouseAim final : public Component {
public:
    float aimClampRadius = 8.f;
    float aimAngleOffset = 0.f;  // degrees
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnLateFrame() override;

private:
    Ref<Character> _character;
    Ref<Camera> _cam;
    // A mouse counts once it has moved or pressed in this scene: where it rested before (or the
    // origin at a cold start) must not aim, nor turn, the idle character.
    bool _mouseSeen = false;
};
