#pragma once
// What the scene hands to a render backend each frame: a list of sprite draws and a camera.
// Backends: headless (records the list; rasterises it off-screen for screenshots) and an SDL window.
#include "platform/maths.h"
#include "platform/sprites.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct SpriteDraw {
    const Sprite* sprite = nullptr;  // never null; must outlive the frame and any screenshot of it
    Vec2 position;                   // world position of the sprite's pivot
    float rotation = 0.f;            // degrees, counter-clockwise
    Vec2 scale{1.f, 1.f};            // world scale; a negative component mirrors
    Color color;                     // multiplies the sprite's pixels (alpha too)
    bool flipX = false, flipY = false;
    int sortingLayer = 0;   // lower draws first
    int order = 0;          // order within the sorting layer
    uint32_t sequence = 0;  // final tie-break (creation order)
};

// An orthographic view: 2 * orthographicSize world units of height centred on `center`; the width
// follows the screen's aspect. World y is up, screen y is down.
struct CameraView {
    Vec2 center;
    float orthographicSize = 7.f;  // half the view height, world units
    Color background{0.5f, 0.7f, 0.9f, 1.f};
};

inline bool DrawsBefore(const SpriteDraw& a, const SpriteDraw& b) {
    if (a.sortingLayer != b.sortingLayer) return a.sortingLayer < b.sortingLayer;
    if (a.order != b.order) return a.order < b.order;
    return a.sequence < b.sequence;
}
inline void SortDraws(std::vector<SpriteDraw>& draws) { std::stable_sort(draws.begin(), draws.end(), DrawsBefore); }

// World point -> screen pixel (y down) for a screen of `width` x `height` pixels.
inline Vec2 WorldToScreen(const CameraView& camera, Vec2 world, int width, int height) {
    float pixelsPerUnit = static_cast<float>(height) / (2.f * camera.orthographicSize);
    return {static_cast<float>(width) * 0.5f + (world.x - camera.center.x) * pixelsPerUnit,
            static_cast<float>(height) * 0.5f - (world.y - camera.center.y) * pixelsPerUnit};
}

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual void SetScreenSize(int width, int height) = 0;  // pixels
    virtual void ScreenSize(int& width, int& height) const = 0;
    // Sorts `draws` (sortingLayer, order, sequence) and draws them for `camera`; keeps the frame for screenshots.
    virtual void DrawFrame(const CameraView& camera, std::vector<SpriteDraw>& draws) = 0;
    // Writes the last drawn frame (the background only before the first) as PNG; works with no
    // display. False + error log on failure.
    virtual bool SaveScreenshot(const std::filesystem::path& file) = 0;
    // What the last frame drew, in draw order, for tests.
    virtual const std::vector<SpriteDraw>& LastFrame() const = 0;
    // Window backends: handles pending window events; false once the user closed the window.
    virtual bool PumpEvents() { return true; }
};

std::unique_ptr<RenderBackend> MakeHeadlessRenderer(int width, int height);
// Opens a resizable window; nullptr and a reason in `error` when there is no display.
std::unique_ptr<RenderBackend> MakeSdlRenderer(const std::string& title, int width, int height, std::string& error);
