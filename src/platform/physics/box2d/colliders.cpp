// Colliders: shapes baked from the collider's fields and transforms into fixtures on their body.
#include "platform/physics/box2d/physics_world.h"

#include "platform/log.h"
#include "platform/object_memory.h"

#include <algorithm>
#include <cmath>

using namespace b2conv;

namespace {
constexpr float kWeld = 0.5f * b2_linearSlop;

// Convex hull as Box2D's polygon builds it (same welding, same gift wrapping), so a hull that
// passes here is one Box2D accepts. Returns the vertex count (0 when degenerate).
int Hull(const b2Vec2* in, int count, b2Vec2* out) {
    b2Vec2 ps[b2_maxPolygonVertices];
    int n = 0;
    for (int i = 0; i < std::min(count, b2_maxPolygonVertices); ++i) {
        const b2Vec2 v = in[i];
        // One non-finite point rejects the whole polygon, since comparisons with NaN would make
        // the wrapping below meaningless.
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return 0;
        bool unique = true;
        for (int j = 0; j < n; ++j)
            if (b2DistanceSquared(v, ps[j]) < kWeld * kWeld) {
                unique = false;
                break;
            }
        if (unique) ps[n++] = v;
    }
    if (n < 3) return 0;
    // The rightmost point, the lowest one on a tie, is certain to be a corner of the hull, so the
    // wrapping can start and end there.
    int i0 = 0;
    float x0 = ps[0].x;
    for (int i = 1; i < n; ++i) {
        const float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    int hull[b2_maxPolygonVertices];
    int m = 0;
    int ih = i0;
    for (;;) {
        // Rounding could keep the walk from ever coming back to its start; this bound ends it and
        // protects the array.
        if (m >= b2_maxPolygonVertices) return 0;
        hull[m] = ih;
        int ie = 0;
        for (int j = 1; j < n; ++j) {
            // The current corner cannot be its own successor, so the candidate moves on to the
            // next point.
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]];
            const b2Vec2 v = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, v);
            // A negative cross product means point j lies to the right of the line to the
            // candidate, so j replaces it. In the end no point lies to the right, which gives a
            // counter-clockwise hull whatever the input order. On a straight line the farther
            // point wins, which drops points in the middle of an edge.
            if (c < 0.f) ie = j;
            if (c == 0.f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    if (m < 3) return 0;
    for (int i = 0; i < m; ++i) out[i] = ps[hull[i]];
    // Box2D asserts a real area; keep a margin above its threshold.
    float area = 0.f;
    // Sums a fan of triangles from the first vertex; counter-clockwise order makes the sum
    // positive.
    for (int i = 1; i + 1 < m; ++i) area += 0.5f * b2Cross(out[i] - out[0], out[i + 1] - out[0]);
    for (int i = 0; i < m; ++i)
        if (b2DistanceSquared(out[i], out[(i + 1) % m]) <= b2_epsilon * b2_epsilon) return 0;
    return area > 16.f * b2_epsilon ? m : 0;
}

// Fills a polygon from a hull already checked by Hull(): vertices, normals and centroid.
void FillPolygon(b2PolygonShape& s, const ShapeDesc& d) {
    const int m = d.count;
    s.m_count = m;
    for (int i = 0; i < m; ++i) s.m_vertices[i] = d.v[static_cast<size_t>(i)];
    for (int i = 0; i < m; ++i) {
        const b2Vec2 edge = s.m_vertices[i + 1 < m ? i + 1 : 0] - s.m_vertices[i];
        // The cross product with 1 turns the edge a quarter turn clockwise, which is outward for a
        // counter-clockwise polygon. A bottom edge (2, 0) gives (0, -2), normalised to (0, -1).
        s.m_normals[i] = b2Cross(edge, 1.f);
        s.m_normals[i].Normalize();
    }
    b2Vec2 c(0.f, 0.f);
    float area = 0.f;
    // Working relative to the first vertex keeps the products small, so a polygon far from the
    // origin loses less precision. That matters for ground shapes, whose vertices are world
    // coordinates.
    const b2Vec2 origin = s.m_vertices[0];
    for (int i = 0; i < m; ++i) {
        const b2Vec2 p1(0.f, 0.f);
        const b2Vec2 p2 = s.m_vertices[i] - origin;
        const b2Vec2 p3 = (i + 1 < m ? s.m_vertices[i + 1] : s.m_vertices[0]) - origin;
        const float tri = 0.5f * b2Cross(p2 - p1, p3 - p1);
        area += tri;
        c += tri * (1.f / 3.f) * (p1 + p2 + p3);
    }
    // Each triangle's centroid was weighted by its area. The division relies on Hull having
    // refused polygons without area.
    s.m_centroid = (1.f / area) * c + origin;
    s.m_radius = d.radius;
}

b2Shape::Type TypeOf(ShapeDesc::Kind k) {
    switch (k) {
        case ShapeDesc::Circle: return b2Shape::e_circle;
        case ShapeDesc::Polygon: return b2Shape::e_polygon;
        default: return b2Shape::e_edge;
    }
}

// Zero stands in for negative, NaN and infinite values, so fixtures get finite settings of zero or
// more.
float Material(float v) { return std::isfinite(v) && v > 0.f ? v : 0.f; }
}  // namespace

// Polygons and edges carry Box2D's thin skin in their radius, and it is not part of the size asked
// for. A polygon radius of 0.11 with the usual skin of 0.01 counts as 0.1, while a circle's radius
// is taken whole.
float PhysicsWorld::EffectiveRadius(const b2Shape* s) {
    if (s->GetType() == b2Shape::e_circle) return s->m_radius;
    return std::max(0.f, s->m_radius - b2_polygonRadius);
}

namespace {
// Half the width of a capsule's core rectangle: thin, yet a proper polygon for Box2D.
constexpr float kCapsuleCore = b2_linearSlop;
}  // namespace

// Nothing on the fixture marks a capsule: it is recognised by its form, four vertices with a large
// radius and one pair of very short edges. BuildShapes has to keep producing that form, or point
// tests, ray casts and mass fall back to the bare core. A very small capsule fails the radius test
// and is treated as a plain polygon.
bool PhysicsWorld::CapsuleOf(const b2Shape* s, Capsule& out) {
    if (s->GetType() != b2Shape::e_polygon) return false;
    const auto* p = static_cast<const b2PolygonShape*>(s);
    if (p->m_count != 4 || !(p->m_radius > b2_polygonRadius + 0.5f * b2_linearSlop)) return false;
    const b2Vec2* v = p->m_vertices;
    const float e0 = b2DistanceSquared(v[0], v[1]), e1 = b2DistanceSquared(v[1], v[2]);
    // This is a squared length. A full core is two half widths across, so its short edge squared
    // is 4 * core * core; the factor 6 leaves room for rounding after the mapping.
    const float thin = 6.f * kCapsuleCore * kCapsuleCore;
    // The two short edges are the ends; the axis joins their midpoints.
    if (e0 <= thin && e0 < e1) {
        out.a = 0.5f * (v[0] + v[1]);
        out.b = 0.5f * (v[2] + v[3]);
        // Adds back the half width that BuildShapes took off the rounding. For a capsule of radius
        // 0.2 the polygon rounds by 0.195 and the short edge is 0.01 long, so the sum is 0.2
        // again.
        out.radius = EffectiveRadius(s) + 0.5f * std::sqrt(e0);
    } else if (e1 <= thin && e1 < e0) {
        out.a = 0.5f * (v[1] + v[2]);
        out.b = 0.5f * (v[3] + v[0]);
        out.radius = EffectiveRadius(s) + 0.5f * std::sqrt(e1);
    } else {
        return false;
    }
    // The core reaches past the end centres by its own half width.
    const float w = out.radius - EffectiveRadius(s);
    b2Vec2 dir = out.b - out.a;
    // Normalize returns the length before scaling. The ends move inward by the half width only
    // when the axis is long enough that they do not cross; an end at 0.305 comes back to the disc
    // centre at 0.3.
    if (dir.Normalize() > 2.f * w) {
        out.a += w * dir;
        out.b -= w * dir;
    }
    return true;
}

bool PhysicsWorld::TestPointFixture(const b2Fixture* f, const b2Vec2& p) {
    Capsule c;
    // Box2D's polygon test ignores the radius and would see only the thin core, so a capsule is
    // tested by its distance to the axis.
    if (!CapsuleOf(f->GetShape(), c)) return f->TestPoint(p);
    const b2Transform& xf = f->GetBody()->GetTransform();
    const b2Vec2 a = b2Mul(xf, c.a), b = b2Mul(xf, c.b), ab = b - a;
    const float len2 = ab.LengthSquared();
    // Projects the point onto the axis and clamps to its ends, which yields the rounded caps. An
    // axis without length falls back to t = 0, a plain disc.
    const float t = len2 > 0.f ? b2Clamp(b2Dot(p - a, ab) / len2, 0.f, 1.f) : 0.f;
    return b2DistanceSquared(p, a + t * ab) <= c.radius * c.radius;
}

// Casts against the full capsule, whose rounding Box2D's polygon cast leaves out. The two straight
// sides and the two end discs are solved separately and the nearest entry wins. The output is
// written only on a hit.
bool PhysicsWorld::RayCastFixture(const b2Fixture* f, b2RayCastOutput* out, const b2RayCastInput& in, int child) {
    Capsule c;
    if (!CapsuleOf(f->GetShape(), c)) return f->RayCast(out, in, child);
    // Like Box2D's own shapes: a ray that starts inside reports nothing.
    if (TestPointFixture(f, in.p1)) return false;
    const b2Transform& xf = f->GetBody()->GetTransform();
    const b2Vec2 a = b2Mul(xf, c.a), b = b2Mul(xf, c.b), axis = b - a;
    const b2Vec2 d = in.p2 - in.p1;
    const float r = c.radius;
    // Starts at the longest fraction allowed and shrinks with each hit, so a later candidate has
    // to be at least as near.
    float best = in.maxFraction;
    b2Vec2 normal(0.f, 0.f);
    bool hit = false;
    const float len2 = axis.LengthSquared();
    if (len2 > 0.f) {
        b2Vec2 n(-axis.y, axis.x);
        n.Normalize();
        for (float side : {1.f, -1.f}) {
            const b2Vec2 sn = side * n;
            const float toward = b2Dot(d, sn);
            if (toward >= 0.f) continue;  // leaving that side, or running along it
            // Distance to the side's line divided by the approach along its normal. With radius
            // 0.5 about the origin, a ray from (0, 2) moving by (0, -3) gives -1.5 / -3 = 0.5,
            // halfway along.
            const float t = b2Dot(a + r * sn - in.p1, sn) / toward;
            if (t < 0.f || t > best) continue;
            // Position along the axis as a fraction; beyond 0..1 the ray passes the straight part,
            // and the discs decide.
            const float u = b2Dot(in.p1 + t * d - a, axis) / len2;
            if (u < 0.f || u > 1.f) continue;
            best = t;
            normal = sn;
            hit = true;
        }
    }
    const float dd = d.LengthSquared();
    for (const b2Vec2& centre : {a, b}) {
        const b2Vec2 m = in.p1 - centre;
        // Solves for the points at distance r from the centre, with the middle term halved so the
        // usual factors 2 and 4 drop out. A negative discriminant is a miss, and the smaller root
        // is where the ray enters.
        const float bq = b2Dot(m, d), cq = m.LengthSquared() - r * r;
        const float disc = bq * bq - dd * cq;
        if (dd <= 0.f || disc < 0.f) continue;
        const float t = (-bq - std::sqrt(disc)) / dd;
        if (t < 0.f || t > best) continue;
        best = t;
        normal = in.p1 + t * d - centre;
        normal.Normalize();
        hit = true;
    }
    if (!hit) return false;
    out->fraction = best;
    out->normal = normal;
    return true;
}

void PhysicsWorld::ComputeFixtureMass(const b2Fixture* f, b2MassData* md) {
    Capsule c;
    if (!CapsuleOf(f->GetShape(), c)) {
        f->GetShape()->ComputeMass(md, f->GetDensity());
        return;
    }
    // A capsule weighs as its middle rectangle and two end discs (overlapping, as they always did).
    const b2Vec2 axis = c.b - c.a;
    b2PolygonShape middle;
    // The box is built upright, so the angle turns its y axis onto the capsule's axis. An axis of
    // (0, 1) gives 0, and (1, 0) gives a quarter turn clockwise.
    middle.SetAsBox(c.radius, 0.5f * axis.Length(), 0.5f * (c.a + c.b), std::atan2(-axis.x, axis.y));
    middle.ComputeMass(md, f->GetDensity());
    b2Vec2 moment = md->mass * md->center;
    for (const b2Vec2& centre : {c.a, c.b}) {
        b2CircleShape end;
        end.m_p = centre;
        end.m_radius = c.radius;
        b2MassData part;
        end.ComputeMass(&part, f->GetDensity());
        md->mass += part.mass;
        // Box2D states each part's inertia about the body's origin, not the part's own centre, so
        // the parts can simply be added.
        md->I += part.I;
        moment += part.mass * part.center;
    }
    // The centre is the mean of the parts weighted by mass. With zero density there is no mass to
    // divide by, so the middle of the axis is used.
    md->center = md->mass > 0.f ? (1.f / md->mass) * moment : 0.5f * (c.a + c.b);
}


// Turns the collider's fields into shapes in the body's frame, or in world coordinates when there
// is no owner. It creates no fixtures, so CreateFixtures and UpdateInPlace can share it. An empty
// result is valid and means that the collider has no shape.
void PhysicsWorld::BuildShapes(const Collider2D& c, const Rigidbody2D* owner, std::vector<ShapeDesc>& out) {
    out.clear();
    const Transform& ct = c.transform();
    b2Transform frame;
    frame.SetIdentity();
    // The frame holds position and rotation only, since Box2D bodies have no scale; scale is baked
    // into the vertices.
    if (owner) frame.Set(B(owner->transform().position()), owner->transform().rotation() * Mathf::Deg2Rad);
    const bool sameObject = owner && &owner->gameObject() == &c.gameObject();
    const Vec2 s = ct.lossyScale();
    const Vec2 sAbs{std::fabs(s.x), std::fabs(s.y)};
    // A circle cannot become an ellipse here, so the larger axis decides: radius 0.5 under scale
    // (2, 1) becomes 1.
    const float radiusScale = std::max(sAbs.x, sAbs.y);
    auto map = [&](Vec2 local) -> b2Vec2 {
        // On the body's own object only the scale matters. Skipping the trip through world space
        // avoids rounding that would grow with the distance from the origin.
        if (sameObject) return B(Vec2::Scale(s, local));
        return b2MulT(frame, B(ct.TransformPoint(local)));
    };
    auto warn = [&](const char* what) {
        // One warning per collider, whatever its subject; a rebuilt collider would otherwise
        // repeat it on each change.
        if (c._warned) return;
        const_cast<Collider2D&>(c)._warned = true;
        Log::Warning("Physics: {} on '{}' {}.", c.typeName(), c.name(), what);
    };
    auto polygon = [&](const b2Vec2* pts, int n, float radius) {
        ShapeDesc d;
        d.kind = ShapeDesc::Polygon;
        // Hull also restores counter-clockwise order, which a mirrored scale reverses. A
        // degenerate hull adds nothing and returns false.
        d.count = Hull(pts, n, d.v.data());
        d.radius = radius;
        if (d.count == 0) return false;
        out.push_back(d);
        return true;
    };
    auto circle = [&](b2Vec2 center, float radius) {
        ShapeDesc d;
        d.kind = ShapeDesc::Circle;
        d.count = 1;
        d.v[0] = center;
        d.radius = radius;
        out.push_back(d);
    };
    if (sAbs.x < 1e-6f || sAbs.y < 1e-6f || !Finite(s)) {
        warn("has a zero or non-finite scale; it has no shape");
        return;
    }

    if (auto* box = dynamic_cast<const BoxCollider2D*>(&c)) {
        Vec2 size{std::fabs(box->size.x), std::fabs(box->size.y)};
        if (!Finite(size) || box->size.x < 0.f || box->size.y < 0.f) warn("has a negative or non-finite size");
        if (!Finite(size)) size = {1.f, 1.f};
        // A floor on the local size, so a zero side still leaves a thin box before scaling.
        size = {std::max(size.x, 0.001f), std::max(size.y, 0.001f)};
        const Vec2 h = size * 0.5f;
        const Vec2 o = box->offset;
        const b2Vec2 pts[4] = {map(o + Vec2{-h.x, -h.y}), map(o + Vec2{h.x, -h.y}), map(o + Vec2{h.x, h.y}),
                               map(o + Vec2{-h.x, h.y})};
        if (!polygon(pts, 4, b2_polygonRadius + Material(box->edgeRadius) * radiusScale))
            warn("is too small to collide; it has no shape");
    } else if (auto* circ = dynamic_cast<const CircleCollider2D*>(&c)) {
        if (!(circ->radius >= 0.f)) warn("has a negative or non-finite radius");
        // NaN and infinity become 0.5, a negative radius is used by its absolute value, and a tiny
        // one is raised to the floor.
        const float r = std::max(std::isfinite(circ->radius) ? std::fabs(circ->radius) : 0.5f, 0.0005f);
        circle(map(circ->offset), r * radiusScale);
    } else if (auto* cap = dynamic_cast<const CapsuleCollider2D*>(&c)) {
        Vec2 size{std::fabs(cap->size.x), std::fabs(cap->size.y)};
        if (!Finite(size)) size = {0.5f, 1.f};
        // Scaled before the radius is taken, because width and length can scale differently. An
        // upright 0.5 by 1 capsule under scale (2, 1) becomes 1 by 1: radius 0.5, no straight
        // part, and so a circle.
        const Vec2 scaled = Vec2::Scale(size, sAbs);  // world units
        const bool vertical = cap->direction == CapsuleDirection::Vertical;
        const float r = std::max(0.0005f, (vertical ? scaled.x : scaled.y) * 0.5f);
        const float half = std::max(0.f, (vertical ? scaled.y : scaled.x) * 0.5f - r);
        const Vec2 o = cap->offset;
        if (half <= b2_linearSlop) {
            circle(map(o), r);
        } else {
            // Back to local units for the mapping, which applies the scale again.
            // One fixture: a thin core along the axis, rounded by the rest of the radius (Box2D
            // pairs every fixture of a crowd of rigs, so a capsule of three shapes cost three times).
            // The core reaches `core` past the end centres, so that rounding it by r - core puts
            // the ends where the discs of radius r end.
            const float core = std::min(kCapsuleCore, 0.5f * r);
            const Vec2 along = vertical ? Vec2{0.f, (half + core) / sAbs.y} : Vec2{(half + core) / sAbs.x, 0.f};
            const Vec2 across = vertical ? Vec2{core / sAbs.x, 0.f} : Vec2{0.f, core / sAbs.y};
            const b2Vec2 pts[4] = {map(o - along - across), map(o - along + across), map(o + along + across),
                                   map(o + along - across)};
            polygon(pts, 4, r - core + b2_polygonRadius);
        }
    } else if (auto* poly = dynamic_cast<const PolygonCollider2D*>(&c)) {
        const int n = static_cast<int>(poly->points.size());
        if (n > b2_maxPolygonVertices) warn("has more than 8 points; only the first 8 are used");
        b2Vec2 pts[b2_maxPolygonVertices];
        const int used = std::min(n, b2_maxPolygonVertices);
        for (int i = 0; i < used; ++i) pts[i] = map(poly->offset + poly->points[static_cast<size_t>(i)]);
        if (used < 3 || !polygon(pts, used, b2_polygonRadius)) warn("has fewer than 3 distinct points or no area; it has no shape");
        else if (out.back().count < used) warn("is not convex; its convex hull is used");
    } else if (auto* edge = dynamic_cast<const EdgeCollider2D*>(&c)) {
        if (edge->points.size() < 2) warn("has fewer than 2 points; it has no shape");
        const float radius = b2_polygonRadius + Material(edge->edgeRadius) * radiusScale;
        // Each pair of neighbouring points becomes a fixture of its own. Pairs that are non-finite
        // or closer than the slop are left out, so there can be fewer shapes than segments.
        for (size_t i = 0; i + 1 < edge->points.size(); ++i) {
            const b2Vec2 a = map(edge->offset + edge->points[i]);
            const b2Vec2 b = map(edge->offset + edge->points[i + 1]);
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y) ||
                b2DistanceSquared(a, b) <= b2_linearSlop * b2_linearSlop)
                continue;
            ShapeDesc d;
            d.kind = ShapeDesc::Edge;
            d.count = 2;
            d.v[0] = a;
            d.v[1] = b;
            d.radius = radius;
            out.push_back(d);
        }
    }
}

// Without an owner the fixtures go on the shared ground body. The shapes are built into _shapes, a
// scratch list that UpdateInPlace overwrites too, so its content must not be kept across calls.
void PhysicsWorld::CreateFixtures(Collider2D& c, Rigidbody2D* owner) {
    b2Body* body = owner ? BodyOf(*owner) : _ground;
    ReleaseHeld(body);  // a new fixture places the body's centre again
    _sensorCensusDirty = true;
    BuildShapes(c, owner, _shapes);
    // A collider of more shapes than its kept list holds takes one that fits.
    if (c._fixtures.empty() && c._fixtures.capacity() < _shapes.size()) {
        auto fits = ObjectMemory::SpareHandleLists().TakeAtLeast(_shapes.size());
        ObjectMemory::SpareHandleLists().Put(std::move(c._fixtures));
        c._fixtures = std::move(fits);
    }
    const int layer = c.gameObject().layer();
    const bool ground = body == _ground;
    if (ground) GroundChanged();
    for (const ShapeDesc& d : _shapes) {
        // These can live on the stack because CreateFixture clones the shape it is given.
        b2CircleShape circle;
        b2PolygonShape polygon;
        b2EdgeShape edge;
        b2FixtureDef def;
        switch (d.kind) {
            case ShapeDesc::Circle:
                circle.m_p = d.v[0];
                circle.m_radius = d.radius;
                def.shape = &circle;
                break;
            case ShapeDesc::Polygon:
                FillPolygon(polygon, d);
                def.shape = &polygon;
                break;
            case ShapeDesc::Edge:
                edge.SetTwoSided(d.v[0], d.v[1]);
                edge.m_radius = d.radius;
                def.shape = &edge;
                break;
        }
        def.density = Material(c.density);
        def.friction = Material(c.friction);
        def.restitution = Material(c.bounciness);
        def.isSensor = c.isTrigger;
        // Holds the layer value as it is, not shifted to a bit of its own, so code that reads it
        // back must treat it as a layer.
        def.filter.categoryBits = static_cast<uint16_t>(layer);
        def.filter.maskBits = 0xFFFF;
        def.filter.groupIndex = 0;
        // Leads from a fixture back to its collider, so the collider must not move or die while
        // its fixtures exist.
        def.userData.pointer = reinterpret_cast<uintptr_t>(&c);
        b2Fixture* f = body->CreateFixture(&def);
        c._fixtures.push_back(f);
        if (ground) {
            b2AABB aabb;
            f->GetShape()->ComputeAABB(&aabb, body->GetTransform(), 0);
            // Ground fixtures also enter a separate tree. Proxies are pushed in step with the
            // fixtures, and DestroyFixtures relies on the same index meaning the same shape in
            // both lists.
            c._treeProxies.push_back(_groundTree->CreateProxy(aabb, f));
        } else {
            CountLayer(layer, 1);
        }
    }
    c._ownerBody = body;
    if (owner) {
        owner->_layersDirty = true;
        if (IsParked(body)) AddParkedProxies(c);
        // Box2D recomputes the body's mass when a fixture with density is added, so the
        // component's settings are applied last, once all shapes are on.
        ApplyMass(*owner);
    }
}

void PhysicsWorld::DestroyFixtures(Collider2D& c) {
    auto* body = static_cast<b2Body*>(c._ownerBody);
    _sensorCensusDirty = true;
    const bool ground = body == _ground;
    if (ground) GroundChanged();
    if (body && !ground) {
        ReleaseHeld(body);  // so does a fixture going
        if (HasParkedProxies(c)) RemoveParkedProxies(c);
        if (Rigidbody2D* rb = ComponentOf(body)) rb->_layersDirty = true;
    }
    for (size_t i = 0; i < c._fixtures.size(); ++i) {
        auto* f = static_cast<b2Fixture*>(c._fixtures[i]);
        // Has to come before DestroyFixture, which frees the fixture and would leave a dangling
        // pointer in the pairs. The layer count below reads the fixture too, so it also runs
        // first.
        DropFromKinematicPairs(f);
        if (ground) _groundTree->DestroyProxy(c._treeProxies[i]);
        else CountLayer(LayerOf(f), -1);
        body->DestroyFixture(f);
    }
    c._fixtures.clear();
    c._treeProxies.clear();
    c._ownerBody = nullptr;
    // Mass is worked out again only if the component still owns this body; during a quiet teardown
    // the result would be of no use.
    if (body && !ground && !_quiet)
        if (Rigidbody2D* rb = ComponentOf(body); rb && rb->_body == body) ApplyMass(*rb);
}

// Writes new values into the existing fixtures, which spares destroying and making them. It
// returns false with nothing changed when the number or kind of shapes differs. Mass and
// broadphase boxes are left stale, so the caller has to bring them up to date, as RebuildCollider
// does.
bool PhysicsWorld::UpdateInPlace(Collider2D& c) {
    auto* body = static_cast<b2Body*>(c._ownerBody);
    if (!body || body == _ground) return false;
    BuildShapes(c, ComponentOf(body), _shapes);
    if (_shapes.size() != c._fixtures.size()) return false;
    // All kinds are compared before the first write, so a mismatch late in the list cannot leave a
    // half updated collider. A fixture's shape type is fixed for its lifetime.
    for (size_t i = 0; i < _shapes.size(); ++i)
        if (static_cast<b2Fixture*>(c._fixtures[i])->GetType() != TypeOf(_shapes[i].kind)) return false;
    for (size_t i = 0; i < _shapes.size(); ++i) {
        auto* f = static_cast<b2Fixture*>(c._fixtures[i]);
        const ShapeDesc& d = _shapes[i];
        switch (d.kind) {
            case ShapeDesc::Circle: {
                auto* s = static_cast<b2CircleShape*>(f->GetShape());
                s->m_p = d.v[0];
                s->m_radius = d.radius;
                break;
            }
            case ShapeDesc::Polygon: FillPolygon(*static_cast<b2PolygonShape*>(f->GetShape()), d); break;
            case ShapeDesc::Edge: {
                auto* s = static_cast<b2EdgeShape*>(f->GetShape());
                s->SetTwoSided(d.v[0], d.v[1]);
                s->m_radius = d.radius;
                break;
            }
        }
        if (f->IsSensor() != c.isTrigger) _sensorCensusDirty = true;
        f->SetSensor(c.isTrigger);
        f->SetFriction(Material(c.friction));
        f->SetRestitution(Material(c.bounciness));
        f->SetDensity(Material(c.density));
    }
    return true;
}

void PhysicsWorld::AttachCollider(Collider2D& c) {
    // Box2D allows no fixture changes while it steps, so an attach asked for in a step returns
    // without effect.
    if (c._attached || !c.isActiveAndEnabled() || _stepping) return;
    FreshIfEmpty();
    Rigidbody2D* owner = LiveBodyFor(c.gameObject());
    if (c._attached) return;  // the body just created adopted it
    c._attached = true;
    CreateFixtures(c, owner);
    if (!owner) {
        _groundColliders.push_back(&c);
        GroundChanged();
        // The value is not used: the read is there for its effect, and it comes before the version
        // the shapes were baked at is recorded.
        c.transform().position();
        c._bakedVersion = c.transform().version();
    }
}

void PhysicsWorld::DetachCollider(Collider2D& c) {
    if (!c._attached) return;
    // Noted before DestroyFixtures, which sets _ownerBody to null.
    const bool ground = c._ownerBody == _ground;
    DestroyFixtures(c);
    c._attached = false;
    if (ground) {
        std::erase(_groundColliders, &c);
        GroundChanged();
    }
}

// Tries to update a body's fixtures in place and otherwise destroys and creates them again. Ground
// colliders take the second way, since their boxes in the ground tree have to be made anew. The
// collider stays attached throughout, so _groundColliders needs no change.
void PhysicsWorld::RebuildCollider(Collider2D& c) {
    if (!c._attached || _stepping) return;
    auto* body = static_cast<b2Body*>(c._ownerBody);
    if (body && body != _ground && UpdateInPlace(c)) {
        Rigidbody2D* rb = ComponentOf(body);
        // SetDensity and direct shape edits do not touch the body's mass, so it is worked out
        // here.
        ApplyMass(*rb);
        // Re-placing the body where it is refreshes its fixtures' broadphase boxes.
        ReleaseHeld(body);
        body->SetTransform(body->GetPosition(), body->GetAngle());
        RefreshParked(*rb);
        return;
    }
    const bool ground = body == _ground;
    // Looked up while the collider still knows its body, as the next call clears that link.
    Rigidbody2D* owner = ground || !body ? nullptr : ComponentOf(body);
    DestroyFixtures(c);
    CreateFixtures(c, owner);
    if (ground) {
        c.transform().position();
        c._bakedVersion = c.transform().version();
    }
}

// ---- Collider2D -------------------------------------------------------------------------------

namespace {
ObjectMemory::SpareBuffers<std::vector<void*>>& SpareFixtureLists() { return ObjectMemory::SpareHandleLists(); }
}  // namespace

// A new collider's fixture list takes the one a destroyed collider left, so a spawned rig's
// colliders attach without allocating.
Collider2D::Collider2D() : _fixtures(SpareFixtureLists().Take()) {}

Collider2D::~Collider2D() {
    // The world has to let go of the fixtures before the list that names them is handed on to
    // another collider.
    if (PhysicsWorld* w = PhysicsWorld::IfExists()) w->DetachColliderQuietly(*this);
    SpareFixtureLists().Put(std::move(_fixtures));
}

void Collider2D::OnEnable() { PhysicsWorld::Get().AttachCollider(*this); }
void Collider2D::OnDisable() {
    if (PhysicsWorld* w = PhysicsWorld::IfExists()) w->DetachCollider(*this);
}
void Collider2D::OnDestroy() {
    if (PhysicsWorld* w = PhysicsWorld::IfExists()) w->DetachCollider(*this);
}

// The setters below write their field and then call this. On a collider that is not attached
// nothing happens, and the field is read when its shapes are next built. A field written directly
// reaches the fixtures only after a rebuild.
void Collider2D::Rebuild() {
    if (PhysicsWorld* w = PhysicsWorld::IfExists()) w->RebuildCollider(*this);
}

void Collider2D::SetTrigger(bool trigger) {
    isTrigger = trigger;
    Rebuild();
}

void Collider2D::SetOffset(Vec2 o) {
    offset = o;
    Rebuild();
}

// An attached collider answers from the body that holds its fixtures, with null for the ground.
Rigidbody2D* Collider2D::attachedRigidbody() const {
    if (_attached) {
        PhysicsWorld* w = PhysicsWorld::IfExists();
        auto* body = static_cast<b2Body*>(_ownerBody);
        if (!w || !body || body == w->ground()) return nullptr;
        return PhysicsWorld::ComponentOf(body);
    }
    // Not attached, so the nearest active body is sought from this object up through its parents.
    for (const Transform* t = &transform(); t; t = t->parent())
        for (const auto& comp : t->gameObject().components())
            if (auto* rb = dynamic_cast<Rigidbody2D*>(comp.get()); rb && rb->isActiveAndEnabled()) return rb;
    return nullptr;
}

void BoxCollider2D::SetSize(Vec2 s) {
    size = s;
    Rebuild();
}

void CircleCollider2D::SetRadius(float r) {
    radius = r;
    Rebuild();
}

void CapsuleCollider2D::SetSize(Vec2 s) {
    size = s;
    Rebuild();
}

void PolygonCollider2D::SetPoints(std::vector<Vec2> p) {
    points = std::move(p);
    Rebuild();
}

void EdgeCollider2D::SetPoints(std::vector<Vec2> p) {
    points = std::move(p);
    Rebuild();
}
