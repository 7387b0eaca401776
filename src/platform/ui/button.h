#pragma once
// Selectables (the base of the controls) and buttons.
#include "platform/base/maths.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/persistent_call.h"
#include "platform/ui/event_system.h"

#include <cstdint>
#include <string>
#include <vector>

class Fields;
class Graphic;

struct ColorBlock {
    Color normalColor = Color::White();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1.f};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.f};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1.f};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1.f;
    void Inspect(Fields& f);
};

// Base of the controls: interactable state, pressed / highlighted / selected / disabled looks.
class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    enum class Transition : uint8_t { None, ColorTint, SpriteSwap };
    enum class State : uint8_t { Normal, Highlighted, Pressed, Selected, Disabled };

    bool interactable() const { return _interactable; }
    void SetInteractable(bool on);
    // Its own flag and every canvas group above it.
    bool IsInteractable() const;
    bool IsPressed() const { return _pointerDown && isActiveAndEnabled(); }
    State currentState() const;

    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    // The graphic whose look follows the state; the graphic on the same object when unset.
    Ref<Graphic> targetGraphic;
    std::string highlightedSprite, pressedSprite, selectedSprite, disabledSprite;  // SpriteSwap

    void Select();
    Graphic* target() const;
    // Fields: interactable, transition ("None", "ColorTint", "SpriteSwap"), colors, targetGraphic,
    // highlightedSprite, pressedSprite, selectedSprite, disabledSprite.
    void Inspect(Fields& f) override;

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnSelect() override { UpdateLook(); }
    void OnDeselect() override { UpdateLook(); }

protected:
    void OnEnable() override { UpdateLook(); }
    void OnDisable() override;
    void OnLateFrame() override { UpdateLook(); }
    void UpdateLook();

private:
    bool _interactable = true;
    bool _pointerDown = false;
    bool _pointerInside = false;
};

// Raises onClick when pressed and released over it with the left button while interactable.
class Button : public Selectable, public IPointerClickHandler {
public:
    Event<> onClick;
    // Calls bound in the scene file; they run before the code subscribers of onClick.
    std::vector<PersistentCall> persistentOnClick;
    // Fields: those of Selectable, and "onClick" (a list of bound calls).
    void Inspect(Fields& f) override;
    void OnPointerClick(PointerEventData& e) override;
};
