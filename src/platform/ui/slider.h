#pragma once
// Sliders: a value between two ends, set by pressing or dragging.
#include "platform/base/maths.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/ui/button.h"
#include "platform/ui/event_system.h"

#include <cstdint>

class Fields;
class RectTransform;

// A value between two ends, set by pressing or dragging along it. The fill rectangle's anchors
// cover the value's share; the handle's anchors sit at the value.
class Slider : public Selectable, public IInitializePotentialDragHandler, public IDragHandler {
public:
    enum class Direction : uint8_t { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    Direction direction() const { return _direction; }
    void SetDirection(Direction d);

    float minValue() const { return _minValue; }
    float maxValue() const { return _maxValue; }
    void SetMinValue(float v);
    void SetMaxValue(float v);
    bool wholeNumbers() const { return _wholeNumbers; }
    void SetWholeNumbers(bool whole);

    float value() const;
    // Clamped (and rounded for whole numbers); onValueChanged only when the value changes.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t);

    Event<float> onValueChanged;

    // Fields: those of Selectable, fillRect, handleRect, direction ("LeftToRight", "RightToLeft",
    // "BottomToTop", "TopToBottom"), minValue, maxValue, wholeNumbers, value.
    void Inspect(Fields& f) override;

    void OnPointerDown(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }
    void OnDrag(PointerEventData& e) override;

protected:
    void OnEnable() override;

private:
    void Set(float v, bool notify);
    float Clamp(float v) const;
    void UpdateVisuals();
    bool ValueFromPointer(const PointerEventData& e);
    bool Reversed() const { return _direction == Direction::RightToLeft || _direction == Direction::TopToBottom; }
    int AxisIndex() const { return _direction == Direction::LeftToRight || _direction == Direction::RightToLeft ? 0 : 1; }

    Direction _direction = Direction::LeftToRight;
    float _minValue = 0.f;
    float _maxValue = 1.f;
    bool _wholeNumbers = false;
    float _value = 0.f;
    Vec2 _grabOffset;
};
