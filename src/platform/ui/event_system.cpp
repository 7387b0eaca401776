// The event system (pointer input -> pointer events) and the graphic raycaster.
#include "platform/ui/event_system.h"

#include "platform/fields.h"
#include "platform/render.h"
#include "platform/time.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_access.h"
#include "platform/ui/ui_find.h"
#include "platform/ui/ui_helpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Gives nullptr both for a null object and for one without a parent, so loops that climb the tree
// end by themselves.
GameObject* ParentObject(GameObject* go) {
    Transform* p = go ? go->transform().parent() : nullptr;
    return p ? &p->gameObject() : nullptr;
}

// An object counts as below itself; a null on either side gives false.
bool IsAtOrBelow(GameObject* go, GameObject* ancestor) {
    for (GameObject* o = go; o; o = ParentObject(o))
        if (o == ancestor) return true;
    return false;
}

// Lets an outer raycaster tell whether a nested canvas reports its own hits or must be covered
// from above.
bool HasEnabledRaycaster(const Canvas& c) {
    for (const auto& comp : c.gameObject().components())
        if (auto* r = UiAs<GraphicRaycaster>(comp.get()); r && r->isActiveAndEnabled()) return true;
    return false;
}

// Stamps event systems as they are enabled; the highest stamp decides which one is current.
uint64_t g_enableCounter = 0;

// Nesting depth served from kept storage. Deeper handler calls fall back to a list of their own,
// and deeper hovers add a new pair of chains.
constexpr size_t kKeptLevels = 8;
constexpr size_t kHandlerRoom = 16;
constexpr size_t kChainRoom = 32;

std::array<UI::detail::FoundHandlers::List, kKeptLevels>& KeptHandlerLists() {
    static std::array<UI::detail::FoundHandlers::List, kKeptLevels> kept;
    return kept;
}
// The number of FoundHandlers now alive, which is also the index of the list the next one takes.
size_t& HandlerLevel() {
    static size_t level = 0;
    return level;
}

// The objects a hover leaves and enters, taken before any handler runs (a handler may re-parent
// or destroy objects); one pair of lists per level of a handler hovering again.
struct HoverChains {
    std::vector<Ref<GameObject>> exits, enters;
};
// Held by pointer so that growing the vector in a nested hover does not move the chains an outer
// hover is still walking.
std::vector<std::unique_ptr<HoverChains>>& KeptHoverChains() {
    static std::vector<std::unique_ptr<HoverChains>> kept;
    return kept;
}

}  // namespace

// The level is read before it is raised: the first call takes list 0, the eighth nested call list
// 7, and the ninth its own _own.
UI::detail::FoundHandlers::FoundHandlers()
    : _list(HandlerLevel() < kKeptLevels ? &KeptHandlerLists()[HandlerLevel()] : &_own) {
    ++HandlerLevel();
}

// Objects must go in reverse order of creation, as locals in Execute do, or two live calls could
// share a list. Clearing keeps the capacity for the next call.
UI::detail::FoundHandlers::~FoundHandlers() {
    _list->clear();  // lets go of the handles now
    --HandlerLevel();
}

void UI::detail::FoundHandlers::KeepRoom() {
    for (List& l : KeptHandlerLists()) l.reserve(kHandlerRoom);
    auto& chains = KeptHoverChains();
    chains.reserve(kKeptLevels);
    while (chains.size() < kKeptLevels) chains.push_back(std::make_unique<HoverChains>());
    for (auto& c : chains) {
        c->exits.reserve(kChainRoom);
        c->enters.reserve(kChainRoom);
    }
}

std::vector<BaseRaycaster*> BaseRaycaster::All() {
    std::vector<BaseRaycaster*> out;
    All(out);
    return out;
}
// Creation order matters beyond this list: hits that tie in RaycastAll's stable sort stay in the
// order their raycasters ran.
void BaseRaycaster::All(std::vector<BaseRaycaster*>& out) {
    out.clear();
    for (BaseRaycaster* r : UiAccess::Raycasters())
        if (r->IsAlive() && r->isActiveAndEnabled()) out.push_back(r);
    UiAccess::StableSortSmall(out.begin(), out.end(), [](const BaseRaycaster* a, const BaseRaycaster* b) {
        return a->creationSequence() < b->creationSequence();
    });
}
void BaseRaycaster::OnEnable() { UiAccess::Raycasters().push_back(this); }
void BaseRaycaster::OnDisable() { std::erase(UiAccess::Raycasters(), this); }

Camera* GraphicRaycaster::eventCamera() const {
    Canvas* c = canvas();
    return c ? c->eventCamera() : nullptr;
}

namespace {
// Within one RaycastAll every raycaster reads the same canvases, so their batches are worked out
// once for the pass, by the first graphic raycaster that needs them.
struct RaycastPass {
    std::vector<UiBatch> batches;
    bool open = false;
    // Set once batches belongs to the current pass; the vector itself stays allocated between
    // passes.
    bool filled = false;
};
RaycastPass g_pass;
}  // namespace

// Finds the draw batches this canvas answers for, then walks their graphics and appends one result
// for each that blocks raycasts and contains the point. Sorting is left to RaycastAll.
void GraphicRaycaster::Raycast(const PointerEventData& e, std::vector<RaycastResult>& out) {
    Canvas* c = canvas();
    if (!c || !c->isActiveAndEnabled() || !UiFind<RectTransform>(c->gameObject())) return;
    const Camera* cam = eventCamera();
    // A screen point cannot be taken into world space without a camera.
    if (c->isWorldSpace() && !cam) return;

    static std::vector<UiBatch> alone;  // no raycast runs inside another
    std::vector<UiBatch>* list = &alone;
    if (g_pass.open) {
        if (!g_pass.filled) UiAccess::Batches(g_pass.batches);
        g_pass.filled = true;
        list = &g_pass.batches;
    } else {
        // A direct call outside RaycastAll has no shared pass, so it works out the batches for
        // itself.
        UiAccess::Batches(alone);
    }
    if (std::none_of(list->begin(), list->end(), [&](const UiBatch& b) { return b.canvas == c; })) {
        // A nested canvas drawn inside its parent's batch: raycast its own tree.
        UiBatch own{c, {}, 0, c->isWorldSpace()};
        const GameObject* above[64];
        int n = 0;
        // Climbs from the nearest parent to the root, collecting the objects whose groups affect
        // this canvas. A disabled canvas on the way hides the subtree, so there is nothing to hit.
        for (Transform* t = c->transform().parent(); t; t = t->parent()) {
            Canvas* pc = UiFind<Canvas>(t->gameObject());
            if (pc && !pc->enabled()) return;
            if (pc && (pc->isRootCanvas() || pc->overrideSorting) && own.sortingOrder == 0) own.sortingOrder = pc->sortingOrder;
            if (n < 64) above[n++] = &t->gameObject();
        }
        while (n > 0) UiAccess::ApplyGroups(*above[--n], own.start);
        // Goes into the local list and not the pass's, which later raycasters still have to read.
        alone.assign(1, own);
        list = &alone;
    }
    for (const UiBatch& b : *list) {
        // Takes the canvas's own batch and those of canvases below it that have no enabled
        // raycaster; a nested canvas with one is left to it.
        if (b.canvas != c && !(IsAtOrBelow(&b.canvas->gameObject(), &c->gameObject()) && !HasEnabledRaycaster(*b.canvas)))
            continue;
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

// With several enabled, the latest wins; once it is disabled the one enabled before it takes over
// again.
EventSystem* EventSystem::current() {
    EventSystem* best = nullptr;
    for (EventSystem* es : UiAccess::EventSystems())
        if (es->IsAlive() && es->isActiveAndEnabled() && (!best || es->_enabledOrder > best->_enabledOrder)) best = es;
    return best;
}

void EventSystem::OnEnable() {
    UI::Install();
    // Pointer events take their lists from kept storage: make its room now, while the scene loads.
    UI::detail::FoundHandlers::KeepRoom();
    _hits.reserve(32);
    _enabledOrder = ++g_enableCounter;
    UiAccess::EventSystems().push_back(this);
}

void EventSystem::OnDisable() {
    // Taken off the list first, so handlers run below no longer get this system from current().
    std::erase(UiAccess::EventSystems(), this);
    // Let go of whatever the pointers hold, so no control stays pressed.
    for (auto& [id, e] : _pointers) {
        // Sends the up event but no click, as the press was cut short and not completed.
        if (GameObject* press = e.pointerPress.Get())
            UI::Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
        if (GameObject* drag = e.pointerDrag.Get(); drag && e.dragging)
            UI::Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(e); });
        Hover(e, Ref<GameObject>());
    }
    _pointers.clear();
}

void EventSystem::SetSelectedGameObject(GameObject* go) {
    // Select and deselect handlers that try to change the selection are ignored, which keeps this
    // from recursing.
    if (_selecting) return;
    if (go == _selected.Get()) return;
    _selecting = true;
    GameObject* old = _selected.Get();
    // Stored before the handlers run, so they already see the new object in
    // currentSelectedGameObject().
    _selected = go;
    if (old) UI::Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
    if (go) UI::Execute<ISelectHandler>(go, [](ISelectHandler& h) { h.OnSelect(); });
    _selecting = false;
}

void EventSystem::RaycastAll(const PointerEventData& e, std::vector<RaycastResult>& out) const {
    out.clear();
    static std::vector<BaseRaycaster*> raycasters;
    BaseRaycaster::All(raycasters);
    const RectTransform::ReadPass pass;  // hit tests read the layout only
    // Opens the shared batch pass for this scope. Dropping the filled flag at both ends makes the
    // next pass work its batches out afresh.
    struct Open {
        Open() { g_pass.open = true; g_pass.filled = false; }
        ~Open() { g_pass.open = false; g_pass.filled = false; }
    } open;
    for (BaseRaycaster* r : raycasters) r->Raycast(e, out);
    // A hit whose module is gone or is not a graphic raycaster counts as world-space and sorts
    // behind.
    auto screenSpace = [](const RaycastResult& r) {
        auto* g = UiAs<GraphicRaycaster>(r.module.Get());
        Canvas* c = g ? g->canvas() : nullptr;
        return c && !c->isWorldSpace();
    };
    // Space is compared before order, so a screen-space hit with order 0 comes ahead of a
    // world-space hit with order 50.
    UiAccess::StableSortSmall(out.begin(), out.end(), [&](const RaycastResult& a, const RaycastResult& b) {
        const bool sa = screenSpace(a), sb = screenSpace(b);
        if (sa != sb) return sa;
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        return a.depth > b.depth;
    });
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    auto it = _pointers.find(pointerId);
    // Answers from the pointer's last processed raycast. For the right and middle buttons that can
    // be from an earlier frame, as they are skipped while idle.
    return it != _pointers.end() && it->second.pointerCurrentRaycast.isValid();
}

// The result points into the map and stays valid until that pointer is erased, so it should not be
// kept across frames.
const PointerEventData* EventSystem::GetPointerData(int pointerId) const {
    auto it = _pointers.find(pointerId);
    return it == _pointers.end() ? nullptr : &it->second;
}

RaycastResult EventSystem::FirstHit(PointerEventData& e) const {
    // Reuses one buffer, so the hits of an earlier call are overwritten.
    RaycastAll(e, _hits);
    return _hits.empty() ? RaycastResult{} : _hits.front();
}

void EventSystem::Process() {
    // Touches, each its own pointer.
    const std::vector<Touch>& touches = Pointer::touches();
    for (auto it = _pointers.begin(); it != _pointers.end();) {
        // Drops touches that vanished without an ended frame. Mouse ids are negative and pass over
        // this test.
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
            // Starting at the touch's own position makes the first delta zero instead of a jump
            // from the origin.
            e.position = t.position;
        }
        e.delta = t.position - e.position;
        e.position = t.position;
        const RaycastResult hit = FirstHit(e);
        // A touch that begins and ends in one frame is pressed and then released here, so a quick
        // tap can still click.
        ProcessPointer(e, hit, t.began, t.ended, !t.ended, true);
        if (t.ended) {
            // The release has already cleared the press and drag, so this normally sends just the
            // hover exits.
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
        // Subtracting the button's value from -1 gives each button its own negative id, clear of
        // the finger ids from 0 up.
        const int id = kMouseLeftPointerId - static_cast<int>(b);
        auto [it, fresh] = _pointers.try_emplace(id);
        PointerEventData& e = it->second;
        if (fresh) {
            e.pointerId = id;
            e.button = b;
            e.position = at;
        }
        e.delta = at - e.position;
        e.position = at;
        const bool pressed = Pointer::wasMouseButtonPressedThisFrame(b);
        const bool released = Pointer::wasMouseButtonReleasedThisFrame(b);
        const bool held = Pointer::isMouseButtonHeld(b);
        // Left runs each frame because it carries the hover; the others matter while pressed,
        // released or holding something. Position and delta are updated before the skip, so a
        // later press starts from a fresh position.
        const bool needed = b == PointerButton::Left || pressed || released || e.pointerPress || e.pointerDrag;
        if (!needed) continue;
        if (!cast) {
            hit = FirstHit(e);
            cast = true;
        }
        // Hover follows the left pointer alone, or one mouse move would send its enter and exit
        // events once per button.
        ProcessPointer(e, hit, pressed, released, held, b == PointerButton::Left);
    }
}

void EventSystem::ProcessPointer(PointerEventData& e, const RaycastResult& hit, bool pressed, bool released, bool held,
                                 bool trackHover) {
    e.pointerCurrentRaycast = hit;
    const Ref<GameObject> go = hit.gameObject;  // handlers may destroy it on the way
    // Hover goes first so an object hears enter before down; press goes before release so both can
    // happen in one frame.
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
    // Pressing a child of the selected object keeps the selection, since the nearest select
    // handler is still that object. Pressing elsewhere, or on nothing, clears it; choosing a new
    // one is left to handlers.
    if (_selected && UI::GetEventHandler<ISelectHandler>(hit.Get()) != _selected.Get()) SetSelectedGameObject(nullptr);

    // The nearest down handler takes the press. Without one, the nearest click handler is
    // remembered, so that Release can match it.
    Ref<GameObject> pressed = UI::GetEventHandler<IPointerDownHandler>(hit.Get());
    if (pressed) UI::Execute<IPointerDownHandler>(pressed.Get(), [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
    else pressed = UI::GetEventHandler<IPointerClickHandler>(hit.Get());

    const float now = Time::unscaledTime();
    // Presses on one object at 1.0, 1.2 and 1.4 s count 1, 2, 3; one at 2.0 s starts again at 1.
    // This runs after OnPointerDown, which therefore still sees the old count.
    if (pressed && pressed.Get() == e.lastPress.Get() && now - e.clickTime < 0.3f) ++e.clickCount;
    else e.clickCount = 1;
    e.clickTime = now;
    e.pointerPress = pressed;
    e.rawPointerPress = hit;
    e.lastPress = pressed;

    // The drag target is fixed at the press, so it keeps getting drags after the pointer has left
    // it.
    e.pointerDrag = UI::GetEventHandler<IDragHandler>(hit.Get());
    if (GameObject* drag = e.pointerDrag.Get())
        UI::Execute<IInitializePotentialDragHandler>(drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(e); });
}

void EventSystem::Release(PointerEventData& e, const Ref<GameObject>& hit) {
    if (GameObject* press = e.pointerPress.Get()) {
        // The up handler may destroy the object; the reference then gives null and the click test
        // below fails.
        const Ref<GameObject> pressRef = press;
        UI::Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
        GameObject* click = UI::GetEventHandler<IPointerClickHandler>(hit.Get());
        // A click needs the object under the pointer at release to lead to the same handler that
        // took the press. An empty hit, as Forget passes, gives none.
        if (click && click == pressRef.Get() && e.eligibleForClick)
            UI::Execute<IPointerClickHandler>(click, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
    }
    if (GameObject* drag = e.pointerDrag.Get(); drag && e.dragging)
        UI::Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(e); });
    // Cleared after the handlers, which can still read the press and drag. lastPress and the click
    // count stay, for counting the next press.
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
        // Compares squares to avoid a root: with a threshold of 10, a move of (6, 8) gives 100 and
        // begins the drag, while (6, 7) gives 85 and waits. A negative setting counts as 0.
        if (e.useDragThreshold && (e.position - e.pressPosition).SqrMagnitude() < threshold * threshold) return;
        UI::Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
        e.dragging = true;
    }
    // A drag takes the pointer from whatever was pressed: no click follows.
    if (GameObject* press = e.pointerPress.Get(); press && press != drag) {
        UI::Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
        e.eligibleForClick = false;
        e.pointerPress = nullptr;
        e.rawPointerPress = nullptr;
    }
    // Read again because the begin and up handlers may have destroyed the target.
    if ((drag = e.pointerDrag.Get())) UI::Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(e); });
}

void EventSystem::Hover(PointerEventData& e, const Ref<GameObject>& hit) {
    GameObject* old = e.pointerEnter.Get();
    GameObject* go = hit.Get();
    if (old == go) return;
    GameObject* common = nullptr;
    // Finds the nearest ancestor shared by the old and new objects. Moving between siblings A and
    // B under one panel exits A and enters B, and the panel hears nothing. With either side null
    // there is none, and the whole chain is told.
    for (GameObject* a = old; a && go; a = ParentObject(a))
        if (IsAtOrBelow(go, a)) {
            common = a;
            break;
        }
    auto& kept = KeptHoverChains();
    static size_t depth = 0;
    if (kept.size() <= depth) kept.push_back(std::make_unique<HoverChains>());
    HoverChains& chains = *kept[depth];
    // Clears the chains and steps back a level on leaving, so the lists hold no references between
    // hovers.
    struct Level {
        size_t& depth;
        HoverChains& chains;
        ~Level() {
            chains.exits.clear();
            chains.enters.clear();
            --depth;
        }
    } level{++depth, chains};
    std::vector<Ref<GameObject>>& exits = chains.exits;
    std::vector<Ref<GameObject>>& enters = chains.enters;
    for (GameObject* a = old; a && a != common; a = ParentObject(a)) exits.emplace_back(a);
    for (GameObject* a = go; a && a != common; a = ParentObject(a)) enters.emplace_back(a);
    // Set before the handlers run, so one that causes another hover starts from the new object.
    e.pointerEnter = hit;
    // Destroyed objects give null here, which Execute skips.
    for (const Ref<GameObject>& a : exits)
        UI::Execute<IPointerExitHandler>(a.Get(), [&](IPointerExitHandler& h) { h.OnPointerExit(e); });
    for (const Ref<GameObject>& a : enters)
        UI::Execute<IPointerEnterHandler>(a.Get(), [&](IPointerEnterHandler& h) { h.OnPointerEnter(e); });
}

void EventSystem::Forget(PointerEventData& e) {
    // Ends a held press or drag before the hover exits, so a control hears up before exit.
    if (e.pointerPress || e.pointerDrag) Release(e, Ref<GameObject>());
    Hover(e, Ref<GameObject>());
}

void EventSystem::Inspect(Fields& f) {
    f("sendNavigationEvents", sendNavigationEvents);
    f("pixelDragThreshold", pixelDragThreshold);
}
