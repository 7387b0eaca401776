// The screen and UI mesh values.
#include "platform/ui/ui_types.h"

#include "platform/render.h"
#include "platform/ui/ui_access.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

struct ScreenState {
    float dpi = 0.f;
    std::optional<Rect> safeArea;
};
ScreenState& S() {
    static ScreenState s;
    return s;
}

}  // namespace

Vec2 UiAccess::ScreenSize() {
    int w = 0, h = 0;
    Graphics::ScreenSize(w, h);
    return {static_cast<float>(std::max(1, w)), static_cast<float>(std::max(1, h))};
}

// ---- screen ---------------------------------------------------------------------------------------

namespace Screen {
int width() { return static_cast<int>(UiAccess::ScreenSize().x); }
int height() { return static_cast<int>(UiAccess::ScreenSize().y); }
float dpi() { return S().dpi; }
void SetDpi(float dpi) { S().dpi = std::isfinite(dpi) && dpi > 0.f ? dpi : 0.f; }
Rect safeArea() {
    if (S().safeArea) return *S().safeArea;
    Vec2 s = UiAccess::ScreenSize();
    return {0.f, 0.f, s.x, s.y};
}
void SetSafeArea(Rect area) { S().safeArea = area; }
void ResetSafeArea() { S().safeArea.reset(); }
}  // namespace Screen

namespace {
// Rounds to nearest instead of truncating: 0.5 becomes 127.5 and then 128. Clamping first keeps
// out-of-range colours from wrapping round in a byte.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(Mathf::Clamp01(v) * 255.f)); }
}  // namespace

Color32 Color32::From(Color c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }

void UIMesh::Clear() {
    vertices.clear();
    indices.clear();
    glyphs.clear();
}

// Adds no glyph record, so a caller extending a text mesh has to append the matching one to keep
// quads and glyphs in step.
void UIMesh::AddQuad(Rect r, Color32 color, Rect uv) {
    const int base = static_cast<int>(vertices.size());
    // Texture v counts down from the top while y counts up, so the bottom corners take v1 and the
    // top ones v0.
    const float u0 = uv.x, u1 = uv.x + uv.width, v0 = uv.y, v1 = uv.y + uv.height;
    vertices.push_back({{r.xMin(), r.yMin()}, color, {u0, v1}});
    vertices.push_back({{r.xMin(), r.yMax()}, color, {u0, v0}});
    vertices.push_back({{r.xMax(), r.yMax()}, color, {u1, v0}});
    vertices.push_back({{r.xMax(), r.yMin()}, color, {u1, v1}});
    // Two triangles share the diagonal from corner 0 to corner 2. Indices are offset by the
    // vertices already present: a second quad gets 4, 5, 6, 6, 7, 4.
    for (int i : {0, 1, 2, 2, 3, 0}) indices.push_back(base + i);
}
