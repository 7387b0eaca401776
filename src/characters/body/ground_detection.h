#pragma once
#include "platform/object.h"
#include "platform/physics/physics.h"

// A ground probe: one short ray straight down from the probe's position.
class GroundDetection final : public Component {
public:
    float _rayDistance = 0.4f;
    LayerMask _targetLayers = LayerMask::All();

    bool IsGrounded() const;
    // The same probe from `origin`, the probe's own world position, when the caller already has it.
    bool IsGroundedAt(Vec2 origin) const;
    void Inspect(Fields& f) override;
};
