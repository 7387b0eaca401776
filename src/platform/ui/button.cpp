// Selectables and buttons.
#include "platform/ui/button.h"

#include "platform/fields.h"
#include "platform/render.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_helpers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

// Turns pointer, selection and interactable state into the look of a control, and clicks into
// calls. The pointer handlers only set flags and then call UpdateLook, which derives the state
// afresh through currentState and pushes a tint, and for images an override sprite, to the target
// graphic. Since no state is stored, a change in a canvas group or in the selection shows at the
// next UpdateLook.
void ColorBlock::Inspect(Fields& f) {
    f("normalColor", normalColor);
    f("highlightedColor", highlightedColor);
    f("pressedColor", pressedColor);
    f("selectedColor", selectedColor);
    f("disabledColor", disabledColor);
    f("colorMultiplier", colorMultiplier);
}

// Dropping the press here keeps a control that is switched off and on again while the button is
// held from coming back as Pressed.
void Selectable::SetInteractable(bool on) {
    if (on == _interactable) return;
    _interactable = on;
    if (!on) _pointerDown = false;
    UpdateLook();
}

bool Selectable::IsInteractable() const { return _interactable && UI::GroupsAllowInteraction(gameObject()); }

// The order of the tests is the priority: a selected control under the pointer reports Selected,
// not Highlighted, and Disabled hides all others.
Selectable::State Selectable::currentState() const {
    if (!IsInteractable()) return State::Disabled;
    if (IsPressed()) return State::Pressed;
    EventSystem* es = EventSystem::current();
    if (es && es->currentSelectedGameObject() == &gameObject()) return State::Selected;
    if (_pointerInside) return State::Highlighted;
    return State::Normal;
}

Graphic* Selectable::target() const {
    if (Graphic* g = targetGraphic.Get()) return g;
    return GetComponent<Graphic>();
}

void Selectable::Select() {
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(&gameObject());
}

void Selectable::UpdateLook() {
    Graphic* g = target();
    if (!g) return;
    // An inactive or disabled component takes the Normal look; Disabled is kept for active
    // controls that are not interactable.
    const State state = isActiveAndEnabled() ? currentState() : State::Normal;
    if (transition == Transition::ColorTint) {
        Color c = colors.normalColor;
        switch (state) {
            case State::Normal: break;
            case State::Highlighted: c = colors.highlightedColor; break;
            case State::Pressed: c = colors.pressedColor; break;
            case State::Selected: c = colors.selectedColor; break;
            case State::Disabled: c = colors.disabledColor; break;
        }
        const float m = colors.colorMultiplier;
        // The multiplier scales alpha too: with 2, the default disabled colour goes from 0.78 and
        // alpha 0.5 to full white at alpha 1.
        g->SetTintColor({Mathf::Clamp01(c.r * m), Mathf::Clamp01(c.g * m), Mathf::Clamp01(c.b * m), Mathf::Clamp01(c.a * m)});
    } else {
        // Replaces a tint left behind when the transition was ColorTint before.
        g->SetTintColor(Color::White());
    }
    if (auto* image = dynamic_cast<Image*>(g)) {
        std::string sprite;
        if (transition == Transition::SpriteSwap) {
            switch (state) {
                case State::Normal: break;
                case State::Highlighted: sprite = highlightedSprite; break;
                case State::Pressed: sprite = pressedSprite; break;
                case State::Selected: sprite = selectedSprite; break;
                case State::Disabled: sprite = disabledSprite; break;
            }
        }
        // Outside SpriteSwap this runs only while an override is set, so one left from an earlier
        // SpriteSwap is removed, as is one set by other code.
        if (transition == Transition::SpriteSwap || !image->overrideSprite().empty()) image->SetOverrideSprite(sprite);
    }
}

void Selectable::OnDisable() {
    _pointerDown = false;
    _pointerInside = false;
    UpdateLook();
}

void Selectable::OnPointerDown(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    if (IsInteractable())
        if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(&gameObject());
    // Recorded even when not interactable; currentState tests Disabled first, so the press stays
    // hidden unless interaction is allowed while the button is still held.
    _pointerDown = true;
    UpdateLook();
}

void Selectable::OnPointerUp(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    _pointerDown = false;
    UpdateLook();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    _pointerInside = true;
    UpdateLook();
}

void Selectable::OnPointerExit(PointerEventData&) {
    _pointerInside = false;
    UpdateLook();
}

void Selectable::Inspect(Fields& f) {
    f("interactable", _interactable);
    f.Enum("transition", transition,
           {{"None", Transition::None}, {"ColorTint", Transition::ColorTint}, {"SpriteSwap", Transition::SpriteSwap}});
    f("colors", colors);
    f("targetGraphic", targetGraphic);
    f("highlightedSprite", highlightedSprite);
    f("pressedSprite", pressedSprite);
    f("selectedSprite", selectedSprite);
    f("disabledSprite", disabledSprite);
}

void Button::OnPointerClick(PointerEventData& e) {
    // Checked again at the click, because the control may have been disabled since the press.
    if (e.button != PointerButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
    // Where the calls come from, for their warnings: written on the stack when the name fits.
    constexpr std::string_view suffix = " onClick";
    const std::string& name = gameObject().name;
    char where[128];
    // The suffix takes 8 bytes, so names of up to 120 bytes fit; longer ones build a string
    // instead. No terminator is written, hence the explicit length of the view, which is valid
    // only during the call.
    if (name.size() + suffix.size() <= sizeof where) {
        std::copy(name.begin(), name.end(), where);
        std::copy(suffix.begin(), suffix.end(), where + name.size());
        PersistentCalls::Invoke(persistentOnClick, std::string_view(where, name.size() + suffix.size()));
    } else {
        PersistentCalls::Invoke(persistentOnClick, name + std::string(suffix));
    }
    onClick.InvokeEach();
}

void Button::Inspect(Fields& f) {
    Selectable::Inspect(f);
    f("onClick", persistentOnClick);
}
