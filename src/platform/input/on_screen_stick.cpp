/*
 * Turns pointer drags on a UI element into the value of a stick on a virtual gamepad. The enabled
 * sticks share one gamepad: the first to be enabled connects it and the last to be disabled
 * disconnects it. A press stores where the pointer went down, and a drag moves the element and
 * feeds the scaled offset to the control named by controlPath. Release, or being disabled
 * mid-drag, puts element and control back to rest.
 */
#include "platform/fields.h"
#include "platform/input.h"
#include "platform/ui/ui.h"

#include <algorithm>

namespace Input {
namespace {
struct VirtualPad {
    int users = 0;
    int device = -1;
};
VirtualPad& Pad() {
    static VirtualPad p;
    return p;
}
// "<Gamepad>/leftStick" → "leftStick".
std::string ControlOf(const std::string& path) {
    const size_t slash = path.find('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

int OnScreenStick::VirtualGamepadId() { return Pad().users > 0 ? Pad().device : -1; }

void OnScreenStick::Inspect(Fields& f) {
    f("movementRange", movementRange);
    f("controlPath", controlPath);
}

void OnScreenStick::OnEnable() {
    VirtualPad& p = Pad();
    // Connects again if the device has gone while other sticks still counted as users.
    if (p.users++ == 0 || !FindDevice(p.device)) p.device = ConnectGamepad("OnScreenGamepad", true);
    _rest = transform().localPosition();
    _restKnown = true;
}

void OnScreenStick::OnDisable() {
    // A stick switched off mid-drag lets go, so its gamepad stick never stays deflected.
    if (_held) {
        _held = false;
        transform().SetLocalPosition(_rest);
        Send({});
    }
    VirtualPad& p = Pad();
    if (p.users > 0 && --p.users == 0) {
        DisconnectDevice(p.device);
        p.device = -1;
    }
}

Vec2 OnScreenStick::ParentPoint(Vec2 screen) const {
    const Transform* parent = transform().parent();
    return parent ? parent->InverseTransformPoint(screen) : screen;
}

void OnScreenStick::OnPointerDown(const PointerEventData& e) {
    if (!_restKnown) _rest = transform().localPosition();
    _held = true;
    _pointerDown = ParentPoint(e.position);
}

void OnScreenStick::OnDrag(const PointerEventData& e) {
    if (!_held) return;
    Vec2 delta = ParentPoint(e.position) - _pointerDown;
    // The floor keeps the division below finite when movementRange is zero or negative.
    const float range = std::max(movementRange, 1e-3f);
    // With a range of 50, an offset of (60, 80) has length 100, is cut to (30, 40) and is sent as
    // (0.6, 0.8).
    if (delta.Magnitude() > range) delta = delta.Normalized() * range;
    transform().SetLocalPosition(_rest + delta);
    Send(delta / range);
}

void OnScreenStick::OnPointerUp(const PointerEventData&) {
    _held = false;
    transform().SetLocalPosition(_rest);
    Send({});
}

void OnScreenStick::Send(Vec2 v) {
    _value = v;
    if (Pad().device >= 0) FeedControl(Pad().device, ControlOf(controlPath), v);
}

}  // namespace Input
