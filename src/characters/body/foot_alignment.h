#pragma once
#include "platform/object.h"
#include "platform/physics/physics.h"

class Character;

// Turns a foot toward the ground under it.
class FootAlignment final : public Component {
public:
    Ref<Character> _character;
    float _rayLength = 0.25f;
    LayerMask _groundLayer = LayerMask::All();
    float _rotationSpeed = 20.f;
    Vec2 frontRayOffset{0.1f, 0.f};
    Vec2 backRayOffset{-0.1f, 0.f};
    bool Enabled = true;
    void Inspect(Fields& f) override;

protected:
    void OnFrame() override;
};
