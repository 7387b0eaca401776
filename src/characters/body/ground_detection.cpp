/*
 * Tells whether anything on the target layers lies within the ray's length straight below a point,
 * by default the component's own position.
 */
#include "characters/body/ground_detection.h"

#include "platform/fields.h"

bool GroundDetection::IsGrounded() const { return IsGroundedAt(transform().position()); }

bool GroundDetection::IsGroundedAt(Vec2 origin) const {
    return Physics2D::RaycastAny(origin, Vec2::Down(), _rayDistance, _targetLayers);
}

void GroundDetection::Inspect(Fields& f) {
    f("_rayDistance", _rayDistance);
    f.Layers("_targetLayers", _targetLayers.bits);
}
