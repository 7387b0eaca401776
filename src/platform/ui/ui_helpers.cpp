// Making UI objects and canvases, screen <-> rectangle mapping, and the UI's installation.
#include "platform/ui/ui_helpers.h"

#include "platform/scene.h"

#include "platform/loop.h"
#include "platform/render.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/pointer.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_access.h"
#include "platform/ui/ui_find.h"

#include <algorithm>
#include <cmath>

namespace UI {

GameObject* CreateObject(std::string name, Transform* parent) {
    GameObject* go = CreateGameObject(std::move(name), parent);
    go->AddComponent<RectTransform>();
    return go;
}

GameObject* CreateCanvas(std::string name, int sortingOrder) {
    GameObject* go = CreateGameObject(std::move(name));
    go->AddComponent<RectTransform>();
    go->AddComponent<CanvasScaler>();
    Canvas* c = go->AddComponent<Canvas>();
    c->sortingOrder = sortingOrder;
    go->AddComponent<GraphicRaycaster>();
    // Settles the rectangle now, so that children can be laid out against it as soon as the canvas
    // is returned.
    c->rectTransform()->ForceUpdateRectTransforms();
    return go;
}

RectTransform* RectOf(GameObject& go) { return UiFind<RectTransform>(go); }

// On a screen canvas world and screen coordinates are the same; on a world-space one the given
// camera, or else the canvas's own, converts. Returns false and leaves `world` unset when there is
// no camera.
bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vec2 screenPoint, const Camera* camera, Vec2& world) {
    Canvas* c = rect.canvas();
    if (c && c->isWorldSpace()) {
        const Camera* cam = camera ? camera : c->eventCamera();
        if (!cam) return false;
        // The camera call takes y from the other edge: on a screen 1080 high, 200 becomes 880.
        world = cam->ScreenToWorldPoint({screenPoint.x, static_cast<float>(Screen::height()) - screenPoint.y});
        return true;
    }
    world = screenPoint;
    return true;
}

bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vec2 screenPoint, const Camera* camera, Vec2& local) {
    Vec2 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, world)) return false;
    const Vec2 s = rect.transform().lossyScale();
    // A rectangle scaled to zero on either axis cannot be mapped back to local coordinates, so it
    // contains no point.
    if (s.x == 0.f || s.y == 0.f) return false;
    local = rect.transform().InverseTransformPoint(world);
    return true;
}

bool RectangleContainsScreenPoint(const RectTransform& rect, Vec2 screenPoint, const Camera* camera) {
    Vec2 local;
    return ScreenPointToLocalPointInRectangle(rect, screenPoint, camera, local) && rect.rect().Contains(local);
}

Vec2 WorldToScreenPoint(const Camera* camera, Vec2 world) {
    if (!camera) return world;
    return camera->WorldToScreenPoint(world);
}

namespace {
// Kept between calls (nothing inside calls back here), with room from the UI's start, so measuring
// a panel as it opens takes nothing from the heap.
std::vector<RectTransform*>& KeptBoundsRects() {
    static std::vector<RectTransform*> rects = [] {
        std::vector<RectTransform*> v;
        v.reserve(128);
        return v;
    }();
    return rects;
}
}  // namespace

// The box, in root's local space, round each RectTransform on `child` and below. All corners are
// converted one by one, since rotation or scale can make any of them the outermost. With no
// rectangles the result is an empty Rect.
Rect CalculateRelativeRectTransformBounds(const Transform& root, const Transform& child) {
    std::vector<RectTransform*>& rects = KeptBoundsRects();
    // The list is shared between calls: clearing drops the last call's pointers but keeps the
    // room.
    rects.clear();
    child.gameObject().GetComponentsInChildren(rects);
    if (rects.empty()) return {};
    Vec2 lo{Mathf::Infinity, Mathf::Infinity}, hi{-Mathf::Infinity, -Mathf::Infinity};
    for (RectTransform* r : rects)
        for (Vec2 p : r->GetWorldCorners()) {
            const Vec2 q = root.InverseTransformPoint(p);
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
        }
    return Rect::MinMax(lo.x, lo.y, hi.x, hi.y);
}

// Climbs from `go` until a group forbids interaction or one ignores its parents; with no group at
// all the answer is yes.
bool GroupsAllowInteraction(const GameObject& go) {
    for (const Transform* t = &go.transform(); t; t = t->parent()) {
        bool stop = false;
        for (const auto& c : t->gameObject().components()) {
            auto* g = UiAs<CanvasGroup>(c.get());
            if (!g || !g->IsAlive() || !g->enabled()) continue;
            if (!g->interactable) return false;
            // Only noted here, so the remaining groups on the same object can still refuse before
            // the climb ends.
            stop |= g->ignoreParentGroups;
        }
        if (stop) return true;
    }
    return true;
}

}  // namespace UI

namespace UI {
void Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The first call reserves room for 128 rectangles, so this one moves that allocation to
    // installation.
    KeptBoundsRects();
    Pointer::Install();
    Loop::AddHook(LoopHook::Input, [] {
        Canvas::ForceUpdateCanvases();
        if (EventSystem* es = EventSystem::current()) es->Process();
    });
    UiPass::SetSource([](std::vector<UiDraw>& out) { UiAccess::CollectDraws(out); }, /*inPlace=*/true);
    // Static, so the subscription outlives this call and goes on serving later scene loads.
    static Subscription loaded = Scenes::sceneLoaded().Subscribe([](Scene* scene, LoadSceneMode) {
        if (scene) UiAccess::ReserveForScene(*scene);
    });
}
}  // namespace UI
