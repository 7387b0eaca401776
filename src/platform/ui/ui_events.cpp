// The event system (pointer input -> pointer events), the graphic raycaster, and the controls.
#include "platform/fields.h"
#include "platform/render.h"
#include "platform/time.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_internal.h"

#include <algorithm>
#include <cmath>

namespace {

// Returns null both for a null object and for one without a parent, so the loops that climb with
// it end by themselves at the top of the hierarchy.
GameObject* ParentObject(GameObject* go) {
    Transform* p = go ? go->transform().parent() : nullptr;
    return p ? &p->gameObject() : nullptr;
}

// An object counts as below itself. A null `go` gives false, since the climb never starts.
bool IsAtOrBelow(GameObject* go, GameObject* ancestor) {
    for (GameObject* o = go; o; o = ParentObject(o))
        if (o == ancestor) return true;
    return false;
}

// A disabled raycaster counts as none. Raycast uses this to decide whether a nested canvas answers
// for its own graphics or leaves them to a canvas above.
bool HasEnabledRaycaster(const Canvas& c) {
    for (const auto& comp : c.gameObject().components())
        if (auto* r = dynamic_cast<GraphicRaycaster*>(comp.get()); r && r->isActiveAndEnabled()) return true;
    return false;
}

// Incremented before use, so the first event system enabled gets 1. EventSystem::current picks the
// highest number, meaning the one enabled last.
uint64_t g_enableCounter = 0;

}  // namespace

// ---- raycasters -----------------------------------------------------------------------------------

std::vector<BaseRaycaster*> BaseRaycaster::All() {
    // The result is a fresh copy, so the registered list may change while a caller loops over it.
    std::vector<BaseRaycaster*> out;
    for (BaseRaycaster* r : UiAccess::Raycasters())
        if (r->IsAlive() && r->isActiveAndEnabled()) out.push_back(r);
    // The registered list is in the order of enabling. Sorting by creation gives a fixed order
    // that toggling a component does not alter, and RaycastAll's stable sort falls back on it for
    // ties.
    std::sort(out.begin(), out.end(),
              [](const BaseRaycaster* a, const BaseRaycaster* b) { return a->creationSequence() < b->creationSequence(); });
    return out;
}
void BaseRaycaster::OnEnable() { UiAccess::Raycasters().push_back(this); }
void BaseRaycaster::OnDisable() { std::erase(UiAccess::Raycasters(), this); }

Camera* GraphicRaycaster::eventCamera() const {
    Canvas* c = canvas();
    return c ? c->eventCamera() : nullptr;
}

// Appends every hit to `out` without clearing or ranking it; RaycastAll does both. A world-space
// canvas needs a camera to turn the pointer position into a hit, so without one it yields nothing.
// Screen-space canvases go on with a null camera.
void GraphicRaycaster::Raycast(const PointerEventData& e, std::vector<RaycastResult>& out) {
    Canvas* c = canvas();
    if (!c || !c->isActiveAndEnabled() || !c->GetComponent<RectTransform>()) return;
    const Camera* cam = eventCamera();
    if (c->isWorldSpace() && !cam) return;

    std::vector<UiBatch> batches = UiAccess::Batches();
    if (std::none_of(batches.begin(), batches.end(), [&](const UiBatch& b) { return b.canvas == c; })) {
        // A nested canvas drawn inside its parent's batch: raycast its own tree.
        UiBatch own{c, {}, 0, c->isWorldSpace()};
        std::vector<const GameObject*> above;
        for (Transform* t = c->transform().parent(); t; t = t->parent()) {
            Canvas* pc = t->gameObject().GetComponent<Canvas>();
            // A disabled canvas hides everything beneath it, so this one is not drawn and must not
            // be hit either.
            if (pc && !pc->enabled()) return;
            if (pc && (pc->isRootCanvas() || pc->overrideSorting) && own.sortingOrder == 0) own.sortingOrder = pc->sortingOrder;
            above.push_back(&t->gameObject());
        }
        // The climb gathered the ancestors from nearest to farthest, so they are applied in
        // reverse, outermost first, the order in which Walk would meet them. The canvas's own
        // object is left out because Walk applies its groups itself.
        for (auto it = above.rbegin(); it != above.rend(); ++it) UiAccess::ApplyGroups(**it, own.start);
        batches = {own};
    }
    for (const UiBatch& b : batches) {
        // Besides its own batch, this raycaster covers separately sorted canvases beneath it that
        // have no enabled raycaster. If root R holds nested canvas N, R reports N's graphics until
        // N gets an enabled raycaster of its own; from then on R skips them, or each would be
        // reported twice.
        if (b.canvas != c && !(IsAtOrBelow(&b.canvas->gameObject(), &c->gameObject()) && !HasEnabledRaycaster(*b.canvas)))
            continue;
        // Walk numbers every active graphic, including those rejected here, so `depth` is the draw
        // position in the batch: a higher number was drawn later and lies on top.
        UiAccess::Walk(b, [&](Graphic& g, const UiGroupState& s, int depth) {
            if (!g.raycastTarget || !s.blocksRaycasts) return;
            if (!g.Raycast(e.position, cam)) return;
            RaycastResult r;
            r.gameObject = &g.gameObject();
            r.module = this;
            r.depth = depth;
            r.sortingOrder = b.sortingOrder;
            r.screenPosition = e.position;
            out.push_back(r);
        });
    }
}

// ---- event system ---------------------------------------------------------------------------------

EventSystem* EventSystem::current() {
    EventSystem* best = nullptr;
    for (EventSystem* es : UiAccess::EventSystems())
        if (es->IsAlive() && es->isActiveAndEnabled() && (!best || es->_enabledOrder > best->_enabledOrder)) best = es;
    return best;
}

void EventSystem::OnEnable() {
    UI::Install();
    _enabledOrder = ++g_enableCounter;
    UiAccess::EventSystems().push_back(this);
}

void EventSystem::OnDisable() {
    // Unregistering comes first, so current() no longer finds this system while the handlers below
    // run.
    std::erase(UiAccess::EventSystems(), this);
    // Let go of whatever the pointers hold, so no control stays pressed.
    for (auto& [id, e] : _pointers) {
        if (GameObject* press = e.pointerPress.Get())
            UI::Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
        if (GameObject* drag = e.pointerDrag.Get(); drag && e.dragging)
            UI::Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(e); });
        Hover(e, Ref<GameObject>());
    }
    _pointers.clear();
}

void EventSystem::SetSelectedGameObject(GameObject* go) {
    // Blocks re-entry: a handler that changes the selection from within OnSelect or OnDeselect is
    // ignored, which keeps the two events paired and prevents endless recursion.
    if (_selecting) return;
    if (go == _selected.Get()) return;
    _selecting = true;
    GameObject* old = _selected.Get();
    // Stored before either event is sent, so a control that asks for its state in OnDeselect
    // already sees itself as no longer selected.
    _selected = go;
    if (old) UI::Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
    if (go) UI::Execute<ISelectHandler>(go, [](ISelectHandler& h) { h.OnSelect(); });
    _selecting = false;
}

// Leaves the topmost hit first. Screen space beats world space, then the higher sorting order
// wins, then the greater depth. A hit with order 1 and depth 2 therefore comes before one with
// order 0 and depth 7, because depth only compares graphics of equal order.
void EventSystem::RaycastAll(const PointerEventData& e, std::vector<RaycastResult>& out) const {
    out.clear();
    for (BaseRaycaster* r : BaseRaycaster::All()) r->Raycast(e, out);
    auto screenSpace = [](const RaycastResult& r) {
        auto* g = dynamic_cast<GraphicRaycaster*>(r.module.Get());
        Canvas* c = g ? g->canvas() : nullptr;
        return c && !c->isWorldSpace();
    };
    std::stable_sort(out.begin(), out.end(), [&](const RaycastResult& a, const RaycastResult& b) {
        const bool sa = screenSpace(a), sb = screenSpace(b);
        if (sa != sb) return sa;
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        return a.depth > b.depth;
    });
}

// Answers from the raycast stored by the last processing of that pointer and casts nothing itself.
// An unknown id gives false.
bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    auto it = _pointers.find(pointerId);
    return it != _pointers.end() && it->second.pointerCurrentRaycast.isValid();
}

const PointerEventData* EventSystem::GetPointerData(int pointerId) const {
    auto it = _pointers.find(pointerId);
    return it == _pointers.end() ? nullptr : &it->second;
}

RaycastResult EventSystem::FirstHit(PointerEventData& e) const {
    // `_hits` is a member so that its storage is reused from one cast to the next.
    RaycastAll(e, _hits);
    return _hits.empty() ? RaycastResult{} : _hits.front();
}

void EventSystem::Process() {
    // Touches, each its own pointer.
    const std::vector<Touch>& touches = Pointer::touches();
    for (auto it = _pointers.begin(); it != _pointers.end();) {
        // Catches touches that vanished without a frame marked as ended. Negative ids do not
        // belong to touches and are left alone. Forget must run before the erase, while the entry
        // still exists.
        if (it->first >= 0 && !Pointer::FindTouch(it->first)) {
            Forget(it->second);
            it = _pointers.erase(it);
        } else {
            ++it;
        }
    }
    for (const Touch& t : touches) {
        auto [it, fresh] = _pointers.try_emplace(t.fingerId);
        PointerEventData& e = it->second;
        if (fresh) {
            e.pointerId = t.fingerId;
            e.button = PointerButton::Left;
            // Starting at the current position makes the first delta zero rather than a jump from
            // the origin.
            e.position = t.position;
        }
        // The delta has to be taken before the position is overwritten: going from (10, 10) to
        // (14, 10) gives (4, 0).
        e.delta = t.position - e.position;
        e.position = t.position;
        const RaycastResult hit = FirstHit(e);
        // A touch that begins and ends in the same frame is pressed and then released within this
        // one call, so a quick tap can still click. Forget comes afterwards and sends the
        // remaining exit events.
        ProcessPointer(e, hit, t.began, t.ended, !t.ended, true);
        if (t.ended) {
            Forget(e);
            _pointers.erase(it);
        }
    }
    // The mouse: one pointer per button, sharing one raycast.
    if (!Pointer::mousePresent()) return;
    const Vec2 at = Pointer::mousePosition();
    RaycastResult hit;
    bool cast = false;
    for (PointerButton b : {PointerButton::Left, PointerButton::Right, PointerButton::Middle}) {
        const int id = kMouseLeftPointerId - static_cast<int>(b);
        auto [it, fresh] = _pointers.try_emplace(id);
        PointerEventData& e = it->second;
        if (fresh) {
            e.pointerId = id;
            e.button = b;
            e.position = at;
        }
        e.delta = at - e.position;
        // Position is tracked even for buttons that are skipped below, so the delta on a later
        // press covers one frame and not the whole time the button was idle.
        e.position = at;
        const bool pressed = Pointer::wasMouseButtonPressedThisFrame(b);
        const bool released = Pointer::wasMouseButtonReleasedThisFrame(b);
        const bool held = Pointer::isMouseButtonHeld(b);
        // The left entry is processed every frame because it carries the hover. The other buttons
        // matter only while they change or still hold an object.
        const bool needed = b == PointerButton::Left || pressed || released || e.pointerPress || e.pointerDrag;
        if (!needed) continue;
        if (!cast) {
            hit = FirstHit(e);
            cast = true;
        }
        // Only the left button tracks hover; otherwise one mouse movement would send enter and
        // exit events once for each button.
        ProcessPointer(e, hit, pressed, released, held, b == PointerButton::Left);
    }
}

void EventSystem::ProcessPointer(PointerEventData& e, const RaycastResult& hit, bool pressed, bool released, bool held,
                                 bool trackHover) {
    e.pointerCurrentRaycast = hit;
    const Ref<GameObject> go = hit.gameObject;  // handlers may destroy it on the way
    // Hover goes first, so an object receives its enter event before the press. On the frame of
    // the press no drag is considered, even if the pointer moved.
    if (trackHover) Hover(e, go);
    if (pressed) Press(e, go);
    if (released) Release(e, go);
    else if (held && !pressed) Drag(e);
}

void EventSystem::Press(PointerEventData& e, const Ref<GameObject>& hit) {
    e.eligibleForClick = true;
    e.delta = {};
    e.dragging = false;
    e.useDragThreshold = true;
    e.pressPosition = e.position;
    e.pointerPressRaycast = e.pointerCurrentRaycast;
    // Pressing anywhere outside the selected object clears the selection. This happens before the
    // down handlers, since Selectable::OnPointerDown may then select the new object.
    if (_selected && UI::GetEventHandler<ISelectHandler>(hit.Get()) != _selected.Get()) SetSelectedGameObject(nullptr);

    Ref<GameObject> pressed = UI::GetEventHandler<IPointerDownHandler>(hit.Get());
    if (pressed) UI::Execute<IPointerDownHandler>(pressed.Get(), [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
    else pressed = UI::GetEventHandler<IPointerClickHandler>(hit.Get());

    const float now = Time::unscaledTime();
    // Counts quick repeated presses on one object, each measured from the press before it. Presses
    // at 1.0, 1.2 and 1.6 s count 1, 2, 1, as the last gap of 0.4 s is too long. Unscaled time
    // keeps this independent of the game's time scale.
    if (pressed && pressed.Get() == e.lastPress.Get() && now - e.clickTime < 0.3f) ++e.clickCount;
    else e.clickCount = 1;
    e.clickTime = now;
    e.pointerPress = pressed;
    e.rawPointerPress = hit;
    e.lastPress = pressed;

    // Looked up separately from the pressed object, so pressing a button inside a draggable panel
    // holds both: the button for the click and the panel for the drag.
    e.pointerDrag = UI::GetEventHandler<IDragHandler>(hit.Get());
    if (GameObject* drag = e.pointerDrag.Get())
        UI::Execute<IInitializePotentialDragHandler>(drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(e); });
}

void EventSystem::Release(PointerEventData& e, const Ref<GameObject>& hit) {
    if (GameObject* press = e.pointerPress.Get()) {
        // The up handler may destroy the pressed object. The Ref then no longer yields it, so the
        // comparison below fails and no click is sent.
        const Ref<GameObject> pressRef = press;
        UI::Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
        GameObject* click = UI::GetEventHandler<IPointerClickHandler>(hit.Get());
        // A click needs the release to land on the same handler as the press, and no drag to have
        // taken the pointer in between.
        if (click && click == pressRef.Get() && e.eligibleForClick)
            UI::Execute<IPointerClickHandler>(click, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
    }
    if (GameObject* drag = e.pointerDrag.Get(); drag && e.dragging)
        UI::Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(e); });
    e.eligibleForClick = false;
    e.dragging = false;
    e.pointerPress = nullptr;
    e.rawPointerPress = nullptr;
    e.pointerDrag = nullptr;
}

void EventSystem::Drag(PointerEventData& e) {
    GameObject* drag = e.pointerDrag.Get();
    if (!drag || !e.IsPointerMoving()) return;
    if (!e.dragging) {
        const float threshold = static_cast<float>(std::max(0, pixelDragThreshold));
        // Measures the whole distance since the press, not this frame's step, and compares squares
        // to avoid a root. With a threshold of 10, an offset of (6, 7) gives 85 < 100 and waits,
        // while (8, 7) gives 113 and starts the drag.
        if (e.useDragThreshold && (e.position - e.pressPosition).SqrMagnitude() < threshold * threshold) return;
        UI::Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
        e.dragging = true;
    }
    // A drag takes the pointer from whatever was pressed: no click follows.
    if (GameObject* press = e.pointerPress.Get(); press && press != drag) {
        // When the pressed object is also the dragged one, as with a Slider, this is skipped and
        // the control stays pressed until the release.
        UI::Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
        e.eligibleForClick = false;
        e.pointerPress = nullptr;
        e.rawPointerPress = nullptr;
    }
    // Read again because the handlers above may have destroyed the object.
    if ((drag = e.pointerDrag.Get())) UI::Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(e); });
}

void EventSystem::Hover(PointerEventData& e, const Ref<GameObject>& hit) {
    GameObject* old = e.pointerEnter.Get();
    GameObject* go = hit.Get();
    if (old == go) return;
    GameObject* common = nullptr;
    // Finds the nearest ancestor shared by the old and new objects, which gets no event since the
    // pointer never left it. Moving from Panel/A/Icon to Panel/B exits Icon and then A, and enters
    // B; Panel hears nothing. With no new object the whole old chain is exited.
    for (GameObject* a = old; a && go; a = ParentObject(a))
        if (IsAtOrBelow(go, a)) {
            common = a;
            break;
        }
    // The chains are taken before any handler runs (a handler may re-parent or destroy objects).
    std::vector<Ref<GameObject>> exits, enters;
    for (GameObject* a = old; a && a != common; a = ParentObject(a)) exits.emplace_back(a);
    for (GameObject* a = go; a && a != common; a = ParentObject(a)) enters.emplace_back(a);
    e.pointerEnter = hit;
    for (const Ref<GameObject>& a : exits)
        UI::Execute<IPointerExitHandler>(a.Get(), [&](IPointerExitHandler& h) { h.OnPointerExit(e); });
    for (const Ref<GameObject>& a : enters)
        UI::Execute<IPointerEnterHandler>(a.Get(), [&](IPointerEnterHandler& h) { h.OnPointerEnter(e); });
}

void EventSystem::Forget(PointerEventData& e) {
    // The empty hit means nothing lies under the pointer, so whatever was held gets its up and
    // end-drag events but no click.
    if (e.pointerPress || e.pointerDrag) Release(e, Ref<GameObject>());
    Hover(e, Ref<GameObject>());
}

void EventSystem::Inspect(Fields& f) {
    f("sendNavigationEvents", sendNavigationEvents);
    f("pixelDragThreshold", pixelDragThreshold);
}

// ---- selectable -----------------------------------------------------------------------------------

void ColorBlock::Inspect(Fields& f) {
    f("normalColor", normalColor);
    f("highlightedColor", highlightedColor);
    f("pressedColor", pressedColor);
    f("selectedColor", selectedColor);
    f("disabledColor", disabledColor);
    f("colorMultiplier", colorMultiplier);
}

void Selectable::SetInteractable(bool on) {
    if (on == _interactable) return;
    _interactable = on;
    // The press is dropped here, so enabling the control again does not show it pressed.
    // `_pointerInside` is kept, because the pointer may still be over it.
    if (!on) _pointerDown = false;
    UpdateLook();
}

bool Selectable::IsInteractable() const { return _interactable && UI::GroupsAllowInteraction(gameObject()); }

// The order of the tests is the priority: a selected control shows Selected even while the pointer
// hovers over it, and one that cannot be used shows Disabled whatever else holds.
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
    // A control that is switched off shows Normal, not Disabled; the disabled look is for active
    // controls that cannot be used.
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
        // The multiplier applies to alpha too, and each channel is capped at 1: 0.6 with a
        // multiplier of 2 gives 1, not 1.2.
        g->SetTintColor({Mathf::Clamp01(c.r * m), Mathf::Clamp01(c.g * m), Mathf::Clamp01(c.b * m), Mathf::Clamp01(c.a * m)});
    } else {
        // Removes a tint left over from an earlier ColorTint transition.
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
        // Under SpriteSwap the override is set in every state, so returning to Normal drops the
        // previous one. Under other transitions the image is touched only if it still carries an
        // override.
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
    // Recorded even when the control cannot be used; currentState tests for Disabled first, so it
    // does not show as pressed.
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
    // Checked again at the click, since the button may have been disabled between press and
    // release.
    if (e.button != PointerButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
    PersistentCalls::Invoke(persistentOnClick, gameObject().name + " onClick");
    onClick.InvokeEach();
}

void Button::Inspect(Fields& f) {
    Selectable::Inspect(f);
    f("onClick", persistentOnClick);
}

// ---- slider ---------------------------------------------------------------------------------------

float Slider::Clamp(float v) const {
    if (!std::isfinite(v)) v = _minValue;
    // The limits may be given in reverse: a minimum of 10 and a maximum of 0 clamp to 0..10.
    const float lo = std::min(_minValue, _maxValue), hi = std::max(_minValue, _maxValue);
    v = Mathf::Clamp(v, lo, hi);
    if (_wholeNumbers) v = std::round(v);
    return v;
}

float Slider::value() const { return _value; }

void Slider::Set(float v, bool notify) {
    v = Clamp(v);
    // Compares the clamped value, so dragging on past the end of the range does not notify again.
    const bool changed = v != _value;
    _value = v;
    // Runs even when the value is unchanged, because a new limit moves the handle: 5 sits halfway
    // in 0..10 but a quarter of the way in 0..20.
    UpdateVisuals();
    if (changed && notify) onValueChanged.InvokeEach(v);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::SetMinValue(float v) {
    if (!std::isfinite(v) || v == _minValue) return;
    _minValue = _wholeNumbers ? std::round(v) : v;
    // Clamps the current value to the new range and notifies if that changes it: with a value of
    // 3, raising the minimum from 0 to 5 gives 5.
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
    // Equal limits leave no range to divide by, so the position is taken as the start.
    if (Mathf::Approximately(_minValue, _maxValue)) return 0.f;
    return Mathf::InverseLerp(_minValue, _maxValue, _value);
}

void Slider::SetNormalizedValue(float t) { SetValue(Mathf::LerpUnclamped(_minValue, _maxValue, Mathf::Clamp01(t))); }

void Slider::UpdateVisuals() {
    const float t = normalizedValue();
    const int axis = AxisIndex();
    // Writes only the coordinate along the slider's direction; the anchors across it stay as laid
    // out.
    auto at = [axis](Vec2& v, float x) { (axis == 0 ? v.x : v.y) = x; };
    if (RectTransform* fill = fillRect.Get()) {
        Vec2 lo = fill->anchorMin(), hi = fill->anchorMax();
        auto* image = fill->GetComponent<Image>();
        if (image && image->type() == ImageType::Filled) {
            // A filled image shows the amount itself, so its rectangle spans the full length;
            // shrinking that too would apply the value twice.
            image->SetFillAmount(t);
            at(lo, 0.f);
            at(hi, 1.f);
        } else if (Reversed()) {
            // At t = 0.25 a reversed fill covers 0.75 to 1, while the normal one below covers 0 to
            // 0.25.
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

bool Slider::ValueFromPointer(const PointerEventData& e) {
    RectTransform* area = nullptr;
    // The handle's parent is preferred because the handle's anchors are fractions of that
    // rectangle, so the pointer is measured on the same scale. The fill's parent serves sliders
    // without a handle.
    if (RectTransform* h = handleRect.Get()) area = h->parentRect();
    if (!area)
        if (RectTransform* f = fillRect.Get()) area = f->parentRect();
    if (!area) return false;
    // Uses the camera of the original press, so a drag keeps working after the pointer leaves the
    // slider.
    const BaseRaycaster* module = e.pointerPressRaycast.module.Get();
    const Camera* cam = module ? module->eventCamera() : nullptr;
    Vec2 local;
    if (!UI::ScreenPointToLocalPointInRectangle(*area, e.position - _grabOffset, cam, local)) return false;
    const Rect r = area->rect();
    const int axis = AxisIndex();
    const float length = axis == 0 ? r.width : r.height;
    if (!(length > 0.f)) return false;
    // With xMin -100, width 200 and a local x of 50, t is 150 / 200 = 0.75. On a 0..10 slider that
    // sets 7.5, or 2.5 when reversed.
    float t = Mathf::Clamp01(((axis == 0 ? local.x : local.y) - (axis == 0 ? r.xMin() : r.yMin())) / length);
    if (Reversed()) t = 1.f - t;
    SetNormalizedValue(t);
    return true;
}

void Slider::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (e.button != PointerButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
    // Cleared on every press, or the offset from an earlier handle grab would shift a press on the
    // track.
    _grabOffset = {};
    const BaseRaycaster* module = e.pointerPressRaycast.module.Get();
    const Camera* cam = module ? module->eventCamera() : nullptr;
    // Grabbing the handle keeps it under the pointer instead of jumping its centre there.
    if (RectTransform* h = handleRect.Get(); h && UI::RectangleContainsScreenPoint(*h, e.position, cam)) {
        Vec2 local;
        if (UI::ScreenPointToLocalPointInRectangle(*h, e.position, cam, local)) {
            const Vec2 centre = UI::WorldToScreenPoint(cam, h->transform().TransformPoint(h->rect().center()));
            // In screen pixels: grabbing at x 130 a handle centred at 124 stores 6, and
            // ValueFromPointer subtracts it, so dragging to 150 puts the centre at 144.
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
    // Brings the stored value within the limits and refreshes fill and handle without telling
    // listeners, as nobody changed the value.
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
    // The value goes through a local and then Set, so what `f` leaves in it is clamped and shown.
    // It must come after the limits and wholeNumbers, which the clamping depends on.
    float v = _value;
    f("value", v);
    Set(v, false);
}
