#include "characters/body/foot_alignment.h"

#include "characters/body/character.h"
#include "platform/fields.h"
#include "platform/time.h"

#include <cmath>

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
    Character* c = _character.Get();
    if (c && !(c->IsConscious && c->IsGrounded && Enabled)) return;
    Transform& t = transform();
    auto cast = [&](Vec2 offset) {
        Vec2 origin = t.position() + t.right() * offset.x + t.up() * offset.y;
        return Physics2D::Raycast(origin, Vec2::Down(), _rayLength, _groundLayer);
    };
    RaycastHit2D front = cast(frontRayOffset);
    RaycastHit2D back = cast(backRayOffset);
    const float k = 1.f - std::exp(-_rotationSpeed * Time::deltaTime());
    if (!front && !back) {
        t.SetLocalRotation(Mathf::LerpAngle(t.localRotation(), 0.f, k));
        return;
    }
    Vec2 n = front && back ? (front.normal + back.normal).Normalized() : (front ? front.normal : back.normal);
    const float target = std::atan2(n.y, n.x) * Mathf::Rad2Deg - 90.f;
    t.SetRotation(Mathf::LerpAngle(t.rotation(), target, k));
}
