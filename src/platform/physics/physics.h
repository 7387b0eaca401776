#pragma once
// 2D physics over Box2D: rigid bodies, colliders, joints, queries, layers and contact callbacks.
// Game code sees only this header. World units are metres, angles degrees, gravity (0, -9.81).
// The world steps inside each fixed step (after OnFixedStep); body poses are copied to their
// transforms after the step, and a transform moved by game code moves its body before the next one.
//
// Choices made once for the whole game:
// - Queries ignore trigger colliders unless asked (`includeTriggers`).
// - A ray that starts inside a collider does not report that collider (probes that start inside
//   ground must be placed above it). This holds for capsules too.
// - A body rotated or moved "within the next step" (MoveRotation, MovePosition) gets the velocity
//   that carries it there in one step; afterwards a dynamic body gets its own velocity back and a
//   kinematic one stops. Nothing teleports, so contacts and joints stay warm. The solver caps a
//   step at 2 m and 90 degrees: a longer move takes more than one step.
// - Bodies never sleep, so a test sees the same outcome as the game. Fixed step 0.02 s, 8 velocity
//   and 3 position iterations; the same inputs from an empty world give bit-identical results.
// - Transforms: after each step every body's pose is written to its transform (parents first).
//   Before each step, a transform that game code moved moves its body: a dynamic or static body is
//   placed there, a kinematic one is moved there within the step.
// - Editor values of a Rigidbody2D written at run time (gravityScale, damping, mass, ...) take
//   effect at the next step; the setters apply them at once. A collider's shape or material fields
//   written at run time need the setter or Rebuild().
// - Colliders on objects without a Rigidbody2D above them are static (baked in world space; moving
//   such an object rebuilds them before the next step). A collider on a child of a body is baked
//   into that body with its offset, rotation and scale relative to it; moving the child relative
//   to its body later needs Rebuild().
// - No self-collision inside a rig: two bodies whose outermost ancestor-or-self carrying a
//   Rigidbody2D is the same object never collide (a character is one tree under its lower torso;
//   props under a plain group object are separate rigs and collide with each other).
// - Collision and trigger callbacks are delivered after the step to every live component of the
//   collider's object (disabled components included) and, for a collider on a child of a body, to
//   those of the body's object too. Nothing is delivered for a collider that was destroyed.
//   Kinematic bodies report triggers against static and kinematic colliders as well; collisions
//   with those only when `useFullKinematicContacts` is set.
#include "platform/base/maths.h"
#include "platform/object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class Rigidbody2D;
class Collider2D;
class Joint2D;

// A set of layers (bit i = layer i).
struct LayerMask {
    uint32_t bits = 0xFFFFFFFFu;
    constexpr bool Contains(int layer) const { return layer >= 0 && layer < 32 && (bits >> layer) & 1u; }
    static constexpr LayerMask All() { return {0xFFFFFFFFu}; }
    static constexpr LayerMask None() { return {0u}; }
    static constexpr LayerMask Of(int layer) { return {layer >= 0 && layer < 32 ? 1u << layer : 0u}; }
    // Mask of the named layers (unknown names are logged and left out).
    static LayerMask GetMask(std::initializer_list<std::string_view> names);
    constexpr bool operator==(const LayerMask&) const = default;
};

enum class BodyType { Dynamic = 0, Kinematic = 1, Static = 2 };
enum class ForceMode { Force = 0, Impulse = 1 };

struct ContactPoint2D {
    Vec2 point;
    Vec2 normal;  // from the other collider toward this one
};

// What a collision callback receives: "this" side is the component's own collider.
struct Collision2D {
    Collider2D* collider = nullptr;       // the other collider
    Collider2D* otherCollider = nullptr;  // this object's collider
    Rigidbody2D* rigidbody = nullptr;     // the other body (may be null for static colliders)
    Vec2 relativeVelocity;                // the other body's velocity relative to this one, at the contact
    int contactCount = 0;
    std::array<ContactPoint2D, 2> contacts{};
};

struct RaycastHit2D {
    Collider2D* collider = nullptr;
    Rigidbody2D* rigidbody = nullptr;
    Vec2 point;
    Vec2 normal;
    float distance = 0.f;
    float fraction = 0.f;
    explicit operator bool() const { return collider != nullptr; }
    Transform* transform() const;
};

// Where a ray met a collider, for probes that need neither the collider nor its body.
struct RayPoint {
    Vec2 point;
    Vec2 normal;
    float distance = 0.f;
};

struct ContactFilter2D {
    LayerMask layerMask = LayerMask::All();
    bool useTriggers = false;
};

class Rigidbody2D final : public Component {
public:
    ~Rigidbody2D() override;

    // ---- editor values (applied when the body is created and again before each step) ----
    BodyType bodyType = BodyType::Dynamic;
    // Fixed mass (kg); colliders' density only shapes the inertia and the centre of mass. A body
    // without solid colliders gets the inertia of a 0.5 m disc of that mass.
    float mass = 1.f;
    float gravityScale = 1.f;
    float linearDamping = 0.f;
    float angularDamping = 0.05f;
    bool freezeRotation = false;
    bool continuous = false;        // continuous collision (bullets, fast limbs)
    // A kinematic body that also reports collisions with static and kinematic colliders (triggers
    // are always reported). Costs one broadphase query per step.
    bool useFullKinematicContacts = false;
    void Inspect(Fields& f) override;

    BodyType type() const { return bodyType; }
    // Kinematic <-> dynamic <-> static at run time; velocities carry over (a static body stops).
    void SetType(BodyType type);
    bool isKinematic() const { return bodyType == BodyType::Kinematic; }

    // Pose of the body (the world pose of its transform).
    Vec2 position() const;
    float rotation() const;  // degrees
    // Direct set: the body is placed there now (drops contacts' warm start; not for every step).
    void SetPosition(Vec2 p);
    void SetRotation(float degrees);
    // Reaches the pose within the next step (see the header comment). A later call in the same
    // step replaces the earlier target. MoveRotation takes the shortest arc and turns the body
    // about its origin (its transform's position), the way a limb turns about its joint.
    void MovePosition(Vec2 p);
    void MoveRotation(float degrees);
    // Moves only x (keeps whatever y the step gives), or only y.
    void MovePositionX(float x);
    void MovePositionY(float y);

    // Linear velocity of the centre of mass (m/s).
    Vec2 velocity() const;
    void SetVelocity(Vec2 v);
    float angularVelocity() const;  // degrees per second
    void SetAngularVelocity(float degreesPerSecond);
    Vec2 GetPointVelocity(Vec2 worldPoint) const;

    // Force (N, for the next step) or impulse (N s, at once); torque in N m, impulse in N m s.
    void AddForce(Vec2 force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(Vec2 force, Vec2 worldPoint, ForceMode mode = ForceMode::Force);
    void AddTorque(float torque, ForceMode mode = ForceMode::Force);

    float GetMass() const { return mass; }
    void SetMass(float m);
    void SetGravityScale(float g);
    void SetFreezeRotation(bool freeze);
    Vec2 worldCenterOfMass() const;
    float inertia() const;  // about the centre of mass (kg m^2)

    // The engine body, for the physics layer only.
    void* native() const { return _body; }
    // For passes that ask for memory ahead, never to be dereferenced: the first and last of this
    // component's fields the pose and velocity getters read, and where the values themselves come
    // from (the engine body, or the held state of a body kept out of the step; null: the
    // transform).
    const void* getterFields() const { return &_parked; }
    const void* getterFieldsEnd() const { return &_parkedIndex; }
    const void* stateSource() const;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class PhysicsWorld;
    // What the physics world's pass over every body reads of the component sits right after the
    // editor values, so the pass touches as few of its cache lines as it can; the rest of a
    // body's per-step state lives in the world's own body array.
    bool _hasMoveTarget = false;
    bool _moveX = false, _moveY = false, _moveRotation = false;
    // A kinematic body follows its transform unless game code drives the body itself this step
    // (a move or a direct pose) or by a velocity; only then is its pose written back.
    bool _gameMoved = false;
    bool _linearDriven = false, _angularDriven = false;
    // Kept out of Box2D's step (see "What Box2D holds" in the physics world): an animated body
    // nothing nearby can touch has its Box2D body switched off and its shapes in an engine tree.
    bool _parked = false;
    bool _parkCheck = true;       // see whether it can be kept out again (type or joints changed)
    bool _heldByReach = false;    // in Box2D because something it collides with came near
    bool _layersDirty = true;     // _fixtureLayers needs recounting
    float _appliedMass = 0.f;  // the mass the body was last given
    uint32_t _fixtureLayers = 0;  // layers of the fixtures hanging on this body
    void* _body = nullptr;
    uint32_t _bodyIndex = 0;   // place in the physics world's body array
    Vec2 _moveTarget;
    float _moveRotationTarget = 0.f;
    int _depth = 0;            // transform depth (bodies are written parents first)
    const Transform* _root = nullptr;
    uint32_t _rootSlot = 0;    // the root object's slot: the body order's key, never dereferenced
    uint64_t _rigKey = 0;      // identity of the rig's outermost body (no self-collision)
    uint32_t _reachStep = 0;      // the last step something came near
    uint32_t _parkedIndex = 0;    // place in the physics world's parked list
    Joint2D* _heldJoints = nullptr;  // the newest held joint on this body
};

class Collider2D : public Component {
public:
    Collider2D();
    ~Collider2D() override;

    bool isTrigger = false;
    Vec2 offset;
    float friction = 0.4f;
    float bounciness = 0.f;
    float density = 1.f;
    void Inspect(Fields& f) override;

    // The body the collider is attached to: on its object or the nearest parent with one.
    Rigidbody2D* attachedRigidbody() const;
    // Switching a collider off removes it from contacts and queries at once.
    // (Use Component::SetEnabled; the collider follows its enabled state.)
    bool OverlapPoint(Vec2 worldPoint) const;
    // Closest point of the collider to `worldPoint` (the point itself when inside).
    Vec2 ClosestPoint(Vec2 worldPoint) const;
    // World-space bounding box (a zero box at the object's position while switched off).
    void GetBounds(Vec2& min, Vec2& max) const;
    int layer() const { return gameObject().layer(); }
    // Rebuilds this collider's fixtures from its fields and the current transforms (after a size,
    // shape or material change, or after its object moved relative to its body). Shapes keep their
    // storage when the shape count stays the same.
    void Rebuild();
    void SetTrigger(bool trigger);
    void SetOffset(Vec2 o);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class PhysicsWorld;
    std::vector<void*> _fixtures;
    void* _ownerBody = nullptr;  // the body the fixtures hang on (a static ground body when none)
    // Entries in an engine-side query tree, one per fixture: the ground tree for static colliders,
    // the parked tree while the body they hang on is kept out of Box2D's step (a collider of one
    // fixture keeps its parked entry in _parkedProxy, so parking allocates nothing).
    std::vector<int32_t> _treeProxies;
    int32_t _parkedProxy = -1;
    bool _attached = false;               // in the physics world (fixtures may still be none)
    bool _warned = false;                 // bad shape logged once
    uint32_t _bakedVersion = 0;           // transform version static fixtures were baked at
    uint32_t _queryStamp = 0;             // de-duplicates multi-fixture colliders in queries
    int _queryIndex = 0;
};

class BoxCollider2D final : public Collider2D {
public:
    Vec2 size{1.f, 1.f};
    float edgeRadius = 0.f;
    void SetSize(Vec2 s);  // resizes in place
    void Inspect(Fields& f) override;
};

class CircleCollider2D final : public Collider2D {
public:
    float radius = 0.5f;
    void SetRadius(float r);
    void Inspect(Fields& f) override;
};

enum class CapsuleDirection { Vertical = 0, Horizontal = 1 };

// A box with two round ends (Box2D has no capsule: built as a box and two circles).
class CapsuleCollider2D final : public Collider2D {
public:
    Vec2 size{0.5f, 1.f};
    CapsuleDirection direction = CapsuleDirection::Vertical;
    void SetSize(Vec2 s);
    void Inspect(Fields& f) override;
};

// A convex polygon of 3 to 8 points (local to the object).
class PolygonCollider2D final : public Collider2D {
public:
    std::vector<Vec2> points;
    void SetPoints(std::vector<Vec2> p);
    void Inspect(Fields& f) override;
};

// A chain of segments (ground lines).
class EdgeCollider2D final : public Collider2D {
public:
    std::vector<Vec2> points;
    float edgeRadius = 0.f;
    void SetPoints(std::vector<Vec2> p);
    void Inspect(Fields& f) override;
};

// Joints: enabled = exists in the physics world; disabled keeps the definition. Anchors and
// offsets are in the local space of their object (its scale applies, so they mirror with it).
// A joint whose connected body was destroyed is not re-pinned to the world.
class Joint2D : public Component {
public:
    ~Joint2D() override;

    Ref<Rigidbody2D> connectedBody;  // none: fixed to the world
    bool enableCollision = false;
    void Inspect(Fields& f) override;

    Rigidbody2D* attachedRigidbody() const { return gameObject().GetComponent<Rigidbody2D>(); }
    // Re-creates the joint from its fields now (after anchors, offsets or connectedBody were written
    // directly). Auto-configured anchors and offsets are taken again from the current poses. The
    // reference angle is kept: it is captured once, from the bodies' relative angle when the
    // component is created (a hinge switched off in the editor still measures from the rest
    // pose), and again only when connectedBody changes. Switching a joint off and on re-creates it
    // from the values it had: parts that drifted apart meanwhile snap back together.
    void Reconnect();
    // Reaction force of the last step (Newtons).
    Vec2 reactionForce() const;
    // True while the joint exists in the physics world (enabled, and both bodies exist).
    bool isConnected() const { return _joint != nullptr || _held; }
    // The engine joint, for the physics layer only.
    void* native() const { return _joint; }

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    // Builds the engine joint between this body (A) and the connected one or the world (B).
    virtual void* Create(void* world, void* bodyA, void* bodyB) = 0;
    // Held by the physics world rather than made in the engine (see _held), with its definition.
    bool held() const { return _held; }
    void* heldDef() const { return _heldDef; }
    bool _configured = false;  // auto-configured values captured

private:
    friend class PhysicsWorld;
    void* _joint = nullptr;
    bool _pending = false;       // enabled, waiting for a body to exist
    bool _hadConnected = false;  // was created with a connected body (not re-pinned to the world)
    Ref<Rigidbody2D> _configuredWith;
    uint32_t _stamp = 0;
    // Connected between two bodies without mass, one of them switched off: it does nothing, so the
    // physics world keeps its definition and makes it real only when it could matter. Held joints
    // hang on lists of their own per body, newest first, as the engine would list them.
    bool _held = false;
    Rigidbody2D* _heldOwn = nullptr;    // the two sides (none for the world)
    Rigidbody2D* _heldOther = nullptr;
    Joint2D* _heldNextOwn = nullptr;    // the next older held joint on each side
    Joint2D* _heldNextOther = nullptr;
    void* _heldDef = nullptr;           // points into _heldStore
    alignas(8) unsigned char _heldStore[160];
};

// Limits with min > max are swapped (logged).
struct JointAngleLimits2D {
    float min = 0.f;  // degrees
    float max = 0.f;
    constexpr bool operator==(const JointAngleLimits2D&) const = default;
    void Inspect(Fields& f);
};

struct JointMotor2D {
    float motorSpeed = 0.f;  // degrees per second
    float maxMotorTorque = 10000.f;
    void Inspect(Fields& f);
};

// A joint pinned at an anchor on each body (hinge, fixed), with the reference angle taken when it
// is first created.
class AnchoredJoint2D : public Joint2D {
public:
    Vec2 anchor;           // local to this body
    Vec2 connectedAnchor;  // local to the connected body (or world when none)
    bool autoConfigureConnectedAnchor = true;
    // Fields: those of Joint2D, anchor, connectedAnchor, autoConfigureConnectedAnchor.
    void Inspect(Fields& f) override;
    // The reference angle in use (degrees): the relative angle when first created, negated while
    // the rig is mirrored.
    float referenceAngle() const;

protected:
    friend class PhysicsWorld;
    float _referenceAngle = 0.f;  // as captured in the unmirrored frame
    bool _referenceSet = false;
};

class HingeJoint2D final : public AnchoredJoint2D {
public:
    bool useLimits = false;
    JointAngleLimits2D limits;
    bool useMotor = false;
    JointMotor2D motor;
    void Inspect(Fields& f) override;

    // Writable at run time; a live joint follows at once (anchors by re-creating it).
    // SetConnectedAnchor switches autoConfigureConnectedAnchor off.
    void SetLimits(JointAngleLimits2D l);
    void SetUseLimits(bool use);
    void SetAnchor(Vec2 a);
    void SetConnectedAnchor(Vec2 a);
    void SetMotor(JointMotor2D m);
    void SetUseMotor(bool use);
    // Degrees: connected body's rotation minus this body's rotation minus the reference angle
    // (the angle the limits bound; with no connected body the world counts as rotation 0).
    float jointAngle() const;

protected:
    void* Create(void* world, void* bodyA, void* bodyB) override;
};

class FixedJoint2D final : public AnchoredJoint2D {
public:
    float frequency = 0.f;  // 0 = rigid
    float dampingRatio = 0.f;
    void Inspect(Fields& f) override;

protected:
    void* Create(void* world, void* bodyA, void* bodyB) override;
};

// Keeps a body at an offset from the connected one, with limited force (a soft follow).
// linearOffset: the connected body's position in this body's local space; angularOffset: its
// rotation relative to this body (both captured when first created with autoConfigureOffset).
class RelativeJoint2D final : public Joint2D {
public:
    Vec2 linearOffset;
    float angularOffset = 0.f;  // degrees
    bool autoConfigureOffset = true;
    float maxForce = 10000.f;
    float maxTorque = 10000.f;
    float correctionScale = 0.3f;
    void Inspect(Fields& f) override;

protected:
    void* Create(void* world, void* bodyA, void* bodyB) override;
};

namespace Physics2D {
inline constexpr int kVelocityIterations = 8;
inline constexpr int kPositionIterations = 3;

// Creates the world and hooks the step into the frame loop (done on first use anyway).
void Install();

Vec2 gravity();
void SetGravity(Vec2 g);

// Layer collision matrix (all layers collide by default). Existing contacts are re-filtered.
void IgnoreLayerCollision(int a, int b, bool ignore = true);
bool GetIgnoreLayerCollision(int a, int b);

// Queries read the colliders as they are now (a collider switched off is gone at once) and fill
// no memory of their own: result buffers are the caller's and keep their capacity. Only layers in
// `mask` count; triggers only with `includeTriggers`. RaycastAll and the *All overlaps report a
// collider once. `direction` need not be unit length; a zero direction hits nothing. A mask
// holding only layers that have nothing but static colliders searches a small tree of the static
// colliders alone (ground probes stay cheap however many bodies there are).

RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask = LayerMask::All(),
                     bool includeTriggers = false);
// Raycast's search for probes: the same hit to the bit (point, normal, distance), without
// looking up the collider or its body. False, with `hit` left as it was, when nothing is hit.
bool RaycastPoint(Vec2 origin, Vec2 direction, float distance, LayerMask mask, RayPoint& hit,
                  bool includeTriggers = false);
// Whether Raycast would hit anything; the search stops at the first hit it meets.
bool RaycastAny(Vec2 origin, Vec2 direction, float distance, LayerMask mask = LayerMask::All(),
                bool includeTriggers = false);
// All hits sorted by distance, into a buffer the caller keeps (cleared first). Returns the count.
int RaycastAll(Vec2 origin, Vec2 direction, float distance, LayerMask mask, std::vector<RaycastHit2D>& results,
               bool includeTriggers = false);
RaycastHit2D Linecast(Vec2 start, Vec2 end, LayerMask mask = LayerMask::All(), bool includeTriggers = false);
Collider2D* OverlapPoint(Vec2 point, LayerMask mask = LayerMask::All(), bool includeTriggers = false);
Collider2D* OverlapCircle(Vec2 center, float radius, LayerMask mask = LayerMask::All(), bool includeTriggers = false);
int OverlapCircleAll(Vec2 center, float radius, LayerMask mask, std::vector<Collider2D*>& results,
                     bool includeTriggers = false);
int OverlapBox(Vec2 center, Vec2 size, float angle, const ContactFilter2D& filter, std::vector<Collider2D*>& results);
int OverlapCircle(Vec2 center, float radius, const ContactFilter2D& filter, std::vector<Collider2D*>& results);

// Mirrors every body at or below `root` about root's vertical axis (a character turning round):
// call after setting root's local scale x negative (or back). Poses reflect (rotation theta ->
// 2 phi - theta, phi = root's rotation), linear velocities reflect, angular ones change sign,
// fixtures are rebuilt in place with x negated, live joints are re-created with mirrored anchors
// and negated reference angles. Joint limits are left as they are. Allocates nothing once warm.
void MirrorRig(Transform& root);
// Re-filters the colliders of `object` and everything below it (after a layer change).
void RefreshLayers(GameObject& object);

// Steps the world by `dt` (the frame loop does this inside each fixed step): syncs moved
// transforms, applies the moves, steps, and writes the poses back. Contacts of the step are
// queued; the loop delivers them right after (DeliverCallbacks).
void Step(float dt);
// Delivers the queued collision and trigger callbacks now.
void DeliverCallbacks();
// Copies moved transforms into their bodies now (the step does it too).
void SyncTransforms();
// Statistics for tests and benchmarks: Rigidbody2D bodies, joints, touching contacts.
int BodyCount();
int JointCount();
int ContactCount();
}  // namespace Physics2D
