// Queries: rays, lines, points, circles and boxes against the colliders, filtered by layer before
// any shape test. Nothing here allocates once the caller's buffers are warm.
#include "platform/physics/box2d/physics_world.h"

#include <algorithm>
#include <cmath>

using namespace b2conv;

namespace {
constexpr float kLongestRay = 1e6f;  // an "infinite" ray

struct Filter {
    uint32_t mask;
    bool triggers;
};

bool Accept(const b2Fixture* f, Filter q) {
    if (f->IsSensor() && !q.triggers) return false;
    return (q.mask >> PhysicsWorld::LayerOf(f)) & 1u;
}

// Calls fn(fixture, childIndex) for fixtures whose box overlaps `aabb`; fn returns false to stop.
template <class F>
void ForEachCandidate(PhysicsWorld& w, const b2AABB& aabb, Filter q, F&& fn) {
    auto visit = [&](b2Fixture* f, int child) { return Accept(f, q) ? fn(f, child) : true; };
    if (w.GroundOnly(q.mask)) {
        struct Tree {
            const b2DynamicTree* tree;
            decltype(visit)* fn;
            bool QueryCallback(int32 id) { return (*fn)(static_cast<b2Fixture*>(tree->GetUserData(id)), 0); }
        } t{&w.groundTree(), &visit};
        w.groundTree().Query(&t, aabb);
    } else {
        struct Broad {
            const b2BroadPhase* bp;
            decltype(visit)* fn;
            bool stopped = false;
            bool QueryCallback(int32 id) {
                auto* p = static_cast<b2FixtureProxy*>(bp->GetUserData(id));
                stopped = !(*fn)(p->fixture, p->childIndex);
                return !stopped;
            }
        } b{&w.broadPhase(), &visit};
        w.broadPhase().Query(&b, aabb);
        // Fixtures of bodies kept out of Box2D's step: the same search in the parked tree.
        if (!b.stopped && w.SearchParked(q.mask)) {
            w.EnsureParkedTree();
            struct Parked {
                const b2DynamicTree* tree;
                decltype(visit)* fn;
                bool QueryCallback(int32 id) { return (*fn)(static_cast<b2Fixture*>(tree->GetUserData(id)), 0); }
            } p{&w.parkedTree(), &visit};
            w.parkedTree().Query(&p, aabb);
        }
    }
}

// Calls fn(fixture, childIndex, input) for fixtures along the ray; fn returns Box2D's clip value.
template <class F>
void ForEachOnRay(PhysicsWorld& w, const b2RayCastInput& input, Filter q, F&& fn) {
    auto visit = [&](b2Fixture* f, int child, const b2RayCastInput& sub) { return Accept(f, q) ? fn(f, child, sub) : -1.f; };
    if (w.GroundOnly(q.mask)) {
        struct Tree {
            const b2DynamicTree* tree;
            decltype(visit)* fn;
            float RayCastCallback(const b2RayCastInput& sub, int32 id) {
                return (*fn)(static_cast<b2Fixture*>(tree->GetUserData(id)), 0, sub);
            }
        } t{&w.groundTree(), &visit};
        w.groundTree().RayCast(&t, input);
    } else {
        // The tree clips the ray to the last positive value returned (0 ends the search); the
        // parked tree goes on from where the broadphase left the ray.
        struct Broad {
            const b2BroadPhase* bp;
            decltype(visit)* fn;
            float clip;
            bool stopped = false;
            float RayCastCallback(const b2RayCastInput& sub, int32 id) {
                auto* p = static_cast<b2FixtureProxy*>(bp->GetUserData(id));
                const float value = (*fn)(p->fixture, p->childIndex, sub);
                if (value == 0.f) stopped = true;
                else if (value > 0.f) clip = value;
                return value;
            }
        } b{&w.broadPhase(), &visit, input.maxFraction};
        w.broadPhase().RayCast(&b, input);
        if (!b.stopped && w.SearchParked(q.mask)) {
            w.EnsureParkedTree();
            struct Parked {
                const b2DynamicTree* tree;
                decltype(visit)* fn;
                float RayCastCallback(const b2RayCastInput& sub, int32 id) {
                    return (*fn)(static_cast<b2Fixture*>(tree->GetUserData(id)), 0, sub);
                }
            } p{&w.parkedTree(), &visit};
            b2RayCastInput rest = input;
            rest.maxFraction = b.clip;
            w.parkedTree().RayCast(&p, rest);
        }
    }
}

bool PrepareRay(Vec2 origin, Vec2 direction, float distance, b2RayCastInput& input, float& length) {
    // Straight down (every ground probe) is finite and a unit axis, which normalizes to itself.
    const bool down = direction.x == 0.f && direction.y == -1.f;
    if (!Finite(origin) || (!down && !Finite(direction)) || std::isnan(distance) || !(distance > 0.f)) return false;
    // A unit axis normalizes to itself, bit for bit.
    const bool axis = down || (direction.x == 0.f && std::fabs(direction.y) == 1.f) ||
                      (direction.y == 0.f && std::fabs(direction.x) == 1.f);
    const Vec2 d = axis ? direction : direction.Normalized();
    if (d == Vec2{}) return false;
    length = std::min(distance, kLongestRay);
    input.p1 = B(origin);
    input.p2 = B(origin + d * length);
    input.maxFraction = 1.f;
    return (input.p2 - input.p1).LengthSquared() > 0.f;
}

// Box2D never reports a shape the ray starts in; a collider made of several shapes
// must not be reported from inside either.
bool StartsInside(const Collider2D& c, const b2Vec2& p) {
    const auto& fixtures = PhysicsWorld::FixturesOf(c);
    if (fixtures.size() < 2) return false;
    for (void* f : fixtures)
        if (PhysicsWorld::TestPointFixture(static_cast<b2Fixture*>(f), p)) return true;
    return false;
}

// The nearest collider along the ray, as Raycast reports it: the fixture and Box2D's output (a
// later fixture at the same fraction wins, as the tree reports them). The hit is built by the
// caller from as much as it needs.
struct Nearest {
    b2Fixture* fixture = nullptr;
    b2RayCastOutput out;
};

// ---- rays over a small ground, one shape at a time ----
// The ground tree clips the ray at each hit it meets, so which of two hits it keeps can hang on
// the order it meets them; when one hit is clearly nearest, every order keeps that one. Each
// ground proxy is Box2D's fattened box (a tenth of a unit around its shape), so within the reach
// below rounding never keeps the tree from a shape the ray hits: trying every shape whose box
// meets the ray, keeping the nearest, gives the tree's answer. Anything closer to a tie goes to
// the tree itself.
constexpr int kFlatGround = 16;     // ground fixtures tried one by one, at most
constexpr float kFlatReach = 1e4f;  // ray ends and ground boxes within this of the origin
constexpr float kNearTie = 1e-5f;   // fractions this close are left to the tree's order

enum class Flat { Hit, Miss, Tree };

bool Within(const b2Vec2& p) { return std::fabs(p.x) <= kFlatReach && std::fabs(p.y) <= kFlatReach; }

// The ground as the shortcut tries it, made again whenever the ground changes: each fixture in
// the order the colliders and their fixtures come, with its tree box and what the filter and the
// shape test read. `usable` is false when the ground is too big or too far out for the shortcut.
struct FlatShape {
    b2Fixture* fixture;
    const b2Shape* shape;
    b2AABB box;
    int layer;
    bool sensor;
    bool capsule;  // tested by the world's own capsule ray
    bool several;  // its collider has other shapes (a ray starting in any of them sees none)
};
struct FlatGround {
    uint64_t version = ~uint64_t{0};
    bool usable = false;
    int count = 0;
    b2Transform xf;  // the ground body's
    FlatShape shapes[kFlatGround];
};
FlatGround g_flat;

void BuildFlatGround(PhysicsWorld& w, FlatGround& g) {
    g.version = w.groundVersion();
    g.usable = false;
    g.count = 0;
    const auto& colliders = w.groundColliders();
    if (colliders.size() > static_cast<size_t>(kFlatGround)) return;
    const b2DynamicTree& tree = w.groundTree();
    for (const Collider2D* c : colliders) {
        const auto& fixtures = PhysicsWorld::FixturesOf(*c);
        const auto& proxies = PhysicsWorld::GroundProxiesOf(*c);
        if (proxies.size() != fixtures.size()) return;
        for (size_t i = 0; i < fixtures.size(); ++i) {
            if (g.count == kFlatGround) return;
            const b2AABB& box = tree.GetFatAABB(proxies[i]);
            // Every box counts toward the reach: the tree's inner boxes are made of them all.
            if (!Within(box.lowerBound) || !Within(box.upperBound)) return;
            auto* f = static_cast<b2Fixture*>(fixtures[i]);
            PhysicsWorld::Capsule capsule;
            g.shapes[g.count++] = {f, f->GetShape(), box, PhysicsWorld::LayerOf(f), f->IsSensor(),
                                   PhysicsWorld::CapsuleOf(f->GetShape(), capsule), fixtures.size() >= 2};
            g.xf = f->GetBody()->GetTransform();
        }
    }
    g.usable = true;
}

bool Accept(const FlatShape& s, Filter q) {
    if (s.sensor && !q.triggers) return false;
    return (q.mask >> s.layer) & 1u;
}

// The ground shapes the mask takes whose boxes meet the ray, or false when the shortcut does not
// answer this ray.
[[gnu::always_inline]] inline bool FlatCandidates(PhysicsWorld& w, const b2RayCastInput& input, Filter q, const FlatShape** out,
                                                  int& count) {
    count = 0;
    if (!w.flatGroundRays() || !w.GroundOnly(q.mask) || !Within(input.p1) || !Within(input.p2)) return false;
    FlatGround& g = g_flat;
    if (g.version != w.groundVersion()) BuildFlatGround(w, g);
    if (!g.usable) return false;
    const b2Vec2 lo = b2Min(input.p1, input.p2), hi = b2Max(input.p1, input.p2);
    for (int i = 0; i < g.count; ++i) {
        const FlatShape& s = g.shapes[i];
        if (!Accept(s, q)) continue;
        if (s.box.lowerBound.x > hi.x || s.box.lowerBound.y > hi.y || lo.x > s.box.upperBound.x || lo.y > s.box.upperBound.y)
            continue;
        out[count++] = &s;
    }
    return true;
}

// As the world's fixture ray (a capsule by its own test, any other shape by Box2D's), then
// StartsInside.
[[gnu::always_inline]] inline bool HitsFixture(const FlatShape& s, const b2RayCastInput& input, b2RayCastOutput& out) {
    const bool hit = s.capsule ? PhysicsWorld::RayCastFixture(s.fixture, &out, input, 0) : s.shape->RayCast(&out, input, g_flat.xf, 0);
    return hit && !(s.several && StartsInside(*PhysicsWorld::ColliderOf(s.fixture), input.p1));
}

Flat FlatAny(PhysicsWorld& w, const b2RayCastInput& input, Filter q) {
    const FlatShape* candidates[kFlatGround];
    int count = 0;
    if (!FlatCandidates(w, input, q, candidates, count)) return Flat::Tree;
    ++w.flatGroundAnswers();
    b2RayCastOutput out;
    for (int i = 0; i < count; ++i)
        if (HitsFixture(*candidates[i], input, out)) return Flat::Hit;
    return Flat::Miss;
}

Flat FlatNearest(PhysicsWorld& w, const b2RayCastInput& input, Filter q, Nearest& best) {
    const FlatShape* candidates[kFlatGround];
    int count = 0;
    if (!FlatCandidates(w, input, q, candidates, count)) return Flat::Tree;
    if (count <= 1) {
        // One shape (a flat floor under the probes): its own answer, nothing to tie with.
        ++w.flatGroundAnswers();
        if (count == 0 || !HitsFixture(*candidates[0], input, best.out)) return Flat::Miss;
        best.fixture = candidates[0]->fixture;
        return Flat::Hit;
    }
    b2RayCastOutput outs[kFlatGround];
    bool hit[kFlatGround];
    int nearest = -1;
    for (int i = 0; i < count; ++i) {
        hit[i] = HitsFixture(*candidates[i], input, outs[i]);
        if (hit[i] && (nearest < 0 || outs[i].fraction < outs[nearest].fraction)) nearest = i;
    }
    if (nearest < 0) {
        ++w.flatGroundAnswers();
        return Flat::Miss;
    }
    const float f = outs[nearest].fraction;
    // No other hit near the nearest, and none the tree would take once clipped there (a ray
    // grazing a corner can be taken at a shorter clip and not at a longer one).
    b2RayCastInput clipped = input;
    clipped.maxFraction = f;
    for (int i = 0; i < count; ++i) {
        if (i == nearest) continue;
        if (hit[i] && outs[i].fraction <= f + kNearTie) return Flat::Tree;
        b2RayCastOutput out;
        if (HitsFixture(*candidates[i], clipped, out)) return Flat::Tree;
    }
    ++w.flatGroundAnswers();
    best.fixture = candidates[nearest]->fixture;
    best.out = outs[nearest];
    return Flat::Hit;
}

[[gnu::always_inline]] inline bool NearestOnRay(const b2RayCastInput& input, Filter q, Nearest& best) {
    PhysicsWorld& w = PhysicsWorld::Get();
    if (const Flat flat = FlatNearest(w, input, q, best); flat != Flat::Tree) return flat == Flat::Hit;
    ForEachOnRay(w, input, q, [&](b2Fixture* f, int child, const b2RayCastInput& sub) {
        b2RayCastOutput out;
        if (!PhysicsWorld::RayCastFixture(f, &out, sub, child)) return -1.f;
        if (StartsInside(*PhysicsWorld::ColliderOf(f), input.p1)) return -1.f;
        best.fixture = f;
        best.out = out;
        return out.fraction;
    });
    return best.fixture != nullptr;
}

Vec2 HitPoint(const b2RayCastInput& input, float fraction) { return V(input.p1 + fraction * (input.p2 - input.p1)); }

RaycastHit2D MakeHit(b2Fixture* f, const b2RayCastInput& input, const b2RayCastOutput& out, float length) {
    RaycastHit2D hit;
    hit.collider = PhysicsWorld::ColliderOf(f);
    hit.rigidbody = hit.collider->attachedRigidbody();
    hit.point = HitPoint(input, out.fraction);
    hit.normal = V(out.normal);
    hit.fraction = out.fraction;
    hit.distance = out.fraction * length;
    return hit;
}

bool Overlaps(const b2Shape& query, const b2Transform& xfQuery, const b2Fixture* f, int child) {
    b2DistanceInput in;
    in.proxyA.Set(&query, 0);
    in.proxyA.m_radius = PhysicsWorld::EffectiveRadius(&query);
    in.proxyB.Set(f->GetShape(), child);
    in.proxyB.m_radius = PhysicsWorld::EffectiveRadius(f->GetShape());
    in.transformA = xfQuery;
    in.transformB = f->GetBody()->GetTransform();
    in.useRadii = true;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput out;
    b2Distance(&out, &cache, &in);
    return out.distance < 10.f * b2_epsilon;
}

b2AABB BoxOf(const b2Shape& s) {
    b2Transform id;
    id.SetIdentity();
    b2AABB aabb;
    s.ComputeAABB(&aabb, id, 0);
    return aabb;
}

// Adds the colliders overlapping `query` to `results` (each once). Returns the count.
int OverlapAll(const b2Shape& query, Filter q, std::vector<Collider2D*>& results) {
    results.clear();
    PhysicsWorld& w = PhysicsWorld::Get();
    const uint32_t stamp = w.NextQueryStamp();
    b2Transform id;
    id.SetIdentity();
    ForEachCandidate(w, BoxOf(query), q, [&](b2Fixture* f, int child) {
        Collider2D* c = PhysicsWorld::ColliderOf(f);
        if (PhysicsWorld::QueryStampOf(*c) == stamp || !Overlaps(query, id, f, child)) return true;
        PhysicsWorld::QueryStampOf(*c) = stamp;
        results.push_back(c);
        return true;
    });
    return static_cast<int>(results.size());
}

Collider2D* OverlapFirst(const b2Shape& query, Filter q) {
    PhysicsWorld& w = PhysicsWorld::Get();
    Collider2D* found = nullptr;
    b2Transform id;
    id.SetIdentity();
    ForEachCandidate(w, BoxOf(query), q, [&](b2Fixture* f, int child) {
        if (!Overlaps(query, id, f, child)) return true;
        found = PhysicsWorld::ColliderOf(f);
        return false;
    });
    return found;
}

bool CircleQuery(Vec2 center, float radius, b2CircleShape& shape) {
    if (!Finite(center) || !std::isfinite(radius) || radius < 0.f) return false;
    shape.m_p = B(center);
    shape.m_radius = radius;
    return true;
}
}  // namespace

Transform* RaycastHit2D::transform() const { return collider ? &collider->transform() : nullptr; }

namespace Physics2D {
RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask, bool includeTriggers) {
    b2RayCastInput input;
    float length = 0.f;
    if (!PrepareRay(origin, direction, distance, input, length)) return {};
    Nearest best;
    if (!NearestOnRay(input, {mask.bits, includeTriggers}, best)) return {};
    return MakeHit(best.fixture, input, best.out, length);
}

bool RaycastPoint(Vec2 origin, Vec2 direction, float distance, LayerMask mask, RayPoint& hit, bool includeTriggers) {
    b2RayCastInput input;
    float length = 0.f;
    if (!PrepareRay(origin, direction, distance, input, length)) return false;
    Nearest best;
    if (!NearestOnRay(input, {mask.bits, includeTriggers}, best)) return false;
    hit.point = HitPoint(input, best.out.fraction);
    hit.normal = V(best.out.normal);
    hit.distance = best.out.fraction * length;
    return true;
}

bool RaycastAny(Vec2 origin, Vec2 direction, float distance, LayerMask mask, bool includeTriggers) {
    b2RayCastInput input;
    float length = 0.f;
    if (!PrepareRay(origin, direction, distance, input, length)) return false;
    PhysicsWorld& w = PhysicsWorld::Get();
    if (const Flat flat = FlatAny(w, input, {mask.bits, includeTriggers}); flat != Flat::Tree) return flat == Flat::Hit;
    // Any hit answers, so the search ends at the first one it meets.
    bool found = false;
    ForEachOnRay(w, input, {mask.bits, includeTriggers},
                 [&](b2Fixture* f, int child, const b2RayCastInput& sub) {
                     b2RayCastOutput out;
                     if (!PhysicsWorld::RayCastFixture(f, &out, sub, child)) return -1.f;
                     if (StartsInside(*PhysicsWorld::ColliderOf(f), input.p1)) return -1.f;
                     found = true;
                     return 0.f;
                 });
    return found;
}

int RaycastAll(Vec2 origin, Vec2 direction, float distance, LayerMask mask, std::vector<RaycastHit2D>& results,
               bool includeTriggers) {
    results.clear();
    b2RayCastInput input;
    float length = 0.f;
    if (!PrepareRay(origin, direction, distance, input, length)) return 0;
    PhysicsWorld& w = PhysicsWorld::Get();
    const uint32_t stamp = w.NextQueryStamp();
    ForEachOnRay(w, input, {mask.bits, includeTriggers}, [&](b2Fixture* f, int child, const b2RayCastInput& sub) {
        b2RayCastOutput out;
        if (!PhysicsWorld::RayCastFixture(f, &out, sub, child)) return -1.f;
        Collider2D* c = PhysicsWorld::ColliderOf(f);
        if (StartsInside(*c, input.p1)) return -1.f;
        if (PhysicsWorld::QueryStampOf(*c) == stamp) {
            RaycastHit2D& earlier = results[static_cast<size_t>(PhysicsWorld::QueryIndexOf(*c))];
            if (out.fraction < earlier.fraction) earlier = MakeHit(f, input, out, length);
        } else {
            PhysicsWorld::QueryStampOf(*c) = stamp;
            PhysicsWorld::QueryIndexOf(*c) = static_cast<int>(results.size());
            results.push_back(MakeHit(f, input, out, length));
        }
        return sub.maxFraction;
    });
    std::sort(results.begin(), results.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) {
        if (a.fraction != b.fraction) return a.fraction < b.fraction;
        return a.collider->creationSequence() < b.collider->creationSequence();
    });
    return static_cast<int>(results.size());
}

RaycastHit2D Linecast(Vec2 start, Vec2 end, LayerMask mask, bool includeTriggers) {
    const Vec2 d = end - start;
    const float length = d.Magnitude();
    if (!(length > 0.f)) return {};
    return Raycast(start, d, length, mask, includeTriggers);
}

Collider2D* OverlapPoint(Vec2 point, LayerMask mask, bool includeTriggers) {
    if (!Finite(point)) return nullptr;
    const b2Vec2 p = B(point);
    b2AABB aabb;
    aabb.lowerBound = p - b2Vec2(b2_epsilon, b2_epsilon);
    aabb.upperBound = p + b2Vec2(b2_epsilon, b2_epsilon);
    Collider2D* found = nullptr;
    ForEachCandidate(PhysicsWorld::Get(), aabb, {mask.bits, includeTriggers}, [&](b2Fixture* f, int) {
        if (!PhysicsWorld::TestPointFixture(f, p)) return true;
        found = PhysicsWorld::ColliderOf(f);
        return false;
    });
    return found;
}

Collider2D* OverlapCircle(Vec2 center, float radius, LayerMask mask, bool includeTriggers) {
    b2CircleShape shape;
    if (!CircleQuery(center, radius, shape)) return nullptr;
    return OverlapFirst(shape, {mask.bits, includeTriggers});
}

int OverlapCircleAll(Vec2 center, float radius, LayerMask mask, std::vector<Collider2D*>& results, bool includeTriggers) {
    b2CircleShape shape;
    if (!CircleQuery(center, radius, shape)) {
        results.clear();
        return 0;
    }
    return OverlapAll(shape, {mask.bits, includeTriggers}, results);
}

int OverlapCircle(Vec2 center, float radius, const ContactFilter2D& filter, std::vector<Collider2D*>& results) {
    return OverlapCircleAll(center, radius, filter.layerMask, results, filter.useTriggers);
}

int OverlapBox(Vec2 center, Vec2 size, float angle, const ContactFilter2D& filter, std::vector<Collider2D*>& results) {
    if (!Finite(center) || !Finite(size) || !std::isfinite(angle)) {
        results.clear();
        return 0;
    }
    b2PolygonShape shape;
    shape.SetAsBox(std::max(std::fabs(size.x) * 0.5f, 1e-4f), std::max(std::fabs(size.y) * 0.5f, 1e-4f), B(center),
                   angle * Mathf::Deg2Rad);
    return OverlapAll(shape, {filter.layerMask.bits, filter.useTriggers}, results);
}
}  // namespace Physics2D

// ---- per-collider queries -----------------------------------------------------------------------

bool Collider2D::OverlapPoint(Vec2 worldPoint) const {
    if (!Finite(worldPoint)) return false;
    PhysicsWorld::Get().FlushHeld(static_cast<const b2Body*>(_ownerBody));
    for (void* f : _fixtures)
        if (PhysicsWorld::TestPointFixture(static_cast<b2Fixture*>(f), B(worldPoint))) return true;
    return false;
}

Vec2 Collider2D::ClosestPoint(Vec2 worldPoint) const {
    if (_fixtures.empty() || !Finite(worldPoint) || OverlapPoint(worldPoint)) return worldPoint;
    const b2Vec2 p = B(worldPoint);
    PhysicsWorld::Get().FlushHeld(static_cast<const b2Body*>(_ownerBody));
    Vec2 best = worldPoint;
    float bestDistance = Mathf::Infinity;
    for (void* v : _fixtures) {
        auto* f = static_cast<b2Fixture*>(v);
        b2DistanceInput in;
        in.proxyA.Set(&p, 1, 0.f);
        in.proxyB.Set(f->GetShape(), 0);
        in.proxyB.m_radius = PhysicsWorld::EffectiveRadius(f->GetShape());
        in.transformA.SetIdentity();
        in.transformB = f->GetBody()->GetTransform();
        in.useRadii = true;
        b2SimplexCache cache;
        cache.count = 0;
        b2DistanceOutput out;
        b2Distance(&out, &cache, &in);
        if (out.distance < bestDistance) {
            bestDistance = out.distance;
            best = V(out.pointB);
        }
    }
    return best;
}

void Collider2D::GetBounds(Vec2& min, Vec2& max) const {
    PhysicsWorld::Get().FlushHeld(static_cast<const b2Body*>(_ownerBody));
    if (_fixtures.empty()) {
        min = max = transform().position();
        return;
    }
    b2AABB all;
    bool first = true;
    for (void* v : _fixtures) {
        auto* f = static_cast<b2Fixture*>(v);
        const b2Shape* s = f->GetShape();
        b2AABB box;
        s->ComputeAABB(&box, f->GetBody()->GetTransform(), 0);
        const float skin = s->m_radius - PhysicsWorld::EffectiveRadius(s);
        box.lowerBound += b2Vec2(skin, skin);
        box.upperBound -= b2Vec2(skin, skin);
        if (first) all = box;
        else all.Combine(box);
        first = false;
    }
    min = V(all.lowerBound);
    max = V(all.upperBound);
}
