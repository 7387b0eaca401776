/*
 * Sets a camera's orthographic size from the screen's aspect, when enabled and again each late
 * frame. Apply remembers what it last set and writes only when something differs.
 */
#include "characters/world/fixed_horizontal_fov.h"

#include "platform/fields.h"
#include "platform/render.h"

#include <cmath>
#include <limits>

namespace {
bool Near(float a, float b) {
    const float margin = std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), std::numeric_limits<float>::min());
    return std::fabs(a - b) <= margin;
}
}  // namespace

void FixedHorizontalFOV::Inspect(Fields& f) {
    f("referenceOrthographicSize", referenceOrthographicSize);
    f("referenceAspect", referenceAspect);
    f("targetCamera", targetCamera);
}

void FixedHorizontalFOV::OnCreate() {
    // A camera that is already assigned wins over the one on this object.
    if (!targetCamera) targetCamera = gameObject().GetComponent<Camera>();
}

void FixedHorizontalFOV::OnEnable() { Apply(); }
void FixedHorizontalFOV::OnLateFrame() { Apply(); }

float FixedHorizontalFOV::SizeForAspect(float referenceSize, float referenceAspect, float aspect) {
    if (!(aspect > 0.f) || !std::isfinite(aspect)) return -1.f;
    // With the defaults, an aspect of 2 gives 7 x 2.1641026 / 2, about 7.57; a narrower screen
    // gets a larger size. The -1 above marks an unusable aspect, which Apply rejects.
    return referenceSize * referenceAspect / aspect;
}

void FixedHorizontalFOV::Apply() {
    Camera* cam = targetCamera.Get();
    if (!cam) return;
    int w = 0, h = 0;
    Graphics::ScreenSize(w, h);
    if (w <= 0 || h <= 0) return;
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    const float size = SizeForAspect(referenceOrthographicSize, referenceAspect, aspect);
    if (!(size > 0.f) || !std::isfinite(size)) return;
    // The camera's own size is compared as well, so a size changed elsewhere is put back even on
    // an unchanged screen.
    if (Near(aspect, _lastAppliedAspect) && Near(size, _lastAppliedOrthographicSize) &&
        Near(cam->orthographicSize, size))
        return;
    cam->orthographicSize = size;
    _lastAppliedAspect = aspect;
    _lastAppliedOrthographicSize = size;
}
