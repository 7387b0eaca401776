#include "weapons/input/custom_stick_manager.h"

#include "platform/fields.h"
#include "platform/input.h"

void CustomStickManager::Inspect(Fields& f) { f("_stick", _stick); }

void CustomStickManager::OnCreate() {
    if (!_stick) _stick = GetComponent<Input::OnScreenStick>();
}

void CustomStickManager::OnPointerDown(PointerEventData& e) {
    for (const Input::ActiveTouch& t : Input::activeTouches()) {
        if (!t.inProgress()) continue;
        if ((t.screenPosition - e.position).SqrMagnitude() < FINGER_MATCH_SQR_DISTANCE) {
            _moveFingerId = t.touchId;
            break;
        }
    }
    Input::OnScreenStick* stick = _stick.Get();
    if (!stick) return;
    // Pressed at the stick's base, so it re-centres there, then pulled to the finger.
    PointerEventData atBase = e;
    atBase.position = transform().position();
    stick->OnPointerDown(atBase);
    stick->OnDrag(e);
}

void CustomStickManager::OnDrag(PointerEventData& e) {
    if (Input::OnScreenStick* stick = _stick.Get()) stick->OnDrag(e);
}

void CustomStickManager::OnPointerUp(PointerEventData& e) {
    _moveFingerId = -1;
    if (Input::OnScreenStick* stick = _stick.Get()) stick->OnPointerUp(e);
}

void CustomStickManager::OnDisable() {
    // Hidden mid-drag (the pause menu hides the touch controls): the finger is free again.
    _moveFingerId = -1;
}
