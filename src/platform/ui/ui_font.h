#pragma once
// The UI's two faces, DejaVu Sans and DejaVu Sans Bold, for measuring text and for glyph images.
// Works with no display. Sizes are in pixels (the em size); metrics of a fractional size are those
// of the nearest whole size, scaled. A missing font file logs one error and falls back to plain
// box metrics, so layout still works and nothing is drawn.
#include "platform/render_backend.h"

#include <cstdint>
#include <string>
#include <vector>

struct UiFontMetrics {
    float ascent = 0.f;    // baseline to the top of the tallest glyphs, > 0
    float descent = 0.f;   // baseline to the bottom, < 0
    float lineSkip = 0.f;  // baseline to baseline
};

// One glyph, relative to the pen on the baseline, y up.
struct UiGlyphMetrics {
    float advance = 0.f;
    float minX = 0.f, maxX = 0.f, minY = 0.f, maxY = 0.f;  // the glyph's box
    bool hasInk = false;                                    // false for spaces and controls
};

struct UiGlyphBitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // white, alpha = coverage; row 0 = top
};

namespace UiFont {
UiFontMetrics Metrics(bool bold, float size);
UiGlyphMetrics Glyph(bool bold, float size, char32_t c);
// Extra advance between two neighbours (usually <= 0).
float Kerning(bool bold, float size, char32_t previous, char32_t c);
// The image of a glyph box as the key describes it (with an outline, the box grown by the outline
// on every side). False when there is nothing to draw.
bool Render(const UiGlyphKey& key, UiGlyphBitmap& out);
// Largest glyph size rendered; bigger glyphs are drawn from an image of this size.
inline constexpr int kMaxPixelSize = 512;
// Tests: use other font files (empty: the defaults), dropping everything cached.
void SetFontFiles(std::string regular, std::string bold);
}  // namespace UiFont
