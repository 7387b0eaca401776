#pragma once
// The screen and the value types UI meshes are made of.
//
// Coordinates: screen points are pixels from the screen's bottom-left corner, y up. On a screen-
// space canvas a UI object's Transform lives in those pixels: the root canvas sits at the screen
// centre scaled by its scale factor, so transform().position() of any element is its pivot on the
// screen and Transform tweens move UI objects as expected. A world-space canvas lives in world
// units and reaches the screen through its camera.
#include "platform/base/maths.h"
#include "platform/render_backend.h"

#include <cstdint>
#include <vector>

// ---- the screen ---------------------------------------------------------------------------------

namespace Screen {
int width();   // pixels
int height();
// Dots per inch; 0 when the device does not say (the default; tests set it).
float dpi();
void SetDpi(float dpi);
// The part of the screen free of notches and rounded corners, in screen pixels. The whole screen
// unless set (tests, or a platform that reports one).
Rect safeArea();
void SetSafeArea(Rect area);
void ResetSafeArea();
}  // namespace Screen

// ---- meshes -------------------------------------------------------------------------------------

struct Color32 {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    static Color32 From(Color c);
    // Inline: the draw pass turns every vertex's colour.
    Color ToColor() const {
        return {static_cast<float>(r) / 255.f, static_cast<float>(g) / 255.f, static_cast<float>(b) / 255.f,
                static_cast<float>(a) / 255.f};
    }
    constexpr bool operator==(const Color32&) const = default;
};

// A UI mesh vertex: position in the graphic's local space (pixels of the canvas, relative to the
// pivot), 8-bit colour, texture coordinate (0, 0) = the texture's top-left corner.
struct UIVertex {
    Vec2 position;
    Color32 color;
    Vec2 uv;
};

// What a glyph quad of a text mesh shows (sizes in canvas units).
struct UIGlyph {
    char32_t codepoint = 0;
    float size = 0.f;
    float outline = 0.f;  // > 0: the glyph's outline band, this wide
    bool bold = false;
};

// A graphic's geometry. In a text mesh (`glyphs` not empty) every glyph is a quad of four
// vertices (bottom-left, top-left, top-right, bottom-right): quad i is vertices 4i..4i+3 and shows
// glyphs[i]; mesh effects that add vertices to a text mesh add whole quads with their glyphs.
struct UIMesh {
    std::vector<UIVertex> vertices;
    std::vector<int> indices;  // triangles
    std::vector<UIGlyph> glyphs;
    void Clear();
    bool IsText() const { return !glyphs.empty(); }
    // Appends a quad over `r` with uv over `uv` (x, y = top-left in texture space).
    void AddQuad(Rect r, Color32 color, Rect uv = {0.f, 0.f, 1.f, 1.f});
};
