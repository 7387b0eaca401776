// Screen, rectangle layout, canvases, scalers and groups, and the screen <-> rectangle helpers.
#include "platform/fields.h"
#include "platform/render.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_internal.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

struct ScreenState {
    float dpi = 0.f;
    std::optional<Rect> safeArea;
};
ScreenState& S() {
    static ScreenState s;
    return s;
}

// Clamped to at least 1 x 1, so a backend that reports a zero size, such as before a window
// exists, never leaves later divisions by the screen size with a zero.
Vec2 ScreenSizeF() {
    int w = 0, h = 0;
    Graphics::ScreenSize(w, h);
    return {static_cast<float>(std::max(1, w)), static_cast<float>(std::max(1, h))};
}

}  // namespace

// ---- screen ---------------------------------------------------------------------------------------

namespace Screen {
int width() { return static_cast<int>(ScreenSizeF().x); }
int height() { return static_cast<int>(ScreenSizeF().y); }
float dpi() { return S().dpi; }
// NaN, infinite, zero and negative values are stored as 0, the value that means the density is
// unknown.
void SetDpi(float dpi) { S().dpi = std::isfinite(dpi) && dpi > 0.f ? dpi : 0.f; }
Rect safeArea() {
    if (S().safeArea) return *S().safeArea;
    Vec2 s = ScreenSizeF();
    return {0.f, 0.f, s.x, s.y};
}
void SetSafeArea(Rect area) { S().safeArea = area; }
void ResetSafeArea() { S().safeArea.reset(); }
}  // namespace Screen

// ---- rect transform -------------------------------------------------------------------------------

Canvas* RectTransform::DrivingCanvas() const {
    // Finds the canvas whose RectTransform is dictated by the screen instead of by anchors. Nested
    // canvases and world-space ones give nullptr and are laid out like any other rectangle.
    Canvas* c = gameObject().GetComponent<Canvas>();
    return c && c->isRootCanvas() && !c->isWorldSpace() ? c : nullptr;
}

// Pins a screen-space root canvas to the screen centre, unrotated and scaled by its scale factor,
// overwriting whatever was set on its Transform. Runs on each sync, so a resized screen or a
// changed factor is picked up then.
void RectTransform::DriveRoot(Canvas& canvas) const {
    float s = canvas.scaleFactor();
    // Written as a negated comparison so that NaN falls back to 1 as well.
    if (!(s > 0.f) || !std::isfinite(s)) s = 1.f;
    const Vec2 screen = ScreenSizeF();
    const Vec2 centre = screen * 0.5f;
    Transform& t = transform();
    // Syncing happens inside const getters, yet the pivot has to be forced to the centre here,
    // hence the cast.
    auto& self = const_cast<RectTransform&>(*this);
    self._pivot = {0.5f, 0.5f};
    if (!t.parent()) {
        if (t.localPosition() != centre) t.SetLocalPosition(centre);
        if (t.localRotation() != 0.f) t.SetLocalRotation(0.f);
        if (t.localScale() != Vec2{s, s}) t.SetLocalScale({s, s});
    } else {
        const Vec2 ps = t.parent()->lossyScale();
        // Divides out the parent's world scale so the canvas still ends up at s: with s = 2 under
        // a parent scaled by 4, the local scale is 0.5. A parent axis of scale 0 uses s itself to
        // avoid dividing by zero.
        const Vec2 local{ps.x != 0.f ? s / ps.x : s, ps.y != 0.f ? s / ps.y : s};
        if (t.localScale() != local) t.SetLocalScale(local);
        if (t.position() != centre) t.SetPosition(centre);
        if (t.rotation() != 0.f) t.SetRotation(0.f);
    }
    _synced = true;
    _anchored = {};
    _reference = {};
    // Read back instead of computed, because under a parent the local position is whatever
    // SetPosition worked out.
    _seenLocal = t.localPosition();
    _parent = t.parent();
    _parentRect = nullptr;
}

RectTransform::ParentInfo RectTransform::Parent() const {
    ParentInfo info;
    info.parent = transform().parent();
    if (!info.parent) return info;
    if (const RectTransform* r = info.parent->gameObject().GetComponent<RectTransform>()) {
        info.rect = r;
        info.size = r->size();
        // A driven canvas counts as centred even before its first DriveRoot has stored that pivot.
        info.pivot = r->DrivingCanvas() ? Vec2{0.5f, 0.5f} : r->_pivot;
    }
    return info;
}

// The point in the parent's local space from which the anchored position is measured: the spot
// inside the anchor box picked by this rectangle's own pivot. In a 200 x 100 parent with a centred
// pivot, origin is (-100, -50); both anchors at (1, 1) give (100, 50), and anchors stretched from
// (0, 0) to (1, 1) with a centred pivot give (0, 0).
Vec2 RectTransform::Reference(const ParentInfo& p) const {
    const Vec2 origin = -Vec2::Scale(p.pivot, p.size);
    const Vec2 a = origin + Vec2::Scale(p.size, _anchorMin);
    const Vec2 b = origin + Vec2::Scale(p.size, _anchorMax);
    return a + Vec2::Scale(b - a, _pivot);
}

// Moves the Transform to anchored + reference and records the inputs. Sync later compares against
// these records, so a local position written without updating _seenLocal would be taken for an
// outside move.
void RectTransform::Write(Vec2 anchored, Vec2 reference, const ParentInfo& p) const {
    Transform& t = transform();
    const Vec2 local = anchored + reference;
    if (t.localPosition() != local) t.SetLocalPosition(local);
    _synced = true;
    _anchored = anchored;
    _reference = reference;
    _seenLocal = local;
    _parent = p.parent;
    _parentRect = p.rect;
}

// Reconciles the anchored position with the Transform, which other code may move directly. When
// the parent widens from 200 to 300, an element anchored at (-10, 0) to the right edge goes from
// local x 90 to 140. Had it been moved as well, the new local position would win and the anchored
// position would be recomputed from it.
void RectTransform::Sync() const {
    if (Canvas* c = DrivingCanvas()) {
        DriveRoot(*c);
        return;
    }
    const ParentInfo p = Parent();
    const Vec2 reference = Reference(p);
    const Vec2 local = transform().localPosition();
    if (!_synced) {
        // Still at the parent's origin: place it at its anchors; else keep it where it is.
        Write(local == Vec2{} ? Vec2{} : local - reference, reference, p);
        return;
    }
    // An exact comparison is enough, since _seenLocal holds the very value last written or read
    // back.
    const bool moved = local != _seenLocal;
    if (!moved && reference == _reference && p.parent == _parent && p.rect == _parentRect) return;
    // Moved from outside: that is its new placement. Otherwise it keeps its anchored position.
    Write(moved ? local - reference : _anchored, reference, p);
}

// Gathers the rectangles from this one upwards, then syncs them outermost first, because a driven
// canvas under a parent needs that parent's settled position and scale. At most 64 rectangles are
// taken, counted from this one up.
void RectTransform::SyncChain() const {
    const RectTransform* chain[64];
    int n = 0;
    for (const Transform* t = &transform(); t && n < 64; t = t->parent())
        if (const RectTransform* r = t->gameObject().GetComponent<RectTransform>()) chain[n++] = r;
    while (n > 0) chain[--n]->Sync();
}

void RectTransform::SyncSubtree() const {
    Sync();
    SyncBelow(transform());
}

// Parents are synced before their children. A plain object without a RectTransform is passed
// through to its children, while a dead object is skipped with its whole subtree.
void RectTransform::SyncBelow(const Transform& t) {
    for (Transform* child : t.children()) {
        if (!child->gameObject().IsAlive()) continue;
        if (const RectTransform* r = child->gameObject().GetComponent<RectTransform>()) r->Sync();
        SyncBelow(*child);
    }
}

// Applies an anchored position after a layout value has changed. Callers sync the chain
// beforehand, so that a pending outside move is already part of the value they pass. On a driven
// canvas the position is ignored and the screen placement is restored.
void RectTransform::Place(Vec2 anchored, bool children) {
    if (Canvas* c = DrivingCanvas()) {
        DriveRoot(*c);
    } else {
        const ParentInfo p = Parent();
        Write(anchored, Reference(p), p);
    }
    if (children) SyncBelow(transform());
}

void RectTransform::SetAnchorMin(Vec2 v) {
    // Must come before the assignment: an outside move still pending has to be measured against
    // the old anchors, not the new ones. The other setters follow the same order.
    SyncChain();
    _anchorMin = v;
    Place(_anchored, true);
}
void RectTransform::SetAnchorMax(Vec2 v) {
    SyncChain();
    _anchorMax = v;
    Place(_anchored, true);
}
// Sets both anchors before placing, so the rectangle and its children are never laid out with one
// old and one new anchor.
void RectTransform::SetAnchors(Vec2 min, Vec2 max) {
    SyncChain();
    _anchorMin = min;
    _anchorMax = max;
    Place(_anchored, true);
}
// Keeps the anchored position, so the rectangle itself shifts: with point anchors and a width of
// 100, going from pivot x 0.5 to 0 moves it 50 to the right. On a driven canvas the pivot goes
// straight back to the centre.
void RectTransform::SetPivot(Vec2 v) {
    SyncChain();
    _pivot = v;
    Place(_anchored, true);
}
void RectTransform::SetSizeDelta(Vec2 v) {
    SyncChain();
    _sizeDelta = v;
    Place(_anchored, true);
}
Vec2 RectTransform::anchoredPosition() const {
    SyncChain();
    return _anchored;
}
void RectTransform::SetAnchoredPosition(Vec2 p) {
    SyncChain();
    // Children need no refresh: their references depend on this rectangle's size and pivot, and
    // neither changes here.
    Place(p, false);
}
// Distance of the lower-left corner from the lower-left anchor; offsetMax is the same for the
// upper right. Stretched anchors with a size delta of (-20, -20), a centred pivot and anchored
// position 0 give (10, 10) and (-10, -10), an inset of 10 on each side.
Vec2 RectTransform::offsetMin() const { return anchoredPosition() - Vec2::Scale(_sizeDelta, _pivot); }
Vec2 RectTransform::offsetMax() const { return anchoredPosition() + Vec2::Scale(_sizeDelta, Vec2::One() - _pivot); }
// Moves the lower-left corner while the upper-right one stays: the size shrinks by d and the pivot
// point moves by the share of d that lies on its far side. With d.x = 10 and pivot x 0.5, the
// width drops by 10 and the position rises by 5. offsetMin() has already synced the chain, so
// _anchored is current.
void RectTransform::SetOffsetMin(Vec2 v) {
    const Vec2 d = v - offsetMin();
    _sizeDelta -= d;
    Place(_anchored + Vec2::Scale(d, Vec2::One() - _pivot), true);
}
// The mirror case: the size grows by d and the pivot point moves by pivot times d, which leaves
// offsetMin unchanged.
void RectTransform::SetOffsetMax(Vec2 v) {
    const Vec2 d = v - offsetMax();
    _sizeDelta += d;
    Place(_anchored + Vec2::Scale(d, _pivot), true);
}
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    SyncChain();
    const Vec2 parentSize = Parent().size;
    // Removes what the anchors already contribute. In a parent 400 wide, anchors from 0 to 1 and a
    // wanted width of 300 give a size delta of -100; with both anchors at one point it is simply
    // 300.
    if (axis == Axis::Horizontal) _sizeDelta.x = size - parentSize.x * (_anchorMax.x - _anchorMin.x);
    else _sizeDelta.y = size - parentSize.y * (_anchorMax.y - _anchorMin.y);
    Place(_anchored, true);
}

// Computed afresh on each call by climbing through the parents, so it needs no sync. A driven
// canvas ends the climb with the screen in canvas units: 1920 pixels at factor 2 are 960.
Vec2 RectTransform::size() const {
    if (Canvas* c = DrivingCanvas()) {
        float s = c->scaleFactor();
        if (!(s > 0.f) || !std::isfinite(s)) s = 1.f;
        return ScreenSizeF() / s;
    }
    const ParentInfo p = Parent();
    return Vec2::Scale(p.size, _anchorMax - _anchorMin) + _sizeDelta;
}

Rect RectTransform::rect() const {
    const Vec2 s = size();
    const Vec2 pivot = DrivingCanvas() ? Vec2{0.5f, 0.5f} : _pivot;
    return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

// Order is bottom-left, top-left, top-right, bottom-right, the same as the vertices of a UI quad.
std::array<Vec2, 4> RectTransform::GetLocalCorners() const {
    const Rect r = rect();
    return {Vec2{r.xMin(), r.yMin()}, Vec2{r.xMin(), r.yMax()}, Vec2{r.xMax(), r.yMax()}, Vec2{r.xMax(), r.yMin()}};
}

std::array<Vec2, 4> RectTransform::GetWorldCorners() const {
    // The corners go through the Transform, which may lag behind the anchors until the chain is
    // synced.
    SyncChain();
    std::array<Vec2, 4> c = GetLocalCorners();
    for (Vec2& p : c) p = transform().TransformPoint(p);
    return c;
}

// Looks at the direct parent alone, so a plain object in between gives nullptr.
RectTransform* RectTransform::parentRect() const {
    Transform* p = transform().parent();
    return p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
}

Canvas* RectTransform::canvas() const { return gameObject().GetComponentInParent<Canvas>(); }

void RectTransform::ForceUpdateRectTransforms() {
    SyncChain();
    SyncBelow(transform());
}

// The anchored position is read before the fields are visited, because they may change the anchors
// and pivot it is measured from. Placing afterwards applies whatever was changed to this rectangle
// and those below.
void RectTransform::Inspect(Fields& f) {
    Vec2 anchored = anchoredPosition();
    f("anchorMin", _anchorMin);
    f("anchorMax", _anchorMax);
    f("pivot", _pivot);
    f("sizeDelta", _sizeDelta);
    f("anchoredPosition", anchored);
    Place(anchored, true);
}

// ---- canvas ---------------------------------------------------------------------------------------

std::vector<Canvas*>& UiAccess::Canvases() {
    static std::vector<Canvas*> list;
    return list;
}
std::vector<BaseRaycaster*>& UiAccess::Raycasters() {
    static std::vector<BaseRaycaster*> list;
    return list;
}
std::vector<EventSystem*>& UiAccess::EventSystems() {
    static std::vector<EventSystem*> list;
    return list;
}

// The list holds plain pointers and owns nothing, so a canvas has to leave it again in OnDisable.
void Canvas::OnEnable() { UiAccess::Canvases().push_back(this); }
void Canvas::OnDisable() { std::erase(UiAccess::Canvases(), this); }

// Makes sure there is a RectTransform and places it at once, so a new canvas has its screen
// position and scale before anything reads them.
void Canvas::OnCreate() {
    UI::Install();
    if (!GetComponent<RectTransform>()) gameObject().AddComponent<RectTransform>();
    rectTransform()->ForceUpdateRectTransforms();
}

// A nested canvas reports its root's factor. World-space roots ignore a scaler, and a disabled
// scaler leaves the canvas's own factor in force.
float Canvas::scaleFactor() const {
    if (!isRootCanvas()) {
        for (Transform* t = transform().parent(); t; t = t->parent())
            if (Canvas* c = t->gameObject().GetComponent<Canvas>(); c && c->isRootCanvas()) return c->scaleFactor();
    }
    if (isWorldSpace()) return _scaleFactor;
    if (CanvasScaler* scaler = GetComponent<CanvasScaler>(); scaler && scaler->enabled()) {
        const Vec2 s = ScreenSizeF();
        return scaler->ComputeScaleFactor(s.x, s.y);
    }
    return _scaleFactor;
}

void Canvas::SetScaleFactor(float factor) {
    _scaleFactor = std::isfinite(factor) && factor > 0.f ? factor : 1.f;
    if (RectTransform* r = rectTransform()) r->ForceUpdateRectTransforms();
}

bool Canvas::isRootCanvas() const {
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (t->gameObject().GetComponent<Canvas>()) return false;
    return true;
}

// Keeps overwriting the result on the way up, so the outermost canvas remains.
Canvas* Canvas::rootCanvas() {
    Canvas* root = this;
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (Canvas* c = t->gameObject().GetComponent<Canvas>()) root = c;
    return root;
}

// The root's mode decides for nested canvases, whose own renderMode is not consulted.
// ScreenSpaceCamera counts as screen space here.
bool Canvas::isWorldSpace() const {
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (Canvas* c = t->gameObject().GetComponent<Canvas>(); c && c->isRootCanvas()) return c->isWorldSpace();
    return renderMode == CanvasRenderMode::WorldSpace;
}

RectTransform* Canvas::rectTransform() const { return GetComponent<RectTransform>(); }

// Screen-space canvases have no event camera, as their world coordinates are already screen
// pixels. Otherwise the root's own camera comes first, then the main one.
Camera* Canvas::eventCamera() const {
    if (!isWorldSpace()) return nullptr;
    const Canvas* root = this;
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (Canvas* c = t->gameObject().GetComponent<Canvas>()) root = c;
    if (Camera* cam = root->worldCamera.Get()) return cam;
    return Camera::main();
}

// Starting at the active roots is enough, since SyncSubtree also reaches the canvases nested below
// them.
void Canvas::ForceUpdateCanvases() {
    const std::vector<Canvas*> canvases = UiAccess::Canvases();  // a sync may not change it, but be safe
    for (Canvas* c : canvases)
        if (c->IsAlive() && c->isActiveAndEnabled() && c->isRootCanvas())
            if (RectTransform* r = c->rectTransform()) r->SyncSubtree();
}

void Canvas::Inspect(Fields& f) {
    f.Enum("renderMode", renderMode,
           {{"ScreenSpaceOverlay", CanvasRenderMode::ScreenSpaceOverlay},
            {"ScreenSpaceCamera", CanvasRenderMode::ScreenSpaceCamera},
            {"WorldSpace", CanvasRenderMode::WorldSpace}});
    f("worldCamera", worldCamera);
    f("sortingOrder", sortingOrder);
    f("overrideSorting", overrideSorting);
    // Edited through a copy so the value passes the check in SetScaleFactor and the rectangles are
    // refreshed.
    float factor = _scaleFactor;
    f("scaleFactor", factor);
    SetScaleFactor(factor);
}

// How many screen pixels one canvas unit covers. Reference 800 x 600 on a 1600 x 600 screen gives
// ratios 2 and 1: Expand takes 1, so the whole reference area fits, Shrink takes 2, and an even
// match gives 2^0.5, about 1.41. Unusable sizes give 1.
float CanvasScaler::ComputeScaleFactor(float screenWidth, float screenHeight) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return std::isfinite(scaleFactor) && scaleFactor > 0.f ? scaleFactor : 1.f;
    if (!(referenceResolution.x > 0.f) || !(referenceResolution.y > 0.f) || !(screenWidth > 0.f) || !(screenHeight > 0.f))
        return 1.f;
    const float wr = screenWidth / referenceResolution.x;
    const float hr = screenHeight / referenceResolution.y;
    switch (screenMatchMode) {
        case ScreenMatchMode::Expand: return std::min(wr, hr);
        case ScreenMatchMode::Shrink: return std::max(wr, hr);
        case ScreenMatchMode::MatchWidthOrHeight: break;
    }
    // Blending in log space makes a width match and a height match meet halfway in ratio terms.
    const float t = Mathf::Clamp01(matchWidthOrHeight);
    const float logScale = Mathf::LerpUnclamped(std::log2(wr), std::log2(hr), t);
    return std::exp2(logScale);
}

void CanvasScaler::Inspect(Fields& f) {
    f.Enum("uiScaleMode", uiScaleMode,
           {{"ConstantPixelSize", ScaleMode::ConstantPixelSize}, {"ScaleWithScreenSize", ScaleMode::ScaleWithScreenSize}});
    f("scaleFactor", scaleFactor);
    f("referenceResolution", referenceResolution);
    f.Enum("screenMatchMode", screenMatchMode,
           {{"MatchWidthOrHeight", ScreenMatchMode::MatchWidthOrHeight},
            {"Expand", ScreenMatchMode::Expand},
            {"Shrink", ScreenMatchMode::Shrink}});
    f("matchWidthOrHeight", matchWidthOrHeight);
}

void CanvasGroup::Inspect(Fields& f) {
    f("alpha", alpha);
    f("interactable", interactable);
    f("blocksRaycasts", blocksRaycasts);
    f("ignoreParentGroups", ignoreParentGroups);
}

// ---- helpers --------------------------------------------------------------------------------------

namespace UI {

GameObject* CreateObject(std::string name, Transform* parent) {
    GameObject* go = CreateGameObject(std::move(name), parent);
    go->AddComponent<RectTransform>();
    return go;
}

GameObject* CreateCanvas(std::string name, int sortingOrder) {
    GameObject* go = CreateGameObject(std::move(name));
    // Rectangle and scaler come before the canvas, so that its OnCreate finds the rectangle
    // instead of adding one and its first layout already uses the scaler.
    go->AddComponent<RectTransform>();
    go->AddComponent<CanvasScaler>();
    Canvas* c = go->AddComponent<Canvas>();
    c->sortingOrder = sortingOrder;
    go->AddComponent<GraphicRaycaster>();
    // While lifecycle calls are held, as during a scene build, OnCreate has not run yet; this
    // places the canvas regardless.
    c->rectTransform()->ForceUpdateRectTransforms();
    return go;
}

RectTransform* RectOf(GameObject& go) { return go.GetComponent<RectTransform>(); }

// On a screen-space canvas, or with no canvas at all, world and screen coordinates coincide and
// the point passes through unchanged.
bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vec2 screenPoint, const Camera* camera, Vec2& world) {
    Canvas* c = rect.canvas();
    if (c && c->isWorldSpace()) {
        const Camera* cam = camera ? camera : c->eventCamera();
        if (!cam) return false;
        // Screen points count y up from the bottom, while the camera is given y from the top: on a
        // screen 600 high, y = 100 becomes 500.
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
    // A rectangle flattened to zero on either axis has no inverse mapping.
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

Rect CalculateRelativeRectTransformBounds(const Transform& root, const Transform& child) {
    std::vector<RectTransform*> rects;
    child.gameObject().GetComponentsInChildren(rects);
    if (rects.empty()) return {};
    // Starts inside out, so the first corner sets both limits.
    Vec2 lo{Mathf::Infinity, Mathf::Infinity}, hi{-Mathf::Infinity, -Mathf::Infinity};
    for (RectTransform* r : rects)
        for (Vec2 p : r->GetWorldCorners()) {
            // Four corners per rectangle are needed because under rotation relative to root any of
            // them may be the extreme one.
            const Vec2 q = root.InverseTransformPoint(p);
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
        }
    return Rect::MinMax(lo.x, lo.y, hi.x, hi.y);
}

// Climbs from the object to the top. The first enabled group that is not interactable blocks it; a
// group with ignoreParentGroups ends the climb, but not before the remaining groups on the same
// object are checked, so their order does not matter.
bool GroupsAllowInteraction(const GameObject& go) {
    for (const Transform* t = &go.transform(); t; t = t->parent()) {
        bool stop = false;
        for (const auto& c : t->gameObject().components()) {
            auto* g = dynamic_cast<CanvasGroup*>(c.get());
            if (!g || !g->IsAlive() || !g->enabled()) continue;
            if (!g->interactable) return false;
            stop |= g->ignoreParentGroups;
        }
        if (stop) return true;
    }
    return true;
}

}  // namespace UI
