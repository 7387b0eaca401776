/*
 * Each late frame, turns the mouse's screen position into a world point and writes it, clamped
 * around the lower torso, to the character's aim fields. Nothing is written until the mouse has
 * moved or a button has been held since the component was enabled.
 */
#include "weapons/combat/mouse_aim.h"

#include "characters/body/character.h"
#include "platform/fields.h"
#include "platform/render.h"
#include "platform/ui/pointer.h"
#include "weapons/combat/touch_aim_controller.h"

void MouseAim::Inspect(Fields& f) {
    f("aimClampRadius", aimClampRadius);
    f("aimAngleOffset", aimAngleOffset);
}

void MouseAim::OnCreate() { _character = GetComponent<Character>(); }

void MouseAim::OnEnable() { _mouseSeen = false; }

void MouseAim::OnLateFrame() {
    Character* c = _character.Get();
    if (!c || !Pointer::mousePresent()) return;
    if (!_mouseSeen) {
        const Vec2 d = Pointer::mouseDelta();
        _mouseSeen = d.x != 0.f || d.y != 0.f || Pointer::isMouseButtonHeld(PointerButton::Left) ||
                     Pointer::isMouseButtonHeld(PointerButton::Right);
        if (!_mouseSeen) return;
    }
    if (!_cam) _cam = Camera::main();
    Camera* cam = _cam.Get();
    if (!cam) return;
    const Transform* torso = c->LowerTorso.transform();
    const Vec2 centre = torso ? torso->position() : transform().position();
    Vec2 offset = cam->ScreenToWorldPoint(Pointer::mousePosition()) - centre;
    // Only the offset from the torso is rotated, so the angle setting swings the aim around the
    // character without changing its distance.
    if (aimAngleOffset != 0.f) offset = offset.Rotated(aimAngleOffset);
    c->AimMode = AimMode::WorldPoint;
    c->AimWorldPoint = ClampAimPoint(centre + offset, centre, aimClampRadius);
}
