#pragma once
// What the scene hands to a render backend each frame: a list of sprite draws and a camera, then
// the UI drawn over the world. Backends: headless (records both lists; rasterises them off-screen
// for screenshots) and an SDL window.
#include "platform/base/maths.h"
#include "platform/sprites.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// One 2D light of the world pass, in world units. Lighting multiplies every world pixel (not the
// UI) by the light that reaches it: the sum of the global lights' colour x intensity (white when
// no global light is on), plus each point light's colour x intensity fading smoothly to nothing at
// its radius; each channel clamped to [0, 1]. A frame without lights is drawn unlit.
struct LightDraw {
    enum class Kind : uint8_t { Global, Point };
    Kind kind = Kind::Global;
    Vec2 position;  // point lights
    Color color = Color::White();
    float intensity = 1.f;
    float radius = 0.f;  // point lights: where the light ends
};

struct FrameLighting {
    std::vector<LightDraw> lights;
    bool empty() const { return lights.empty(); }
    // What multiplies the world at `world` (white for an empty list).
    Color At(Vec2 world) const;
    // True when the frame looks as if unlit: no point light, and the global light is white or
    // brighter.
    bool IsNeutral() const;
};

inline bool DrawsBefore(const SpriteDraw& a, const SpriteDraw& b) {
    if (a.sortingLayer != b.sortingLayer) return a.sortingLayer < b.sortingLayer;
    if (a.order != b.order) return a.order < b.order;
    return a.sequence < b.sequence;
}
// Stable, in DrawsBefore order. A natural merge sort through `scratch`, which the backend keeps
// from frame to frame: once it has held a frame's draws the sort allocates nothing. The list's own
// ascending runs are kept (a frame listed in draw order is one run and costs one look at each
// draw), short ones grown by insertion, then neighbouring runs are merged until one is left.
inline void SortDraws(std::vector<SpriteDraw>& draws, std::vector<SpriteDraw>& scratch) {
    constexpr size_t kRun = 16;  // shorter runs are grown to this by insertion before merging
    const size_t n = draws.size();
    SpriteDraw* a = draws.data();
    // The end of the ascending run from `lo` (equal draws ascend: they keep their order).
    auto runEnd = [n](const SpriteDraw* v, size_t lo) {
        size_t hi = lo + 1;
        while (hi < n && !DrawsBefore(v[hi], v[hi - 1])) ++hi;
        return hi;
    };
    size_t runs = 0;
    for (size_t lo = 0; lo < n; ++runs) {
        size_t hi = runEnd(a, lo);
        if (hi - lo < kRun && hi < n) {
            const size_t grown = std::min(n, lo + kRun);
            for (size_t i = hi; i < grown; ++i) {
                const SpriteDraw d = a[i];
                size_t j = i;
                for (; j > lo && DrawsBefore(d, a[j - 1]); --j) a[j] = a[j - 1];
                a[j] = d;
            }
            hi = grown;
            while (hi < n && !DrawsBefore(a[hi], a[hi - 1])) ++hi;
        }
        lo = hi;
    }
    if (runs <= 1) return;
    if (scratch.size() < n) scratch.resize(n);
    SpriteDraw* from = a;
    SpriteDraw* to = scratch.data();
    for (;;) {
        size_t merged = 0;
        for (size_t lo = 0; lo < n; ++merged) {
            const size_t mid = runEnd(from, lo);
            if (mid == n) {
                if (lo == 0) break;
                std::copy(from + lo, from + n, to + lo);
                lo = n;
                continue;
            }
            const size_t hi = runEnd(from, mid);
            std::merge(from + lo, from + mid, from + mid, from + hi, to + lo, DrawsBefore);
            lo = hi;
        }
        if (merged == 0) break;  // `from` is one run
        std::swap(from, to);
        if (merged == 1) break;
    }
    if (from != a) std::copy(from, from + n, a);
}

// World point -> screen pixel (y down) for a screen of `width` x `height` pixels.
inline Vec2 WorldToScreen(const CameraView& camera, Vec2 world, int width, int height) {
    float pixelsPerUnit = static_cast<float>(height) / (2.f * camera.orthographicSize);
    return {static_cast<float>(width) * 0.5f + (world.x - camera.center.x) * pixelsPerUnit,
            static_cast<float>(height) * 0.5f - (world.y - camera.center.y) * pixelsPerUnit};
}

// An axis-aligned rectangle: `x`, `y` its lower-left corner (y up).
struct Rect {
    float x = 0.f, y = 0.f, width = 0.f, height = 0.f;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    static constexpr Rect MinMax(float xMin, float yMin, float xMax, float yMax) {
        return {xMin, yMin, xMax - xMin, yMax - yMin};
    }
    constexpr float xMin() const { return x; }
    constexpr float yMin() const { return y; }
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    constexpr Vec2 min() const { return {x, y}; }
    constexpr Vec2 max() const { return {x + width, y + height}; }
    constexpr Vec2 size() const { return {width, height}; }
    constexpr Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Lower and left edges included, upper and right excluded (a negative size counts as mirrored).
    constexpr bool Contains(Vec2 p) const {
        float x0 = std::min(x, x + width), x1 = std::max(x, x + width);
        float y0 = std::min(y, y + height), y1 = std::max(y, y + height);
        return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1;
    }
    constexpr bool operator==(const Rect&) const = default;
};

// ---- the UI pass ------------------------------------------------------------------------------
// Screen-space UI: positions in screen pixels from the bottom-left corner, y up.

struct UiDrawVertex {
    Vec2 position;  // screen pixels, y up
    Color color;    // multiplies the texture (straight alpha, group and canvas alpha included)
    Vec2 uv;        // 0..1 of the texture, (0, 0) = top-left
};

// One glyph image: rendered white at `pixelSize` pixels, cropped to the glyph's box, so a glyph
// quad's vertex colours give its colour. `outline` > 0 is the glyph's outline band of that width.
struct UiGlyphKey {
    uint32_t codepoint = 0;
    uint16_t pixelSize = 0;
    uint8_t outline = 0;
    bool bold = false;
    constexpr bool operator==(const UiGlyphKey&) const = default;
};

struct UiDraw {
    enum class Kind : uint8_t {
        Mesh,  // triangles (`indices`) over `vertices`, textured by `sprite` or plain colour
        Text,  // one quad per glyph: vertices 4i..4i+3 (bottom-left, top-left, top-right,
               // bottom-right) show `glyphs[i]`
    };
    Kind kind = Kind::Mesh;
    std::string name;                 // the element's object name
    Rect rect;                        // the element's rectangle on the screen (bounds of its corners)
    const Sprite* sprite = nullptr;   // Mesh: texture; nullptr draws the vertex colours alone
    std::vector<UiDrawVertex> vertices;
    std::vector<int> indices;         // Mesh: a triangle list
    std::vector<UiGlyphKey> glyphs;   // Text
    std::string text;                 // Text: what it shows, rich-text tags removed
};

// The UI toolkit hands its draw list to whichever backend draws the frame: a backend calls
// Collect once per DrawFrame, after the world's list.
namespace UiPass {
using Source = std::function<void(std::vector<UiDraw>& out)>;
inline Source& SourceSlot() {
    static Source source;
    return source;
}
inline bool& InPlaceSlot() {
    static bool inPlace = false;
    return inPlace;
}
// A source that appends gets `out` empty; an in-place one rewrites last frame's list itself, so
// the draws keep their storage from frame to frame.
inline void SetSource(Source source, bool inPlace = false) {
    SourceSlot() = std::move(source);
    InPlaceSlot() = inPlace && SourceSlot();
}
inline void Collect(std::vector<UiDraw>& out) {
    if (!InPlaceSlot()) out.clear();
    if (SourceSlot()) SourceSlot()(out);
}
}  // namespace UiPass

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual void SetScreenSize(int width, int height) = 0;  // pixels
    virtual void ScreenSize(int& width, int& height) const = 0;
    // Sorts `draws` (sortingLayer, order, sequence) and draws them for `camera`, then the UI pass
    // (UiPass::Collect) over them; keeps the frame for screenshots.
    virtual void DrawFrame(const CameraView& camera, std::vector<SpriteDraw>& draws) = 0;
    // Writes the last drawn frame (the background only before the first) as PNG; works with no
    // display. False + error log on failure.
    virtual bool SaveScreenshot(const std::filesystem::path& file) = 0;
    // What the last frame drew, in draw order, for tests. Graphics::RenderFrame hands over only
    // the sprite renderers that reach into the camera's view.
    virtual const std::vector<SpriteDraw>& LastFrame() const = 0;
    // The UI pass of the last frame, in draw order, for tests.
    virtual const std::vector<UiDraw>& LastUiFrame() const = 0;
    // Window backends: handles pending window events; false once the user closed the window.
    virtual bool PumpEvents() { return true; }
    // The lights of the next DrawFrame (Graphics::RenderFrame hands them over just before it);
    // afterwards the lights of the last frame, for tests and screenshots.
    // Copied into the kept list, whose storage outlives the frames.
    void SetLighting(const FrameLighting& lighting) { _lighting.lights = lighting.lights; }
    const FrameLighting& LastLighting() const { return _lighting; }

protected:
    FrameLighting _lighting;
};

std::unique_ptr<RenderBackend> MakeHeadlessRenderer(int width, int height);
// Opens a resizable window; nullptr and a reason in `error` when there is no display.
std::unique_ptr<RenderBackend> MakeSdlRenderer(const std::string& title, int width, int height, std::string& error);
