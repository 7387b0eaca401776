#pragma once
// The event system: pointer input turned into pointer events on UI objects, the handler
// interfaces that receive them, and the raycasters that find what the pointer is over.
#include "platform/base/maths.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/pointer.h"
#include "platform/ui/ui_find.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class BaseRaycaster;
class Camera;
class Fields;

struct RaycastResult {
    Ref<GameObject> gameObject;
    Ref<BaseRaycaster> module;
    int depth = 0;         // draw order within its canvas, higher on top
    int sortingOrder = 0;  // of its canvas
    Vec2 screenPosition;
    bool isValid() const { return static_cast<bool>(gameObject); }
};

// Pointer ids: the mouse buttons; touches use their finger ids (0 and up).
inline constexpr int kMouseLeftPointerId = -1;
inline constexpr int kMouseRightPointerId = -2;
inline constexpr int kMouseMiddlePointerId = -3;

class PointerEventData {
public:
    int pointerId = kMouseLeftPointerId;
    PointerButton button = PointerButton::Left;
    Vec2 position;       // screen
    Vec2 delta;          // since the last frame
    Vec2 pressPosition;  // where the press began
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    Ref<GameObject> pointerEnter;     // the object under the pointer that handles enter/exit
    Ref<GameObject> pointerPress;     // the object that took the press
    Ref<GameObject> rawPointerPress;  // the object hit by the press
    Ref<GameObject> pointerDrag;      // the object that will receive drags
    Ref<GameObject> lastPress;        // the object of the previous press (click counting)
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;
    int clickCount = 0;
    float clickTime = 0.f;  // unscaled
    bool IsPointerMoving() const { return delta.SqrMagnitude() > 0.f; }
};

// Handler interfaces: a component implements the ones it wants; events go to the components of
// the nearest object (itself or up the tree) that has an active handler of that kind.
class IPointerEnterHandler { public: virtual ~IPointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData& e) = 0; };
class IPointerExitHandler { public: virtual ~IPointerExitHandler() = default; virtual void OnPointerExit(PointerEventData& e) = 0; };
class IPointerDownHandler { public: virtual ~IPointerDownHandler() = default; virtual void OnPointerDown(PointerEventData& e) = 0; };
class IPointerUpHandler { public: virtual ~IPointerUpHandler() = default; virtual void OnPointerUp(PointerEventData& e) = 0; };
class IPointerClickHandler { public: virtual ~IPointerClickHandler() = default; virtual void OnPointerClick(PointerEventData& e) = 0; };
class IInitializePotentialDragHandler { public: virtual ~IInitializePotentialDragHandler() = default; virtual void OnInitializePotentialDrag(PointerEventData& e) = 0; };
class IBeginDragHandler { public: virtual ~IBeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData& e) = 0; };
class IDragHandler { public: virtual ~IDragHandler() = default; virtual void OnDrag(PointerEventData& e) = 0; };
class IEndDragHandler { public: virtual ~IEndDragHandler() = default; virtual void OnEndDrag(PointerEventData& e) = 0; };
class ISelectHandler { public: virtual ~ISelectHandler() = default; virtual void OnSelect() = 0; };
class IDeselectHandler { public: virtual ~IDeselectHandler() = default; virtual void OnDeselect() = 0; };

namespace UI {
namespace detail {
// The handlers a call found on an object, taken before any of them runs. The lists are kept from
// call to call, one per level of a handler sending events again, so sending takes no new storage.
class FoundHandlers {
public:
    using List = std::vector<std::pair<void*, Ref<Component>>>;
    FoundHandlers();
    ~FoundHandlers();
    FoundHandlers(const FoundHandlers&) = delete;
    FoundHandlers& operator=(const FoundHandlers&) = delete;
    List& list() { return *_list; }
    // Gives the kept lists their room ahead (an event system does, when it is enabled).
    static void KeepRoom();

private:
    List _own;
    List* _list;
};
}  // namespace detail

// The object, itself or its nearest ancestor, that has an active and enabled H; nullptr if none.
template <class H>
GameObject* GetEventHandler(GameObject* go);
// Calls H's method on every active H component of `go`; true when there was one.
template <class H, class F>
bool Execute(GameObject* go, F&& call);
}  // namespace UI

template <class H>
GameObject* UI::GetEventHandler(GameObject* go) {
    for (GameObject* o = go; o; o = o->transform().parent() ? &o->transform().parent()->gameObject() : nullptr) {
        if (!o->IsAlive()) return nullptr;
        for (const auto& c : o->components())
            if (c->IsAlive() && c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) return o;
    }
    return nullptr;
}

template <class H, class F>
bool UI::Execute(GameObject* go, F&& call) {
    if (!go || !go->IsAlive()) return false;
    detail::FoundHandlers found;
    detail::FoundHandlers::List& handlers = found.list();
    for (const auto& c : go->components())
        if (c->IsAlive() && c->isActiveAndEnabled())
            if (auto* h = dynamic_cast<H*>(c.get())) handlers.emplace_back(static_cast<void*>(h), Ref<Component>(c.get()));
    // A handler may destroy the others; each is checked before its call.
    for (auto& [h, alive] : handlers)
        if (alive) call(*static_cast<H*>(h));
    return !handlers.empty();
}

// A pointer hit tester; switching one off (SetEnabled(false)) takes its canvas out of raycasts.
class BaseRaycaster : public Component {
public:
    // Appends the hits at `e.position`, in no particular order.
    virtual void Raycast(const PointerEventData& e, std::vector<RaycastResult>& out) = 0;
    virtual Camera* eventCamera() const { return nullptr; }
    // Enabled raycasters in creation order.
    static std::vector<BaseRaycaster*> All();
    static void All(std::vector<BaseRaycaster*>& out);

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// Hits the raycast-target graphics of the canvas on its object.
class GraphicRaycaster final : public BaseRaycaster {
public:
    void Raycast(const PointerEventData& e, std::vector<RaycastResult>& out) override;
    Camera* eventCamera() const override;
    Canvas* canvas() const { return UiFind<Canvas>(gameObject()); }
};

// Turns the frame's pointer input into pointer events on UI objects (run at the start of each
// frame, after the pointer is updated) and keeps the selected object.
class EventSystem final : public Component {
public:
    // The enabled event system (the most recently enabled one); nullptr when there is none.
    static EventSystem* current();

    // Whether navigation input (keys, pad) may move the selection.
    bool sendNavigationEvents = true;
    // Screen pixels the pointer must move from the press before a drag begins.
    int pixelDragThreshold = 10;

    GameObject* currentSelectedGameObject() const { return _selected.Get(); }
    void SetSelectedGameObject(GameObject* go);

    // Every hit at the event's position over every enabled raycaster, topmost first: higher canvas
    // sorting order first (screen-space canvases over world-space ones), then later drawn first.
    void RaycastAll(const PointerEventData& e, std::vector<RaycastResult>& out) const;
    // Whether the pointer (the mouse when -1, else a finger id) is over a UI object that a
    // raycast hits.
    bool IsPointerOverGameObject(int pointerId = kMouseLeftPointerId) const;
    // The state of a pointer this frame; nullptr when it is not tracked.
    const PointerEventData* GetPointerData(int pointerId) const;

    // Processes this frame's pointer input (the input step calls it).
    void Process();

    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    RaycastResult FirstHit(PointerEventData& e) const;
    void ProcessPointer(PointerEventData& e, const RaycastResult& hit, bool pressed, bool released, bool held,
                        bool trackHover);
    void Press(PointerEventData& e, const Ref<GameObject>& hit);
    void Release(PointerEventData& e, const Ref<GameObject>& hit);
    void Drag(PointerEventData& e);
    void Hover(PointerEventData& e, const Ref<GameObject>& hit);
    void Forget(PointerEventData& e);

    Ref<GameObject> _selected;
    std::map<int, PointerEventData> _pointers;
    mutable std::vector<RaycastResult> _hits;
    uint64_t _enabledOrder = 0;
    bool _selecting = false;
};

// Pointer callbacks as events, for code that would rather subscribe than implement handlers.
class PointerEvents final : public Component,
                            public IPointerDownHandler,
                            public IPointerUpHandler,
                            public IPointerClickHandler,
                            public IBeginDragHandler,
                            public IDragHandler,
                            public IEndDragHandler {
public:
    Event<PointerEventData&> onPointerDown, onPointerUp, onPointerClick, onBeginDrag, onDrag, onEndDrag;
    void OnPointerDown(PointerEventData& e) override { onPointerDown.Invoke(e); }
    void OnPointerUp(PointerEventData& e) override { onPointerUp.Invoke(e); }
    void OnPointerClick(PointerEventData& e) override { onPointerClick.Invoke(e); }
    void OnBeginDrag(PointerEventData& e) override { onBeginDrag.Invoke(e); }
    void OnDrag(PointerEventData& e) override { onDrag.Invoke(e); }
    void OnEndDrag(PointerEventData& e) override { onEndDrag.Invoke(e); }
};
