// Images (simple, sliced, filled) and raw images.
#include "platform/ui/image.h"

#include "platform/fields.h"
#include "platform/render.h"
#include "platform/ui/rect_transform.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Turns sprite names and fill settings into quads or triangle fans. The setters store a value and
// mark the mesh dirty; at the next rebuild `Image::BuildMesh` resolves the active sprite, fits the
// rectangle to its aspect if asked, and passes it on to a plain quad, the nine-slice code or the
// fill code. Radial fills go through `AddRadial`, which cuts the rectangle along a sweep of
// angles. `RawImage` draws one quad with its own texture rectangle. Throughout, v is 1 at the
// bottom edge and 0 at the top.
const Sprite* SpriteNamed(const std::string& name) {
    if (name.empty() || !Graphics::Ready()) return nullptr;
    return &Graphics::Sprites().Get(name);
}

// Shrinks `r` to the sprite's aspect, keeping the pivot's place.
Rect FitAspect(Rect r, const Sprite& s, Vec2 pivot) {
    // Without a positive size on both sides there is no aspect to divide by, so the rectangle
    // stays as it is.
    if (s.image.width <= 0 || s.image.height <= 0 || r.width <= 0.f || r.height <= 0.f) return r;
    const float aspect = static_cast<float>(s.image.width) / static_cast<float>(s.image.height);
    // Too wide: the height stays. A 200 by 100 rectangle with a square sprite becomes 100 wide,
    // and a pivot of 0.5 moves its left edge in by 50.
    if (r.width / r.height > aspect) {
        const float w = r.height * aspect;
        r.x += (r.width - w) * pivot.x;
        r.width = w;
    } else {
        const float h = r.width / aspect;
        r.y += (r.height - h) * pivot.y;
        r.height = h;
    }
    return r;
}

// Position within the rectangle as a texture coordinate. A side of zero length gives 0 instead of
// a division by zero.
Vec2 UvAt(Rect r, Vec2 p) {
    return {r.width != 0.f ? (p.x - r.x) / r.width : 0.f, r.height != 0.f ? 1.f - (p.y - r.y) / r.height : 0.f};
}

// Where the ray from `c` at `degrees` leaves `r` (c inside or on its edge).
Vec2 ExitPoint(Rect r, Vec2 c, float degrees) {
    const Vec2 d = Vec2::FromAngle(degrees);
    float t = Mathf::Infinity;
    // Directions this close to parallel skip that edge. A ray meant to run along an edge can get a
    // tiny slope from rounding, and would otherwise leave through that edge at once, with `t` = 0.
    constexpr float eps = 1e-6f;
    // Only edges the ray heads towards are tested, and the nearest wins. From the middle of a 100
    // by 50 rectangle at 0 degrees, `t` is 50, on the right edge.
    if (d.x > eps) t = std::min(t, (r.xMax() - c.x) / d.x);
    if (d.x < -eps) t = std::min(t, (r.xMin() - c.x) / d.x);
    if (d.y > eps) t = std::min(t, (r.yMax() - c.y) / d.y);
    if (d.y < -eps) t = std::min(t, (r.yMin() - c.y) / d.y);
    // With no edge ahead, or a start outside the rectangle, the point falls back to `c`.
    if (!std::isfinite(t) || t < 0.f) t = 0.f;
    return c + d * t;
}

// A pie slice of `r` from `c`: `start` degrees, then `sweep` degrees (negative clockwise).
void AddRadial(UIMesh& mesh, Rect r, Vec2 c, float start, float sweep, Color32 color) {
    const float span = std::fabs(sweep);
    if (span <= 0.f) return;
    const float dir = sweep < 0.f ? -1.f : 1.f;
    struct Stop {
        float along;
        Vec2 p;
    };
    // The two ends and the corners between them: six at most, kept off the heap (rebuilt as it fills).
    std::array<Stop, 6> stops;
    size_t count = 0;
    // `along` is the angle travelled from the start, whichever way the sweep turns, so one
    // ascending order serves both directions.
    stops[count++] = {0.f, ExitPoint(r, c, start)};
    stops[count++] = {span, ExitPoint(r, c, start + sweep)};
    const Vec2 corners[4] = {{r.xMin(), r.yMin()}, {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}};
    for (Vec2 q : corners) {
        // In a corner fill the centre is itself a corner; it has no direction from itself and is
        // already in the fan.
        if ((q - c).SqrMagnitude() < 1e-8f) continue;
        // Degrees from the start in the sweep's direction, wrapped to 0..360. Clockwise from -90
        // in a square, the bottom-left corner at -135 gives -1 * (-135 + 90) = 45.
        const float along = Mathf::Repeat(dir * ((q - c).AngleDegrees() - start), 360.f);
        // Corners that coincide with an end are left out, as they would add triangles without
        // area. Two ends and four corners fill `stops` exactly.
        if (along > 1e-4f && along < span - 1e-4f) stops[count++] = {along, q};
    }
    // In order along the sweep; equal stops keep their order.
    for (size_t i = 1; i < count; ++i) {
        // Insertion sort. The far end was stored second, so it has to move behind the corners
        // before the fan is built.
        const Stop v = stops[i];
        size_t j = i;
        for (; j > 0 && v.along < stops[j - 1].along; --j) stops[j] = stops[j - 1];
        stops[j] = v;
    }
    // Taken before the pushes, so that the fan's indices stay right when the mesh already holds
    // vertices.
    const int centre = static_cast<int>(mesh.vertices.size());
    mesh.vertices.push_back({c, color, UvAt(r, c)});
    for (size_t i = 0; i < count; ++i) mesh.vertices.push_back({stops[i].p, color, UvAt(r, stops[i].p)});
    // Neighbouring stops share a triangle with the centre: `count` stops give `count` - 1
    // triangles.
    for (size_t i = 0; i + 1 < count; ++i) {
        const int a = centre + 1 + static_cast<int>(i);
        mesh.indices.insert(mesh.indices.end(), {centre, a, a + 1});
    }
}

void AddFilled(UIMesh& mesh, Rect r, FillMethod method, int origin, float amount, bool clockwise, Color32 color) {
    if (amount <= 0.f || r.width <= 0.f || r.height <= 0.f) return;
    // `SetFillOrigin` stores any integer; the clamp keeps the table lookups below in range.
    origin = std::clamp(origin, 0, 3);
    if (method == FillMethod::Horizontal) {
        // The texture is cropped along with the rectangle, not squeezed. With amount 0.25 from the
        // right, a 200 wide rectangle keeps its last 50 units and u runs from 0.75 to 1.
        Rect d = r, uv{0.f, 0.f, amount, 1.f};
        d.width = r.width * amount;
        if (origin == 1) {
            d.x = r.xMax() - d.width;
            uv.x = 1.f - amount;
        }
        mesh.AddQuad(d, color, uv);
        return;
    }
    if (method == FillMethod::Vertical) {
        // As v is 1 at the bottom, a fill from the bottom takes the last part of the v range, and
        // one from the top starts at 0.
        Rect d = r, uv{0.f, 1.f - amount, 1.f, amount};
        d.height = r.height * amount;
        if (origin == 1) {
            d.y = r.yMax() - d.height;
            uv.y = 0.f;
        }
        mesh.AddQuad(d, color, uv);
        return;
    }
    // The clockwise start of each radial fill; counter-clockwise starts at the other end.
    float full = 360.f, start = -90.f;
    Vec2 c = r.center();
    if (method == FillMethod::Radial360) {
        constexpr float starts[4] = {-90.f, 0.f, 90.f, 180.f};
        start = starts[origin];
    } else if (method == FillMethod::Radial180) {
        full = 180.f;
        // The centre sits in the middle of the origin's edge and the fan covers the half turn
        // inside the rectangle: from the bottom, 180 degrees clockwise through 90 to 0.
        const Vec2 centres[4] = {{r.center().x, r.yMin()}, {r.xMin(), r.center().y}, {r.center().x, r.yMax()}, {r.xMax(), r.center().y}};
        constexpr float starts[4] = {180.f, 90.f, 0.f, -90.f};
        c = centres[origin];
        start = starts[origin];
    } else {
        full = 90.f;
        // The centre is the origin's corner, with a quarter turn between the two edges that meet
        // there.
        const Vec2 centres[4] = {{r.xMin(), r.yMin()}, {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}};
        constexpr float starts[4] = {90.f, 0.f, -90.f, 180.f};
        c = centres[origin];
        start = starts[origin];
    }
    // Both directions cover the same arc from opposite ends. `Radial90` from the bottom-left at
    // 0.5 runs from 90 down to 45 clockwise, or from 0 up to 45 counter-clockwise.
    if (clockwise) AddRadial(mesh, r, c, start, -full * amount, color);
    else AddRadial(mesh, r, c, start - full, full * amount, color);
}

void AddSliced(UIMesh& mesh, Rect r, const Sprite& s, std::array<float, 4> border, float multiplier, bool fillCenter,
               Color32 color) {
    const float iw = static_cast<float>(std::max(1, s.image.width));
    const float ih = static_cast<float>(std::max(1, s.image.height));
    // A sprite pixel is 100 / pixelsPerUnit canvas units at native size.
    const float unit = (s.pixelsPerUnit > 0.f ? 100.f / s.pixelsPerUnit : 1.f) / (multiplier > 0.f ? multiplier : 1.f);
    float bl = border[0] * unit, bb = border[1] * unit, br = border[2] * unit, bt = border[3] * unit;
    // Borders wider than the rectangle shrink together.
    if (bl + br > r.width && bl + br > 0.f) {
        const float k = r.width / (bl + br);
        bl *= k;
        br *= k;
    }
    if (bb + bt > r.height && bb + bt > 0.f) {
        const float k = r.height / (bb + bt);
        bb *= k;
        bt *= k;
    }
    const float xs[4] = {r.xMin(), r.xMin() + bl, r.xMax() - br, r.xMax()};
    const float ys[4] = {r.yMin(), r.yMin() + bb, r.yMax() - bt, r.yMax()};
    // Texture cuts use the unscaled pixel borders, so a shrunken corner still shows its whole
    // piece of the sprite.
    const float us[4] = {0.f, border[0] / iw, 1.f - border[2] / iw, 1.f};
    const float vs[4] = {1.f, 1.f - border[1] / ih, border[3] / ih, 0.f};  // texture rows run down
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && j == 1 && !fillCenter) continue;
            const Rect cell = Rect::MinMax(xs[i], ys[j], xs[i + 1], ys[j + 1]);
            if (cell.width <= 0.f || cell.height <= 0.f) continue;
            mesh.AddQuad(cell, color, Rect(us[i], vs[j + 1], us[i + 1] - us[i], vs[j] - vs[j + 1]));
        }
}

}  // namespace

void Image::SetSprite(std::string name) {
    if (name == _sprite) return;
    _sprite = std::move(name);
    SetVerticesDirty();
}
void Image::SetOverrideSprite(std::string name) {
    if (name == _overrideSprite) return;
    _overrideSprite = std::move(name);
    SetVerticesDirty();
}
// The override wins while its name is not empty. The name is looked up on each call, and the
// result is null when both are empty or graphics are not ready.
const Sprite* Image::activeSprite() const { return SpriteNamed(_overrideSprite.empty() ? _sprite : _overrideSprite); }

void Image::SetType(ImageType t) {
    _type = t;
    SetVerticesDirty();
}
void Image::SetFillMethod(FillMethod m) {
    _fillMethod = m;
    SetVerticesDirty();
}
void Image::SetFillOrigin(int origin) {
    _fillOrigin = origin;
    SetVerticesDirty();
}
void Image::SetFillAmount(float amount) {
    // NaN and infinities become 0. NaN must not be stored, since it differs from itself and would
    // defeat the equality check.
    amount = std::isfinite(amount) ? Mathf::Clamp01(amount) : 0.f;
    if (amount == _fillAmount) return;
    _fillAmount = amount;
    SetVerticesDirty();
}
void Image::SetFillClockwise(bool clockwise) {
    _fillClockwise = clockwise;
    SetVerticesDirty();
}
void Image::SetPreserveAspect(bool keep) {
    _preserveAspect = keep;
    SetVerticesDirty();
}
void Image::SetFillCenter(bool fill) {
    _fillCenter = fill;
    SetVerticesDirty();
}
void Image::SetBorder(std::array<float, 4> border) {
    for (float& b : border) b = std::isfinite(b) ? std::max(0.f, b) : 0.f;
    _border = border;
    SetVerticesDirty();
}
void Image::SetPixelsPerUnitMultiplier(float m) {
    _pixelsPerUnitMultiplier = std::isfinite(m) && m > 0.f ? m : 1.f;
    SetVerticesDirty();
}

void Image::SetNativeSize() {
    const Sprite* s = activeSprite();
    if (!s) return;
    const float unit = s->pixelsPerUnit > 0.f ? 100.f / s->pixelsPerUnit : 1.f;
    RectTransform* rt = rectTransform();
    // The anchors are brought together first, so that the size delta stands for the whole size
    // with no stretch from the parent.
    rt->SetAnchorMax(rt->anchorMin());
    rt->SetSizeDelta({static_cast<float>(s->image.width) * unit, static_cast<float>(s->image.height) * unit});
}

// Nine slices at most; a radial fill needs fewer.
void Image::ReserveStorage() { ReserveMesh(9 * 4, 9 * 6); }

void Image::BuildMesh(UIMesh& mesh) {
    const RectTransform* rt = rectTransform();
    Rect r = rt->rect();
    const Sprite* s = activeSprite();
    const Color32 color = Color32::From(_color);
    // Sliced images are left out, as their borders already adapt to a rectangle of any aspect.
    if (s && _preserveAspect && _type != ImageType::Sliced) r = FitAspect(r, *s, rt->pivot());
    switch (_type) {
        case ImageType::Simple: mesh.AddQuad(r, color); break;
        case ImageType::Sliced:
            if (s) AddSliced(mesh, r, *s, _border, _pixelsPerUnitMultiplier, _fillCenter, color);
            else mesh.AddQuad(r, color);
            break;
        case ImageType::Filled: AddFilled(mesh, r, _fillMethod, _fillOrigin, _fillAmount, _fillClockwise, color); break;
    }
}

void Image::Inspect(Fields& f) {
    Graphic::Inspect(f);
    f("sprite", _sprite);
    f.Enum("imageType", _type, {{"Simple", ImageType::Simple}, {"Sliced", ImageType::Sliced}, {"Filled", ImageType::Filled}});
    f.Enum("fillMethod", _fillMethod,
           {{"Horizontal", FillMethod::Horizontal},
            {"Vertical", FillMethod::Vertical},
            {"Radial90", FillMethod::Radial90},
            {"Radial180", FillMethod::Radial180},
            {"Radial360", FillMethod::Radial360}});
    f("fillOrigin", _fillOrigin);
    // Values with a limited range go through a local and then their setter, so loaded data gets
    // the same clamping as calls from code.
    float amount = _fillAmount;
    f("fillAmount", amount);
    f("fillClockwise", _fillClockwise);
    f("preserveAspect", _preserveAspect);
    f("fillCenter", _fillCenter);
    std::array<float, 4> border = _border;
    f("border", border);
    float multiplier = _pixelsPerUnitMultiplier;
    f("pixelsPerUnitMultiplier", multiplier);
    SetFillAmount(amount);
    SetBorder(border);
    SetPixelsPerUnitMultiplier(multiplier);
    SetVerticesDirty();
}

void RawImage::SetTexture(std::string spriteName) {
    _texture = std::move(spriteName);
    // `_direct` takes precedence in `mainTexture`, so it must be cleared for the name to have an
    // effect.
    _direct = nullptr;
    SetVerticesDirty();
}
// The pointer is kept, not owned. The name stays stored, so passing null goes back to it.
void RawImage::SetTexture(const Sprite* texture) {
    _direct = texture;
    SetVerticesDirty();
}
void RawImage::SetUvRect(Rect r) {
    _uvRect = r;
    SetVerticesDirty();
}
const Sprite* RawImage::mainTexture() const { return _direct ? _direct : SpriteNamed(_texture); }

void RawImage::BuildMesh(UIMesh& mesh) {
    // `_uvRect` counts from the bottom, the mesh's v from the top: the bottom quarter (y 0, height
    // 0.25) becomes v 0.75 to 1.
    const Rect uv(_uvRect.x, 1.f - (_uvRect.y + _uvRect.height), _uvRect.width, _uvRect.height);
    mesh.AddQuad(rectTransform()->rect(), Color32::From(_color), uv);
}

void RawImage::Inspect(Fields& f) {
    Graphic::Inspect(f);
    f("texture", _texture);
    std::array<float, 4> uv{_uvRect.x, _uvRect.y, _uvRect.width, _uvRect.height};
    f("uvRect", uv);
    _uvRect = {uv[0], uv[1], uv[2], uv[3]};
    SetVerticesDirty();
}
