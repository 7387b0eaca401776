// Graphics and their meshes (image, raw image, custom), mesh effects, and the UI draw pass.
#include "platform/fields.h"
#include "platform/loop.h"
#include "platform/render.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_font.h"
#include "platform/ui/ui_internal.h"

#include <algorithm>
#include <cmath>

// ---- meshes ---------------------------------------------------------------------------------------

namespace {
// Clamps before scaling, so a colour outside 0..1 saturates instead of wrapping round in the byte;
// 0.5 gives 127.5, which rounds to 128.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(Mathf::Clamp01(v) * 255.f)); }
}  // namespace

Color32 Color32::From(Color c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }
Color Color32::ToColor() const {
    return {static_cast<float>(r) / 255.f, static_cast<float>(g) / 255.f, static_cast<float>(b) / 255.f,
            static_cast<float>(a) / 255.f};
}

void UIMesh::Clear() {
    vertices.clear();
    indices.clear();
    glyphs.clear();
}

// Appends four corners in the order bottom-left, top-left, top-right, bottom-right, then two
// triangles. Positions run y up while v runs down the texture, so the bottom corners take v1 and
// `uv.y` is the upper edge of the piece shown. Emit counts on four vertices per quad when it pairs
// glyphs with vertices.
void UIMesh::AddQuad(Rect r, Color32 color, Rect uv) {
    const int base = static_cast<int>(vertices.size());
    const float u0 = uv.x, u1 = uv.x + uv.width, v0 = uv.y, v1 = uv.y + uv.height;
    vertices.push_back({{r.xMin(), r.yMin()}, color, {u0, v1}});
    vertices.push_back({{r.xMin(), r.yMax()}, color, {u0, v0}});
    vertices.push_back({{r.xMax(), r.yMax()}, color, {u1, v0}});
    vertices.push_back({{r.xMax(), r.yMin()}, color, {u1, v1}});
    for (int i : {0, 1, 2, 2, 3, 0}) indices.push_back(base + i);
}

// ---- graphic --------------------------------------------------------------------------------------

void Graphic::SetColor(Color c) {
    // An unchanged colour keeps the built mesh; the colour is baked into the vertices, so a real
    // change needs a rebuild.
    if (c == _color) return;
    _color = c;
    _dirty = true;
}

// Adds the component when the object has none, so this const call can change the object.
RectTransform* Graphic::rectTransform() const {
    if (RectTransform* r = GetComponent<RectTransform>()) return r;
    return gameObject().AddComponent<RectTransform>();
}

Canvas* Graphic::canvas() const { return gameObject().GetComponentInParent<Canvas>(); }

void Graphic::OnCreate() {
    // Creating a graphic is enough to hook up the UI; calls after the first return at once.
    UI::Install();
    rectTransform();
    _dirty = true;
}

void Graphic::RebuildIfNeeded() {
    // The rectangle is compared on each call because layout can resize it without touching
    // `_dirty`. Moving, turning or scaling the object alone needs no rebuild, since Emit
    // transforms the local vertices at each draw.
    const Rect r = rectTransform()->rect();
    if (!_dirty && r == _builtRect) return;
    _mesh.Clear();
    BuildMesh(_mesh);
    // Effects run in component order, each on the output of the one before: two Shadows turn a
    // quad's 4 vertices into 8, then 16.
    for (const auto& c : gameObject().components())
        if (auto* effect = dynamic_cast<MeshEffect*>(c.get()); effect && effect->isActiveAndEnabled()) effect->ModifyMesh(_mesh);
    _builtRect = r;
    _dirty = false;
}

void Graphic::ForceMeshUpdate() {
    _dirty = true;
    RebuildIfNeeded();
}

// Brings the mesh up to date first, so callers never have to rebuild it themselves. The reference
// is to the graphic's own mesh, which the next rebuild clears and refills.
UIMesh& Graphic::mesh() {
    RebuildIfNeeded();
    return _mesh;
}

// The plain geometry, one quad over the rectangle in the graphic's colour. It replaces what the
// two vectors held rather than adding to them.
void Graphic::PopulateMesh(std::vector<UIVertex>& vertices, std::vector<int>& indices) {
    UIMesh quad;
    quad.AddQuad(rectTransform()->rect(), Color32::From(_color));
    vertices = std::move(quad.vertices);
    indices = std::move(quad.indices);
}

void Graphic::BuildMesh(UIMesh& mesh) {
    PopulateMesh(mesh.vertices, mesh.indices);
    // Custom geometry may be sloppy; a triangle pointing past the vertices is dropped.
    const int n = static_cast<int>(mesh.vertices.size());
    std::vector<int> kept;
    kept.reserve(mesh.indices.size());
    // Stops at the last whole triple, so one or two leftover indices are dropped: 7 indices give
    // two triangles.
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const int a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
        kept.insert(kept.end(), {a, b, c});
    }
    mesh.indices = std::move(kept);
}

// A hit needs the point inside the rectangle and the consent of each active filter on this object
// and all its ancestors; one refusal is enough to miss. The mesh itself is not consulted, so empty
// parts of the rectangle count as hits.
bool Graphic::Raycast(Vec2 screenPoint, const Camera* eventCamera) const {
    const RectTransform* rt = GetComponent<RectTransform>();
    if (!rt || !UI::RectangleContainsScreenPoint(*rt, screenPoint, eventCamera)) return false;
    for (const Transform* t = &transform(); t; t = t->parent())
        for (const auto& c : t->gameObject().components()) {
            // A disabled or dying filter has no say, so switching off a mask also lifts its limit
            // on clicks.
            if (!c->IsAlive() || !c->isActiveAndEnabled()) continue;
            if (auto* filter = dynamic_cast<IRaycastFilter*>(c.get()))
                if (!filter->IsRaycastLocationValid(screenPoint, eventCamera)) return false;
        }
    return true;
}

void Graphic::Inspect(Fields& f) {
    f("color", _color);
    f("raycastTarget", raycastTarget);
    // The field writes `_color` directly, past SetColor and its change test, so the mesh is marked
    // for rebuilding whatever happened.
    _dirty = true;
}

// ---- effects --------------------------------------------------------------------------------------

void Shadow::ModifyMesh(UIMesh& mesh) {
    // Puts a shifted, recoloured copy of the whole mesh before the original. Copies come first in
    // the vertices, the indices and the glyphs alike, so the shadow is drawn first and the
    // original lies over it.
    const size_t n = mesh.vertices.size();
    if (n == 0) return;
    std::vector<UIVertex> vertices;
    vertices.reserve(n * 2);
    const Color32 shade = Color32::From(effectColor);
    for (const UIVertex& v : mesh.vertices) {
        UIVertex s = v;
        s.position += effectDistance;
        s.color = shade;
        // Multiplies two byte alphas, with 127 added to round to nearest: 128 and 128 give (16384
        // + 127) / 255 = 64. The sum is done in int, as the product does not fit a byte.
        if (useGraphicAlpha) s.color.a = static_cast<uint8_t>((static_cast<int>(shade.a) * v.color.a + 127) / 255);
        vertices.push_back(s);
    }
    vertices.insert(vertices.end(), mesh.vertices.begin(), mesh.vertices.end());
    std::vector<int> indices = mesh.indices;
    // The original vertices now start at n, so their triangles shift by n: for one quad the shadow
    // uses 0 to 3 and the original 4 to 7.
    for (int i : mesh.indices) indices.push_back(i + static_cast<int>(n));
    // Glyph records are doubled in the same order as the vertices, because Emit matches glyph q
    // with vertices 4q to 4q + 3. A mesh without text has none and stays that way.
    std::vector<UIGlyph> glyphs = mesh.glyphs;
    glyphs.insert(glyphs.end(), mesh.glyphs.begin(), mesh.glyphs.end());
    mesh.vertices = std::move(vertices);
    mesh.indices = std::move(indices);
    mesh.glyphs = std::move(glyphs);
}

void Shadow::Inspect(Fields& f) {
    f("effectColor", effectColor);
    f("effectDistance", effectDistance);
    f("useGraphicAlpha", useGraphicAlpha);
    Touch();
}

// ---- image ----------------------------------------------------------------------------------------

namespace {

// Null for an empty name or while graphics are not ready, so callers must cope without a sprite.
// The pointer is into the sprite store, not owned by the caller.
const Sprite* SpriteNamed(const std::string& name) {
    if (name.empty() || !Graphics::Ready()) return nullptr;
    return &Graphics::Sprites().Get(name);
}

// Shrinks `r` to the sprite's aspect, keeping the pivot's place.
Rect FitAspect(Rect r, const Sprite& s, Vec2 pivot) {
    // An empty sprite or rectangle has no usable aspect, and going on would divide by zero.
    if (s.image.width <= 0 || s.image.height <= 0 || r.width <= 0.f || r.height <= 0.f) return r;
    const float aspect = static_cast<float>(s.image.width) / static_cast<float>(s.image.height);
    // A rectangle too wide for the sprite loses width, otherwise height. A 200 x 100 rectangle
    // with a square sprite becomes 100 wide, and a pivot x of 0.5 moves its left edge in by 50,
    // leaving the pivot point where it was.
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

// Maps a point of the rectangle to texture coordinates, turning y over because v runs down. A zero
// width or height gives 0 instead of a division by zero.
Vec2 UvAt(Rect r, Vec2 p) {
    return {r.width != 0.f ? (p.x - r.x) / r.width : 0.f, r.height != 0.f ? 1.f - (p.y - r.y) / r.height : 0.f};
}

// Where the ray from `c` at `degrees` leaves `r` (c inside or on its edge).
Vec2 ExitPoint(Rect r, Vec2 c, float degrees) {
    // Measures the distance to each edge the ray heads towards; the nearest one is where it
    // leaves. Directions within eps of parallel to an edge pair skip that pair, which avoids
    // dividing by almost nothing.
    const Vec2 d = Vec2::FromAngle(degrees);
    float t = Mathf::Infinity;
    constexpr float eps = 1e-6f;
    if (d.x > eps) t = std::min(t, (r.xMax() - c.x) / d.x);
    if (d.x < -eps) t = std::min(t, (r.xMin() - c.x) / d.x);
    if (d.y > eps) t = std::min(t, (r.yMax() - c.y) / d.y);
    if (d.y < -eps) t = std::min(t, (r.yMin() - c.y) / d.y);
    // A start on the edge can come out slightly negative through rounding; the exit is then the
    // start point itself.
    if (!std::isfinite(t) || t < 0.f) t = 0.f;
    return c + d * t;
}

// A pie slice of `r` from `c`: `start` degrees, then `sweep` degrees (negative clockwise).
void AddRadial(UIMesh& mesh, Rect r, Vec2 c, float start, float sweep, Color32 color) {
    // Builds a triangle fan from `c` through points on the outline: the two ends of the sweep and
    // each corner between them. The corners are needed because a straight line between the ends
    // would cut them off.
    const float span = std::fabs(sweep);
    if (span <= 0.f) return;
    const float dir = sweep < 0.f ? -1.f : 1.f;
    struct Stop {
        float along;
        Vec2 p;
    };
    std::vector<Stop> stops{{0.f, ExitPoint(r, c, start)}, {span, ExitPoint(r, c, start + sweep)}};
    const Vec2 corners[4] = {{r.xMin(), r.yMin()}, {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}};
    for (Vec2 q : corners) {
        // When `c` sits on a corner, as in a Radial90 fill, that corner has no direction from `c`
        // and is left out.
        if ((q - c).SqrMagnitude() < 1e-8f) continue;
        // Degrees travelled from the start in the sweep's own direction, wrapped into 0..360. For
        // a clockwise sweep from 90, a corner at 45 lies at -1 * (45 - 90) = 45.
        const float along = Mathf::Repeat(dir * ((q - c).AngleDegrees() - start), 360.f);
        // Corners at either end of the sweep are skipped, as the end stops already stand there and
        // a second point would make an empty triangle.
        if (along > 1e-4f && along < span - 1e-4f) stops.push_back({along, q});
    }
    // Corners were added in a fixed order, so they must be sorted along the sweep or the fan would
    // fold over itself.
    std::sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.along < b.along; });
    const int centre = static_cast<int>(mesh.vertices.size());
    mesh.vertices.push_back({c, color, UvAt(r, c)});
    for (const Stop& s : stops) mesh.vertices.push_back({s.p, color, UvAt(r, s.p)});
    // Each neighbouring pair of stops makes one triangle with the centre. A full turn from the
    // middle of the bottom edge has two ends and four corners, so six stops and five triangles.
    for (size_t i = 0; i + 1 < stops.size(); ++i) {
        const int a = centre + 1 + static_cast<int>(i);
        mesh.indices.insert(mesh.indices.end(), {centre, a, a + 1});
    }
}

void AddFilled(UIMesh& mesh, Rect r, FillMethod method, int origin, float amount, bool clockwise, Color32 color) {
    if (amount <= 0.f || r.width <= 0.f || r.height <= 0.f) return;
    // SetFillOrigin and the inspector store whatever number they are given, and the tables below
    // have four entries. Horizontal and Vertical only tell 1 from the rest.
    origin = std::clamp(origin, 0, 3);
    if (method == FillMethod::Horizontal) {
        // The uv is cut along with the quad, so the picture is uncovered rather than squeezed.
        // With amount 0.25 a width of 200 draws 50 showing u 0 to 0.25; from the right (origin 1)
        // it shows 0.75 to 1.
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
        // Filling from the bottom shows the last texture rows, as v runs down: amount 0.25 takes v
        // 0.75 to 1. From the top (origin 1) the piece starts at v 0.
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
        // The centre is the middle of one edge: bottom, left, top, right for origins 0 to 3. Each
        // start lies along that edge so that half a turn clockwise crosses the rectangle; from the
        // bottom it goes from 180 over 90 to 0.
        full = 180.f;
        const Vec2 centres[4] = {{r.center().x, r.yMin()}, {r.xMin(), r.center().y}, {r.center().x, r.yMax()}, {r.xMax(), r.center().y}};
        constexpr float starts[4] = {180.f, 90.f, 0.f, -90.f};
        c = centres[origin];
        start = starts[origin];
    } else {
        // The centre is a corner, bottom-left, top-left, top-right, bottom-right for origins 0 to
        // 3, and the quarter turn runs from one of its edges to the other. The centres and starts
        // tables must be kept in step.
        full = 90.f;
        const Vec2 centres[4] = {{r.xMin(), r.yMin()}, {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}};
        constexpr float starts[4] = {90.f, 0.f, -90.f, 180.f};
        c = centres[origin];
        start = starts[origin];
    }
    // Both directions cover the same full range from opposite ends. For Radial90 at origin 0,
    // clockwise goes down from 90, while the other way starts at 90 - 90 = 0 and goes up.
    if (clockwise) AddRadial(mesh, r, c, start, -full * amount, color);
    else AddRadial(mesh, r, c, start - full, full * amount, color);
}

void AddSliced(UIMesh& mesh, Rect r, const Sprite& s, std::array<float, 4> border, float multiplier, bool fillCenter,
               Color32 color) {
    // At least 1, since the border fractions below divide by the image size.
    const float iw = static_cast<float>(std::max(1, s.image.width));
    const float ih = static_cast<float>(std::max(1, s.image.height));
    // A sprite pixel is 100 / pixelsPerUnit canvas units at native size.
    const float unit = (s.pixelsPerUnit > 0.f ? 100.f / s.pixelsPerUnit : 1.f) / (multiplier > 0.f ? multiplier : 1.f);
    // Borders are given in sprite pixels, in the order left, bottom, right, top. At 50 pixels per
    // unit a 10-pixel border is 20 canvas units wide, and a multiplier of 2 halves that to 10.
    float bl = border[0] * unit, bb = border[1] * unit, br = border[2] * unit, bt = border[3] * unit;
    // Borders wider than the rectangle shrink together.
    if (bl + br > r.width && bl + br > 0.f) {
        // With a width of 30 and borders of 20 and 20, k is 0.75 and both become 15. The middle
        // column is then empty and is skipped below.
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
    // The texture cuts come from the unscaled pixel borders, so a border drawn larger or smaller
    // still shows the same part of the sprite.
    const float us[4] = {0.f, border[0] / iw, 1.f - border[2] / iw, 1.f};
    const float vs[4] = {1.f, 1.f - border[1] / ih, border[3] / ih, 0.f};  // texture rows run down
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && j == 1 && !fillCenter) continue;
            const Rect cell = Rect::MinMax(xs[i], ys[j], xs[i + 1], ys[j + 1]);
            if (cell.width <= 0.f || cell.height <= 0.f) continue;
            // vs falls as j rises, so the upper cut vs[j + 1] is the uv's origin and the
            // difference taken this way round is positive.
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
// The override wins while it has a name; setting it back to empty brings the ordinary sprite back.
// The name is looked up on each call, so nothing here holds on to a sprite.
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
    // Keeps the stored amount within 0..1, which AddFilled relies on without checking. A NaN must
    // go before the comparison too, since it equals nothing and would count as a change each time.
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
    // Negative or non-finite borders become 0, so AddSliced's cuts never start outside the
    // rectangle.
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
    // With both anchors at the same point the parent's size no longer adds to the rectangle, so
    // the size delta is the size itself. A 64-pixel-wide sprite at 50 pixels per unit becomes 128
    // wide.
    rt->SetAnchorMax(rt->anchorMin());
    rt->SetSizeDelta({static_cast<float>(s->image.width) * unit, static_cast<float>(s->image.height) * unit});
}

void Image::BuildMesh(UIMesh& mesh) {
    const RectTransform* rt = rectTransform();
    Rect r = rt->rect();
    const Sprite* s = activeSprite();
    const Color32 color = Color32::From(_color);
    // Sliced is left out because its borders already keep their shape while the middle stretches.
    // Only the drawn area shrinks; the RectTransform, and so the hit area, stays as it was.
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
    // Amount, border and multiplier are edited as copies and go back through their setters, so
    // values typed or loaded get the same limits as values set from code.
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
    // The other fields were written directly, and SetFillAmount returns early for an unchanged
    // amount, so the mesh is marked here in any case.
    SetVerticesDirty();
}

// ---- raw image ------------------------------------------------------------------------------------

void RawImage::SetTexture(std::string spriteName) {
    _texture = std::move(spriteName);
    // A direct sprite would otherwise keep hiding the new name in mainTexture.
    _direct = nullptr;
    SetVerticesDirty();
}
void RawImage::SetTexture(const Sprite* texture) {
    // Only the pointer is kept, so the sprite must outlive its use here. Passing null falls back
    // to the named texture.
    _direct = texture;
    SetVerticesDirty();
}
void RawImage::SetUvRect(Rect r) {
    _uvRect = r;
    SetVerticesDirty();
}
const Sprite* RawImage::mainTexture() const { return _direct ? _direct : SpriteNamed(_texture); }

void RawImage::BuildMesh(UIMesh& mesh) {
    // `_uvRect` counts y from the bottom of the texture, AddQuad from the top: y 0 with height
    // 0.25 becomes 0.75, the lowest quarter of the image.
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

// ---- the draw pass --------------------------------------------------------------------------------

void UiAccess::ApplyGroups(const GameObject& go, UiGroupState& s) {
    // Folds one object's groups into the state from above, so callers must go from the outermost
    // object inwards. Under an alpha of 0.5, a group of 0.5 gives 0.25; with ignoreParentGroups it
    // gives 0.5, dropping everything gathered so far.
    for (const auto& c : go.components()) {
        auto* g = dynamic_cast<CanvasGroup*>(c.get());
        if (!g || !g->IsAlive() || !g->enabled()) continue;
        if (g->ignoreParentGroups) {
            s = {g->alpha, g->blocksRaycasts};
        } else {
            s.alpha *= g->alpha;
            s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
        }
    }
}

std::vector<UiBatch> UiAccess::Batches() {
    std::vector<UiBatch> out;
    std::vector<Canvas*> canvases = Canvases();
    // Creation order settles ties: the stable sort at the end keeps it among canvases of equal
    // sorting order.
    std::sort(canvases.begin(), canvases.end(),
              [](const Canvas* a, const Canvas* b) { return a->creationSequence() < b->creationSequence(); });
    for (Canvas* c : canvases) {
        if (!c->IsAlive() || !c->isActiveAndEnabled() || !c->GetComponent<RectTransform>()) continue;
        const bool root = c->isRootCanvas();
        // A nested canvas gets a batch of its own only when it overrides sorting.
        if (!root && !c->overrideSorting) continue;
        UiBatch b{c, {}, c->sortingOrder, c->isWorldSpace()};
        if (!root) {
            // Hidden under a disabled canvas; otherwise the groups above it apply.
            std::vector<const GameObject*> above;
            bool hidden = false;
            for (Transform* t = c->transform().parent(); t; t = t->parent()) {
                Canvas* pc = t->gameObject().GetComponent<Canvas>();
                if (pc && !pc->enabled()) hidden = true;
                above.push_back(&t->gameObject());
            }
            if (hidden) continue;
            // `above` was gathered from the parent upwards, so it is read backwards;
            // ignoreParentGroups must wipe only what lies further out.
            for (auto it = above.rbegin(); it != above.rend(); ++it) ApplyGroups(**it, b.start);
        }
        out.push_back(b);
    }
    // World-space canvases come first and screen canvases after them, each by rising sorting
    // order. CollectDraws emits in this order.
    std::stable_sort(out.begin(), out.end(), [](const UiBatch& a, const UiBatch& b) {
        if (a.worldSpace != b.worldSpace) return a.worldSpace;
        return a.sortingOrder < b.sortingOrder;
    });
    return out;
}

namespace {

// Writes one code point as one to four UTF-8 bytes, with six bits in each following byte: U+00E9
// becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Turns one graphic into one draw in screen coordinates. Tint and group alpha are multiplied in
// here rather than baked into the mesh, so a fade needs no rebuild.
void Emit(Graphic& g, const UiGroupState& groups, const Camera* camera, std::vector<UiDraw>& out) {
    const RectTransform* rt = g.GetComponent<RectTransform>();
    if (!rt) return;
    const Color tint = g.tintColor();
    const float alpha = groups.alpha * tint.a;
    // Written this way round so that a NaN alpha is dropped as well. It comes before mesh(), so a
    // fully transparent graphic is not rebuilt for nothing.
    if (!(alpha > 0.f)) return;
    UIMesh& mesh = g.mesh();
    if (mesh.vertices.empty()) return;
    const Transform& t = g.transform();
    const float screenHeight = static_cast<float>(Screen::height());
    auto toScreen = [&](Vec2 local) {
        const Vec2 w = t.TransformPoint(local);
        return camera ? UI::WorldToScreenPoint(camera, w) : w;
    };
    const Color multiply{tint.r, tint.g, tint.b, alpha};

    UiDraw d;
    d.name = g.gameObject().name;
    Vec2 lo{Mathf::Infinity, Mathf::Infinity}, hi{-Mathf::Infinity, -Mathf::Infinity};
    // A turned rectangle has no fixed lowest or highest corner, so the box is taken over all four.
    for (Vec2 c : rt->GetLocalCorners()) {
        const Vec2 p = toScreen(c);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    d.rect = Rect::MinMax(lo.x, lo.y, hi.x, hi.y);
    auto vertex = [&](const UIVertex& v) { return UiDrawVertex{toScreen(v.position), v.color.ToColor() * multiply, v.uv}; };

    if (mesh.IsText()) {
        d.kind = UiDraw::Kind::Text;
        // Glyph images are made at the size they appear on the screen.
        float pixels = std::fabs(t.lossyScale().y);
        // An orthographic camera shows twice its size in height: with 1080 pixels and a size of 5,
        // one world unit is 108 pixels, so a glyph of size 0.5 is rendered at 54.
        if (camera && camera->orthographicSize > 0.f) pixels *= screenHeight / (2.f * camera->orthographicSize);
        const size_t quads = std::min(mesh.glyphs.size(), mesh.vertices.size() / 4);
        for (size_t q = 0; q < quads; ++q) {
            const UIGlyph& glyph = mesh.glyphs[q];
            float size = glyph.size * pixels;
            float outline = glyph.outline * pixels;
            // Only the image is limited, with the outline scaled alongside; the quad keeps its
            // size and stretches it. A 1024-pixel glyph with an outline of 8 uses an image of 512
            // with an outline of 4.
            if (size > static_cast<float>(UiFont::kMaxPixelSize)) {
                outline *= static_cast<float>(UiFont::kMaxPixelSize) / size;
                size = static_cast<float>(UiFont::kMaxPixelSize);
            }
            const long px = std::lround(size);
            const long ox = std::lround(outline);
            // Drops glyphs that round to nothing, and outline quads whose outline does. The glyph
            // and its four vertices are skipped together, which keeps the two lists in step.
            if (px < 1 || (glyph.outline > 0.f && ox < 1)) continue;
            d.glyphs.push_back({static_cast<uint32_t>(glyph.codepoint), static_cast<uint16_t>(px),
                                static_cast<uint8_t>(std::min<long>(ox, 255)), glyph.bold});
            for (size_t k = 0; k < 4; ++k) d.vertices.push_back(vertex(mesh.vertices[q * 4 + k]));
        }
        if (auto* label = dynamic_cast<Label*>(&g)) {
            const std::u32string& text = label->parsedText();
            // A negative limit means the whole text. The string follows this limit only, so it
            // also holds characters whose glyphs were too small to draw.
            const size_t shown = label->maxVisibleCharacters() < 0
                                     ? text.size()
                                     : std::min(text.size(), static_cast<size_t>(label->maxVisibleCharacters()));
            for (size_t i = 0; i < shown; ++i) AppendUtf8(d.text, text[i]);
        }
        if (d.glyphs.empty() && d.text.empty()) return;
    } else {
        d.kind = UiDraw::Kind::Mesh;
        d.sprite = g.mainTexture();
        d.vertices.reserve(mesh.vertices.size());
        for (const UIVertex& v : mesh.vertices) d.vertices.push_back(vertex(v));
        d.indices = mesh.indices;
    }
    out.push_back(std::move(d));
}

}  // namespace

void UiAccess::CollectDraws(std::vector<UiDraw>& out) {
    // Layout must settle first, because the meshes and corners read below depend on the final
    // rectangles.
    Canvas::ForceUpdateCanvases();
    for (const UiBatch& b : Batches()) {
        const Camera* camera = nullptr;
        if (b.worldSpace) {
            camera = b.canvas->eventCamera();
            // Without a camera a world-space canvas has no place on the screen, so it is left out.
            if (!camera) continue;
        }
        Walk(b, [&](Graphic& g, const UiGroupState& s, int) { Emit(g, s, camera, out); });
    }
}

namespace UI {
void Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    Pointer::Install();
    Loop::AddHook(LoopHook::Input, [] {
        // Layout runs before the events, so the pointer is tested against current rectangles.
        Canvas::ForceUpdateCanvases();
        if (EventSystem* es = EventSystem::current()) es->Process();
    });
    UiPass::SetSource([](std::vector<UiDraw>& out) { UiAccess::CollectDraws(out); });
}
}  // namespace UI
