// Canvases, their scalers and canvas groups.
#include "platform/ui/canvas.h"

#include "platform/fields.h"
#include "platform/render.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_access.h"
#include "platform/ui/ui_find.h"
#include "platform/ui/ui_helpers.h"

#include <algorithm>
#include <cmath>

// Answers what scale, space and camera a canvas uses, and keeps canvas layouts in step with the
// screen. Enabled canvases sit in one shared list, which the static update copies and walks,
// syncing from the root canvases down. A nested canvas climbs its parents to the root for its
// scale factor, world-space test and camera. The scaler holds no result: its factor is worked out
// from the current screen size whenever a root screen-space canvas is asked.
void Canvas::OnEnable() { UiAccess::Canvases().push_back(this); }
void Canvas::OnDisable() { std::erase(UiAccess::Canvases(), this); }

void Canvas::OnCreate() {
    UI::Install();
    // The sync below uses rectTransform() without testing it, so the object must have one by then.
    if (!UiFind<RectTransform>(gameObject())) gameObject().AddComponent<RectTransform>();
    rectTransform()->ForceUpdateRectTransforms();
}

float Canvas::scaleFactor() const {
    if (!isRootCanvas()) {
        for (Transform* t = transform().parent(); t; t = t->parent())
            if (Canvas* c = UiFind<Canvas>(t->gameObject()); c && c->isRootCanvas()) return c->scaleFactor();
    }
    // Tested before the scaler, so a CanvasScaler has no effect on a world-space canvas.
    if (isWorldSpace()) return _scaleFactor;
    if (CanvasScaler* scaler = UiFind<CanvasScaler>(gameObject()); scaler && scaler->enabled()) {
        const Vec2 s = UiAccess::ScreenSize();
        return scaler->ComputeScaleFactor(s.x, s.y);
    }
    return _scaleFactor;
}

void Canvas::SetScaleFactor(float factor) {
    // NaN, infinity, zero and negatives become 1, so dividing by the stored factor stays defined.
    _scaleFactor = std::isfinite(factor) && factor > 0.f ? factor : 1.f;
    if (RectTransform* r = rectTransform()) r->ForceUpdateRectTransforms();
}

bool Canvas::isRootCanvas() const {
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (UiFind<Canvas>(t->gameObject())) return false;
    return true;
}

Canvas* Canvas::rootCanvas() {
    Canvas* root = this;
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (Canvas* c = UiFind<Canvas>(t->gameObject())) root = c;
    return root;
}

bool Canvas::isWorldSpace() const {
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (Canvas* c = UiFind<Canvas>(t->gameObject()); c && c->isRootCanvas()) return c->isWorldSpace();
    return renderMode == CanvasRenderMode::WorldSpace;
}

RectTransform* Canvas::rectTransform() const { return UiFind<RectTransform>(gameObject()); }

Camera* Canvas::eventCamera() const {
    if (!isWorldSpace()) return nullptr;
    const Canvas* root = this;
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (Canvas* c = UiFind<Canvas>(t->gameObject())) root = c;
    // The root's camera counts, so a worldCamera set on a nested canvas is not used here.
    if (Camera* cam = root->worldCamera.Get()) return cam;
    return Camera::main();
}

void Canvas::ForceUpdateCanvases() {
    // A copy, as a sync may not change the list but be safe; kept for the next frame unless a
    // sync comes back in here.
    static std::vector<Canvas*> scratch;
    static int depth = 0;
    std::vector<Canvas*> nested;
    // A nested call gets its own vector, since refilling scratch would break the outer call's loop
    // over it.
    std::vector<Canvas*>& canvases = depth == 0 ? scratch : nested;
    canvases = UiAccess::Canvases();
    ++depth;
    for (Canvas* c : canvases)
        if (c->IsAlive() && c->isActiveAndEnabled() && c->isRootCanvas())
            if (RectTransform* r = c->rectTransform()) r->SyncSubtree();
    --depth;
}

void Canvas::Inspect(Fields& f) {
    f.Enum("renderMode", renderMode,
           {{"ScreenSpaceOverlay", CanvasRenderMode::ScreenSpaceOverlay},
            {"ScreenSpaceCamera", CanvasRenderMode::ScreenSpaceCamera},
            {"WorldSpace", CanvasRenderMode::WorldSpace}});
    f("worldCamera", worldCamera);
    f("sortingOrder", sortingOrder);
    f("overrideSorting", overrideSorting);
    float factor = _scaleFactor;
    f("scaleFactor", factor);
    // Going through the setter gives an inspected value the same check as one set in code, and
    // refreshes the layout.
    SetScaleFactor(factor);
}

float CanvasScaler::ComputeScaleFactor(float screenWidth, float screenHeight) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return std::isfinite(scaleFactor) && scaleFactor > 0.f ? scaleFactor : 1.f;
    // Written as !(x > 0) so that NaN fails too; the logarithms below need positive ratios.
    if (!(referenceResolution.x > 0.f) || !(referenceResolution.y > 0.f) || !(screenWidth > 0.f) || !(screenHeight > 0.f))
        return 1.f;
    const float wr = screenWidth / referenceResolution.x;
    const float hr = screenHeight / referenceResolution.y;
    switch (screenMatchMode) {
        // With ratios 2 for width and 1 for height, Expand gives 1, so the whole reference area
        // fits, and Shrink gives 2, so the canvas is at most the reference size.
        case ScreenMatchMode::Expand: return std::min(wr, hr);
        case ScreenMatchMode::Shrink: return std::max(wr, hr);
        case ScreenMatchMode::MatchWidthOrHeight: break;
    }
    // Blending in log space makes a width match and a height match meet halfway in ratio terms.
    const float t = Mathf::Clamp01(matchWidthOrHeight);
    // Ratios 2 and 0.5 at t = 0.5 have logs 1 and -1, which blend to 0 and a factor of 1; a plain
    // average would give 1.25.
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
