#pragma once
#include "platform/object.h"
#include "platform/physics/physics.h"

#include <cstdint>
#include <limits>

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

private:
    uint32_t _pose = 0;  // the transform's pose slot, once looked up
    RememberedRef<Character> _characterKnown;
    // The easing factor and the speed and frame time it was worked out for (NaN: none yet).
    float _ease = 0.f;
    float _easedSpeed = std::numeric_limits<float>::quiet_NaN();
    float _easedDt = std::numeric_limits<float>::quiet_NaN();
};
