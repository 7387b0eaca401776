#include "characters/body/foot_alignment.h"

#include "characters/body/character.h"
#include "platform/fields.h"
#include "platform/time.h"

#include <cmath>
#include <limits>

void FootAlignment::Inspect(Fields& f) {
    f("_character", _character);
    f("_rayLength", _rayLength);
    f.Layers("_groundLayer", _groundLayer.bits);
    f("_rotationSpeed", _rotationSpeed);
    f("frontRayOffset", frontRayOffset);
    f("backRayOffset", backRayOffset);
    f("Enabled", Enabled);
}

void FootAlignment::OnFrame() {
    Character* c = _characterKnown.Get(_character);
    if (c && !(c->IsConscious && c->IsGrounded && Enabled)) return;
    // The foot's pose read once from its slot (the rays change no pose), its axes from one sine
    // and cosine for both rays.
    if (!_pose) _pose = transform().poseSlot();
    const uint32_t slot = _pose;
    const Vec2 position = Poses::Position(slot);
    const Vec2 scale = Poses::Scale(slot);
    const float rotation = Poses::Rotation(slot);
    const float sx = scale.x < 0.f ? -1.f : 1.f, sy = scale.y < 0.f ? -1.f : 1.f;
    const float r = rotation * Mathf::Deg2Rad;
    const float cs = std::cos(r), sn = std::sin(r);
    auto turn = [cs, sn](Vec2 v) { return Vec2{v.x * cs - v.y * sn, v.x * sn + v.y * cs}; };
    const Vec2 right = turn({1.f * sx, 0.f * sy});
    const Vec2 up = turn({0.f * sx, 1.f * sy});
    // Only hit or miss and the normal matter here: the probe skips the collider and body lookups.
    auto cast = [&](Vec2 offset, RayPoint& hit) {
        Vec2 origin = position + right * offset.x + up * offset.y;
        return Physics2D::RaycastPoint(origin, Vec2::Down(), _rayLength, _groundLayer, hit);
    };
    RayPoint frontHit, backHit;
    const bool front = cast(frontRayOffset, frontHit);
    const bool back = cast(backRayOffset, backHit);
    // Every foot turns at the same speed with the same frame time: the easing factor is worked
    // out again only when either changes.
    const float dt = Time::deltaTime();
    if (dt != _easedDt || _rotationSpeed != _easedSpeed) {
        _easedDt = dt;
        _easedSpeed = _rotationSpeed;
        _ease = 1.f - std::exp(-_rotationSpeed * dt);
    }
    const float k = _ease;
    if (!front && !back) {
        Poses::SetLocalRotation(slot, Mathf::LerpAngle(Poses::LocalRotation(slot), 0.f, k));
        return;
    }
    Vec2 n = front && back ? (frontHit.normal + backHit.normal).Normalized()
                           : (front ? frontHit.normal : backHit.normal);
    const float target = std::atan2(n.y, n.x) * Mathf::Rad2Deg - 90.f;
    Poses::SetRotation(slot, Mathf::LerpAngle(rotation, target, k));
}
