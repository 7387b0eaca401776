#include "platform/physics/box2d/physics_world.h"

#include "platform/log.h"
#include "platform/loop.h"
#include "platform/base/prefetch.h"
#include "platform/time.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

using namespace b2conv;

namespace {
// Never freed: components are destroyed by the engine world, whose own static may outlive any
// static of ours, and their destructors still reach in here.
PhysicsWorld* g_physics = nullptr;

void OnLayerChanged(GameObject& go) {
    if (PhysicsWorld* w = PhysicsWorld::IfExists()) w->RefilterObject(go);
}

b2BodyType ToB2(BodyType t) {
    switch (t) {
        case BodyType::Kinematic: return b2_kinematicBody;
        case BodyType::Static: return b2_staticBody;
        default: return b2_dynamicBody;
    }
}

float NonNegative(float v) { return std::isfinite(v) && v > 0.f ? v : 0.f; }

int DepthOf(const Transform& t, const Transform*& root) {
    int depth = 0;
    const Transform* r = &t;
    while (r->parent()) {
        r = r->parent();
        ++depth;
    }
    root = r;
    return depth;
}

// detail::ResolvePose, inlined into the passes over every body (left to itself the compiler
// makes it a call there).
[[gnu::always_inline]] inline const detail::Pose& PoseOf(uint32_t slot) {
    detail::PoseTable& table = detail::Poses();
    detail::Pose& p = table.poses[slot];
    if (p.checked != table.epoch) detail::ResolvePoseSlow(table, slot);
    return p;
}

Rigidbody2D* RigidbodyOn(const GameObject& go) {
    for (const auto& c : go.components())
        if (auto* rb = dynamic_cast<Rigidbody2D*>(c.get()); rb && rb->IsAlive()) return rb;
    return nullptr;
}

// Box2D builds a contact manifold with the "higher" shape first; the overlap pass does the same.
bool Collide(b2Manifold& m, b2Fixture*& a, b2Fixture*& b) {
    auto type = [](const b2Fixture* f) { return f->GetShape()->GetType(); };
    auto primary = [&](b2Shape::Type ta, b2Shape::Type tb) {
        if (ta == tb) return true;
        if (ta == b2Shape::e_polygon && tb == b2Shape::e_circle) return true;
        if (ta == b2Shape::e_edge) return true;
        return false;
    };
    if (!primary(type(a), type(b))) std::swap(a, b);
    const b2Transform& xa = a->GetBody()->GetTransform();
    const b2Transform& xb = b->GetBody()->GetTransform();
    const b2Shape* sa = a->GetShape();
    const b2Shape* sb = b->GetShape();
    m.pointCount = 0;
    switch (type(a)) {
        case b2Shape::e_circle:
            if (type(b) != b2Shape::e_circle) return false;
            b2CollideCircles(&m, static_cast<const b2CircleShape*>(sa), xa, static_cast<const b2CircleShape*>(sb), xb);
            return true;
        case b2Shape::e_polygon:
            if (type(b) == b2Shape::e_circle)
                b2CollidePolygonAndCircle(&m, static_cast<const b2PolygonShape*>(sa), xa,
                                          static_cast<const b2CircleShape*>(sb), xb);
            else if (type(b) == b2Shape::e_polygon)
                b2CollidePolygons(&m, static_cast<const b2PolygonShape*>(sa), xa, static_cast<const b2PolygonShape*>(sb), xb);
            else return false;
            return true;
        case b2Shape::e_edge:
            if (type(b) == b2Shape::e_circle)
                b2CollideEdgeAndCircle(&m, static_cast<const b2EdgeShape*>(sa), xa, static_cast<const b2CircleShape*>(sb), xb);
            else if (type(b) == b2Shape::e_polygon)
                b2CollideEdgeAndPolygon(&m, static_cast<const b2EdgeShape*>(sa), xa,
                                        static_cast<const b2PolygonShape*>(sb), xb);
            else return false;
            return true;
        default: return false;
    }
}
}  // namespace

// ---- the world ----------------------------------------------------------------------------------

PhysicsWorld& PhysicsWorld::Get() {
    if (!g_physics) g_physics = new PhysicsWorld();
    return *g_physics;
}

PhysicsWorld* PhysicsWorld::IfExists() { return g_physics; }

PhysicsWorld::PhysicsWorld() {
    NewWorld();
    _events.reserve(64);
    _delivering.reserve(64);
    _begun.reserve(64);
    // The kinematic pass lists its touching pairs afresh each step, in two lists it swaps: room
    // for a round's worth in both, so a few more feet on a trigger allocate nothing.
    _kinPairs.reserve(64);
    _kinPrevious.reserve(64);
    _states.reserve(256);
    _kinematicBodies.reserve(256);  // as many as the bodies: a rig's limbs, listed each step
    _parked.reserve(256);
    _unparkScratch.reserve(64);
    _reachers.reserve(64);
    Loop::AddHook(LoopHook::PhysicsStep, [] { PhysicsWorld::Get().Step(Time::fixedDeltaTime()); });
    Loop::AddHook(LoopHook::Contacts, [] { PhysicsWorld::Get().Deliver(); });
    _onLayerChanged = ObjectEvents::LayerChanged().Subscribe(&OnLayerChanged);
}

void PhysicsWorld::NewWorld() {
    _world = std::make_unique<b2World>(B(_gravity));
    _world->SetAllowSleeping(false);
    _world->SetContactFilter(this);
    _world->SetContactListener(this);
    _world->SetDestructionListener(this);
    b2BodyDef def;
    def.type = b2_staticBody;
    _ground = _world->CreateBody(&def);
    def.enabled = false;
    _placedCue = _world->CreateBody(&def);
    _groundTree = std::make_unique<b2DynamicTree>();
    GroundChanged();
    _parkedTree = std::make_unique<b2DynamicTree>();
    {
        // Grow the parked tree's node pool now, so a few rigs parking in the middle of a round
        // allocate nothing.
        int32 ids[128];
        b2AABB box;
        box.lowerBound.Set(0.f, 0.f);
        box.upperBound.Set(1.f, 1.f);
        for (int32& id : ids) id = _parkedTree->CreateProxy(box, nullptr);
        for (int32 id : ids) _parkedTree->DestroyProxy(id);
    }
    _parked.clear();
    _states.clear();
    _parkedCount.fill(0);
    _parkedLayers = 0;
    _parkedStale = false;
    _begun.clear();
    _kinPairs.clear();
    _kinPrevious.clear();
    _nonGroundCount.fill(0);
    _nonGroundLayers = 0;
    _sensorCensusDirty = true;
    _used = false;
}

// A world emptied by a scene change or a test reset starts over, so the same inputs replay the
// same broadphase and contact order (bit-identical runs).
void PhysicsWorld::FreshIfEmpty() {
    if (_used && _states.empty() && _groundColliders.empty() && _world->GetJointCount() == 0 && _heldCount == 0 &&
        _world->GetBodyCount() == 2 && !_ground->GetFixtureList() && !_stepping)
        NewWorld();
    _used = true;
}

int PhysicsWorld::ContactCount() const {
    int n = 0;
    for (const b2Contact* c = _world->GetContactList(); c; c = c->GetNext())
        if (c->IsTouching()) ++n;
    return n + static_cast<int>(_kinPrevious.size());
}

// ---- bodies -------------------------------------------------------------------------------------

uint64_t PhysicsWorld::RigKeyFor(const Rigidbody2D& rb) {
    const Rigidbody2D* top = &rb;
    for (const Transform* t = rb.transform().parent(); t; t = t->parent())
        if (Rigidbody2D* r = RigidbodyOn(t->gameObject())) top = r;
    return (static_cast<uint64_t>(top->SlotIndex()) << 32) | top->SlotGeneration();
}

void PhysicsWorld::RefreshRigKeys(GameObject& go, uint64_t key) {
    if (Rigidbody2D* rb = RigidbodyOn(go); rb && rb->_body && rb->_rigKey != key) {
        rb->_rigKey = key;
        for (b2Fixture* f = BodyOf(*rb)->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
    }
    for (Transform* child : go.transform().children()) RefreshRigKeys(child->gameObject(), key);
}

Rigidbody2D* PhysicsWorld::LiveBodyFor(GameObject& go) {
    for (Transform* t = &go.transform(); t; t = t->parent()) {
        GameObject& g = t->gameObject();
        for (const auto& c : g.components()) {
            auto* rb = dynamic_cast<Rigidbody2D*>(c.get());
            if (!rb || !rb->isActiveAndEnabled()) continue;
            return EnsureBody(*rb) ? rb : nullptr;
        }
    }
    return nullptr;
}

b2Body* PhysicsWorld::EnsureBody(Rigidbody2D& rb) {
    if (rb._body) return BodyOf(rb);
    if (!rb.isActiveAndEnabled() || _stepping) return nullptr;
    FreshIfEmpty();
    Transform& t = rb.transform();
    Vec2 p = t.position();
    float r = t.rotation();
    if (!Finite(p) || !Finite(r)) {
        Log::Warning("Physics: Rigidbody2D on '{}' has a non-finite pose; its body starts at the origin.", rb.name());
        p = {};
        r = 0.f;
    }
    b2BodyDef def;
    def.type = ToB2(rb.bodyType);
    def.position = B(p);
    def.angle = r * Mathf::Deg2Rad;
    def.linearDamping = NonNegative(rb.linearDamping);
    def.angularDamping = NonNegative(rb.angularDamping);
    def.gravityScale = std::isfinite(rb.gravityScale) ? rb.gravityScale : 1.f;
    def.fixedRotation = rb.freezeRotation;
    def.bullet = rb.continuous;
    def.allowSleep = false;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&rb);
    // An animated body starts out of Box2D's step: its fixtures then never enter the broadphase
    // only to be dropped at the first step (each drop searches Box2D's list of moved proxies, so
    // a crowd spawned at once would pay for every pair of its limbs). The first step's check
    // brings it in if something can reach it or a joint ties it to a body with mass.
    const bool startParked = _parkingOn && def.type == b2_kinematicBody;
    def.enabled = !startParked;
    b2Body* body = _world->CreateBody(&def);
    rb._body = body;
    rb._parked = rb._heldByReach = false;
    if (startParked) {
        rb._parked = true;
        rb._parkedIndex = static_cast<uint32_t>(_parked.size());
        _parked.push_back({&rb, body});
    }
    rb._parkCheck = rb._layersDirty = true;
    rb._hasMoveTarget = rb._moveX = rb._moveY = rb._moveRotation = false;
    rb._depth = DepthOf(t, rb._root);
    rb._rootSlot = rb._root->gameObject().SlotIndex();
    rb._rigKey = RigKeyFor(rb);
    rb._bodyIndex = static_cast<uint32_t>(_states.size());
    {
        BodyState s;
        s.rb = &rb;
        s.body = body;
        s.pose = t.poseSlot();
        s.gravityScale = body->GetGravityScale();
        s.linearDamping = body->GetLinearDamping();
        s.angularDamping = body->GetAngularDamping();
        s.parked = startParked;
        s.parkedSlot = rb._parkedIndex;
        _states.push_back(s);
    }
    _bodiesUnsorted = true;

    AdoptColliders(rb.gameObject(), rb, true);
    RefreshRigKeys(rb.gameObject(), rb._rigKey);
    ApplyMass(rb);
    BodyState& s = StateOf(rb);
    s.writtenPosition = V(body->GetPosition());
    s.writtenAngle = body->GetAngle();
    RecordSynced(s);
    RetryPendingJoints();
    return body;
}

// Colliders below a new body that were hanging on an outer body or the ground move onto it.
void PhysicsWorld::AdoptColliders(GameObject& go, Rigidbody2D& rb, bool top) {
    if (!top) {
        for (const auto& c : go.components())
            if (auto* other = dynamic_cast<Rigidbody2D*>(c.get()); other && (other->_body || other->isActiveAndEnabled()))
                return;
    }
    const auto& comps = go.components();
    for (size_t i = 0; i < comps.size(); ++i) {
        auto* col = dynamic_cast<Collider2D*>(comps[i].get());
        if (!col || !col->_attached || col->_ownerBody == rb._body) continue;
        const bool wasGround = col->_ownerBody == _ground;
        DestroyFixtures(*col);
        if (wasGround) {
            std::erase(_groundColliders, col);
            GroundChanged();
        }
        CreateFixtures(*col, &rb);
    }
    for (Transform* child : go.transform().children()) AdoptColliders(child->gameObject(), rb, false);
}

void PhysicsWorld::DestroyBody(Rigidbody2D& rb) {
    b2Body* body = BodyOf(rb);
    if (!body) return;
    rb._body = nullptr;
    MarkNeighboursForPark(body);
    // Held joints are the body's newest.
    while (Joint2D* j = rb._heldJoints) {
        if (Rigidbody2D* other = j->_heldOwn == &rb ? j->_heldOther : j->_heldOwn) other->_parkCheck = true;
        Unhold(*j);
        if (!_quiet && j->isActiveAndEnabled()) MarkPending(*j);
    }
    for (b2JointEdge* je = body->GetJointList(); je;) {
        b2Joint* joint = je->joint;
        je = je->next;
        if (auto* j = reinterpret_cast<Joint2D*>(joint->GetUserData().pointer)) {
            j->_joint = nullptr;
            if (!_quiet && j->isActiveAndEnabled()) MarkPending(*j);
        }
        _world->DestroyJoint(joint);
    }
    if (_quiet) {
        while (b2Fixture* f = body->GetFixtureList()) {
            Collider2D* c = ColliderOf(f);
            DestroyFixtures(*c);
            c->_attached = false;
        }
        DropParked(rb);
        _world->DestroyBody(body);
        RemoveFromBodies(rb);
        return;
    }
    // Colliders that stay active move to the next body up (or the ground).
    // A body destroyed from inside another's attach would find the list taken and make its own.
    std::vector<Collider2D*> colliders = std::move(_movingColliders);
    colliders.clear();
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        if (Collider2D* c = ColliderOf(f); c && std::find(colliders.begin(), colliders.end(), c) == colliders.end())
            colliders.push_back(c);
    for (Collider2D* c : colliders) {
        DestroyFixtures(*c);
        c->_attached = false;
    }
    DropParked(rb);
    _world->DestroyBody(body);
    RemoveFromBodies(rb);
    for (Collider2D* c : colliders)
        if (c->isActiveAndEnabled()) AttachCollider(*c);
    colliders.clear();
    if (colliders.capacity() > _movingColliders.capacity()) _movingColliders = std::move(colliders);
}

void PhysicsWorld::DestroyBodyQuietly(Rigidbody2D& rb) {
    const bool was = _quiet;
    _quiet = true;
    DestroyBody(rb);
    _quiet = was;
}

void PhysicsWorld::DetachColliderQuietly(Collider2D& c) {
    const bool was = _quiet;
    _quiet = true;
    DetachCollider(c);
    _quiet = was;
}

void PhysicsWorld::ForgetEditorValues(const Rigidbody2D& rb) {
    if (rb._body && rb._bodyIndex < _states.size() && _states[rb._bodyIndex].rb == &rb)
        _states[rb._bodyIndex].editor.Drop();
}

void PhysicsWorld::ApplyMass(Rigidbody2D& rb) {
    b2Body* body = BodyOf(rb);
    if (!body) return;
    ForgetEditorValues(rb);  // what the body holds no longer follows from the copied values alone
    rb._appliedMass = rb.mass;
    if (body->GetType() != b2_dynamicBody) return;
    float m = rb.mass;
    if (!(std::isfinite(m) && m > 0.f)) {
        Log::Warning("Physics: Rigidbody2D on '{}' has mass {}; using 0.001.", rb.name(), m);
        m = 0.001f;
        rb.mass = m;
        rb._appliedMass = m;
    }
    float shapesMass = 0.f, shapesI = 0.f;
    b2Vec2 center(0.f, 0.f);
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->IsSensor() || f->GetDensity() <= 0.f) continue;
        b2MassData md;
        ComputeFixtureMass(f, &md);
        shapesMass += md.mass;
        center += md.mass * md.center;
        shapesI += md.I;
    }
    b2MassData data;
    data.mass = m;
    if (shapesMass > 0.f) {
        center *= 1.f / shapesMass;
        const float aboutCenter = std::max(0.f, shapesI - shapesMass * b2Dot(center, center));
        data.center = center;
        data.I = aboutCenter * (m / shapesMass) + m * b2Dot(center, center);
    } else {
        data.center.SetZero();
        data.I = 0.125f * m;  // a 0.5 m disc
    }
    if (!(data.I > 0.f)) data.I = 0.125f * m;
    body->SetMassData(&data);
}

void PhysicsWorld::ApplyType(Rigidbody2D& rb) {
    b2Body* body = BodyOf(rb);
    if (!body) return;
    const b2BodyType t = ToB2(rb.bodyType);
    if (body->GetType() == t) return;
    // A body that gains mass goes back into Box2D with its jointed neighbours; one that loses it
    // may let them (and itself) out again.
    if (t != b2_kinematicBody) Unpark(rb);
    if (body->GetType() == b2_dynamicBody) MarkNeighboursForPark(body);
    rb._parkCheck = true;
    if (t == b2_dynamicBody) RealizeHeld(&rb);
    body->SetType(t);
    if (t == b2_dynamicBody) UnparkNeighbours(body);
    _sensorCensusDirty = true;
    ApplyMass(rb);
}

void PhysicsWorld::ApplyGravityScale(Rigidbody2D& rb) {
    b2Body* body = BodyOf(rb);
    if (!body) return;
    ForgetEditorValues(rb);
    body->SetGravityScale(rb.gravityScale);
    StateOf(rb).gravityScale = rb.gravityScale;
}

void PhysicsWorld::QueueMove(Rigidbody2D& rb, bool x, bool y, bool rotation, Vec2 target, float degrees) {
    if (x) {
        rb._moveX = true;
        rb._moveTarget.x = target.x;
    }
    if (y) {
        rb._moveY = true;
        rb._moveTarget.y = target.y;
    }
    if (rotation) {
        rb._moveRotation = true;
        rb._moveRotationTarget = degrees;
    }
    rb._hasMoveTarget = rb._moveX || rb._moveY || rb._moveRotation;
}

void PhysicsWorld::RecordSynced(BodyState& s) {
    const detail::Pose& p = PoseOf(s.pose);
    s.syncedPosition = p.worldPosition;
    s.syncedRotation = p.worldRotation;
    s.syncedVersion = p.version;
}

// ---- layers -------------------------------------------------------------------------------------

void PhysicsWorld::CountLayer(int layer, int delta) {
    if (layer < 0 || layer >= 32) return;
    _nonGroundCount[static_cast<size_t>(layer)] += delta;
    const uint32_t bit = 1u << layer;
    if (_nonGroundCount[static_cast<size_t>(layer)] > 0) _nonGroundLayers |= bit;
    else _nonGroundLayers &= ~bit;
}

void PhysicsWorld::RefilterObject(GameObject& go) {
    const int layer = go.layer();
    for (const auto& comp : go.components()) {
        auto* c = dynamic_cast<Collider2D*>(comp.get());
        if (!c) continue;
        const bool ground = c->_ownerBody == _ground;
        for (void* p : c->_fixtures) {
            auto* f = static_cast<b2Fixture*>(p);
            const int old = LayerOf(f);
            if (old == layer) continue;
            if (!ground) {
                CountLayer(old, -1);
                CountLayer(layer, 1);
                if (IsParked(f->GetBody())) {
                    CountParkedLayer(old, -1);
                    CountParkedLayer(layer, 1);
                }
                if (Rigidbody2D* owner = ComponentOf(f->GetBody())) owner->_layersDirty = true;
            }
            if (ground) GroundChanged();
            b2Filter filter = f->GetFilterData();
            filter.categoryBits = static_cast<uint16_t>(layer);
            f->SetFilterData(filter);
        }
    }
}

void PhysicsWorld::SetIgnoreLayers(int a, int b, bool ignore) {
    const uint32_t bitA = 1u << a, bitB = 1u << b;
    if (ignore) {
        _ignore[static_cast<size_t>(a)] |= bitB;
        _ignore[static_cast<size_t>(b)] |= bitA;
    } else {
        _ignore[static_cast<size_t>(a)] &= ~bitB;
        _ignore[static_cast<size_t>(b)] &= ~bitA;
    }
    for (b2Body* body = _world->GetBodyList(); body; body = body->GetNext())
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
            if (LayerOf(f) == a || LayerOf(f) == b) f->Refilter();
}

bool PhysicsWorld::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    if (LayersIgnored(LayerOf(a), LayerOf(b))) return false;
    const Rigidbody2D* ra = ComponentOf(a->GetBody());
    const Rigidbody2D* rb = ComponentOf(b->GetBody());
    return !(ra && rb && ra->_rigKey == rb->_rigKey);
}

bool PhysicsWorld::PairAllowed(const b2Fixture* a, const b2Fixture* b) const {
    if (LayersIgnored(LayerOf(a), LayerOf(b))) return false;
    const b2Body* ba = a->GetBody();
    const b2Body* bb = b->GetBody();
    const Rigidbody2D* ra = ComponentOf(ba);
    const Rigidbody2D* rb = ComponentOf(bb);
    if (ra && rb && ra->_rigKey == rb->_rigKey) return false;
    for (const b2JointEdge* je = ba->GetJointList(); je; je = je->next)
        if (je->other == bb && !je->joint->GetCollideConnected()) return false;
    if (ra ? HeldBetween(ra, bb) : HeldBetween(rb, ba)) return false;
    return true;
}

// ---- contacts -----------------------------------------------------------------------------------

void PhysicsWorld::QueueEvent(ContactEvent::Kind kind, b2Fixture* fa, b2Fixture* fb, const b2Manifold* manifold,
                              const b2Transform* xfA, const b2Transform* xfB) {
    if (_quiet) return;
    Collider2D* ca = ColliderOf(fa);
    Collider2D* cb = ColliderOf(fb);
    if (!ca || !cb || !ca->IsAlive() || !cb->IsAlive()) return;
    ContactEvent e;
    e.kind = kind;
    e.trigger = fa->IsSensor() || fb->IsSensor();
    e.a = ca;
    e.b = cb;
    b2Body* ba = fa->GetBody();
    b2Body* bb = fb->GetBody();
    FlushHeld(ba);
    FlushHeld(bb);
    b2Vec2 point = 0.5f * (ba->GetWorldCenter() + bb->GetWorldCenter());
    if (manifold && manifold->pointCount > 0 && !e.trigger) {
        b2WorldManifold wm;
        wm.Initialize(manifold, *xfA, fa->GetShape()->m_radius, *xfB, fb->GetShape()->m_radius);
        e.count = manifold->pointCount;
        e.normal = V(wm.normal);
        point.SetZero();
        for (int i = 0; i < e.count; ++i) {
            e.points[static_cast<size_t>(i)] = V(wm.points[i]);
            point += wm.points[i];
        }
        point *= 1.f / static_cast<float>(e.count);
    }
    e.relativeVelocity = V(bb->GetLinearVelocityFromWorldPoint(point) - ba->GetLinearVelocityFromWorldPoint(point));
    _events.push_back(e);
}

void PhysicsWorld::BeginContact(b2Contact* c) {
    _begun.push_back(c);
    QueueEvent(ContactEvent::Enter, c->GetFixtureA(), c->GetFixtureB(), c->GetManifold(),
               &c->GetFixtureA()->GetBody()->GetTransform(), &c->GetFixtureB()->GetBody()->GetTransform());
}

void PhysicsWorld::EndContact(b2Contact* c) {
    QueueEvent(ContactEvent::Exit, c->GetFixtureA(), c->GetFixtureB(), nullptr, nullptr, nullptr);
}

void PhysicsWorld::SayGoodbye(b2Joint* joint) {
    if (auto* j = reinterpret_cast<Joint2D*>(joint->GetUserData().pointer)) {
        j->_joint = nullptr;
        if (j->isActiveAndEnabled()) MarkPending(*j);
    }
}

void PhysicsWorld::SayGoodbye(b2Fixture* f) {
    Collider2D* c = ColliderOf(f);
    if (!c) return;
    DropFromKinematicPairs(f);
    auto it = std::find(c->_fixtures.begin(), c->_fixtures.end(), static_cast<void*>(f));
    if (it == c->_fixtures.end()) return;
    if (c->_ownerBody == _ground) GroundChanged();
    if (c->_ownerBody != _ground && HasParkedProxies(*c)) RemoveParkedProxies(*c);
    if (c->_ownerBody != _ground) CountLayer(LayerOf(f), -1);
    c->_fixtures.erase(it);
}

void PhysicsWorld::CollectStays() {
    std::sort(_begun.begin(), _begun.end());
    for (b2Contact* c = _world->GetContactList(); c; c = c->GetNext()) {
        if (!c->IsTouching()) continue;
        if (std::binary_search(_begun.begin(), _begun.end(), static_cast<const b2Contact*>(c))) continue;
        QueueEvent(ContactEvent::Stay, c->GetFixtureA(), c->GetFixtureB(), c->GetManifold(),
                   &c->GetFixtureA()->GetBody()->GetTransform(), &c->GetFixtureB()->GetBody()->GetTransform());
    }
    _begun.clear();
}

uint64_t PhysicsWorld::FixtureKey(const b2Fixture* f) {
    const Collider2D* c = ColliderOf(f);
    uint64_t index = 0;
    for (size_t i = 0; i < c->_fixtures.size(); ++i)
        if (c->_fixtures[i] == f) index = i;
    return (c->creationSequence() << 12) | (index & 0xFFFu);
}

void PhysicsWorld::DropFromKinematicPairs(const b2Fixture* f) {
    for (size_t i = 0; i < _kinPrevious.size();) {
        KinematicPair& p = _kinPrevious[i];
        if (p.a == f || p.b == f) {
            QueueEvent(ContactEvent::Exit, p.a, p.b, nullptr, nullptr, nullptr);
            _kinPrevious.erase(_kinPrevious.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// Box2D makes no contact between a kinematic body and a static or kinematic one; this pass finds
// those touching pairs itself so kinematic feet and platforms can report them.
void PhysicsWorld::CountSensors() {
    if (_sensorCensusDirty) {
        _looseSensors = 0;
        for (const BodyState& s : _states) {
            const b2Body* body = s.body;
            if (body->GetType() == b2_dynamicBody) continue;
            for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) _looseSensors += f->IsSensor() ? 1 : 0;
        }
        _groundSensors = 0;
        for (const b2Fixture* f = _ground->GetFixtureList(); f; f = f->GetNext()) _groundSensors += f->IsSensor() ? 1 : 0;
        _sensorCensusDirty = false;
    }
}

bool PhysicsWorld::KinematicSearches() const {
    // A plain kinematic body can only pair with trigger colliders, and a trigger of its own is
    // one of the loose ones: with no loose or ground trigger and no body asking for full
    // contacts, no kinematic body has anything to find.
    return _fullKinematicBodies > 0 || _looseSensors > 0 || _groundSensors > 0;
}

void PhysicsWorld::KinematicPass() {
    _kinPairs.clear();
    CountSensors();
    struct Pairing {
        PhysicsWorld* self;
        Rigidbody2D* rb;
        b2Fixture* fixture;
        void Consider(b2Fixture* other) {
            const b2Body* ob = other->GetBody();
            if (ob == fixture->GetBody() || ob->GetType() == b2_dynamicBody) return;
            const bool trigger = fixture->IsSensor() || other->IsSensor();
            if (!trigger) {
                const Rigidbody2D* orb = ComponentOf(ob);
                const bool full = rb->useFullKinematicContacts ||
                                  (orb && ob->GetType() == b2_kinematicBody && orb->useFullKinematicContacts);
                if (!full) return;
            }
            if (!self->PairAllowed(fixture, other)) return;
            KinematicPair p;
            p.a = fixture;
            p.b = other;
            p.trigger = trigger;
            bool touching;
            if (trigger) {
                touching = b2TestOverlap(p.a->GetShape(), 0, p.b->GetShape(), 0, p.a->GetBody()->GetTransform(),
                                         p.b->GetBody()->GetTransform());
            } else {
                touching = Collide(p.manifold, p.a, p.b) && p.manifold.pointCount > 0;
            }
            if (!touching) return;
            p.key1 = FixtureKey(p.a);
            p.key2 = FixtureKey(p.b);
            if (p.key1 > p.key2) std::swap(p.key1, p.key2);
            self->_kinPairs.push_back(p);
        }
    };
    struct Broad {
        Pairing* pairing;
        bool QueryCallback(int32 id) {
            pairing->Consider(static_cast<b2FixtureProxy*>(pairing->self->broadPhase().GetUserData(id))->fixture);
            return true;
        }
    };
    struct Parked {
        Pairing* pairing;
        bool QueryCallback(int32 id) {
            pairing->Consider(static_cast<b2Fixture*>(pairing->self->parkedTree().GetUserData(id)));
            return true;
        }
    };
    struct Ground {
        Pairing* pairing;
        bool QueryCallback(int32 id) {
            auto* other = static_cast<b2Fixture*>(pairing->self->groundTree().GetUserData(id));
            if (other->IsSensor()) pairing->Consider(other);
            return true;
        }
    };
    for (size_t k = 0; k < _kinematicBodies.size() && KinematicSearches(); ++k) {
        Rigidbody2D* rb = _kinematicBodies[k];
        b2Body* body = BodyOf(*rb);
        // A plain kinematic body can only pair with trigger colliders; when every such trigger is
        // static ground, the small ground tree is all it needs to search.
        bool wide = rb->useFullKinematicContacts || _looseSensors > 0;
        for (const b2Fixture* f = body->GetFixtureList(); f && !wide; f = f->GetNext()) wide = f->IsSensor();
        // Walking limbs over solid ground: nothing in the ground tree could pair with them.
        if (!wide && _groundSensors == 0) continue;
        FlushHeld(body);
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            b2AABB aabb;
            f->GetShape()->ComputeAABB(&aabb, body->GetTransform(), 0);
            Pairing pairing{this, rb, f};
            if (wide) {
                Broad q{&pairing};
                broadPhase().Query(&q, aabb);
                Parked p{&pairing};
                if (_parkedLayers) {
                    EnsureParkedTree();
                    parkedTree().Query(&p, aabb);
                }
            } else {
                Ground q{&pairing};
                groundTree().Query(&q, aabb);
            }
        }
    }
    std::sort(_kinPairs.begin(), _kinPairs.end());
    _kinPairs.erase(std::unique(_kinPairs.begin(), _kinPairs.end(),
                                [](const KinematicPair& x, const KinematicPair& y) { return x.SamePair(y); }),
                    _kinPairs.end());
    size_t i = 0, j = 0;
    while (i < _kinPairs.size() || j < _kinPrevious.size()) {
        if (j >= _kinPrevious.size() || (i < _kinPairs.size() && _kinPairs[i] < _kinPrevious[j])) {
            KinematicPair& p = _kinPairs[i++];
            QueueEvent(ContactEvent::Enter, p.a, p.b, p.trigger ? nullptr : &p.manifold, &p.a->GetBody()->GetTransform(),
                       &p.b->GetBody()->GetTransform());
        } else if (i >= _kinPairs.size() || _kinPrevious[j] < _kinPairs[i]) {
            KinematicPair& p = _kinPrevious[j++];
            QueueEvent(ContactEvent::Exit, p.a, p.b, nullptr, nullptr, nullptr);
        } else {
            KinematicPair& p = _kinPairs[i++];
            ++j;
            QueueEvent(ContactEvent::Stay, p.a, p.b, p.trigger ? nullptr : &p.manifold, &p.a->GetBody()->GetTransform(),
                       &p.b->GetBody()->GetTransform());
        }
    }
    std::swap(_kinPairs, _kinPrevious);
    // The list that grew hands its room on, so the other need not grow step by step behind it.
    if (_kinPairs.capacity() < _kinPrevious.capacity()) _kinPairs.reserve(_kinPrevious.capacity());
}

void PhysicsWorld::DeliverSide(const ContactEvent& e, Collider2D& self, Collider2D& other, bool flipped) {
    Collision2D col;
    if (!e.trigger) {
        col.collider = &other;
        col.otherCollider = &self;
        col.rigidbody = other.attachedRigidbody();
        col.relativeVelocity = flipped ? -e.relativeVelocity : e.relativeVelocity;
        col.contactCount = e.count;
        const Vec2 n = flipped ? e.normal : -e.normal;
        for (int i = 0; i < e.count; ++i) col.contacts[static_cast<size_t>(i)] = {e.points[static_cast<size_t>(i)], n};
    }
    Ref<Collider2D> otherRef(&other);
    Ref<GameObject> targets[2] = {Ref<GameObject>(&self.gameObject()), Ref<GameObject>()};
    if (Rigidbody2D* body = self.attachedRigidbody(); body && &body->gameObject() != &self.gameObject())
        targets[1] = Ref<GameObject>(&body->gameObject());
    for (const Ref<GameObject>& target : targets) {
        for (size_t i = 0;; ++i) {
            GameObject* go = target.Get();
            Collider2D* o = otherRef.Get();
            if (!go || !o || !go->activeInHierarchy()) break;
            const auto& comps = go->components();
            if (i >= comps.size()) break;
            Component* c = comps[i].get();
            if (!c->IsAlive() || !c->_created) continue;
            if (e.trigger) {
                switch (e.kind) {
                    case ContactEvent::Enter: c->OnTriggerEnter2D(*o); break;
                    case ContactEvent::Stay: c->OnTriggerStay2D(*o); break;
                    case ContactEvent::Exit: c->OnTriggerExit2D(*o); break;
                }
            } else {
                switch (e.kind) {
                    case ContactEvent::Enter: c->OnCollisionEnter2D(col); break;
                    case ContactEvent::Stay: c->OnCollisionStay2D(col); break;
                    case ContactEvent::Exit: c->OnCollisionExit2D(col); break;
                }
            }
        }
    }
}

void PhysicsWorld::Deliver() {
    if (_inDelivery || _events.empty()) return;
    _inDelivery = true;
    _delivering.clear();
    std::swap(_events, _delivering);
    for (const ContactEvent& e : _delivering) {
        Collider2D* a = e.a.Get();
        Collider2D* b = e.b.Get();
        if (!a || !b) continue;
        DeliverSide(e, *a, *b, false);
        a = e.a.Get();
        b = e.b.Get();
        if (!a || !b) continue;
        DeliverSide(e, *b, *a, true);
    }
    _delivering.clear();
    _inDelivery = false;
}

// ---- the step -----------------------------------------------------------------------------------

// Parents first, then creation order: a strict order, so any subset sorts the same way.
bool PhysicsWorld::BodyOrder(const Rigidbody2D* x, const Rigidbody2D* y) {
    // Parents first within a hierarchy; hierarchy by hierarchy, so each pass over the bodies
    // works through one rig's memory at a time instead of striding across the whole crowd.
    // (Keyed by the root object's slot, not its address, so runs repeat exactly.)
    if (x->_rootSlot != y->_rootSlot) return x->_rootSlot < y->_rootSlot;
    if (x->_depth != y->_depth) return x->_depth < y->_depth;
    return x->creationSequence() < y->creationSequence();
}

void PhysicsWorld::SortBodies() {
    if (!_bodiesUnsorted) return;
    std::sort(_states.begin(), _states.end(), [](const BodyState& x, const BodyState& y) { return BodyOrder(x.rb, y.rb); });
    for (size_t i = 0; i < _states.size(); ++i) _states[i].rb->_bodyIndex = static_cast<uint32_t>(i);
    _bodiesUnsorted = false;
}

// The sync reads the component's editor values and move flags, the Box2D body's type, pose and
// velocities, and the transform's pose: all four of the body six ahead are asked for at once.
void PhysicsWorld::PrefetchSyncAhead(size_t i) const {
    if (i + 6 >= _states.size()) return;
    const BodyState& s = _states[i + 6];
    const char* rb = reinterpret_cast<const char*>(s.rb);
    __builtin_prefetch(rb + 48);
    __builtin_prefetch(rb + 120);
    Poses::Prefetch(s.pose);
    if (s.parked) return;  // its pose is in the parked list
    const char* body = reinterpret_cast<const char*>(s.body);
    __builtin_prefetch(body);
    __builtin_prefetch(body + 64, 1);
    __builtin_prefetch(body + 112);  // its fixture list, which may start the next line
}

// The write-back needs only the Box2D body's pose and velocities, and the pose; a parked body
// holds its own.
void PhysicsWorld::PrefetchFinishAhead(const BodyState* states, size_t count, size_t i) {
    if (i + 6 >= count) return;
    const BodyState& s = states[i + 6];
    Poses::Prefetch(s.pose);
    if (s.parked) return;
    const char* body = reinterpret_cast<const char*>(s.body);
    __builtin_prefetch(body);
    __builtin_prefetch(body + 64, 1);
    __builtin_prefetch(body + 112);
}

void PhysicsWorld::RemoveFromBodies(Rigidbody2D& rb) {
    // The last body takes its place and the array is sorted again before the next pass that
    // needs the order: a whole crowd going away at once stays linear.
    const size_t i = rb._bodyIndex;
    if (i >= _states.size() || _states[i].rb != &rb) {
        std::erase_if(_states, [&](const BodyState& s) { return s.rb == &rb; });
        for (size_t k = 0; k < _states.size(); ++k) _states[k].rb->_bodyIndex = static_cast<uint32_t>(k);
        return;
    }
    if (i + 1 != _states.size()) {
        _states[i] = _states.back();
        _states[i].rb->_bodyIndex = static_cast<uint32_t>(i);
    }
    _states.pop_back();
    _bodiesUnsorted = true;
}

// The copy reads the editor values as the bytes they are: they must lie side by side, in this
// order, and the words be taken low byte first.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Rigidbody2D, mass) == offsetof(Rigidbody2D, bodyType) + 4 &&
                  offsetof(Rigidbody2D, gravityScale) == offsetof(Rigidbody2D, bodyType) + 8 &&
                  offsetof(Rigidbody2D, linearDamping) == offsetof(Rigidbody2D, bodyType) + 12 &&
                  offsetof(Rigidbody2D, angularDamping) == offsetof(Rigidbody2D, bodyType) + 16 &&
                  offsetof(Rigidbody2D, freezeRotation) == offsetof(Rigidbody2D, bodyType) + 20 &&
                  offsetof(Rigidbody2D, continuous) == offsetof(Rigidbody2D, bodyType) + 21 &&
                  offsetof(Rigidbody2D, bodyType) + 24 <= sizeof(Rigidbody2D),
              "the editor values are read as one run of bytes");
#pragma GCC diagnostic pop
static_assert(sizeof(BodyType) == 4 && sizeof(bool) == 1 && std::endian::native == std::endian::little);

BodyState::Editor BodyState::Editor::Of(const Rigidbody2D& rb) {
    const char* at = reinterpret_cast<const char*>(&rb.bodyType);
    Editor e;
    std::memcpy(&e.words[0], at, 8);
    std::memcpy(&e.words[1], at + 8, 8);
    std::memcpy(&e.words[2], at + 16, 8);
    // The low six bytes: the angular damping and the two switches (what follows is not an
    // editor value).
    e.words[2] = (e.words[2] & 0x0000'ffff'ffff'ffffull) | kTaken;
    return e;
}

[[gnu::always_inline]] inline void PhysicsWorld::ApplyEditorValues(Rigidbody2D& rb, BodyState& s) {
    // Nearly every body keeps its values from step to step: comparing them with the copy costs a
    // fraction of comparing each with what the Box2D body holds.
    if (s.editor.Same(BodyState::Editor::Of(rb))) return;
    ApplyEditorValuesFully(rb, s);
    // Taken afresh: the check may have mended a value (a bad mass).
    if (rb._bodyIndex < _states.size() && &_states[rb._bodyIndex] == &s && s.body == BodyOf(rb))
        s.editor = BodyState::Editor::Of(rb);
}

void PhysicsWorld::ApplyEditorValuesFully(Rigidbody2D& rb, BodyState& s) {
    b2Body* body = s.body;
    if (ParkedBody* p = ParkedOf(s)) Release(*p);  // what follows may change the Box2D body (a freed rotation stops its turn)
    if (body->GetType() != ToB2(rb.bodyType)) ApplyType(rb);
    if (std::isfinite(rb.gravityScale) && s.gravityScale != rb.gravityScale) {
        body->SetGravityScale(rb.gravityScale);
        s.gravityScale = rb.gravityScale;
    }
    const float ld = NonNegative(rb.linearDamping), ad = NonNegative(rb.angularDamping);
    if (s.linearDamping != ld) {
        body->SetLinearDamping(ld);
        s.linearDamping = ld;
    }
    if (s.angularDamping != ad) {
        body->SetAngularDamping(ad);
        s.angularDamping = ad;
    }
    if (body->IsBullet() != rb.continuous) body->SetBullet(rb.continuous);
    if (body->IsFixedRotation() != rb.freezeRotation) {
        body->SetFixedRotation(rb.freezeRotation);
        ApplyMass(rb);
    } else if (rb._appliedMass != rb.mass) {
        ApplyMass(rb);
    }
}

[[gnu::always_inline]] inline void PhysicsWorld::SyncBody(Rigidbody2D& rb, BodyState& s, const ParkedBody* held, bool driven) {
    b2Body* body = s.body;
    const detail::Pose& pose = PoseOf(s.pose);
    const Vec2 p = pose.worldPosition;
    const float r = pose.worldRotation;
    const uint32_t version = pose.version;
    if (held || body->GetType() == b2_kinematicBody) {
        // A kinematic body follows its transform (hierarchy, solvers, game code) within the
        // step, unless game code drives the body itself.
        if (!driven) {
            const Vec2 bp = V(held ? held->heldPosition : body->GetPosition());
            const float br = (held ? held->heldAngle : body->GetAngle()) * Mathf::Rad2Deg;
            if (Finite(p) && Finite(r) &&
                ((p - bp).SqrMagnitude() > 1e-12f || std::fabs(DeltaDegrees(br, r)) > 1e-5f))
                QueueMove(rb, true, true, true, p, r);
        }
        s.syncedPosition = p;
        s.syncedRotation = r;
        s.syncedVersion = version;
        return;
    }
    if (version == s.syncedVersion) return;
    if ((p != s.syncedPosition || r != s.syncedRotation) && Finite(p) && Finite(r)) {
        body->SetTransform(B(p), r * Mathf::Deg2Rad);
        s.writtenPosition = V(body->GetPosition());
        s.writtenAngle = body->GetAngle();
    }
    s.syncedPosition = p;
    s.syncedRotation = r;
    s.syncedVersion = version;
}

// The sync and the move of a parked body its transform leads, in one: when the transform has
// moved away from the body, the move toward it on every axis is worked out at once (what queueing
// it and making it would do, with no mass, damping or gravity to allow for), and the component's
// move fields are not written only to be read back.
[[gnu::always_inline]] inline void PhysicsWorld::FollowTransform(Rigidbody2D& rb, BodyState& s, ParkedBody& held, float dt) {
    const detail::Pose& pose = PoseOf(s.pose);
    const Vec2 p = pose.worldPosition;
    const float r = pose.worldRotation;
    s.syncedPosition = p;
    s.syncedRotation = r;
    s.syncedVersion = pose.version;
    if (Finite(p) && Finite(r)) {
        const float a = held.heldAngle;
        const float turn = DeltaDegrees(a * Mathf::Rad2Deg, r);
        if ((p - V(held.heldPosition)).SqrMagnitude() > 1e-12f || std::fabs(turn) > 1e-5f) {
            rb._hasMoveTarget = rb._moveX = rb._moveY = rb._moveRotation = false;
            s.savedVelocity = V(held.heldVelocity);
            s.savedAngularVelocity = held.heldAngularVelocity;
            s.stepX = s.stepY = s.stepRotation = true;
            const float inv = 1.f / dt;
            const float ta = a + turn * Mathf::Deg2Rad;
            held.heldAngularVelocity = (ta - a) * inv;
            const b2Vec2 c = held.heldCentre;
            held.heldVelocity = b2Vec2((p.x - c.x) * inv, (p.y - c.y) * inv);
            held.velocityStale = true;
            s.swing = {};
            return;
        }
    }
    // A move queued by a sync without a step, toward where the transform was then.
    ApplyMove(rb, s, &held, dt);
}

void PhysicsWorld::SyncTransforms(float moveDt) {
    if (_stepping) return;
    // Only a re-parenting can change a body's depth or rig; without one the bodies keep their
    // order and keys, and the walk up every hierarchy is skipped.
    const bool reparented = detail::g_hierarchyVersion != _syncedHierarchy;
    _syncedHierarchy = detail::g_hierarchyVersion;
    // A body whose component went away without its OnDisable (never enabled) is dropped here.
    for (size_t i = 0; reparented && i < _states.size();) {
        Rigidbody2D* rb = _states[i].rb;
        if (!rb->isActiveAndEnabled()) {
            DestroyBody(*rb);
            continue;
        }
        const Transform* root = nullptr;
        const int depth = DepthOf(rb->transform(), root);
        if (depth != rb->_depth || root != rb->_root) {
            rb->_depth = depth;
            rb->_root = root;
            rb->_rootSlot = root->gameObject().SlotIndex();
            _bodiesUnsorted = true;
            const uint64_t key = RigKeyFor(*rb);
            if (key != rb->_rigKey) {
                rb->_rigKey = key;
                for (b2Fixture* f = BodyOf(*rb)->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
            }
        }
        ++i;
    }
    SortBodies();
    const bool stepping = moveDt > 0.f;
    // Layers a dynamic fixture must be on to reach a parked one.
    _parkedPairLayers = 0;
    for (int l = 0; l < 32 && stepping; ++l)
        if ((_parkedLayers >> l) & 1u) _parkedPairLayers |= ~_ignore[static_cast<size_t>(l)];
    // One pass does everything a step needs of each body before it runs (a crowd's bodies do
    // not fit in the cache, so every further pass over them pays its misses again).
    if (stepping) {
        _kinematicBodies.clear();
        _fullKinematicBodies = 0;
    }
    // Neither changes within the pass (taken once, not reloaded past every store to a body).
    const uint32_t pairLayers = _parkedPairLayers;
    const bool measureTravel = pairLayers && _reachedLastStep;
    for (size_t i = 0; i < _states.size();) {
        PrefetchSyncAhead(i);
        Rigidbody2D* rb = _states[i].rb;
        // A live component that lost its object or its switch was disabled, which took its body
        // away; so only a component never made live needs the full check (it saves a visit to
        // every body's object).
        if (rb->_destroyQueued || (!rb->_live && !rb->isActiveAndEnabled())) {
            DestroyBody(*rb);
            continue;
        }
        b2Body* body = _states[i].body;
        const size_t at = i++;
        ApplyEditorValues(*rb, _states[at]);
        // Taken once the editor values are in (applying them may move the parked list), and
        // good until the park check, which may move both lists.
        BodyState& s = _states[at];
        ParkedBody* held = ParkedOf(s);
        if (held && !held->holding) Hold(*held);
        // Read once: nothing from here to the write-back sets any of them.
        const bool driven = rb->_gameMoved | rb->_linearDriven | rb->_angularDriven;
        const bool leads = held && stepping && !driven;
        if (leads) FollowTransform(*rb, s, *held, moveDt);
        else SyncBody(*rb, s, held, driven);
        if (stepping) {
            // A held body is parked, so kinematic (a type change lets it go first).
            const b2BodyType type = held ? b2_kinematicBody : body->GetType();
            // Nothing runs between here and the write-back that could drive the body, so what
            // game code did to it is settled now and the write-back need not read the component.
            s.follows = type == b2_kinematicBody && !driven;
            if (!s.follows) rb->_gameMoved = false;
            if (!leads) ApplyMove(*rb, s, held, moveDt);
            if (type == b2_kinematicBody && (held ? held->hasFixtures : body->GetFixtureList() != nullptr)) {
                _kinematicBodies.push_back(rb);
                _fullKinematicBodies += rb->useFullKinematicContacts ? 1 : 0;
            }
            // Box2D's step ends by moving the fixtures of the bodies it stepped in its broadphase;
            // asked for now (the first of each, without waiting for it), they are at hand by then.
            if (type == b2_dynamicBody)
                if (const b2Fixture* f = body->GetFixtureList()) __builtin_prefetch(f);
            if (rb->_parkCheck || rb->_heldByReach) EvaluatePark(*rb, body);
            BodyState& after = _states[at];
            after.parkedAtSync = rb->_parked;
            if (rb->_parked) {
                // Only a body on a layer that collides with a parked one can reach one; the
                // limbs' travel is measured here while steps keep having such bodies.
                if (measureTravel) _maxParkedTravel = std::max(_maxParkedTravel, ParkedTravel(after, moveDt));
            } else if (type == b2_dynamicBody &&
                       (pairLayers & (rb->_layersDirty ? FixtureLayersOf(*rb) : rb->_fixtureLayers))) {
                _reachers.push_back(rb);
            }
        }
    }
    // Parked bodies something can reach this step go back into Box2D for it (searched once every
    // move is known, so a limb swung fast is met as well).
    if (stepping && !_reachers.empty() && !_reachedLastStep) {
        // The first step with a body that can reach: the travel left out above, in the same order.
        for (const BodyState& st : _states)
            if (st.parkedAtSync) _maxParkedTravel = std::max(_maxParkedTravel, ParkedTravel(st, moveDt));
    }
    if (stepping) _reachedLastStep = !_reachers.empty();
    for (Rigidbody2D* rb : _reachers) ReachFrom(*rb, BodyOf(*rb), moveDt);
    _reachers.clear();
    _maxParkedTravel = 0.f;
    for (Rigidbody2D* rb : _unparkScratch) {
        Unpark(*rb);
        rb->_heldByReach = true;
        rb->_reachStep = _stepCount;
        rb->_parkCheck = false;
    }
    _unparkScratch.clear();
    // Static colliders are baked in world space: a moved one is baked again.
    for (size_t i = 0; i < _groundColliders.size(); ++i) {
        Collider2D* c = _groundColliders[i];
        Transform& t = c->transform();
        if (t.version() == c->_bakedVersion) continue;
        DestroyFixtures(*c);
        CreateFixtures(*c, nullptr);
        t.position();
        c->_bakedVersion = t.version();
    }
}

[[gnu::always_inline]] inline void PhysicsWorld::ApplyMove(Rigidbody2D& rb, BodyState& s, ParkedBody* p, float dt) {
    if (!rb._hasMoveTarget) return;
    if (p) {
        HeldBody held{*p};
        MoveTowardTarget(held, rb, s, dt, B(_gravity));
    } else {
        MoveTowardTarget(*s.body, rb, s, dt, B(_gravity));
    }
}

template <class Body>
void PhysicsWorld::MoveTowardTarget(Body& b, Rigidbody2D& rb, BodyState& s, float dt, b2Vec2 g) {
    Body* body = &b;
    const bool mx = rb._moveX, my = rb._moveY, mr = rb._moveRotation;
    rb._hasMoveTarget = rb._moveX = rb._moveY = rb._moveRotation = false;
    const b2Vec2 p = body->GetPosition();
    const float a = body->GetAngle();
    const float ta = mr ? a + DeltaDegrees(a * Mathf::Rad2Deg, rb._moveRotationTarget) * Mathf::Deg2Rad : a;
    if (body->GetType() == b2_staticBody) {
        body->SetTransform({mx ? rb._moveTarget.x : p.x, my ? rb._moveTarget.y : p.y}, ta);
        return;
    }
    const bool dynamic = body->GetType() == b2_dynamicBody;
    const b2Vec2 v = body->GetLinearVelocity();
    const float w = body->GetAngularVelocity();
    s.savedVelocity = V(v);
    s.savedAngularVelocity = w;
    s.stepX = mx;
    s.stepY = my;
    s.stepRotation = mr;
    const float inv = 1.f / dt;
    if (mr) {
        float wd = (ta - a) * inv;
        // Undo the damping the solver applies, so the body lands on the target.
        if (dynamic) wd *= 1.f + dt * body->GetAngularDamping();
        body->SetAngularVelocity(wd);
    }
    const b2Vec2 lc = body->GetLocalCenter();
    const bool offCentre = lc.x != 0.f || lc.y != 0.f;  // never for a body without mass
    const float predicted = mr ? ta : a + dt * w;
    const bool swings = mr && !(mx && my) && offCentre;
    // The predicted turn, for the target centre and (a rotation's target turn) the swing: its sine
    // and cosine are worked out once for both.
    b2Rot turned;
    if (offCentre && (mx || my || swings)) turned = b2Rot(predicted);
    b2Vec2 vd = v;
    if (mx || my) {
        const b2Vec2 targetCenter = offCentre ? B(rb._moveTarget) + b2Mul(turned, lc) : B(rb._moveTarget);
        const b2Vec2 c = body->GetWorldCenter();
        const float damp = dynamic ? 1.f + dt * body->GetLinearDamping() : 1.f;
        const b2Vec2 gs = dynamic ? body->GetGravityScale() * g : b2Vec2(0.f, 0.f);
        if (mx) vd.x = (targetCenter.x - c.x) * inv * damp - dt * gs.x;
        if (my) vd.y = (targetCenter.y - c.y) * inv * damp - dt * gs.y;
    }
    // A rotation turns the body about its origin (a limb about its joint), so the centre of
    // mass swings along on the axes nothing else moves.
    s.swing = {};
    if (swings) {
        const b2Vec2 swing = inv * (b2Mul(turned, lc) - b2Mul(b2Rot(a + dt * w), lc));
        if (!mx) {
            vd.x += swing.x;
            s.swing.x = swing.x;
        }
        if (!my) {
            vd.y += swing.y;
            s.swing.y = swing.y;
        }
    }
    if (mx || my || s.swing != Vec2{}) body->SetLinearVelocity(vd);
}

namespace {
template <class Body>
void RestoreVelocities(Body* body, BodyState& s) {
    const bool dynamic = body->GetType() == b2_dynamicBody;
    b2Vec2 v = body->GetLinearVelocity() - B(s.swing);
    if (s.stepX) v.x = dynamic ? s.savedVelocity.x : 0.f;
    if (s.stepY) v.y = dynamic ? s.savedVelocity.y : 0.f;
    body->SetLinearVelocity(v);
    s.swing = {};
    if (s.stepRotation) body->SetAngularVelocity(dynamic ? s.savedAngularVelocity : 0.f);
    s.stepX = s.stepY = s.stepRotation = false;
}
}  // namespace

[[gnu::always_inline]] inline void PhysicsWorld::RestoreAfterMoves(BodyState& s, ParkedBody* p) {
    if (!(s.stepX || s.stepY || s.stepRotation)) return;
    if (p) {
        HeldBody held{*p};
        RestoreVelocities(&held, s);
    } else {
        RestoreVelocities(s.body, s);
    }
}

[[gnu::always_inline]] inline void PhysicsWorld::WriteTransform(BodyState& s, const ParkedBody* held) {
    const b2Vec2 p = held ? held->heldPosition : s.body->GetPosition();
    const float a = held ? held->heldAngle : s.body->GetAngle();
    if (s.follows) {
        // Its transform leads: writing the lagging body pose back would undo what the
        // hierarchy above it did this step.
        s.writtenPosition = V(p);
        s.writtenAngle = a;
        return;
    }
    if (p.x == s.writtenPosition.x && p.y == s.writtenPosition.y && a == s.writtenAngle &&
        Poses::Version(s.pose) == s.syncedVersion)
        return;
    // Straight into the pose table: what lies below the body follows when next read.
    Poses::SetPositionAndRotation(s.pose, V(p), a * Mathf::Rad2Deg);
    s.writtenPosition = V(p);
    s.writtenAngle = a;
}

void PhysicsWorld::FinishStep(float parkedDt) {
    // One pass, parents first: a body's transform is final once it is written, since only bodies
    // later in the array (deeper ones) are written after it.
    SortBodies();
    bool moved = false;
    // Nothing here adds or drops a body. The parked bodies and the others take separate copies
    // of the same steps, each knowing where its pose and velocities are kept.
    // Nor resizes either list: both are walked through their own pointers, not reloaded from the
    // world at every step of the loop.
    const size_t count = _states.size();
    BodyState* const states = _states.data();
    ParkedBody* const parked = _parked.data();
    for (size_t i = 0; i < count; ++i) {
        PrefetchFinishAhead(states, count, i);
        BodyState& s = states[i];
        if (s.parked) {
            ParkedBody& p = parked[s.parkedSlot];
            if (parkedDt > 0.f && IntegrateHeld(p, parkedDt)) moved = true;
            if (p.holding) {
                RestoreAfterMoves(s, &p);
                WriteTransform(s, &p);
                RecordSynced(s);
                continue;
            }
        }
        RestoreAfterMoves(s, nullptr);
        WriteTransform(s, nullptr);
        RecordSynced(s);
    }
    if (moved) {
        _parkedStale = true;
        CuePlaced();
    }
}

void PhysicsWorld::Step(float dt) {
    if (_stepping || _inDelivery || !(dt > 0.f) || !std::isfinite(dt)) return;
    SyncTransforms(dt);
    _begun.clear();
    _stepping = true;
    _world->Step(dt, Physics2D::kVelocityIterations, Physics2D::kPositionIterations);
    _stepping = false;
    ++_stepCount;
    // Stays and the kinematic pass see the velocities the moves gave, then the moves are undone
    // and the poses written back. Parked bodies are moved first when the kinematic pass may
    // meet them; otherwise nothing reads them before the write-back, which moves each on its
    // way past (one pass over the bodies fewer).
    CountSensors();
    const bool parkedSeen = KinematicSearches();
    if (parkedSeen) IntegrateParked(dt);
    CollectStays();
    KinematicPass();
    FinishStep(parkedSeen ? 0.f : dt);
}

// ---- mirroring ----------------------------------------------------------------------------------

void PhysicsWorld::Mirror(Transform& root) {
    if (_stepping) return;
    const float phi = root.rotation() * Mathf::Deg2Rad;
    const b2Vec2 pivot = B(root.position());
    const b2Vec2 n(std::cos(phi), std::sin(phi));  // normal of the mirror line (root's local x axis)
    auto reflect = [&](b2Vec2 d) { return d - 2.f * b2Dot(d, n) * n; };
    ++_jointStamp;
    _jointScratch.clear();
    SortBodies();
    // The rig's own bodies, in the world's body order: a search of its subtree, not of every body
    // (a whole crowd turning at once would be quadratic).
    _mirrorScratch.clear();
    _rigColliderScratch.clear();
    CollectRig(root, _mirrorScratch, _rigColliderScratch);
    // Sorted just now, the world's body array is in BodyOrder: its indices give the same order.
    std::sort(_mirrorScratch.begin(), _mirrorScratch.end(),
              [](const Rigidbody2D* x, const Rigidbody2D* y) { return x->_bodyIndex < y->_bodyIndex; });
    for (Rigidbody2D* rb : _mirrorScratch) {
        b2Body* body = BodyOf(*rb);
        ReleaseHeld(body);
        const b2Vec2 v = body->GetLinearVelocity();
        const float w = body->GetAngularVelocity();
        const b2Vec2 p = pivot + reflect(body->GetPosition() - pivot);
        const float a = 2.f * phi - body->GetAngle();

        _colliderScratch.clear();
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
            if (Collider2D* c = ColliderOf(f); c && (_colliderScratch.empty() || _colliderScratch.back() != c))
                _colliderScratch.push_back(c);
        for (Collider2D* c : _colliderScratch)
            if (!UpdateInPlace(*c)) {
                DestroyFixtures(*c);
                CreateFixtures(*c, rb);
            }
        ApplyMass(*rb);
        body->SetTransform(p, a);
        RefreshParked(*rb);
        body->SetLinearVelocity(reflect(v));
        body->SetAngularVelocity(-w);
        rb->_hasMoveTarget = rb->_moveX = rb->_moveY = rb->_moveRotation = false;

        // Held joints first: Box2D would list them ahead of the real ones.
        for (Joint2D* j = rb->_heldJoints; j; j = NextHeldOn(*j, rb))
            if (j->_stamp != _jointStamp) {
                j->_stamp = _jointStamp;
                _jointScratch.push_back(j);
            }
        for (b2JointEdge* je = body->GetJointList(); je; je = je->next)
            if (auto* j = reinterpret_cast<Joint2D*>(je->joint->GetUserData().pointer); j && j->_stamp != _jointStamp) {
                j->_stamp = _jointStamp;
                _jointScratch.push_back(j);
            }
    }
    // Transforms follow at once (parents first), so the next sync sees nothing to move.
    for (Rigidbody2D* rb : _mirrorScratch) {
        b2Body* body = BodyOf(*rb);
        rb->transform().SetPositionAndRotation(V(body->GetPosition()), body->GetAngle() * Mathf::Rad2Deg);
        BodyState& s = StateOf(*rb);
        s.writtenPosition = V(body->GetPosition());
        s.writtenAngle = body->GetAngle();
    }
    for (Rigidbody2D* rb : _mirrorScratch) RecordSynced(StateOf(*rb));
    for (Joint2D* j : _jointScratch) ReconnectJoint(*j);
    // Colliders below the root that hang on a body above it (not one of the mirrored bodies).
    for (Collider2D* c : _rigColliderScratch) {
        if (!c->_attached || c->_ownerBody == _ground) continue;
        const Rigidbody2D* owner = ComponentOf(static_cast<b2Body*>(c->_ownerBody));
        if (owner && !owner->transform().IsChildOf(&root)) RebuildCollider(*c);
    }
}

PhysicsWorld::PartKind PhysicsWorld::KindOf(const Component& c) {
    const std::type_info* type = &typeid(c);
    for (size_t i = 0; i < _knownKindCount; ++i)
        if (_knownKinds[i].type == type) return _knownKinds[i].kind;
    const PartKind kind = dynamic_cast<const Rigidbody2D*>(&c)  ? PartKind::Body
                          : dynamic_cast<const Collider2D*>(&c) ? PartKind::Collider
                                                                : PartKind::Other;
    if (_knownKindCount < _knownKinds.size()) _knownKinds[_knownKindCount++] = {type, kind};
    return kind;
}

void PhysicsWorld::CollectRig(const Transform& t, std::vector<Rigidbody2D*>& bodies, std::vector<Collider2D*>& colliders) {
    for (const auto& comp : t.gameObject().components()) {
        Component* c = comp.get();
        if (!c) continue;
        switch (KindOf(*c)) {
            case PartKind::Body:
                if (auto* rb = static_cast<Rigidbody2D*>(c); rb->_body) bodies.push_back(rb);
                break;
            case PartKind::Collider: colliders.push_back(static_cast<Collider2D*>(c)); break;
            case PartKind::Other: break;
        }
    }
    for (const Transform* child : t.children()) CollectRig(*child, bodies, colliders);
}

// ---- Physics2D ----------------------------------------------------------------------------------

namespace Physics2D {
void Install() { PhysicsWorld::Get(); }

Vec2 gravity() { return PhysicsWorld::Get()._gravity; }

void SetGravity(Vec2 g) {
    if (!Finite(g)) {
        Log::Warning("Physics2D.SetGravity: non-finite gravity ignored.");
        return;
    }
    PhysicsWorld& w = PhysicsWorld::Get();
    w._gravity = g;
    w.world().SetGravity(B(g));
}

void IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) {
        Log::Warning("Physics2D.IgnoreLayerCollision: layer {} or {} is not in 0..31.", a, b);
        return;
    }
    PhysicsWorld::Get().SetIgnoreLayers(a, b, ignore);
}

bool GetIgnoreLayerCollision(int a, int b) {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return false;
    return PhysicsWorld::Get().LayersIgnored(a, b);
}

void MirrorRig(Transform& root) { PhysicsWorld::Get().Mirror(root); }

void RefreshLayers(GameObject& object) {
    PhysicsWorld::Get().RefilterObject(object);
    for (Transform* child : object.transform().children()) RefreshLayers(child->gameObject());
}

void Step(float dt) { PhysicsWorld::Get().Step(dt); }
void DeliverCallbacks() { PhysicsWorld::Get().Deliver(); }
void SyncTransforms() { PhysicsWorld::Get().SyncTransforms(); }
int BodyCount() { return PhysicsWorld::Get().BodyCount(); }
int JointCount() { return PhysicsWorld::Get().world().GetJointCount(); }
int ContactCount() { return PhysicsWorld::Get().ContactCount(); }
}  // namespace Physics2D
