#pragma once
// The Box2D side of physics.h: one b2World for the whole game, the bookkeeping that ties bodies,
// fixtures and joints to their components, the step with its transform sync, the contact queue,
// the layer filter and the queries. Engine-internal: nothing outside platform/box2d includes it.
#include "platform/physics/physics.h"

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

namespace b2conv {
inline b2Vec2 B(Vec2 v) { return {v.x, v.y}; }
inline Vec2 V(const b2Vec2& v) { return {v.x, v.y}; }
inline bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
inline bool Finite(float v) { return std::isfinite(v); }
// Zero tests on the bits, without a branch per value (for the passes over every body).
inline uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }
// x == 0.f (either sign) for each, as the compares would find it (a NaN is no zero).
inline bool AllZero(float a, float b, float c) { return ((Bits(a) | Bits(b) | Bits(c)) << 1) == 0; }
inline bool NoneZero(float a, float b) { return ((Bits(a) << 1) != 0) & ((Bits(b) << 1) != 0); }
// std::isfinite (an exponent short of all ones), on the bits.
inline bool FiniteBits(float v) { return (Bits(v) & 0x7f800000u) != 0x7f800000u; }
// Mathf::DeltaAngle, bit for bit, without its division and rounding down for the differences the
// passes meet nearly always (under a full turn either way), where the whole turns to take off are
// known: none above zero, one below (far enough from zero that the division could not underflow).
[[gnu::always_inline]] inline float DeltaDegrees(float current, float target) {
    const float t = target - current;
    const float turns = (t > 0.f && t < 359.f) ? 0.f : (t < -1e-30f && t > -359.f) ? -1.f : std::floor(t / 360.f);
    float d = Mathf::Clamp(t - turns * 360.f, 0.f, 360.f);
    if (d > 180.f) d -= 360.f;
    return d;
}
}  // namespace b2conv

// One queued collision or trigger callback (both sides are delivered from it).
struct ContactEvent {
    enum Kind : uint8_t { Enter, Stay, Exit };
    Kind kind = Enter;
    bool trigger = false;
    Ref<Collider2D> a, b;
    Vec2 relativeVelocity;  // b's velocity relative to a's, at the contact
    Vec2 normal;            // from a toward b
    int count = 0;
    std::array<Vec2, 2> points{};
};

// A pair the kinematic overlap pass found touching (Box2D makes no contact for it).
struct KinematicPair {
    b2Fixture* a = nullptr;  // in Box2D's manifold order
    b2Fixture* b = nullptr;
    uint64_t key1 = 0, key2 = 0;  // stable order: collider creation sequence and fixture index
    bool trigger = false;
    b2Manifold manifold{};
    bool operator<(const KinematicPair& o) const { return key1 != o.key1 ? key1 < o.key1 : key2 < o.key2; }
    bool SamePair(const KinematicPair& o) const { return key1 == o.key1 && key2 == o.key2; }
};

// Shapes of one collider, in the local space of the body they hang on.
struct ShapeDesc {
    enum Kind : uint8_t { Circle, Polygon, Edge };
    Kind kind = Circle;
    int count = 0;
    std::array<b2Vec2, b2_maxPolygonVertices> v{};
    float radius = 0.f;
};

// What the per-body passes walk, one entry per body in the body order. Besides the component and
// its Box2D body it holds the body's pose bookkeeping and the state one step carries from the
// sync to the write-back, so those passes read the component once (the sync) and the transform
// never: poses are read and written through the pose table by slot.
// Two whole cache lines each (an array only aligned for its largest member would have most
// entries straddle three).
struct alignas(64) BodyState {
    // ---- the first line: what the sync and the write-back read of every body, every step ----
    Rigidbody2D* rb = nullptr;
    b2Body* body = nullptr;
    uint32_t pose = 0;           // the transform's pose slot
    uint32_t syncedVersion = 0;  // the transform's version after the last sync
    Vec2 syncedPosition;         // and its world pose then
    float syncedRotation = 0.f;
    Vec2 writtenPosition;        // the body pose (radians) that pose came from
    float writtenAngle = 0.f;
    uint32_t parkedSlot = 0;     // its entry in the parked list, while parked:
    bool parked = false;         // as the component's flag
    bool parkedAtSync = false;   // parked when this step's sync passed it
    // From the sync to the write-back of one step:
    bool follows = false;        // a kinematic body its transform leads (nothing written back)
    bool stepX = false, stepY = false, stepRotation = false;  // axes the step's move drives
    // ---- the second line: the editor values, and what a move sets aside for the write-back ----
    // The component's editor values as the last full check left them, bit for bit: while they
    // stand, that check would find nothing to apply (a setter that hands the body a value of its
    // own drops the copy).
    // The component keeps them side by side (type, mass, gravity scale, the two dampings, the two
    // switches): taken as three words straight from its memory, the last cut to the six bytes
    // that are its own and marked as taken, so the check every step is three loads and compares.
    struct Editor {
        static constexpr uint64_t kTaken = 1ull << 63;  // never set in a dropped copy
        std::array<uint64_t, 3> words{};
        static Editor Of(const Rigidbody2D& rb);
        bool Same(const Editor& o) const {
            return ((words[0] ^ o.words[0]) | (words[1] ^ o.words[1]) | (words[2] ^ o.words[2])) == 0;
        }
        void Drop() { words[2] = 0; }
    } editor;
    // The editor values the Box2D body was last given (compared instead of the body's own, whose
    // copies sit in a cache line the passes otherwise never need).
    float gravityScale = 1.f, linearDamping = 0.f, angularDamping = 0.f;
    Vec2 swing;                  // extra centre velocity turning the body about its origin
    Vec2 savedVelocity;          // velocities the move replaced, put back after the step
    float savedAngularVelocity = 0.f;
};

// A body kept out of Box2D's step, with its pose and velocities: the step moves it here, not in
// its Box2D body, which is brought up to date only when something else reads or changes it (a
// query, a getter or setter, a joint, unparking). A dense list, so what the passes and getters
// read of the parked bodies stays near at hand. One cache line each.
struct alignas(64) ParkedBody {
    Rigidbody2D* rb = nullptr;
    b2Body* body = nullptr;
    bool holding = false;        // the values below are the body's; its Box2D body may lag
    bool poseStale = false;      // the Box2D body lags the held pose
    bool velocityStale = false;  // or the held velocities
    bool hasFixtures = false;    // as the Box2D body had when first held
    float heldAngle = 0.f;       // radians
    float heldAngularVelocity = 0.f;
    b2Vec2 heldPosition{0.f, 0.f};  // the body's origin
    b2Vec2 heldCentre{0.f, 0.f};    // its centre, as Box2D would hold it
    b2Vec2 heldVelocity{0.f, 0.f};
};

// The parts of a b2Body the step's per-body passes use, answered from a parked body's held
// values. The passes are written once for both, so both do the very same arithmetic.
struct HeldBody {
    ParkedBody& s;
    // A parked body has no mass: Box2D keeps such a body's centre on its origin.
    static b2Vec2 CentreAt(const b2Vec2& p, float angle) {
        // b2Mul(transform, zero) adds signed zeros to the origin: only a zero coordinate can
        // come out different (its sign), or any with a turn that is not a number, and only
        // then is the turn worth working out.
        if (b2conv::NoneZero(p.x, p.y) & b2conv::FiniteBits(angle)) return p;
        return b2Mul(b2Transform(p, b2Rot(angle)), b2Vec2(0.f, 0.f));
    }
    b2BodyType GetType() const { return b2_kinematicBody; }
    const b2Vec2& GetPosition() const { return s.heldPosition; }
    float GetAngle() const { return s.heldAngle; }
    const b2Vec2& GetWorldCenter() const { return s.heldCentre; }
    b2Vec2 GetLocalCenter() const { return b2Vec2(0.f, 0.f); }
    const b2Vec2& GetLinearVelocity() const { return s.heldVelocity; }
    float GetAngularVelocity() const { return s.heldAngularVelocity; }
    // Asked only of a body with mass, which a held one never is.
    float GetLinearDamping() const { return 0.f; }
    float GetAngularDamping() const { return 0.f; }
    float GetGravityScale() const { return 0.f; }
    void SetLinearVelocity(const b2Vec2& v) {
        s.heldVelocity = v;
        s.velocityStale = true;
    }
    void SetAngularVelocity(float w) {
        s.heldAngularVelocity = w;
        s.velocityStale = true;
    }
    void SetTransform(const b2Vec2& p, float angle) {
        s.heldPosition = p;
        s.heldAngle = angle;
        s.heldCentre = CentreAt(p, angle);
        s.poseStale = true;
    }
};

// What Box2D's island solver does to a kinematic body: the step's translation and rotation are
// capped, the capped velocity is kept, and the position advances by dt times the velocity.
// (Here, not with the rest of parking, so the write-back's pass over every body takes it in.)
inline bool MoveParked(HeldBody& body, float h) {
    b2Vec2 v = body.GetLinearVelocity();
    float w = body.GetAngularVelocity();
    if (b2conv::AllZero(v.x, v.y, w)) return false;
    const b2Vec2 translation = h * v;
    if (b2Dot(translation, translation) > b2_maxTranslationSquared) {
        const float ratio = b2_maxTranslation / translation.Length();
        v *= ratio;
    }
    const float rotation = h * w;
    if (rotation * rotation > b2_maxRotationSquared) {
        const float ratio = b2_maxRotation / b2Abs(rotation);
        w *= ratio;
    }
    b2Vec2 c = body.GetWorldCenter();
    float a = body.GetAngle();
    c += h * v;
    a += h * w;
    body.SetTransform(c, a);
    body.SetLinearVelocity(v);
    body.SetAngularVelocity(w);
    return true;
}


class PhysicsWorld final : public b2ContactFilter, public b2ContactListener, public b2DestructionListener {
public:
    static PhysicsWorld& Get();
    // The world if it was ever created (destructors use it: no world is made just to tear down).
    static PhysicsWorld* IfExists();

    b2World& world() { return *_world; }
    b2Body* ground() { return _ground; }

    // ---- bodies ----
    b2Body* EnsureBody(Rigidbody2D& rb);
    void DestroyBody(Rigidbody2D& rb);
    // From a destructor: the objects around may already be freed (the engine world going away
    // without a teardown), so nothing is looked up, re-homed or reported.
    void DestroyBodyQuietly(Rigidbody2D& rb);
    void DetachColliderQuietly(Collider2D& c);
    void ApplyMass(Rigidbody2D& rb);
    void ApplyType(Rigidbody2D& rb);
    void ApplyGravityScale(Rigidbody2D& rb);
    static b2Body* BodyOf(const Rigidbody2D& rb) { return static_cast<b2Body*>(rb._body); }
    static Rigidbody2D* ComponentOf(const b2Body* body) {
        return body ? reinterpret_cast<Rigidbody2D*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
    }
    // The body a collider on `go` hangs on: the nearest ancestor-or-self with a live body.
    Rigidbody2D* LiveBodyFor(GameObject& go);
    static void QueueMove(Rigidbody2D& rb, bool x, bool y, bool rotation, Vec2 target, float degrees);

    // ---- colliders ----
    void AttachCollider(Collider2D& c);
    void DetachCollider(Collider2D& c);
    void RebuildCollider(Collider2D& c);
    static Collider2D* ColliderOf(const b2Fixture* f) {
        return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
    }
    static int LayerOf(const b2Fixture* f) { return f->GetFilterData().categoryBits; }
    // Radius a query should see (Box2D's polygon skin left out).
    static float EffectiveRadius(const b2Shape* s);
    // A capsule is one fixture: a thin rectangle along its axis from `a` to `b` (body space),
    // rounded by `radius`. Box2D collides it by its radius; rays, point tests and mass, where
    // Box2D ignores a polygon's radius, go through the helpers below.
    struct Capsule {
        b2Vec2 a, b;
        float radius = 0.f;
    };
    static bool CapsuleOf(const b2Shape* s, Capsule& out);
    static bool RayCastFixture(const b2Fixture* f, b2RayCastOutput* out, const b2RayCastInput& in, int child);
    static bool TestPointFixture(const b2Fixture* f, const b2Vec2& p);
    static void ComputeFixtureMass(const b2Fixture* f, b2MassData* md);
    static const std::vector<void*>& FixturesOf(const Collider2D& c) { return c._fixtures; }
    static uint32_t& QueryStampOf(Collider2D& c) { return c._queryStamp; }
    static int& QueryIndexOf(Collider2D& c) { return c._queryIndex; }

    // ---- joints ----
    void EnableJoint(Joint2D& j);
    void DisableJoint(Joint2D& j);
    void ReconnectJoint(Joint2D& j);
    void CaptureReference(Joint2D& j);
    static float MirrorSign(const Component& c) { return c.transform().IsMirrored() ? -1.f : 1.f; }
    // Anchors and reference angle shared by the hinge and the fixed joint (defined in joints.cpp).
    template <class Def>
    static void ConfigureAnchorsAndReference(AnchoredJoint2D& joint, Def& def, b2Body* a, b2Body* b, float sign);

    // ---- layers ----
    void RefilterObject(GameObject& go);
    void SetIgnoreLayers(int a, int b, bool ignore);
    bool LayersIgnored(int a, int b) const { return (_ignore[a] >> b) & 1u; }

    // ---- the step ----
    void Step(float dt);
    // Writes moved transforms into their bodies; with `moveDt` (the step about to run) it also
    // turns each body's queued move into velocities and lists the kinematic bodies.
    void SyncTransforms(float moveDt = 0.f);
    void Deliver();
    void Mirror(Transform& root);
    // Every body (with its Box2D body) and every collider on t and below, in hierarchy order.
    void CollectRig(const Transform& t, std::vector<Rigidbody2D*>& bodies, std::vector<Collider2D*>& colliders);
    enum class PartKind : uint8_t { Other, Body, Collider };
    PartKind KindOf(const Component& c);
    static bool BodyOrder(const Rigidbody2D* x, const Rigidbody2D* y);
    int ContactCount() const;
    int BodyCount() const { return static_cast<int>(_states.size()); }

    // ---- bodies kept out of Box2D's step ----
    // An animated (kinematic) body Box2D could give nothing to: no joint to a dynamic body, and
    // no dynamic body or trigger it collides with within reach. Its Box2D body is switched off
    // (out of the broadphase, the islands and the contact search) and the step moves it by its
    // velocity exactly as Box2D's solver would; its fixtures answer queries from the parked
    // tree. It is switched on again before any step where it could matter.
    static bool IsParked(const b2Body* body) { return !body->IsEnabled(); }
    int ParkedBodyCount() const { return static_cast<int>(_parked.size()); }
    // Off by default only in tests and benchmarks that compare against the plain path.
    void SetParking(bool on);
    bool parking() const { return _parkingOn; }
    // Joints between two bodies without mass, one of them switched off, are kept out of Box2D
    // until they could matter (on by default; off makes every held joint real at once).
    void SetLazyJoints(bool on);
    bool lazyJoints() const { return _lazyJoints; }
    int HeldJointCount() const { return _heldCount; }
    // Each held joint's definition once (benchmarks that copy the world as the game had it).
    void ForEachHeldJoint(void (*visit)(const b2JointDef& def, void* context), void* context) const;
    // A joint type builds its definition; it is made in Box2D or held.
    template <class Def>
    static void* MakeJoint(Joint2D& j, void* world, const Def& def);
    void RefreshParked(Rigidbody2D& rb);  // after its pose or shapes changed outside the step
    // A parked body's Box2D body brought up to its held pose and velocities, before anything
    // reads it; released as well before anything changes it (the body's own values count again).
    void FlushHeld(const b2Body* body) {
        if (body && !body->IsEnabled()) FlushParkedBody(body);
    }
    void ReleaseHeld(const b2Body* body) {
        if (body && !body->IsEnabled()) ReleaseParkedBody(body);
    }
    void FlushParked();  // every parked body (benchmarks that copy the Box2D world)
    // The held values of a parked body, or null when its Box2D body has them.
    const ParkedBody* HeldStateOf(const Rigidbody2D& rb) const {
        if (!rb._parked || rb._parkedIndex >= _parked.size()) return nullptr;
        const ParkedBody& p = _parked[rb._parkedIndex];
        return p.rb == &rb && p.holding ? &p : nullptr;
    }

    // ---- queries ----
    uint32_t NextQueryStamp() { return ++_queryStamp; }
    // Ground-only queries use the small static tree; anything else the world's broadphase (and
    // the parked tree when it holds a layer the mask takes).
    bool GroundOnly(uint32_t mask) const { return (mask & _nonGroundLayers) == 0; }
    bool SearchParked(uint32_t mask) const { return (mask & _parkedLayers) != 0; }
    const b2DynamicTree& groundTree() const { return *_groundTree; }
    // The ground's colliders and each one's proxies in the ground tree (one per fixture), for
    // rays that try a few ground shapes one by one; off only in tests that compare with the tree.
    const std::vector<Collider2D*>& groundColliders() const { return _groundColliders; }
    static const std::vector<int32_t>& GroundProxiesOf(const Collider2D& c) { return c._treeProxies; }
    void SetFlatGroundRays(bool on) { _flatGroundRays = on; }
    bool flatGroundRays() const { return _flatGroundRays; }
    uint32_t& flatGroundAnswers() { return _flatGroundAnswers; }  // rays answered that way
    // Changes with anything a ray against the ground sees (its colliders, their fixtures, boxes
    // and layers); never the same in two worlds, so what was worked out from one ground is never
    // taken for another's.
    uint64_t groundVersion() const { return _groundVersion; }
    void GroundChanged() { _groundVersion = ++_groundVersions; }
    const b2DynamicTree& parkedTree() const { return *_parkedTree; }
    void EnsureParkedTree();  // brings the parked tree up to its bodies' poses
    const b2BroadPhase& broadPhase() const { return _world->GetContactManager().m_broadPhase; }

    // ---- Box2D callbacks ----
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture* fixture) override;

private:
    Subscription _onLayerChanged;
    PhysicsWorld();
    void NewWorld();
    void FreshIfEmpty();
    bool PairAllowed(const b2Fixture* a, const b2Fixture* b) const;

    void CreateFixtures(Collider2D& c, Rigidbody2D* owner);
    void DestroyFixtures(Collider2D& c);
    bool UpdateInPlace(Collider2D& c);
    void BuildShapes(const Collider2D& c, const Rigidbody2D* owner, std::vector<ShapeDesc>& out);
    void AdoptColliders(GameObject& go, Rigidbody2D& rb, bool top);
    void RefreshRigKeys(GameObject& go, uint64_t key);
    static uint64_t RigKeyFor(const Rigidbody2D& rb);
    void CountLayer(int layer, int delta);
    void RetryPendingJoints();
    void TryCreateJoint(Joint2D& j);
    void MarkPending(Joint2D& j);
    void ForgetJoint(b2Joint* joint);
    void ForgetIfReconnected(Joint2D& j, Rigidbody2D* connected);
    void DropFromKinematicPairs(const b2Fixture* f);
    static uint64_t FixtureKey(const b2Fixture* f);

    void Park(Rigidbody2D& rb);
    void Unpark(Rigidbody2D& rb);
    static Joint2D*& NextHeldOn(Joint2D& j, const Rigidbody2D* side);
    void Realize(Joint2D& j);
    void RealizeHeld(Rigidbody2D* rb);
    void RealizeHeldToEnabled(Rigidbody2D& rb);
    void Unhold(Joint2D& j);
    void ForgetHeld(Joint2D& j);
    bool HeldBetween(const Rigidbody2D* ra, const b2Body* other) const;
    void DropParked(Rigidbody2D& rb);  // off the parked list (its body is going away)
    void EvaluatePark(Rigidbody2D& rb, b2Body* body);
    bool JointToDynamic(const b2Body* body) const;
    bool Near(const Rigidbody2D& rb, const b2Body* body) const;
    void ReachFrom(const Rigidbody2D& rb, const b2Body* body, float dt);
    void UnparkNeighbours(const b2Body* body);
    void MarkNeighboursForPark(const b2Body* body);
    void IntegrateParked(float dt);
    float ParkedTravel(const BodyState& s, float dt) const;
    static bool IntegrateHeld(ParkedBody& p, float dt);  // true when it moved
    void CuePlaced() { _placedCue->SetTransform(b2Vec2(0.f, 0.f), 0.f); }
    static void Hold(ParkedBody& p);
    static void Flush(ParkedBody& p);
    static void Release(ParkedBody& p);
    ParkedBody* ParkedOf(const BodyState& s) { return s.parked ? &_parked[s.parkedSlot] : nullptr; }
    const ParkedBody* HoldingOf(const BodyState& s) const {
        return s.parked && _parked[s.parkedSlot].holding ? &_parked[s.parkedSlot] : nullptr;
    }
    ParkedBody* HoldingOf(const BodyState& s) {
        return s.parked && _parked[s.parkedSlot].holding ? &_parked[s.parkedSlot] : nullptr;
    }
    ParkedBody* StateIfLive(const b2Body* body);
    void FlushParkedBody(const b2Body* body);
    void ReleaseParkedBody(const b2Body* body);
    static bool HasParkedProxies(const Collider2D& c) { return c._parkedProxy != b2_nullNode || !c._treeProxies.empty(); }
    void AddParkedProxies(Collider2D& c);
    void RemoveParkedProxies(Collider2D& c);
    void MoveParkedProxies(const b2Body* body);
    void CountParkedLayer(int layer, int delta);
    uint32_t FixtureLayersOf(Rigidbody2D& rb);

    void SortBodies();
    void ApplyEditorValues(Rigidbody2D& rb, BodyState& s);
    void ApplyEditorValuesFully(Rigidbody2D& rb, BodyState& s);
    // A setter gave the Box2D body a value of its own: the next check compares everything again.
    void ForgetEditorValues(const Rigidbody2D& rb);
    // `held`: the body's parked entry, holding the body's values, or null for one in Box2D.
    // `driven`: game code drives the body itself this step (a move, a direct pose, a velocity).
    void SyncBody(Rigidbody2D& rb, BodyState& s, const ParkedBody* held, bool driven);
    void RemoveFromBodies(Rigidbody2D& rb);
    void PrefetchSyncAhead(size_t i) const;
    static void PrefetchFinishAhead(const BodyState* states, size_t count, size_t i);
    void ApplyMove(Rigidbody2D& rb, BodyState& s, ParkedBody* held, float dt);
    void FollowTransform(Rigidbody2D& rb, BodyState& s, ParkedBody& held, float dt);
    template <class Body>
    static void MoveTowardTarget(Body& body, Rigidbody2D& rb, BodyState& s, float dt, b2Vec2 gravity);
    // `held`: the body's parked entry while it holds the body's values, else null.
    static void RestoreAfterMoves(BodyState& s, ParkedBody* held);
    static void WriteTransform(BodyState& s, const ParkedBody* held);
    void FinishStep(float parkedDt);
    static void RecordSynced(BodyState& s);
    BodyState& StateOf(const Rigidbody2D& rb) { return _states[rb._bodyIndex]; }
    void CollectStays();
    void KinematicPass();
    void CountSensors();
    bool KinematicSearches() const;
    void QueueEvent(ContactEvent::Kind kind, b2Fixture* fa, b2Fixture* fb, const b2Manifold* manifold,
                    const b2Transform* xfA, const b2Transform* xfB);
    void DeliverSide(const ContactEvent& e, Collider2D& self, Collider2D& other, bool flipped);

    std::unique_ptr<b2World> _world;
    Vec2 _gravity{0.f, -9.81f};
    b2Body* _ground = nullptr;
    std::unique_ptr<b2DynamicTree> _groundTree;
    bool _used = false;  // anything was created since the world was made

    std::vector<BodyState> _states;     // every body: by rig, transform depth, then creation order
    bool _bodiesUnsorted = false;
    uint64_t _syncedHierarchy = ~0ull;         // the hierarchy version the bodies' depths hold
    std::vector<Rigidbody2D*> _kinematicBodies;  // with fixtures, as of this step's sync
    int _fullKinematicBodies = 0;                // of those, the ones asking for full contacts
    std::vector<Collider2D*> _groundColliders;
    std::vector<Joint2D*> _pendingJoints;
    std::vector<Joint2D*> _jointScratch;
    std::vector<Collider2D*> _colliderScratch;
    std::vector<Rigidbody2D*> _mirrorScratch;
    std::vector<Collider2D*> _rigColliderScratch;
    // What each component class met so far is to a rig walk: a dynamic type answers the same
    // every time, so the cast is made once per class rather than once per component and turn.
    struct KnownKind {
        const std::type_info* type;
        PartKind kind;
    };
    std::array<KnownKind, 48> _knownKinds{};
    size_t _knownKindCount = 0;
    std::vector<ShapeDesc> _shapes;
    std::vector<Collider2D*> _movingColliders;  // DestroyBody's list, kept for the next body

    std::unique_ptr<b2DynamicTree> _parkedTree;
    std::vector<ParkedBody> _parked;           // bodies kept out of Box2D's step
    std::vector<Rigidbody2D*> _unparkScratch;
    std::vector<Rigidbody2D*> _reachers;       // dynamic bodies that may reach a parked one this step
    float _maxParkedTravel = 0.f;              // the furthest a parked body's points move this step
    bool _reachedLastStep = false;             // the last step had bodies that could reach a parked one
    std::array<int, 32> _parkedCount{};        // parked fixtures per layer
    uint32_t _parkedLayers = 0;
    uint32_t _parkedPairLayers = 0;            // layers that collide with a parked layer
    uint32_t _stepCount = 0;
    bool _parkingOn = true;
    bool _lazyJoints = true;
    bool _holdNext = false;  // the joint being made now is held
    int _heldCount = 0;
    bool _parkedStale = false;  // parked bodies moved since the parked tree was brought up to date
    // A switched-off body with no fixtures, placed wherever a step moved parked bodies: placing
    // a body tells Box2D to look for new contacts at its next step, which Box2D was told while
    // the step placed the parked bodies themselves.
    b2Body* _placedCue = nullptr;

    std::vector<ContactEvent> _events;
    std::vector<ContactEvent> _delivering;
    std::vector<const b2Contact*> _begun;  // contacts that began this step (no stay for them)
    std::vector<KinematicPair> _kinPairs, _kinPrevious;

    std::array<uint32_t, 32> _ignore{};
    std::array<int, 32> _nonGroundCount{};
    uint32_t _nonGroundLayers = 0;
    int _looseSensors = 0;  // trigger fixtures on static and kinematic bodies (not the ground)
    int _groundSensors = 0;  // trigger fixtures baked into the ground
    bool _sensorCensusDirty = true;
    uint32_t _queryStamp = 0;
    bool _flatGroundRays = true;
    uint64_t _groundVersion = 0;
    static inline uint64_t _groundVersions = 0;
    uint32_t _flatGroundAnswers = 0;
    uint32_t _jointStamp = 0;
    bool _stepping = false;
    bool _quiet = false;
    bool _inDelivery = false;
    bool _retrying = false;
    bool _retryAgain = false;
    friend Vec2 Physics2D::gravity();
    friend void Physics2D::SetGravity(Vec2 g);
};

inline bool PhysicsWorld::IntegrateHeld(ParkedBody& p, float h) {
    if (!p.holding) Hold(p);
    HeldBody held{p};
    return MoveParked(held, h);
}

static_assert(sizeof(BodyState) == 128 && sizeof(ParkedBody) == 64, "a body's entries fill whole cache lines");
static_assert(offsetof(BodyState, stepRotation) < 64 && offsetof(BodyState, editor) == 64,
              "what every body's write-back reads shares one cache line");
