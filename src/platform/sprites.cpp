/*
 * Turns JSON sprite descriptions into straight-alpha RGBA images and keeps them in a library
 * looked up by name. GenerateSprite reads the description into shapes, paints each one from its
 * signed distance into a premultiplied float canvas, then converts the canvas to bytes. The
 * library either paints while loading or keeps the parsed JSON in _pending until Find first asks
 * for that sprite. Store gives every sprite a fixed slot whose index is also its id, and replaces
 * by name in place, so references handed out earlier show the new picture. Stamps from one
 * process-wide counter tell users of a slot that its content changed.
 */
#include "platform/sprites.h"

#include "platform/base/description_reader.h"
#include "platform/base/json_file.h"

#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

using nlohmann::json;

// Size in world units: a 128 x 64 image at 100 pixels per unit gives 1.28 x 0.64.
Vec2 Sprite::WorldSize() const {
    // Written as a negated test so that NaN is caught along with zero and negative values; the
    // division below then has a positive divisor.
    if (!(pixelsPerUnit > 0.f)) return {};
    return {static_cast<float>(image.width) / pixelsPerUnit, static_cast<float>(image.height) / pixelsPerUnit};
}

namespace {

// Bounds the memory of one sprite: a 4096 x 4096 canvas at four floats a pixel already takes 256
// MiB while painting.
constexpr int kMaxSide = 4096;

// A function-local static is built on first use, so sprites made during static initialisation
// elsewhere still find a working counter.
std::atomic<uint64_t>& StampCounter() {
    static std::atomic<uint64_t> counter{0};
    return counter;
}

// Pre-increment on the atomic yields the new value, so the first stamp is 1 and two callers never
// share one, even across libraries or threads.
uint64_t NextStamp() { return ++StampCounter(); }
}  // namespace

// Equals the latest stamp handed out. Comparing two readings shows whether a sprite was stored or
// painted in between; placeholders use up stamps too.
uint64_t SpriteStampsIssued() { return StampCounter().load(std::memory_order_relaxed); }

namespace {

// ---------------------------------------------------------------------------------------------
// Parsed description

enum class ShapeType { Rect, RoundRect, Ellipse, Circle, Capsule, Polygon, Line };
// Names the direction in which a colour or band changes, not the direction of its stripes.
enum class Axis { None, Vertical, Horizontal };  // Vertical: varies from top to bottom

// Kept as two corners with y growing downwards, so y0 is the top edge.
struct Box {
    float x0 = 0.f, y0 = 0.f, x1 = 0.f, y1 = 0.f;
    float Width() const { return x1 - x0; }
    float Height() const { return y1 - y0; }
};

// One parsed shape, in canvas pixels. ReadShape fills it completely, including the derived box,
// bounds and outline colour, so painting needs no further checks on which fields were given.
struct Shape {
    ShapeType type = ShapeType::Rect;
    Box box;               // rect-like shapes, and the circle's square
    float radius = 8.f;    // roundrect corner or circle radius
    std::vector<Vec2> points;
    float lineWidth = 2.f;
    // Width in pixels of the fade across the edge, half of it on each side of the true outline; 0
    // gives a hard edge.
    float softness = 1.f;

    // Ignored once a gradient is set.
    Color fill = Color::White();
    Axis gradient = Axis::None;
    Color gradientFrom, gradientTo;

    bool outline = false;
    Color outlineColor;
    // Measured inwards from the edge, so an outline does not make the shape larger.
    float outlineWidth = 2.f;

    Axis highlight = Axis::None;
    Color highlightColor{1.f, 1.f, 1.f, 0x55 / 255.f};
    // Ends of the band as fractions of the bounds along the highlight's axis: 0 and 0.5 cover the
    // first half.
    float highlightFrom = 0.f, highlightTo = 0.f;
    // The inset is in pixels and counts from the inner side of the outline, or from the edge when
    // there is no outline.
    float highlightInset = 0.f, highlightSoftness = 2.f;

    Box bounds;  // where gradients and highlights are measured
};

// Exact, case-sensitive match. On failure `out` keeps its value.
bool ParseShapeType(const std::string& s, ShapeType& out) {
    static const std::pair<const char*, ShapeType> kTypes[] = {
        {"rect", ShapeType::Rect},       {"roundrect", ShapeType::RoundRect}, {"ellipse", ShapeType::Ellipse},
        {"circle", ShapeType::Circle},   {"capsule", ShapeType::Capsule},     {"polygon", ShapeType::Polygon},
        {"line", ShapeType::Line},
    };
    for (const auto& [name, type] : kTypes) {
        if (s == name) {
            out = type;
            return true;
        }
    }
    return false;
}

// Fields that belong to some shape types but not others. ReadShape asks this after its
// type-specific branches have declined the key, to tell a misplaced field from an unknown one. A
// new type-specific field must be added here as well, or on the wrong shape it is reported as
// unknown.
bool IsShapeField(const std::string& key) {
    return key == "rect" || key == "radius" || key == "center" || key == "points" || key == "width";
}

// Two-ended fields shared by gradients and highlights: exactly one of the pairs top/bottom, left/right.
bool ReadAxisPair(DescriptionReader& r, const json& obj, const std::string& place, Axis& axis) {
    // Looks at which keys are present and leaves their values alone, because gradients hold
    // colours there and highlights hold numbers. One key of a pair is enough to pick the axis; the
    // missing partner is then reported by name.
    bool vertical = obj.contains("top") || obj.contains("bottom");
    bool horizontal = obj.contains("left") || obj.contains("right");
    if (vertical && horizontal) return r.Fail(place, "give top/bottom or left/right, not both");
    if (!vertical && !horizontal) return r.Fail(place, "needs top and bottom, or left and right");
    const char* a = vertical ? "top" : "left";
    const char* b = vertical ? "bottom" : "right";
    if (!obj.contains(a) || !obj.contains(b)) return r.Fail(place, fmt::format("needs both '{}' and '{}'", a, b));
    axis = vertical ? Axis::Vertical : Axis::Horizontal;
    return true;
}

// Default outline colour: (1, 0.5, 0) becomes (0.55, 0.275, 0). Alpha is kept, except that a fully
// transparent base gives an opaque outline, so an unfilled shape still shows its border.
Color Darker(Color c) { return {c.r * 0.55f, c.g * 0.55f, c.b * 0.55f, c.a > 0.f ? c.a : 1.f}; }

// Reads one entry of "shapes" into `s`, returning false at the first invalid value. Unknown or
// misplaced keys are passed to the reader and parsing goes on. Values that depend on several
// fields are worked out after the loop, so the order of keys does not matter.
bool ReadShape(DescriptionReader& r, const json& v, const std::string& place, int width, int height, Shape& s) {
    if (!r.Object(v, place)) return false;
    // The type comes before the loop because it decides which of the other keys apply.
    if (v.contains("type")) {
        const json& t = v["type"];
        if (!t.is_string() || !ParseShapeType(t.get<std::string>(), s.type))
            return r.Fail(place + ".type", "expected one of rect, roundrect, ellipse, circle, capsule, polygon, line");
    }
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Without a "rect" the shape fills the whole canvas, which is why the canvas size must be
    // known before shapes are read.
    s.box = {0.f, 0.f, w, h};
    bool rectLike = s.type == ShapeType::Rect || s.type == ShapeType::RoundRect || s.type == ShapeType::Ellipse ||
                    s.type == ShapeType::Capsule;
    // Replaces the general default radius with the largest circle that fits the canvas.
    if (s.type == ShapeType::Circle) s.radius = std::min(w, h) * 0.5f;
    Vec2 center{w * 0.5f, h * 0.5f};
    bool hasPoints = false;
    bool outlineColourGiven = false;

    for (const auto& [key, value] : v.items()) {
        const std::string at = place + "." + key;
        if (key == "type" || key == "comment") continue;
        if (key == "rect" && rectLike) {
            if (!value.is_array() || value.size() != 4) return r.Fail(at, "expected [x, y, w, h]");
            float b[4];
            for (size_t i = 0; i < 4; ++i)
                if (!r.Number(value[i], fmt::format("{}[{}]", at, i), b[i])) return false;
            if (b[2] < 0.f || b[3] < 0.f) return r.Fail(at, "width and height must not be negative");
            // From position and size to corners: [10, 20, 30, 5] becomes x 10 to 40, y 20 to 25.
            s.box = {b[0], b[1], b[0] + b[2], b[1] + b[3]};
        } else if (key == "radius" && (s.type == ShapeType::RoundRect || s.type == ShapeType::Circle)) {
            if (!r.NonNegative(value, at, s.radius)) return false;
        } else if (key == "center" && s.type == ShapeType::Circle) {
            if (!r.Pair(value, at, center)) return false;
        } else if (key == "points" && (s.type == ShapeType::Polygon || s.type == ShapeType::Line)) {
            if (!r.Points(value, at, s.type == ShapeType::Polygon ? 3 : 2, s.points)) return false;
            hasPoints = true;
        } else if (key == "width" && s.type == ShapeType::Line) {
            if (!r.NonNegative(value, at, s.lineWidth)) return false;
        } else if (key == "softness") {
            if (!r.NonNegative(value, at, s.softness)) return false;
        } else if (key == "fill") {
            if (!r.Colour(value, at, s.fill, true)) return false;
        } else if (key == "gradient") {
            // The axis must be settled first, since it decides which two keys the loop below
            // accepts.
            if (!r.Object(value, at) || !ReadAxisPair(r, value, at, s.gradient)) return false;
            bool vertical = s.gradient == Axis::Vertical;
            for (const auto& [gk, gv] : value.items()) {
                const std::string gat = at + "." + gk;
                if (gk == (vertical ? "top" : "left")) {
                    if (!r.Colour(gv, gat, s.gradientFrom)) return false;
                } else if (gk == (vertical ? "bottom" : "right")) {
                    if (!r.Colour(gv, gat, s.gradientTo)) return false;
                } else if (gk != "comment") {
                    r.Unknown(at, gk);
                }
            }
        } else if (key == "outline") {
            if (!r.Object(value, at)) return false;
            s.outline = true;
            bool hasColour = false;
            for (const auto& [ok, ov] : value.items()) {
                const std::string oat = at + "." + ok;
                if (ok == "color") {
                    if (!r.Colour(ov, oat, s.outlineColor)) return false;
                    hasColour = true;
                } else if (ok == "width") {
                    if (!r.NonNegative(ov, oat, s.outlineWidth)) return false;
                } else if (ok != "comment") {
                    r.Unknown(at, ok);
                }
            }
            outlineColourGiven = hasColour;
        } else if (key == "highlight") {
            if (!r.Object(value, at) || !ReadAxisPair(r, value, at, s.highlight)) return false;
            bool vertical = s.highlight == Axis::Vertical;
            for (const auto& [hk, hv] : value.items()) {
                const std::string hat = at + "." + hk;
                if (hk == "color") {
                    if (!r.Colour(hv, hat, s.highlightColor)) return false;
                } else if (hk == (vertical ? "top" : "left")) {
                    if (!r.Number(hv, hat, s.highlightFrom)) return false;
                } else if (hk == (vertical ? "bottom" : "right")) {
                    if (!r.Number(hv, hat, s.highlightTo)) return false;
                } else if (hk == "inset") {
                    if (!r.NonNegative(hv, hat, s.highlightInset)) return false;
                } else if (hk == "softness") {
                    if (!r.NonNegative(hv, hat, s.highlightSoftness)) return false;
                } else if (hk != "comment") {
                    r.Unknown(at, hk);
                }
            }
            // The painter needs from <= to: with the ends reversed its band distance would be
            // positive everywhere. Top 0.6 and bottom 0.2 therefore mean the band from 0.2 to 0.6.
            if (s.highlightTo < s.highlightFrom) std::swap(s.highlightFrom, s.highlightTo);
        } else if (IsShapeField(key)) {
            r.NotApplicable(place, key, v.value("type", "rect"));
        } else {
            r.Unknown(place, key);
        }
    }

    // The bounds below start from points[0], so a shape without points must stop here.
    if ((s.type == ShapeType::Polygon || s.type == ShapeType::Line) && !hasPoints)
        return r.Fail(place + ".points", "missing (a polygon or line needs its points)");
    // Done after the loop because it needs the final fill or gradient. A gradient is represented
    // by the colour halfway between its ends.
    if (s.outline && !outlineColourGiven) {
        Color base = s.gradient == Axis::None ? s.fill : Color::Lerp(s.gradientFrom, s.gradientTo, 0.5f);
        s.outlineColor = Darker(base);
    }
    // Distance recovers the centre as corner plus radius, so this square must stay in step with
    // the radius.
    if (s.type == ShapeType::Circle) s.box = {center.x - s.radius, center.y - s.radius, center.x + s.radius, center.y + s.radius};

    if (s.type == ShapeType::Polygon || s.type == ShapeType::Line) {
        Box b{s.points[0].x, s.points[0].y, s.points[0].x, s.points[0].y};
        for (Vec2 p : s.points) {
            b.x0 = std::min(b.x0, p.x);
            b.y0 = std::min(b.y0, p.y);
            b.x1 = std::max(b.x1, p.x);
            b.y1 = std::max(b.y1, p.y);
        }
        if (s.type == ShapeType::Line) {
            // The stroke reaches half its width beyond the points on every side, round ends
            // included. A line of width 4 from x 10 to x 30 has bounds from 8 to 32.
            float e = s.lineWidth * 0.5f;
            b = {b.x0 - e, b.y0 - e, b.x1 + e, b.y1 + e};
        }
        s.bounds = b;
    } else {
        s.bounds = s.box;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Signed distances in pixels: negative inside.

float SdBox(Vec2 p, const Box& b, float corner) {
    float hx = b.Width() * 0.5f, hy = b.Height() * 0.5f;
    // A corner larger than half the box would turn the shape inside out, so it is limited: corner
    // 8 on a 10 x 6 box becomes 3.
    corner = std::min({corner, hx, hy});
    // Folds the point into one quadrant and measures it from the inner box left after removing the
    // corner radius. Outside that inner box the length of (ox, oy) counts, inside it the larger of
    // the two negative values. The centre of a 10 x 6 box with corner 0 has qx -5 and qy -3,
    // giving -3.
    float qx = std::fabs(p.x - (b.x0 + hx)) - hx + corner;
    float qy = std::fabs(p.y - (b.y0 + hy)) - hy + corner;
    float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - corner;
}

// A close approximation of the distance to an ellipse (exact on the axes), good for edge coverage.
float SdEllipse(Vec2 p, const Box& b) {
    float rx = b.Width() * 0.5f, ry = b.Height() * 0.5f;
    // A flat ellipse would divide by zero below, so it is measured as a box.
    if (rx <= 0.f || ry <= 0.f) return SdBox(p, b, 0.f);
    float x = p.x - (b.x0 + rx), y = p.y - (b.y0 + ry);
    // k0 is 1 on the outline, and k1 turns the excess into pixels. With radii 10 and 5, a point 12
    // px right of the centre has k0 1.2 and k1 0.12, so 1.2 * 0.2 / 0.12 gives 2.
    float k0 = std::sqrt((x / rx) * (x / rx) + (y / ry) * (y / ry));
    float k1 = std::sqrt((x / (rx * rx)) * (x / (rx * rx)) + (y / (ry * ry)) * (y / (ry * ry)));
    // At the exact centre both terms vanish; the nearest edge is the shorter radius away.
    if (k1 <= 0.f) return -std::min(rx, ry);
    return k0 * (k0 - 1.f) / k1;
}

// Stays squared so that callers can compare many segments and take a single square root at the
// end. A segment of zero length is treated as the point `a`.
float SqDistToSegment(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 e = b - a, w = p - a;
    float ee = Vec2::Dot(e, e);
    float t = ee > 0.f ? Mathf::Clamp01(Vec2::Dot(w, e) / ee) : 0.f;
    Vec2 d = w - e * t;
    return Vec2::Dot(d, d);
}

// Combines the distance to the nearest edge with an inside test that gives the sign. `j` starts at
// the last vertex, so the outline closes itself without repeating the first point. Where the
// outline crosses itself, areas enclosed twice count as outside.
float SdPolygon(Vec2 p, const std::vector<Vec2>& v) {
    float best = Vec2::Dot(p - v[0], p - v[0]);
    bool inside = false;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        best = std::min(best, SqDistToSegment(p, v[j], v[i]));
        // Even-odd crossing test on a ray towards +x.
        if ((v[i].y > p.y) != (v[j].y > p.y)) {
            // The test above lets through only edges whose ends lie on different sides of p.y, so
            // this divisor is never zero. Its strict comparison also counts a vertex lying exactly
            // on the ray once where the outline passes through it.
            float x = v[j].x + (p.y - v[j].y) * (v[i].x - v[j].x) / (v[i].y - v[j].y);
            if (p.x < x) inside = !inside;
        }
    }
    float d = std::sqrt(best);
    return inside ? -d : d;
}

// Distance to the nearest segment less half the width, which rounds the ends and joins by itself.
// With fewer than two points it stays infinite and nothing is painted.
float SdPolyline(Vec2 p, const std::vector<Vec2>& v, float width) {
    float best = Mathf::Infinity;
    for (size_t i = 1; i < v.size(); ++i) best = std::min(best, SqDistToSegment(p, v[i - 1], v[i]));
    return std::sqrt(best) - width * 0.5f;
}

float Distance(const Shape& s, Vec2 p) {
    switch (s.type) {
        case ShapeType::Rect: return SdBox(p, s.box, 0.f);
        case ShapeType::RoundRect: return SdBox(p, s.box, s.radius);
        // A corner of half the shorter side makes that end a full half circle.
        case ShapeType::Capsule: return SdBox(p, s.box, std::min(s.box.Width(), s.box.Height()) * 0.5f);
        case ShapeType::Ellipse: return SdEllipse(p, s.box);
        case ShapeType::Circle: return Vec2::Distance(p, {s.box.x0 + s.radius, s.box.y0 + s.radius}) - s.radius;
        case ShapeType::Polygon: return SdPolygon(p, s.points);
        case ShapeType::Line: return SdPolyline(p, s.points, s.lineWidth);
    }
    return Mathf::Infinity;
}

// How much of a pixel lies inside an edge at signed distance `d`, fading over `softness` px.
float Coverage(float d, float softness) {
    // Also keeps a zero softness out of the division below.
    if (softness <= 0.f) return d <= 0.f ? 1.f : 0.f;
    // At softness 1 an edge through the pixel centre gives 0.5, d = -0.25 gives about 0.84, and
    // from 0.5 px in or out the result is 1 or 0.
    float t = Mathf::Clamp01(0.5f - d / softness);
    return t * t * (3.f - 2.f * t);
}

// ---------------------------------------------------------------------------------------------
// Rasterising into a premultiplied float canvas.

struct Premul {
    // Colour already multiplied by alpha. The default is fully transparent, which is how the
    // canvas starts.
    float r = 0.f, g = 0.f, b = 0.f, a = 0.f;
    static Premul From(Color c) { return {c.r * c.a, c.g * c.a, c.b * c.a, c.a}; }
    Premul Scaled(float k) const { return {r * k, g * k, b * k, a * k}; }
    // `this` over `below`.
    Premul Over(Premul below) const {
        // Half-opaque red (0.5, 0, 0, 0.5) over opaque blue leaves k = 0.5 and gives (0.5, 0, 0.5,
        // 1).
        float k = 1.f - a;
        return {r + below.r * k, g + below.g * k, b + below.b * k, a + below.a * k};
    }
    // Blending premultiplied values keeps the hidden colour of a transparent end from tinting the
    // mix.
    static Premul Lerp(Premul x, Premul y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }
};

// Composes one shape's colour pixel by pixel, first fill or gradient, then highlight, then
// outline, and lays it over what earlier shapes left on the canvas.
void PaintShape(const Shape& s, int width, int height, std::vector<Premul>& canvas) {
    // Coverage falls to zero half the softness outside the edge, so this margin takes in the whole
    // fade. Clipping to the canvas leaves an empty loop for a shape lying fully outside.
    float reach = std::max(s.softness, 1.f) + 1.f;
    int x0 = std::max(0, static_cast<int>(std::floor(s.bounds.x0 - reach)));
    int y0 = std::max(0, static_cast<int>(std::floor(s.bounds.y0 - reach)));
    int x1 = std::min(width, static_cast<int>(std::ceil(s.bounds.x1 + reach)));
    int y1 = std::min(height, static_cast<int>(std::ceil(s.bounds.y1 + reach)));
    // The lower limit keeps gradients on a shape without width or height from dividing by zero.
    const float bw = std::max(s.bounds.Width(), 1e-3f), bh = std::max(s.bounds.Height(), 1e-3f);
    const Premul fill = Premul::From(s.fill);
    const Premul outline = Premul::From(s.outlineColor);
    const Premul gradFrom = Premul::From(s.gradientFrom), gradTo = Premul::From(s.gradientTo);

    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Distances are taken at the pixel's centre, so an edge on a whole coordinate runs
            // between two pixels.
            Vec2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            float d = Distance(s, p);
            float outer = Coverage(d, s.softness);
            if (outer <= 0.f) continue;

            Premul c = fill;
            if (s.gradient == Axis::Vertical) c = Premul::Lerp(gradFrom, gradTo, Mathf::Clamp01((p.y - s.bounds.y0) / bh));
            else if (s.gradient == Axis::Horizontal) c = Premul::Lerp(gradFrom, gradTo, Mathf::Clamp01((p.x - s.bounds.x0) / bw));

            float inset = s.outline ? s.outlineWidth : 0.f;
            if (s.highlight != Axis::None) {
                float extent = s.highlight == Axis::Vertical ? bh : bw;
                float along = s.highlight == Axis::Vertical ? p.y - s.bounds.y0 : p.x - s.bounds.x0;
                float from = s.highlightFrom * extent, to = s.highlightTo * extent;
                // Signed distance to the band, negative inside. For a band from 0 to 20 px, a
                // point at 10 gives -10 and one at 25 gives 5.
                float bandDist = std::max(from - along, along - to);
                // The second factor holds the highlight inside a shrunken copy of the shape, so it
                // follows the outline's curve and stays off the border.
                float k = Coverage(bandDist, s.highlightSoftness) * Coverage(d + inset + s.highlightInset, s.softness);
                if (k > 0.f) c = Premul::From(s.highlightColor).Scaled(k).Over(c);
            }
            // Shifting the distance by the outline's width gives the inner edge. With width 2 and
            // softness 1 the colour is pure outline down to 1.5 px deep, an even mix at 2 and pure
            // interior from 2.5.
            if (s.outline) c = Premul::Lerp(outline, c, Coverage(d + s.outlineWidth, s.softness));

            Premul& dst = canvas[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            // The outer coverage is applied last, to fill and outline together, so the edge fades
            // as one piece.
            dst = c.Scaled(outer).Over(dst);
        }
    }
}

// Clamping before the cast keeps slight rounding overshoot from wrapping round; 0.5 becomes 128.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(Mathf::Clamp01(v) * 255.f)); }

// Straight-alpha bytes. Fully transparent pixels take their painted neighbours' colour, so filtered
// scaling does not pull a dark fringe into the edges.
void Resolve(const std::vector<Premul>& canvas, int width, int height, std::vector<uint8_t>& rgba) {
    rgba.assign(canvas.size() * 4, 0);
    for (size_t i = 0; i < canvas.size(); ++i) {
        const Premul& c = canvas[i];
        uint8_t a = ToByte(c.a);
        // Tests the rounded alpha, so a nearly invisible pixel is left for the second pass. It
        // also guards the divisions that undo the premultiplication.
        if (a == 0) continue;
        rgba[i * 4 + 0] = ToByte(c.r / c.a);
        rgba[i * 4 + 1] = ToByte(c.g / c.a);
        rgba[i * 4 + 2] = ToByte(c.b / c.a);
        rgba[i * 4 + 3] = a;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            // Only colour is written in this pass and alpha stays 0, so a pixel filled here never
            // serves as a source for the next one. The result does not depend on scan order, and
            // the colour spreads by one pixel.
            if (rgba[i * 4 + 3] != 0) continue;
            float r = 0.f, g = 0.f, b = 0.f, weight = 0.f;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    size_t n = static_cast<size_t>(ny) * static_cast<size_t>(width) + static_cast<size_t>(nx);
                    float wa = rgba[n * 4 + 3];
                    if (wa == 0.f) continue;
                    r += rgba[n * 4 + 0] * wa;
                    g += rgba[n * 4 + 1] * wa;
                    b += rgba[n * 4 + 2] * wa;
                    weight += wa;
                }
            }
            // Neighbours count by their alpha: values 200 at alpha 255 and 100 at alpha 51 average
            // to 183, not 150.
            if (weight == 0.f) continue;
            rgba[i * 4 + 0] = static_cast<uint8_t>(std::lround(r / weight));
            rgba[i * 4 + 1] = static_cast<uint8_t>(std::lround(g / weight));
            rgba[i * 4 + 2] = static_cast<uint8_t>(std::lround(b / weight));
        }
    }
}

// Reads a pair of sides and multiplies by `scale` to get pixels. `w` and `h` change only when both
// sides are valid.
bool ReadSize(DescriptionReader& r, const json& v, const std::string& place, float scale, int& w, int& h) {
    if (!v.is_array() || v.size() != 2) return r.Fail(place, "expected [width, height]");
    int out[2];
    for (size_t i = 0; i < 2; ++i) {
        const std::string at = fmt::format("{}[{}]", place, i);
        float f;
        if (!r.Number(v[i], at, f)) return false;
        double px = static_cast<double>(f) * static_cast<double>(scale);
        if (scale == 1.f && px != std::floor(px)) return r.Fail(at, "expected whole pixels");
        // World sizes seldom land on exact pixels in floating point: 1.28 units at 100 pixels per
        // unit is rounded to 128. The range check follows the rounding and comes before the cast
        // to int.
        px = std::round(px);
        if (px < 1.0 || px > kMaxSide) return r.Fail(at, fmt::format("each side must be 1..{} pixels", kMaxSide));
        out[i] = static_cast<int>(px);
    }
    w = out[0];
    h = out[1];
    return true;
}

Sprite MakePlaceholder() {
    // Magenta and dark-magenta checks: impossible to mistake for real art.
    Sprite s;
    s.name = "missing";
    s.image.width = s.image.height = 32;
    s.pixelsPerUnit = 32.f;
    s.image.rgba.resize(32 * 32 * 4);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Squares of 8 pixels; the colour flips whenever the column or row of squares changes
            // by one.
            bool light = ((x / 8) + (y / 8)) % 2 == 0;
            uint8_t* px = &s.image.rgba[static_cast<size_t>(y * 32 + x) * 4];
            px[0] = light ? 255 : 120;
            px[1] = 0;
            px[2] = light ? 255 : 120;
            px[3] = 255;
        }
    }
    // The placeholder never passes through Store, so it takes its stamp here.
    s.stamp = NextStamp();
    return s;
}

}  // namespace

// Builds a complete picture from `desc` without touching any library. `out` is assigned only on
// success, and on failure `error` holds the reader's message. The name may stay empty, and id and
// stamp are left for the library to set.
bool GenerateSprite(const json& desc, Sprite& out, std::string& error, std::vector<std::string>& warnings) {
    DescriptionReader r(warnings);
    auto fail = [&] {
        error = r.Error();
        return false;
    };
    if (!desc.is_object()) {
        r.Fail("", "expected a JSON object");
        return fail();
    }
    Sprite s;
    int width = 64, height = 64;
    float ppu = 100.f;
    // Read ahead of the sizes because worldSize is converted with it.
    if (desc.contains("pixelsPerUnit")) {
        if (!r.Number(desc["pixelsPerUnit"], "pixelsPerUnit", ppu)) return fail();
        if (!(ppu > 0.f)) {
            r.Fail("pixelsPerUnit", "must be greater than 0");
            return fail();
        }
    }
    if (desc.contains("size") && desc.contains("worldSize")) {
        r.Fail("worldSize", "give size or worldSize, not both");
        return fail();
    }
    if (desc.contains("size") && !ReadSize(r, desc["size"], "size", 1.f, width, height)) return fail();
    if (desc.contains("worldSize") && !ReadSize(r, desc["worldSize"], "worldSize", ppu, width, height)) return fail();

    std::vector<Shape> shapes;
    // Runs once width and height are final, since shapes take their default extents from them.
    for (const auto& [key, value] : desc.items()) {
        if (key == "size" || key == "worldSize" || key == "pixelsPerUnit" || key == "comment") continue;
        if (key == "name") {
            if (!value.is_string()) {
                r.Fail("name", "expected a string");
                return fail();
            }
            s.name = value.get<std::string>();
        } else if (key == "pivot") {
            if (!r.Pair(value, "pivot", s.pivot)) return fail();
        } else if (key == "shapes") {
            if (!value.is_array()) {
                r.Fail("shapes", "expected a list of shapes");
                return fail();
            }
            for (size_t i = 0; i < value.size(); ++i) {
                Shape shape;
                if (!ReadShape(r, value[i], fmt::format("shapes[{}]", i), width, height, shape)) return fail();
                shapes.push_back(std::move(shape));
            }
        } else {
            r.Unknown("", key);
        }
    }

    std::vector<Premul> canvas(static_cast<size_t>(width) * static_cast<size_t>(height));
    // List order is paint order: later shapes cover earlier ones.
    for (const Shape& shape : shapes) PaintShape(shape, width, height, canvas);
    s.image.width = width;
    s.image.height = height;
    Resolve(canvas, width, height, s.image.rgba);
    s.pixelsPerUnit = ppu;
    out = std::move(s);
    return true;
}

// Held apart from the stored sprites, so it is neither counted nor found by its name.
SpriteLibrary::SpriteLibrary() : _placeholder(std::make_unique<Sprite>(MakePlaceholder())) {}
SpriteLibrary::~SpriteLibrary() = default;

// Each file stands alone: one that fails to load does not stop the rest.
void SpriteLibrary::LoadFolder(const std::filesystem::path& folder, bool lazy) {
    for (auto& [file, name] : JsonFile::ListFolder(folder, "Sprites")) LoadFileAs(file, name, lazy);
}

bool SpriteLibrary::LoadFile(const std::filesystem::path& file) { return LoadFileAs(file, file.stem().string()); }

// The name in the description wins over `defaultName`. Returns false when the file cannot be read
// or, if painting at once, when its description is invalid.
bool SpriteLibrary::LoadFileAs(const std::filesystem::path& file, const std::string& defaultName, bool lazy) {
    json desc;
    if (!JsonFile::Read(file, desc, "Sprites")) return false;
    // The file is read and parsed now and only painting waits, so a bad shape shows up at first
    // use, not here.
    if (lazy) {
        Sprite indexed;
        indexed.name = desc.is_object() && desc.contains("name") && desc["name"].is_string() ? desc["name"].get<std::string>()
                                                                                              : defaultName;
        if (_byName.count(indexed.name))
            Log::Warning("Sprites: {}: replaces an earlier sprite named '{}'", file.string(), indexed.name);
        const Sprite& slot = Store(std::move(indexed));
        // Must follow Store, which drops any pending description of the slot it reuses.
        _pending[slot.id] = Pending{file, std::move(desc)};
        return true;
    }
    Sprite sprite;
    std::string error;
    std::vector<std::string> warnings;
    // Failing here comes before Store, so an earlier sprite of the same name stays as it was.
    if (!DescriptionLog::Report("Sprites", file.string(), GenerateSprite(desc, sprite, error, warnings), error, warnings))
        return false;
    if (sprite.name.empty()) sprite.name = defaultName;
    if (_byName.count(sprite.name))
        Log::Warning("Sprites: {}: replaces an earlier sprite named '{}'", file.string(), sprite.name);
    Store(std::move(sprite));
    return true;
}

// The given name overrides any name in `desc`. An invalid description returns the placeholder and
// stores nothing.
const Sprite& SpriteLibrary::Add(std::string name, const json& desc) {
    Sprite sprite;
    std::string error;
    std::vector<std::string> warnings;
    const bool ok = GenerateSprite(desc, sprite, error, warnings);
    if (!DescriptionLog::Report("Sprites", fmt::format("'{}'", name), ok, error, warnings)) return *_placeholder;
    sprite.name = std::move(name);
    return Store(std::move(sprite));
}

// Keeps one slot per name. A new name is appended, a known one is overwritten in place under its
// old id. Slots are never removed, so an index stays valid for the library's lifetime.
const Sprite& SpriteLibrary::Store(Sprite sprite) {
    sprite.stamp = NextStamp();
    auto it = _byName.find(sprite.name);
    if (it != _byName.end()) {
        Sprite& existing = *_sprites[it->second];
        sprite.id = existing.id;
        // Otherwise a description still waiting from the earlier load would later be painted over
        // the new sprite.
        _pending.erase(existing.id);
        existing = std::move(sprite);
        return existing;
    }
    sprite.id = static_cast<uint32_t>(_sprites.size());
    // The name is copied into the map before the sprite is moved away, and the size before the
    // push is the new slot's index.
    _byName.emplace(sprite.name, _sprites.size());
    _sprites.push_back(std::make_unique<Sprite>(std::move(sprite)));
    return *_sprites.back();
}

// Paints a waiting slot; true at once if nothing is pending for it.
bool SpriteLibrary::Realize(size_t index) const {
    auto it = _pending.find(index);
    if (it == _pending.end()) return true;
    // Taken out before painting, so a description that fails is reported once and not tried again.
    Pending pending = std::move(it->second);
    _pending.erase(it);
    Sprite& slot = *_sprites[index];
    Sprite sprite;
    std::string error;
    std::vector<std::string> warnings;
    const bool ok = GenerateSprite(pending.desc, sprite, error, warnings);
    if (!DescriptionLog::Report("Sprites", pending.file.string(), ok, error, warnings)) {
        // Forgetting the name makes later lookups miss, so Get falls back to the placeholder. The
        // slot itself stays, because removing it would shift the indexes of the others.
        _byName.erase(slot.name);
        return false;
    }
    // The slot keeps the name it was indexed under, while a new stamp marks the change from
    // unpainted to painted.
    sprite.name = slot.name;
    sprite.id = slot.id;
    sprite.stamp = NextStamp();
    slot = std::move(sprite);
    return true;
}

// May paint on first use, so the first lookup of a lazily loaded sprite can be slow. Null means
// the name is unknown or its description failed.
const Sprite* SpriteLibrary::Find(std::string_view name) const {
    auto it = _byName.find(name);
    if (it == _byName.end()) return nullptr;
    const size_t index = it->second;
    if (!_pending.empty() && !Realize(index)) return nullptr;
    return _sprites[index].get();
}

const Sprite& SpriteLibrary::Get(std::string_view name) const {
    if (const Sprite* s = Find(name)) return *s;
    // The set remembers names already reported, so a sprite missing in every frame is logged once.
    if (_warnedMissing.emplace(name).second) Log::Warning("Sprites: no sprite named '{}', drawing a placeholder", name);
    return *_placeholder;
}

size_t SpriteLibrary::Count() const { return _byName.size(); }

// Checks without painting, unlike Find; false for unknown names as well.
bool SpriteLibrary::IsPainted(std::string_view name) const {
    auto it = _byName.find(name);
    return it != _byName.end() && !_pending.count(it->second);
}

// White copy of `source` with the same alpha, cached by the source's address. The stamp shows when
// the source was repainted in place; the copy is then rebuilt under the same name, and so in the
// same slot. It is an ordinary stored sprite, counted and found under its suffixed name.
const Sprite& SpriteLibrary::Silhouette(const Sprite& source) {
    SilhouetteOf& entry = _silhouettes[&source];
    if (entry.sprite && entry.sourceStamp == source.stamp) return *entry.sprite;
    Sprite white;
    white.name = source.name + "#silhouette";
    white.image = source.image;
    for (size_t i = 0; i + 3 < white.image.rgba.size(); i += 4) {
        white.image.rgba[i] = white.image.rgba[i + 1] = white.image.rgba[i + 2] = 255;
    }
    white.pivot = source.pivot;
    white.pixelsPerUnit = source.pixelsPerUnit;
    entry.sprite = &Store(std::move(white));
    entry.sourceStamp = source.stamp;
    return *entry.sprite;
}
