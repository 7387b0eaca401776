// Bodies kept out of Box2D's step. Box2D pays for every fixture in its broadphase each step (it
// re-inserts the moved ones and searches pairs for them) and for every body and joint in its
// islands. An animated limb pays all of that for nothing: Box2D makes no contact between a
// kinematic body and a static or kinematic one, the layer matrix keeps characters apart, and a
// joint between two bodies without mass does nothing. Such a body is "parked": its Box2D body is
// switched off, its fixtures stay (so everything that reads shapes keeps working) and answer
// queries from the parked tree, and after each step it is moved by its velocity with the
// solver's own arithmetic. It goes back into Box2D before any step where Box2D could use it.
// Its pose and velocities live in the parked list while it is parked: the step reads and moves
// them there, and its Box2D body is handed them only when something else needs it.
#include "platform/physics/box2d/physics_world.h"

#include <algorithm>
#include <cmath>

using namespace b2conv;

namespace {
// How near (m) a dynamic fixture's box may come to a parked one before the parked body goes back
// into Box2D, beyond what either moves in the step. Box2D pairs fattened boxes (0.1 m, more along
// the motion), so the body is back well before Box2D would have made a contact for it.
constexpr float kReach = 0.5f;
// A body that went back because something came near stays in Box2D until nothing has been
// within a wider reach for this many steps.
constexpr float kReleaseReach = 0.8f;
constexpr uint32_t kReleaseSteps = 10;
// A parked fixture's box in the parked tree is this much larger than the fixture, so a limb
// walks several steps before its entry moves.
constexpr float kParkedMargin = 0.2f;
// How far from its origin a parked body's shapes may reach, for the distance a turn moves them
// (a limb is well under a metre long).
constexpr float kLimbReach = 1.f;

b2AABB Grown(b2AABB box, float r) {
    box.lowerBound -= b2Vec2(r, r);
    box.upperBound += b2Vec2(r, r);
    return box;
}

b2AABB BoxOfFixture(const b2Fixture* f, const b2Transform& xf) {
    b2AABB box;
    f->GetShape()->ComputeAABB(&box, xf, 0);
    return box;
}

// The distance a body's points may travel in one step at its current velocity.
float Travel(const b2Body* body, const b2AABB& box, float dt) {
    const b2Vec2 half = 0.5f * (box.upperBound - box.lowerBound);
    const b2Vec2 centre = 0.5f * (box.upperBound + box.lowerBound) - body->GetWorldCenter();
    const float extent = centre.Length() + half.Length();
    return dt * (body->GetLinearVelocity().Length() + std::fabs(body->GetAngularVelocity()) * extent);
}
}  // namespace

void PhysicsWorld::SetParking(bool on) {
    if (_parkingOn == on) return;
    _parkingOn = on;
    if (!on) {
        while (!_parked.empty()) Unpark(*_parked.back().rb);
        return;
    }
    for (const BodyState& s : _states) s.rb->_parkCheck = true;
}

void PhysicsWorld::CountParkedLayer(int layer, int delta) {
    if (layer < 0 || layer >= 32) return;
    _parkedCount[static_cast<size_t>(layer)] += delta;
    const uint32_t bit = 1u << layer;
    if (_parkedCount[static_cast<size_t>(layer)] > 0) _parkedLayers |= bit;
    else _parkedLayers &= ~bit;
}

uint32_t PhysicsWorld::FixtureLayersOf(Rigidbody2D& rb) {
    if (rb._layersDirty) {
        uint32_t layers = 0;
        for (const b2Fixture* f = BodyOf(rb)->GetFixtureList(); f; f = f->GetNext())
            if (LayerOf(f) < 32) layers |= 1u << LayerOf(f);
        rb._fixtureLayers = layers;
        rb._layersDirty = false;
    }
    return rb._fixtureLayers;
}

namespace {
int32* ParkedSlot(std::vector<int32_t>& many, int32_t& one, size_t i) {
    return many.empty() ? (i == 0 ? &one : nullptr) : (i < many.size() ? &many[i] : nullptr);
}
}  // namespace

void PhysicsWorld::AddParkedProxies(Collider2D& c) {
    const auto* body = static_cast<const b2Body*>(c._ownerBody);
    if (c._fixtures.size() > 1) c._treeProxies.resize(c._fixtures.size());
    for (size_t i = 0; i < c._fixtures.size(); ++i) {
        auto* f = static_cast<b2Fixture*>(c._fixtures[i]);
        *ParkedSlot(c._treeProxies, c._parkedProxy, i) =
            _parkedTree->CreateProxy(Grown(BoxOfFixture(f, body->GetTransform()), kParkedMargin), f);
        CountParkedLayer(LayerOf(f), 1);
    }
}

void PhysicsWorld::RemoveParkedProxies(Collider2D& c) {
    for (size_t i = 0; i < c._fixtures.size(); ++i) {
        int32* slot = ParkedSlot(c._treeProxies, c._parkedProxy, i);
        if (!slot || *slot == b2_nullNode) continue;
        _parkedTree->DestroyProxy(*slot);
        CountParkedLayer(LayerOf(static_cast<const b2Fixture*>(c._fixtures[i])), -1);
    }
    c._treeProxies.clear();
    c._parkedProxy = b2_nullNode;
}

void PhysicsWorld::MoveParkedProxies(const b2Body* body) {
    const b2Transform& xf = body->GetTransform();
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        Collider2D* c = ColliderOf(f);
        for (size_t i = 0; i < c->_fixtures.size(); ++i) {
            const int32* slot = c->_fixtures[i] == f ? ParkedSlot(c->_treeProxies, c->_parkedProxy, i) : nullptr;
            if (!slot || *slot == b2_nullNode) continue;
            const b2AABB box = BoxOfFixture(f, xf);
            const int32 id = *slot;
            if (_parkedTree->GetFatAABB(id).Contains(box)) continue;
            _parkedTree->MoveProxy(id, Grown(box, kParkedMargin), b2Vec2(0.f, 0.f));
        }
    }
}

// The parked tree follows its bodies only when something searches it (and what it finds is
// read from the Box2D bodies, so they are brought up to date first).
void PhysicsWorld::EnsureParkedTree() {
    if (!_parkedStale) return;
    _parkedStale = false;
    for (ParkedBody& p : _parked) {
        if (p.poseStale | p.velocityStale) Flush(p);
        if (p.body->GetFixtureList()) MoveParkedProxies(p.body);
    }
}

void PhysicsWorld::RefreshParked(Rigidbody2D& rb) {
    if (b2Body* body = BodyOf(rb); body && IsParked(body)) _parkedStale = true;
}

void PhysicsWorld::Park(Rigidbody2D& rb) {
    b2Body* body = BodyOf(rb);
    if (!body || IsParked(body) || _stepping) return;
    body->SetEnabled(false);
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        // All of a collider's fixtures hang on one body: its first one met adds them all.
        if (Collider2D* c = ColliderOf(f); !HasParkedProxies(*c)) AddParkedProxies(*c);
    }
    rb._parked = true;
    rb._heldByReach = false;
    rb._parkedIndex = static_cast<uint32_t>(_parked.size());
    _parked.push_back({&rb, body});
    BodyState& s = StateOf(rb);
    s.parked = true;
    s.parkedSlot = rb._parkedIndex;
}

void PhysicsWorld::Unpark(Rigidbody2D& rb) {
    b2Body* body = BodyOf(rb);
    if (!rb._parked || !body || _stepping) return;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        Collider2D* c = ColliderOf(f);
        if (HasParkedProxies(*c)) RemoveParkedProxies(*c);
    }
    // Placed while still switched off, as the step would have placed it.
    ReleaseHeld(body);
    body->SetEnabled(true);
    DropParked(rb);
    RealizeHeldToEnabled(rb);
}

void PhysicsWorld::DropParked(Rigidbody2D& rb) {
    if (!rb._parked) return;
    rb._parked = false;
    if (rb._bodyIndex < _states.size() && _states[rb._bodyIndex].rb == &rb) _states[rb._bodyIndex].parked = false;
    // The body array keeps each parked body's place in the list.
    auto placed = [this](size_t k) {
        Rigidbody2D* moved = _parked[k].rb;
        moved->_parkedIndex = static_cast<uint32_t>(k);
        if (moved->_bodyIndex < _states.size() && _states[moved->_bodyIndex].rb == moved)
            _states[moved->_bodyIndex].parkedSlot = static_cast<uint32_t>(k);
    };
    const size_t i = rb._parkedIndex;
    if (i < _parked.size() && _parked[i].rb == &rb) {
        _parked[i] = _parked.back();
        _parked.pop_back();
        if (i < _parked.size()) placed(i);
    } else {
        std::erase_if(_parked, [&](const ParkedBody& p) { return p.rb == &rb; });
        for (size_t k = 0; k < _parked.size(); ++k) placed(k);
    }
    rb._parkCheck = true;
}

bool PhysicsWorld::JointToDynamic(const b2Body* body) const {
    for (const b2JointEdge* je = body->GetJointList(); je; je = je->next)
        if (je->other->GetType() == b2_dynamicBody) return true;
    return false;
}

void PhysicsWorld::UnparkNeighbours(const b2Body* body) {
    for (const b2JointEdge* je = body->GetJointList(); je; je = je->next)
        if (Rigidbody2D* other = ComponentOf(je->other); other && other->_parked) Unpark(*other);
}

void PhysicsWorld::MarkNeighboursForPark(const b2Body* body) {
    for (const b2JointEdge* je = body->GetJointList(); je; je = je->next)
        if (Rigidbody2D* other = ComponentOf(je->other)) other->_parkCheck = true;
}

// Something Box2D would pair with one of this body's fixtures within the wider reach: a fixture
// on a dynamic body, in Box2D's broadphase, that the layers, the rig and the joints allow.
bool PhysicsWorld::Near(const Rigidbody2D& rb, const b2Body* body) const {
    (void)rb;
    struct Query {
        const PhysicsWorld* self;
        const b2Fixture* mine;
        bool found = false;
        bool QueryCallback(int32 id) {
            const b2Fixture* other = static_cast<b2FixtureProxy*>(self->broadPhase().GetUserData(id))->fixture;
            if (other->GetBody()->GetType() != b2_dynamicBody || !self->PairAllowed(mine, other)) return true;
            found = true;
            return false;
        }
    };
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const int layer = LayerOf(f);
        if (layer >= 32 || (~_ignore[static_cast<size_t>(layer)] & _nonGroundLayers) == 0) continue;
        Query q{this, f};
        broadPhase().Query(&q, Grown(BoxOfFixture(f, body->GetTransform()), kReleaseReach));
        if (q.found) return true;
    }
    return false;
}

float PhysicsWorld::ParkedTravel(const BodyState& s, float dt) const {
    const ParkedBody* h = HoldingOf(s);
    const b2Vec2 v = h ? h->heldVelocity : s.body->GetLinearVelocity();
    const float w = h ? h->heldAngularVelocity : s.body->GetAngularVelocity();
    return dt * (v.Length() + std::fabs(w) * kLimbReach);
}

// A dynamic body about to step: parked fixtures it could reach go back into Box2D.
void PhysicsWorld::ReachFrom(const Rigidbody2D& rb, const b2Body* body, float dt) {
    (void)rb;
    struct Query {
        PhysicsWorld* self;
        const b2Fixture* mine;
        bool QueryCallback(int32 id) {
            auto* other = static_cast<b2Fixture*>(self->parkedTree().GetUserData(id));
            Rigidbody2D* owner = ComponentOf(other->GetBody());
            if (!owner || !owner->_parked || owner->_heldByReach || !self->PairAllowed(mine, other)) return true;
            owner->_heldByReach = true;  // listed once
            self->_unparkScratch.push_back(owner);
            return true;
        }
    };
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const int layer = LayerOf(f);
        if (layer >= 32 || ((1u << layer) & _parkedPairLayers) == 0) continue;
        const b2AABB box = BoxOfFixture(f, body->GetTransform());
        Query q{this, f};
        EnsureParkedTree();
        _parkedTree->Query(&q, Grown(box, kReach + 2.f * Travel(body, box, dt) + _maxParkedTravel));
    }
}

void PhysicsWorld::EvaluatePark(Rigidbody2D& rb, b2Body* body) {
    const bool canPark = _parkingOn && body->GetType() == b2_kinematicBody && !JointToDynamic(body);
    if (!canPark) {
        rb._heldByReach = false;
        if (rb._parked) Unpark(rb);
        rb._parkCheck = false;
        return;
    }
    if (body->GetFixtureList()) FlushHeld(body);
    if (body->GetFixtureList() && Near(rb, body)) {
        if (rb._parked) Unpark(rb);
        rb._heldByReach = true;
        rb._reachStep = _stepCount;
        rb._parkCheck = false;
        return;
    }
    if (rb._heldByReach && _stepCount - rb._reachStep < kReleaseSteps) return;
    rb._heldByReach = false;
    rb._parkCheck = false;
    if (!rb._parked) Park(rb);
}

void PhysicsWorld::IntegrateParked(float h) {
    bool moved = false;
    for (ParkedBody& p : _parked)
        if (IntegrateHeld(p, h)) moved = true;
    if (moved) {
        _parkedStale = true;
        CuePlaced();
    }
}

void PhysicsWorld::Hold(ParkedBody& s) {
    const b2Body* body = s.body;
    s.heldPosition = body->GetPosition();
    s.heldAngle = body->GetAngle();
    s.heldCentre = body->GetWorldCenter();
    s.heldVelocity = body->GetLinearVelocity();
    s.heldAngularVelocity = body->GetAngularVelocity();
    s.hasFixtures = body->GetFixtureList() != nullptr;
    s.holding = true;
    s.poseStale = s.velocityStale = false;
}

void PhysicsWorld::Flush(ParkedBody& s) {
    b2Body* body = s.body;
    if (s.poseStale) body->SetTransform(s.heldPosition, s.heldAngle);
    if (s.velocityStale) {
        body->SetLinearVelocity(s.heldVelocity);
        body->SetAngularVelocity(s.heldAngularVelocity);
    }
    s.poseStale = s.velocityStale = false;
}

void PhysicsWorld::Release(ParkedBody& s) {
    if (!s.holding) return;
    Flush(s);
    s.holding = false;
}

ParkedBody* PhysicsWorld::StateIfLive(const b2Body* body) {
    const Rigidbody2D* rb = ComponentOf(body);
    if (!rb || rb->_body != body || !rb->_parked || rb->_parkedIndex >= _parked.size()) return nullptr;
    ParkedBody& p = _parked[rb->_parkedIndex];
    return p.rb == rb ? &p : nullptr;
}

void PhysicsWorld::FlushParkedBody(const b2Body* body) {
    if (ParkedBody* p = StateIfLive(body); p && p->holding) Flush(*p);
}

void PhysicsWorld::ReleaseParkedBody(const b2Body* body) {
    if (ParkedBody* p = StateIfLive(body)) Release(*p);
}

void PhysicsWorld::FlushParked() {
    for (ParkedBody& p : _parked)
        if (p.poseStale | p.velocityStale) Flush(p);
}
