#pragma once
// The rectangle layout of UI objects.
//
// A RectTransform keeps its anchoredPosition relative to its anchors when the parent's rectangle
// changes. A move of the object's Transform (a tween, SetPosition, a re-parent that keeps the
// world pose) is taken as a new anchoredPosition. A RectTransform added to an object that still
// sits at its parent's origin places it at its anchors; otherwise it stays where it is.
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/render_backend.h"

#include <array>
#include <cstdint>

class Canvas;
class Fields;

// The rectangle of a UI object, relative to its parent's rectangle.
class RectTransform final : public Component {
public:
    enum class Axis : uint8_t { Horizontal, Vertical };

    // Anchors: fractions of the parent's rectangle; equal anchors pin a point, apart they stretch.
    Vec2 anchorMin() const { return _anchorMin; }
    Vec2 anchorMax() const { return _anchorMax; }
    void SetAnchorMin(Vec2 v);
    void SetAnchorMax(Vec2 v);
    void SetAnchors(Vec2 min, Vec2 max);
    // The point that the position refers to and that rotation and scale turn about (0..1).
    Vec2 pivot() const { return _pivot; }
    void SetPivot(Vec2 v);
    // Size beyond the span of the anchors (the plain size when the anchors meet).
    Vec2 sizeDelta() const { return _sizeDelta; }
    void SetSizeDelta(Vec2 v);
    // The pivot's offset from the anchors' reference point (the anchors' rectangle at the pivot).
    Vec2 anchoredPosition() const;
    void SetAnchoredPosition(Vec2 p);
    // Lower-left and upper-right corners relative to the lower-left and upper-right anchors.
    Vec2 offsetMin() const;
    Vec2 offsetMax() const;
    void SetOffsetMin(Vec2 v);
    void SetOffsetMax(Vec2 v);
    // Sets the size along one axis, keeping the anchors.
    void SetSizeWithCurrentAnchors(Axis axis, float size);

    Vec2 size() const;
    // In local space: the pivot is at (0, 0).
    Rect rect() const;
    // Corners (bottom-left, top-left, top-right, bottom-right) in local space and in world space
    // (screen pixels on a screen-space canvas).
    std::array<Vec2, 4> GetLocalCorners() const;
    std::array<Vec2, 4> GetWorldCorners() const;

    RectTransform* parentRect() const;
    // The nearest canvas on this object or above it; nullptr outside any canvas.
    Canvas* canvas() const;
    // Brings this rectangle and everything below it up to date now.
    void ForceUpdateRectTransforms();

    // While one lives, each rectangle's size is worked out once and then reused: for passes that
    // only read the layout (the draw list, raycasts). Any change made through a RectTransform
    // ends the reuse for everything.
    class ReadPass {
    public:
        ReadPass();
        ~ReadPass();
        ReadPass(const ReadPass&) = delete;
        ReadPass& operator=(const ReadPass&) = delete;

    private:
        bool _outer;
    };

    // Fields: anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition ([x, y] each). A template
    // root's anchoredPosition, when given, wins over the position passed to Instantiate.
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override { ForceUpdateRectTransforms(); }

private:
    friend struct UiAccess;
    friend class Canvas;
    static void SyncBelow(const Transform& t);
    struct ParentInfo {
        const Transform* parent = nullptr;
        const RectTransform* rect = nullptr;
        Vec2 size, pivot;
    };
    ParentInfo Parent() const;
    Vec2 Reference(const ParentInfo& p) const;
    void Sync() const;
    void SyncWith(const ParentInfo& p) const;  // not a driven root: placed in `p`
    // Walks down from `t`, whose children see it as `self`; `underCanvas`: `t` or an object above
    // it holds a canvas, so nothing below drives a root canvas. Each rectangle is visited once.
    static void SyncBelow(const Transform& t, const ParentInfo& self, bool underCanvas);
    static Vec2 DrivenSize(const Canvas& canvas);
    void SyncChain() const;    // ancestors first, then this
    void SyncSubtree() const;  // this, then every descendant
    void Place(Vec2 anchored, bool children);
    void Write(Vec2 anchored, Vec2 reference, const ParentInfo& p) const;
    Canvas* DrivingCanvas() const;  // the root screen-space canvas on this object, if any
    bool Driven() const;            // DrivingCanvas() != nullptr, kept within a read pass
    static void LayoutChanged();    // ends the reuse of a read pass
    void DriveRoot(Canvas& canvas) const;

    Vec2 _anchorMin{0.5f, 0.5f};
    Vec2 _anchorMax{0.5f, 0.5f};
    Vec2 _pivot{0.5f, 0.5f};
    Vec2 _sizeDelta{100.f, 100.f};
    // The placement last written to the Transform.
    mutable bool _synced = false;
    mutable Vec2 _anchored;
    mutable Vec2 _reference;  // the anchors' reference point in the parent's local space
    mutable Vec2 _seenLocal;
    mutable const Transform* _parent = nullptr;
    mutable const RectTransform* _parentRect = nullptr;
    // The size as of read pass `_pass` (0: none).
    mutable uint32_t _pass = 0;
    mutable bool _passDriven = false;
    mutable Vec2 _passSize;
};
