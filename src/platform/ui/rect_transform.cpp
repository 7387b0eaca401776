// Rectangle layout: anchors, pivot and size kept in step with the Transform.
#include "platform/ui/rect_transform.h"

#include "platform/fields.h"
#include "platform/render.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_access.h"
#include "platform/ui/ui_find.h"

#include <algorithm>
#include <cmath>

namespace {
uint32_t g_pass = 0;     // the current read pass's number
int g_passDepth = 0;     // read passes alive
}  // namespace

// Passes nest: only the outermost one starts a new number, so inner passes go on using the sizes
// already kept.
RectTransform::ReadPass::ReadPass() : _outer(g_passDepth++ == 0) {
    if (_outer) LayoutChanged();
}
RectTransform::ReadPass::~ReadPass() {
    if (--g_passDepth == 0) LayoutChanged();
}

// Drops every kept size at once by moving the number on, as a kept size counts only while its
// `_pass` equals `g_pass`.
void RectTransform::LayoutChanged() {
    if (++g_pass == 0) g_pass = 1;  // 0 marks "never kept"
}

bool RectTransform::Driven() const {
    if (g_passDepth > 0 && _pass == g_pass) return _passDriven;
    return DrivingCanvas() != nullptr;
}

Canvas* RectTransform::DrivingCanvas() const {
    Canvas* c = UiFind<Canvas>(gameObject());
    return c && c->isRootCanvas() && !c->isWorldSpace() ? c : nullptr;
}

// Makes the canvas cover the screen: with a 1920x1080 screen and a scale of 2 it sits at (960,
// 540), and DrivenSize() gives 960x540 units.
void RectTransform::DriveRoot(Canvas& canvas) const {
    float s = canvas.scaleFactor();
    if (!(s > 0.f) || !std::isfinite(s)) s = 1.f;
    const Vec2 screen = UiAccess::ScreenSize();
    const Vec2 centre = screen * 0.5f;
    Transform& t = transform();
    auto& self = const_cast<RectTransform&>(*this);
    self._pivot = {0.5f, 0.5f};
    if (!t.parent()) {
        if (t.localPosition() != centre) t.SetLocalPosition(centre);
        if (t.localRotation() != 0.f) t.SetLocalRotation(0.f);
        if (t.localScale() != Vec2{s, s}) t.SetLocalScale({s, s});
    } else {
        const Vec2 ps = t.parent()->lossyScale();
        // Cancels the parent's scale so that the world scale comes out as s: under a parent scaled
        // 0.5, a scale of 2 needs a local 4. A zero parent scale cannot be divided out, so s is
        // used as it is.
        const Vec2 local{ps.x != 0.f ? s / ps.x : s, ps.y != 0.f ? s / ps.y : s};
        if (t.localScale() != local) t.SetLocalScale(local);
        if (t.position() != centre) t.SetPosition(centre);
        if (t.rotation() != 0.f) t.SetRotation(0.f);
    }
    _synced = true;
    _anchored = {};
    _reference = {};
    _seenLocal = t.localPosition();
    _parent = t.parent();
    _parentRect = nullptr;
}

// Without a parent rectangle, size and pivot stay zero. Reference() is then zero as well, and the
// anchored position equals the local position.
RectTransform::ParentInfo RectTransform::Parent() const {
    ParentInfo info;
    info.parent = transform().parent();
    if (!info.parent) return info;
    if (const RectTransform* r = UiFind<RectTransform>(info.parent->gameObject())) {
        info.rect = r;
        info.size = r->size();
        info.pivot = r->DrivingCanvas() ? Vec2{0.5f, 0.5f} : r->_pivot;
    }
    return info;
}

// The point, in the parent's local space, that the anchored position is measured from. For a
// 200x100 parent with its pivot in the middle, the origin is (-100, -50), so both anchors at (1,
// 1) give (100, 50).
Vec2 RectTransform::Reference(const ParentInfo& p) const {
    const Vec2 origin = -Vec2::Scale(p.pivot, p.size);
    const Vec2 a = origin + Vec2::Scale(p.size, _anchorMin);
    const Vec2 b = origin + Vec2::Scale(p.size, _anchorMax);
    return a + Vec2::Scale(b - a, _pivot);
}

void RectTransform::Write(Vec2 anchored, Vec2 reference, const ParentInfo& p) const {
    Transform& t = transform();
    const Vec2 local = anchored + reference;
    if (t.localPosition() != local) t.SetLocalPosition(local);
    _synced = true;
    _anchored = anchored;
    _reference = reference;
    // Remembers what was written, so that SyncWith() can tell a move made directly on the
    // Transform from its own.
    _seenLocal = local;
    _parent = p.parent;
    _parentRect = p.rect;
}

void RectTransform::Sync() const {
    if (Canvas* c = DrivingCanvas()) {
        DriveRoot(*c);
        return;
    }
    SyncWith(Parent());
}

void RectTransform::SyncWith(const ParentInfo& p) const {
    const Vec2 reference = Reference(p);
    const Vec2 local = transform().localPosition();
    if (!_synced) {
        // Still at the parent's origin: place it at its anchors; else keep it where it is.
        Write(local == Vec2{} ? Vec2{} : local - reference, reference, p);
        return;
    }
    const bool moved = local != _seenLocal;
    if (!moved && reference == _reference && p.parent == _parent && p.rect == _parentRect) return;
    // Moved from outside: that is its new placement. Otherwise it keeps its anchored position.
    Write(moved ? local - reference : _anchored, reference, p);
}

// Works from the outermost rectangle inwards, because DriveRoot() sets world positions and scales,
// which depend on the transforms above.
void RectTransform::SyncChain() const {
    const RectTransform* chain[64];
    int n = 0;
    for (const Transform* t = &transform(); t && n < 64; t = t->parent())
        if (const RectTransform* r = UiFind<RectTransform>(t->gameObject())) chain[n++] = r;
    while (n > 0) chain[--n]->Sync();
}

void RectTransform::SyncSubtree() const {
    Sync();
    SyncBelow(transform());
}

void RectTransform::SyncBelow(const Transform& t) {
    ParentInfo self;
    self.parent = &t;
    if (const RectTransform* r = UiFind<RectTransform>(t.gameObject())) {
        self.rect = r;
        self.size = r->size();
        self.pivot = r->DrivingCanvas() ? Vec2{0.5f, 0.5f} : r->_pivot;
    }
    // Looks upwards once, including `t` itself; from there the recursion carries the answer down
    // and skips the canvas search below a canvas.
    bool underCanvas = false;
    for (const Transform* a = &t; a && !underCanvas; a = a->parent())
        underCanvas = UiFind<Canvas>(a->gameObject()) != nullptr;
    SyncBelow(t, self, underCanvas);
}

// The same placement as a Sync() of each rectangle in turn, with the parent's size carried down
// instead of worked out again from the root for every child.
void RectTransform::SyncBelow(const Transform& t, const ParentInfo& self, bool underCanvas) {
    for (Transform* child : t.children()) {
        const GameObject& go = child->gameObject();
        if (!go.IsAlive()) continue;
        // A child without a rectangle passes on a zero size and pivot, so anchors below it all
        // fall on its origin.
        ParentInfo mine;
        mine.parent = child;
        Canvas* canvas = underCanvas ? nullptr : UiFind<Canvas>(go);
        if (const RectTransform* r = UiFind<RectTransform>(go)) {
            Canvas* driving = canvas && canvas->isRootCanvas() && !canvas->isWorldSpace() ? canvas : nullptr;
            mine.rect = r;
            if (driving) {
                r->DriveRoot(*driving);
                mine.size = DrivenSize(*driving);
                mine.pivot = {0.5f, 0.5f};
            } else {
                r->SyncWith(self);
                // Must stay the same formula as in size(). A parent 200 wide, anchors at 0.25 and
                // 0.75 and a size delta of 20 give 120.
                mine.size = Vec2::Scale(self.size, r->_anchorMax - r->_anchorMin) + r->_sizeDelta;
                mine.pivot = r->_pivot;
            }
        }
        SyncBelow(*child, mine, underCanvas || canvas);
    }
}

Vec2 RectTransform::DrivenSize(const Canvas& canvas) {
    float s = canvas.scaleFactor();
    // The negated test also catches NaN. DriveRoot() needs the same fallback, or size times scale
    // would no longer match the screen.
    if (!(s > 0.f) || !std::isfinite(s)) s = 1.f;
    return UiAccess::ScreenSize() / s;
}

// Setters call this after SyncChain(), so that `_anchored` already includes any outside move. On a
// driven canvas the given position is ignored.
void RectTransform::Place(Vec2 anchored, bool children) {
    LayoutChanged();
    if (Canvas* c = DrivingCanvas()) {
        DriveRoot(*c);
    } else {
        const ParentInfo p = Parent();
        Write(anchored, Reference(p), p);
    }
    if (children) SyncBelow(transform());
}

// The anchored position and size delta stay, so the rectangle itself changes: under a parent 200
// wide, with a size delta of 100, spreading the anchors from a point to the full width takes it
// from 100 to 300.
void RectTransform::SetAnchorMin(Vec2 v) {
    SyncChain();
    _anchorMin = v;
    Place(_anchored, true);
}
void RectTransform::SetAnchorMax(Vec2 v) {
    SyncChain();
    _anchorMax = v;
    Place(_anchored, true);
}
void RectTransform::SetAnchors(Vec2 min, Vec2 max) {
    SyncChain();
    _anchorMin = min;
    _anchorMax = max;
    Place(_anchored, true);
}
// The anchored position now places the new pivot, so the rectangle shifts: with point anchors and
// a width of 100, going from pivot 0 to 1 moves it 100 to the left.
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
    // The children are left alone, as their anchored placement depends on this rectangle's size
    // and pivot, not on its position.
    Place(p, false);
}
// How far the lower-left corner lies from the lower-left anchor. An anchored position of zero, a
// size delta of (-20, -20) and a centred pivot give (10, 10), and (-10, -10) for offsetMax().
Vec2 RectTransform::offsetMin() const { return anchoredPosition() - Vec2::Scale(_sizeDelta, _pivot); }
Vec2 RectTransform::offsetMax() const { return anchoredPosition() + Vec2::Scale(_sizeDelta, Vec2::One() - _pivot); }
// Moves the lower-left corner and leaves the upper-right one: the size delta shrinks by d, and the
// pivot's share of the shift keeps offsetMax() unchanged. offsetMin() has already synced the
// chain.
void RectTransform::SetOffsetMin(Vec2 v) {
    const Vec2 d = v - offsetMin();
    _sizeDelta -= d;
    Place(_anchored + Vec2::Scale(d, Vec2::One() - _pivot), true);
}
void RectTransform::SetOffsetMax(Vec2 v) {
    const Vec2 d = v - offsetMax();
    _sizeDelta += d;
    Place(_anchored + Vec2::Scale(d, _pivot), true);
}
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    SyncChain();
    const Vec2 parentSize = Parent().size;
    // Solves the formula in size() for the size delta: 150 wide in a parent of 200 with full-width
    // anchors gives -50.
    if (axis == Axis::Horizontal) _sizeDelta.x = size - parentSize.x * (_anchorMax.x - _anchorMin.x);
    else _sizeDelta.y = size - parentSize.y * (_anchorMax.y - _anchorMin.y);
    Place(_anchored, true);
}

// Climbs through direct parents until a driving canvas or a parent without a rectangle, which
// counts as size zero. During a read pass each level keeps its result, so siblings share their
// parent's.
Vec2 RectTransform::size() const {
    if (g_passDepth > 0 && _pass == g_pass) return _passSize;
    Vec2 v;
    const Canvas* c = DrivingCanvas();
    if (c) {
        v = DrivenSize(*c);
    } else {
        Vec2 parentSize;
        if (const Transform* p = transform().parent())
            if (const RectTransform* r = UiFind<RectTransform>(p->gameObject())) parentSize = r->size();
        v = Vec2::Scale(parentSize, _anchorMax - _anchorMin) + _sizeDelta;
    }
    if (g_passDepth > 0) {
        _pass = g_pass;
        _passDriven = c != nullptr;
        _passSize = v;
    }
    return v;
}

Rect RectTransform::rect() const {
    // Asked before Driven(), which during a read pass can then answer from what size() has just
    // kept.
    const Vec2 s = size();
    const Vec2 pivot = Driven() ? Vec2{0.5f, 0.5f} : _pivot;
    return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

std::array<Vec2, 4> RectTransform::GetLocalCorners() const {
    const Rect r = rect();
    // Lower left, upper left, upper right, lower right.
    return {Vec2{r.xMin(), r.yMin()}, Vec2{r.xMin(), r.yMax()}, Vec2{r.xMax(), r.yMax()}, Vec2{r.xMax(), r.yMin()}};
}

std::array<Vec2, 4> RectTransform::GetWorldCorners() const {
    // The corners go through the Transform, which may still hold a placement from before a parent
    // changed.
    SyncChain();
    std::array<Vec2, 4> c = GetLocalCorners();
    for (Vec2& p : c) p = transform().TransformPoint(p);
    return c;
}

RectTransform* RectTransform::parentRect() const {
    Transform* p = transform().parent();
    return p ? UiFind<RectTransform>(p->gameObject()) : nullptr;
}

Canvas* RectTransform::canvas() const { return UiFindInParent<Canvas>(gameObject()); }

void RectTransform::ForceUpdateRectTransforms() {
    LayoutChanged();
    SyncChain();
    SyncBelow(transform());
}

void RectTransform::Inspect(Fields& f) {
    // Read first, while the old anchors still apply: a pending outside move is turned into an
    // anchored position before the fields are visited. Place() then applies the values as they
    // stand, down to the children.
    Vec2 anchored = anchoredPosition();
    f("anchorMin", _anchorMin);
    f("anchorMax", _anchorMax);
    f("pivot", _pivot);
    f("sizeDelta", _sizeDelta);
    f("anchoredPosition", anchored);
    Place(anchored, true);
}
