#pragma once
// Drives an on-screen stick from the UI's pointer events and remembers which finger holds it,
// so the touch look and the touch aim leave that finger alone.
#include "platform/object.h"
#include "platform/ui/ui.h"

namespace Input {
class OnScreenStick;
}

class CustomStickManager final : public Component,
                                 public IPointerDownHandler,
                                 public IDragHandler,
                                 public IPointerUpHandler {
public:
    // A touch counts as the stick's finger when it lies this close to the press (pixels, squared).
    static constexpr float FINGER_MATCH_SQR_DISTANCE = 625.f;

    int MoveFingerId() const { return _moveFingerId; }
    Ref<Input::OnScreenStick> _stick;

    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnDisable() override;

private:
    int _moveFingerId = -1;
};
