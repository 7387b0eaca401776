/*
 * Lays a tint and a vignette over the world by adding two stretched sprites to the renderer's draw
 * list. Enabling registers a callback with Graphics that leads to AddDraws, and disabling or
 * destroying removes it; a non-zero _drawSource marks it as registered. AddDraws fits both sprites
 * to the main camera's current view and multiplies their alpha by the weight, which SetWeight and
 * Inspect keep within 0 to 1.
 */
#include "platform/volume.h"

#include "platform/fields.h"
#include "platform/render.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Above anything a scene sorts on the top layer.
constexpr int kOrder = std::numeric_limits<int>::max() - 8;

// NaN is tested separately because std::clamp would hand it back unchanged.
float Sanitize(float w) { return std::isnan(w) ? 0.f : std::clamp(w, 0.f, 1.f); }
}  // namespace

// The registered callback captures this, so it must not outlive the component.
Volume::~Volume() { Unhook(); }

void Volume::SetWeight(float w) { _weight = Sanitize(w); }

void Volume::Inspect(Fields& f) {
    f("weight", _weight);
    _weight = Sanitize(_weight);
    f("vignetteSprite", vignetteSprite);
    f("vignetteColor", vignetteColor);
    f("tint", tint);
    f("tintSprite", tintSprite);
}

void Volume::OnEnable() {
    if (!_drawSource) _drawSource = Graphics::AddDrawSource([this](std::vector<SpriteDraw>& d) { AddDraws(d); });
}

void Volume::OnDisable() { Unhook(); }

void Volume::Unhook() {
    if (_drawSource) Graphics::RemoveDrawSource(_drawSource);
    _drawSource = 0;
}

void Volume::AddDraws(std::vector<SpriteDraw>& draws) const {
    if (_weight <= 0.f || !isActiveAndEnabled()) return;
    const Camera* cam = Camera::main();
    if (!cam) return;
    const CameraView view = cam->View();
    int width = 0, height = 0;
    Graphics::ScreenSize(width, height);
    if (width <= 0 || height <= 0) return;
    // A little past the edges, so filtering never shows a seam at the border.
    const float viewH = 2.f * view.orthographicSize * 1.04f;
    const float viewW = viewH * static_cast<float>(width) / static_cast<float>(height);
    // One past the last index of the named layers, which sorts these draws above them.
    const int layer = static_cast<int>(SortingLayers::Names().size());

    auto add = [&](const std::string& name, Color color, int order) {
        if (color.a <= 0.f || name.empty()) return;
        const Sprite* s = Graphics::Sprites().Find(name);
        if (!s) return;
        Vec2 size = s->WorldSize();
        if (size.x <= 0.f || size.y <= 0.f) return;
        SpriteDraw d;
        d.sprite = s;
        // The pivot sits wherever the sprite says: place the sprite's centre on the view's centre.
        d.scale = {viewW / size.x, viewH / size.y};
        // With a pivot of (0, 0) this is the view's lower-left corner, from which the stretched
        // sprite reaches across the view.
        d.position = {view.center.x + (s->pivot.x - 0.5f) * viewW, view.center.y + (s->pivot.y - 0.5f) * viewH};
        d.color = color;
        d.sortingLayer = layer;
        d.order = order;
        d.sequence = static_cast<uint32_t>(creationSequence());
        draws.push_back(d);
    };
    // The vignette's order is one higher, so it is drawn over the tint.
    add(tintSprite, {tint.r, tint.g, tint.b, tint.a * _weight}, kOrder);
    add(vignetteSprite, {vignetteColor.r, vignetteColor.g, vignetteColor.b, vignetteColor.a * _weight}, kOrder + 1);
}
