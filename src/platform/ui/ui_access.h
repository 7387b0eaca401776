#pragma once
// Shared by the UI's draw pass and its raycaster: the canvases to visit, in draw order, and a walk
// over a canvas's graphics with the canvas-group state that applies to each.
#include "platform/object.h"
#include "platform/render_backend.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_find.h"

#include <vector>

class BaseRaycaster;
class Scene;
class EventSystem;

struct UiGroupState {
    float alpha = 1.f;
    bool blocksRaycasts = true;
};

struct UiBatch {
    Canvas* canvas = nullptr;
    UiGroupState start;  // the groups above the canvas
    int sortingOrder = 0;
    bool worldSpace = false;
};

struct UiAccess {
    // The screen in pixels, at least one each way.
    static Vec2 ScreenSize();
    // Enabled components of a kind, kept by their OnEnable / OnDisable (cheaper than a search).
    static std::vector<Canvas*>& Canvases();
    static std::vector<BaseRaycaster*>& Raycasters();
    static std::vector<EventSystem*>& EventSystems();
    static void ApplyGroups(const GameObject& go, UiGroupState& s);
    // Visible root canvases and nested ones that sort on their own, in draw order (world-space
    // first, then by sorting order, then creation). The filling form reuses `out`'s storage.
    static std::vector<UiBatch> Batches();
    static void Batches(std::vector<UiBatch>& out);
    // A stable insertion sort: the lists sorted here are short, and std::stable_sort would take a
    // buffer from the heap every time.
    template <class It, class Less>
    static void StableSortSmall(It first, It last, Less less) {
        if (first == last) return;
        for (It i = first + 1; i != last; ++i) {
            auto v = std::move(*i);
            It j = i;
            for (; j != first && less(v, *(j - 1)); --j) *j = std::move(*(j - 1));
            *j = std::move(v);
        }
    }
    // Calls visit(graphic, groups, depth) for every active graphic of the batch in draw order.
    template <class F>
    static void Walk(const UiBatch& batch, F&& visit) {
        int depth = 0;
        WalkObject(batch.canvas->gameObject(), batch.canvas->gameObject(), batch.start, depth, visit);
    }
    static void CollectDraws(std::vector<UiDraw>& out);
    // Makes room, at a scene load, for every graphic of the scene (active or not) and for as many
    // draws of the size they show, so opening its panels later takes nothing from the heap.
    static void ReserveForScene(const Scene& scene);

private:
    template <class F>
    static void WalkObject(GameObject& root, GameObject& go, UiGroupState state, int& depth, F& visit) {
        if (!go.IsAlive() || !go.activeInHierarchy()) return;
        if (&go != &root)
            if (Canvas* c = UiFind<Canvas>(go); c && (!c->enabled() || c->overrideSorting)) return;
        ApplyGroups(go, state);
        for (const auto& c : go.components()) {
            auto* g = UiCast<Graphic>(c.get());
            if (g && g->isActiveAndEnabled()) visit(*g, state, depth++);
        }
        for (Transform* child : go.transform().children()) WalkObject(root, child->gameObject(), state, depth, visit);
    }
};
