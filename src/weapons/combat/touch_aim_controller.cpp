/*
 * Moves a stored world aim point by finger drags, or by mouse drags when there is no usable touch,
 * and writes it to the character each late frame. Touch tracking is switched with the component,
 * and a flag keeps the enable and disable calls paired.
 */
#include "weapons/combat/touch_aim_controller.h"

#include "characters/body/character.h"
#include "platform/fields.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/ui/pointer.h"
#include "platform/ui/ui.h"
#include "weapons/input/mobile_controls.h"

Vec2 ClampAimPoint(Vec2 point, Vec2 centre, float radius) {
    const Vec2 offset = point - centre;
    if (offset.Magnitude() <= radius) return point;
    return centre + offset.Normalized() * radius;
}

void TouchAimController::Inspect(Fields& f) {
    f("aimSensitivity", aimSensitivity);
    f("aimClampRadius", aimClampRadius);
}

void TouchAimController::OnCreate() { _character = GetComponent<Character>(); }

void TouchAimController::OnEnable() {
    if (_tracking) return;
    Input::EnableTouchTracking();
    _tracking = true;
}

void TouchAimController::OnDisable() {
    if (!_tracking) return;
    Input::DisableTouchTracking();
    _tracking = false;
}

void TouchAimController::OnStart() { _aimWorldPoint = transform().position() + Vec2{3.f, 3.f}; }

void TouchAimController::OnLateFrame() {
    Character* c = _character.Get();
    if (!c) return;
    if (!_cam) _cam = Camera::main();
    Camera* cam = _cam.Get();
    const float screenHeight = static_cast<float>(std::max(1, Screen::height()));
    // An orthographic view is twice orthographicSize high, so size 5 on 1000 pixels gives 0.01
    // units per pixel. Without a camera, drags move nothing.
    const float worldPerPixel = cam ? 2.f * cam->orthographicSize / screenHeight : 0.f;

    const Input::ActiveTouch* aim = nullptr;
    for (const Input::ActiveTouch& t : Input::activeTouches()) {
        if (MobileControls::IsTouchClaimedByStick(t.touchId)) continue;
        // With −1 the first unclaimed touch is adopted; after that only its id matches, so a
        // second finger cannot pull the aim.
        if (_aimTouchId == -1 || t.touchId == _aimTouchId) {
            aim = &t;
            break;
        }
    }
    if (aim) {
        _aimTouchId = aim->touchId;
        if (aim->phase != TouchPhase::Began) {
            // Scales by density so that equal finger travel moves the aim equally: at 192 dpi each
            // pixel counts half.
            const float dpi = Screen::dpi() > 0.f ? Screen::dpi() : 96.f;
            _aimWorldPoint += aim->delta * (worldPerPixel * (96.f / dpi) * RuntimeAimSensitivity());
        }
    } else {
        _aimTouchId = -1;
        if (Pointer::mousePresent() && Pointer::isMouseButtonHeld(PointerButton::Left) &&
            !Pointer::wasMouseButtonPressedThisFrame(PointerButton::Left))
            _aimWorldPoint += Pointer::mouseDelta() * (worldPerPixel * RuntimeAimSensitivity());
    }
    const Transform* torso = c->LowerTorso.transform();
    // The clamped point is stored, so dragging past the radius builds up no excess to undo.
    _aimWorldPoint = ClampAimPoint(_aimWorldPoint, torso ? torso->position() : transform().position(), aimClampRadius);
    c->AimMode = AimMode::WorldPoint;
    c->AimWorldPoint = _aimWorldPoint;
}
