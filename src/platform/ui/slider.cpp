// Sliders.
#include "platform/ui/slider.h"

#include "platform/fields.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_helpers.h"

#include <algorithm>
#include <cmath>

// The ends are sorted first, so a range that runs downwards, such as 10 to 0, clamps like 0 to 10.
// NaN and infinity become _minValue.
float Slider::Clamp(float v) const {
    if (!std::isfinite(v)) v = _minValue;
    const float lo = std::min(_minValue, _maxValue), hi = std::max(_minValue, _maxValue);
    v = Mathf::Clamp(v, lo, hi);
    if (_wholeNumbers) v = std::round(v);
    return v;
}

float Slider::value() const { return _value; }

// Visuals are refreshed even when the value stays the same, because the range around it may have
// moved. The event comes last, so a listener that reads the slider finds the new value and
// anchors.
void Slider::Set(float v, bool notify) {
    v = Clamp(v);
    const bool changed = v != _value;
    _value = v;
    UpdateVisuals();
    if (changed && notify) onValueChanged.InvokeEach(v);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::SetMinValue(float v) {
    if (!std::isfinite(v) || v == _minValue) return;
    _minValue = _wholeNumbers ? std::round(v) : v;
    Set(_value, true);
}
void Slider::SetMaxValue(float v) {
    if (!std::isfinite(v) || v == _maxValue) return;
    _maxValue = _wholeNumbers ? std::round(v) : v;
    Set(_value, true);
}
void Slider::SetWholeNumbers(bool whole) {
    if (whole == _wholeNumbers) return;
    _wholeNumbers = whole;
    Set(_value, true);
}
void Slider::SetDirection(Direction d) {
    _direction = d;
    UpdateVisuals();
}

float Slider::normalizedValue() const {
    if (Mathf::Approximately(_minValue, _maxValue)) return 0.f;
    return Mathf::InverseLerp(_minValue, _maxValue, _value);
}

// Rounding can move the result: 0.25 on a whole-number range of 0 to 10 gives 2.5, stored as 3, so
// the handle lands at 0.3.
void Slider::SetNormalizedValue(float t) { SetValue(Mathf::LerpUnclamped(_minValue, _maxValue, Mathf::Clamp01(t))); }

// Anchors across the slider's axis are read and written back unchanged. With a share of 0.3,
// RightToLeft makes the fill span 0.7 to 1 and puts the handle at 0.7.
void Slider::UpdateVisuals() {
    const float t = normalizedValue();
    const int axis = AxisIndex();
    auto at = [axis](Vec2& v, float x) { (axis == 0 ? v.x : v.y) = x; };
    if (RectTransform* fill = fillRect.Get()) {
        Vec2 lo = fill->anchorMin(), hi = fill->anchorMax();
        auto* image = fill->GetComponent<Image>();
        // A Filled image cuts itself to the share, so its rectangle spans the whole axis;
        // narrowing that too would apply the share twice.
        if (image && image->type() == ImageType::Filled) {
            image->SetFillAmount(t);
            at(lo, 0.f);
            at(hi, 1.f);
        } else if (Reversed()) {
            at(lo, 1.f - t);
            at(hi, 1.f);
        } else {
            at(lo, 0.f);
            at(hi, t);
        }
        fill->SetAnchors(lo, hi);
    }
    if (RectTransform* handle = handleRect.Get()) {
        Vec2 lo = handle->anchorMin(), hi = handle->anchorMax();
        const float p = Reversed() ? 1.f - t : t;
        at(lo, p);
        at(hi, p);
        handle->SetAnchors(lo, hi);
    }
}

// Measures along the handle's parent, because the handle's anchors are fractions of that
// rectangle; the fill's parent stands in when there is no handle area. False means the value was
// left alone.
bool Slider::ValueFromPointer(const PointerEventData& e) {
    RectTransform* area = nullptr;
    if (RectTransform* h = handleRect.Get()) area = h->parentRect();
    if (!area)
        if (RectTransform* f = fillRect.Get()) area = f->parentRect();
    if (!area) return false;
    const BaseRaycaster* module = e.pointerPressRaycast.module.Get();
    const Camera* cam = module ? module->eventCamera() : nullptr;
    Vec2 local;
    if (!UI::ScreenPointToLocalPointInRectangle(*area, e.position - _grabOffset, cam, local)) return false;
    const Rect r = area->rect();
    const int axis = AxisIndex();
    const float length = axis == 0 ? r.width : r.height;
    if (!(length > 0.f)) return false;
    // With xMin -100 and width 200, a local x of 50 gives 150 / 200 = 0.75, or 0.25 when reversed.
    float t = Mathf::Clamp01(((axis == 0 ? local.x : local.y) - (axis == 0 ? r.xMin() : r.yMin())) / length);
    if (Reversed()) t = 1.f - t;
    SetNormalizedValue(t);
    return true;
}

void Slider::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (e.button != PointerButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
    // Cleared on each accepted press, so a press on the track does not inherit the offset of an
    // earlier handle grab.
    _grabOffset = {};
    const BaseRaycaster* module = e.pointerPressRaycast.module.Get();
    const Camera* cam = module ? module->eventCamera() : nullptr;
    // Grabbing the handle keeps it under the pointer instead of jumping its centre there.
    if (RectTransform* h = handleRect.Get(); h && UI::RectangleContainsScreenPoint(*h, e.position, cam)) {
        Vec2 local;
        if (UI::ScreenPointToLocalPointInRectangle(*h, e.position, cam, local)) {
            // The offset is in screen pixels: a press at x 305 on a handle centred at 300 stores
            // 5, which ValueFromPointer takes off again during the drag.
            const Vec2 centre = UI::WorldToScreenPoint(cam, h->transform().TransformPoint(h->rect().center()));
            _grabOffset = e.position - centre;
        }
        return;
    }
    ValueFromPointer(e);
}

void Slider::OnDrag(PointerEventData& e) {
    if (e.button != PointerButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
    ValueFromPointer(e);
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    Set(_value, false);
}

void Slider::Inspect(Fields& f) {
    Selectable::Inspect(f);
    f("fillRect", fillRect);
    f("handleRect", handleRect);
    f.Enum("direction", _direction,
           {{"LeftToRight", Direction::LeftToRight},
            {"RightToLeft", Direction::RightToLeft},
            {"BottomToTop", Direction::BottomToTop},
            {"TopToBottom", Direction::TopToBottom}});
    f("minValue", _minValue);
    f("maxValue", _maxValue);
    f("wholeNumbers", _wholeNumbers);
    // The value is read after the ends and wholeNumbers because Set clamps against them: 5 in a
    // range of 0 to 10 would be cut to 1 under the default ends.
    float v = _value;
    f("value", v);
    Set(v, false);
}
