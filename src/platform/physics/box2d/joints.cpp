// Joints: a component keeps the definition; the Box2D joint exists only while it is enabled.
#include "platform/physics/box2d/physics_world.h"

#include "platform/log.h"
#include "platform/time.h"

#include <algorithm>
#include <cmath>
#include <new>

using namespace b2conv;

namespace {
// Anchors are kept in the object's own units, while a Box2D body frame carries no scale, so the
// scale is multiplied in here. With scale (2, 1), anchor (0.5, 1) becomes (1, 1).
b2Vec2 Scaled(const Component& c, Vec2 local) { return B(Vec2::Scale(c.transform().lossyScale(), local)); }

// Inverse of Scaled. An axis with zero scale yields 0 instead of infinity or NaN, so a value on
// that axis does not survive the round trip.
Vec2 Unscaled(const Component& c, b2Vec2 v) {
    const Vec2 s = c.transform().lossyScale();
    return {s.x != 0.f ? v.x / s.x : 0.f, s.y != 0.f ? v.y / s.y : 0.f};
}

// The anchor on B: the connected body's local point, or a world point for the ground.
b2Vec2 AnchorOnB(b2Body* b, Vec2 connectedAnchor) {
    const Rigidbody2D* rb = PhysicsWorld::ComponentOf(b);
    return rb ? Scaled(*rb, connectedAnchor) : B(connectedAnchor);
}

// Expects localA already scaled. With unrotated bodies, a at (3, 0) and localA (1, 0) give world
// (4, 0); for b at (6, 0) with scale 2 that is local (-2, 0), stored as (-1, 0).
Vec2 AutoConnectedAnchor(b2Body* a, b2Body* b, b2Vec2 localA) {
    const b2Vec2 world = a->GetWorldPoint(localA);
    const Rigidbody2D* rb = PhysicsWorld::ComponentOf(b);
    return rb ? Unscaled(*rb, b->GetLocalPoint(world)) : V(world);
}

float SafeFloat(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Works on a copy, so the component's own limits field keeps what was set. The finite test comes
// first because a comparison with NaN is false and would slip past the swap. Limits of 30 and -10
// come back as -10 and 30.
JointAngleLimits2D Ordered(const HingeJoint2D& h, JointAngleLimits2D l) {
    if (!std::isfinite(l.min) || !std::isfinite(l.max)) {
        Log::Warning("Physics: HingeJoint2D on '{}' has non-finite limits; limits are [0, 0].", h.name());
        return {};
    }
    if (l.min > l.max) {
        Log::Warning("Physics: HingeJoint2D on '{}' has limits min {} > max {}; they are swapped.", h.name(), l.min, l.max);
        std::swap(l.min, l.max);
    }
    return l;
}

b2RevoluteJoint* Revolute(void* j) { return static_cast<b2RevoluteJoint*>(j); }
// MakeJoint stores the address as a b2JointDef*, so the way back passes through that same base
// type before going down to the revolute definition.
b2RevoluteJointDef* HeldRevolute(void* def) { return static_cast<b2RevoluteJointDef*>(static_cast<b2JointDef*>(def)); }
}  // namespace

// ---- held joints --------------------------------------------------------------------------------
// Box2D lists a body's joints newest first and its island solver meets them in that order, so a
// joint made late must land where it would have been: every held joint on a body is newer than
// every real one, and held joints become real oldest first.

template <class Def>
void* PhysicsWorld::MakeJoint(Joint2D& j, void* world, const Def& def) {
    // A held definition is copied into storage inside the joint, without a heap allocation. A
    // joint type whose definition does not fit stops the build here. Unhold only clears the
    // pointer and runs no destructor, which suits Box2D's plain definition structs.
    static_assert(sizeof(Def) <= sizeof(j._heldStore) && alignof(Def) <= 8);
    // TryCreateJoint raises this flag just around Create. A null return with _heldDef set means
    // "held".
    if (Get()._holdNext) {
        j._heldDef = static_cast<b2JointDef*>(new (j._heldStore) Def(def));
        return nullptr;
    }
    return static_cast<b2World*>(world)->CreateJoint(&def);
}

// A held joint can sit in two linked lists at once, one per body, and the side chooses which link
// to follow. It returns a reference so that Unhold can rewrite the link in place. The side must be
// one of the joint's two bodies, since anything but _heldOwn selects the other link.
Joint2D*& PhysicsWorld::NextHeldOn(Joint2D& j, const Rigidbody2D* side) {
    return side == j._heldOwn ? j._heldNextOwn : j._heldNextOther;
}

// Takes the joint out of both bodies' lists without touching Box2D. Does nothing if the joint is
// not held.
void PhysicsWorld::Unhold(Joint2D& j) {
    if (!j._held) return;
    for (Rigidbody2D* side : {j._heldOwn, j._heldOther}) {
        if (!side) continue;
        // p addresses the list head first and then link fields, so removing the first entry needs
        // no special case: in C, B, A, removing B makes C's link point to A.
        Joint2D** p = &side->_heldJoints;
        while (*p && *p != &j) p = &NextHeldOn(**p, side);
        if (*p) *p = NextHeldOn(j, side);
    }
    j._held = false;
    j._heldDef = nullptr;
    // Cleared only after the loop, because NextHeldOn compares against _heldOwn to find the right
    // link.
    j._heldOwn = j._heldOther = nullptr;
    j._heldNextOwn = j._heldNextOther = nullptr;
    --_heldCount;
}

// New entries go in at the head, so the next entry is always an older one. Realizing C in the list
// C, B, A recurses down and creates A, then B, then C. Each recursive call unlinks its joint,
// which ends the loops. Joints newer than j stay held.
void PhysicsWorld::Realize(Joint2D& j) {
    if (!j._held) return;
    while (Joint2D* older = NextHeldOn(j, j._heldOwn)) Realize(*older);
    if (j._heldOther)
        while (Joint2D* older = NextHeldOn(j, j._heldOther)) Realize(*older);
    // The definition lives in the joint's own storage and Unhold leaves its bytes alone, so def
    // can still be read afterwards.
    auto* def = static_cast<b2JointDef*>(j._heldDef);
    Unhold(j);
    j._joint = _world->CreateJoint(def);
}

// Accepts null, which is what a joint to the ground passes for its connected body. Each round
// unlinks at least the head, so the loop ends.
void PhysicsWorld::RealizeHeld(Rigidbody2D* rb) {
    if (!rb) return;
    while (rb->_heldJoints) Realize(*rb->_heldJoints);
}

// Between two bodies in Box2D's step a joint does nothing, but the island search walks it.
void PhysicsWorld::RealizeHeldToEnabled(Rigidbody2D& rb) {
    for (Joint2D* j = rb._heldJoints; j;) {
        // A null other side stands for the ground, which has no component.
        Rigidbody2D* other = j->_heldOwn == &rb ? j->_heldOther : j->_heldOwn;
        const b2Body* ob = other ? BodyOf(*other) : _ground;
        if (ob && ob->IsEnabled()) {
            Realize(*j);
            // Realize may also have unlinked older entries further down this list, so a saved next
            // pointer could be stale. The walk starts over from the head.
            j = rb._heldJoints;
            continue;
        }
        j = NextHeldOn(*j, &rb);
    }
}

// A joint between two bodies is in both lists but is reported only from its own side, hence once.
// The visitor must not realize or release held joints, because the link is read after it returns.
void PhysicsWorld::ForEachHeldJoint(void (*visit)(const b2JointDef&, void*), void* context) const {
    for (const BodyState& s : _states)
        for (Joint2D* j = s.rb->_heldJoints; j; j = NextHeldOn(*j, s.rb))
            if (j->_heldOwn == s.rb) visit(*static_cast<const b2JointDef*>(j->_heldDef), context);
}

// Answers for held joints what Box2D's own body check answers for real ones: whether a joint that
// forbids collision links the two bodies.
bool PhysicsWorld::HeldBetween(const Rigidbody2D* ra, const b2Body* other) const {
    if (!ra) return false;
    for (Joint2D* j = ra->_heldJoints; j; j = NextHeldOn(*j, ra)) {
        const auto* d = static_cast<const b2JointDef*>(j->_heldDef);
        if ((d->bodyA == other || d->bodyB == other) && !d->collideConnected) return true;
    }
    return false;
}

// Switching on affects only joints created from then on; switching off turns every held joint into
// a real one at once.
void PhysicsWorld::SetLazyJoints(bool on) {
    _lazyJoints = on;
    if (!on)
        for (const BodyState& s : _states) RealizeHeld(s.rb);
}

// ---- PhysicsWorld side ------------------------------------------------------------------------

void PhysicsWorld::MarkPending(Joint2D& j) {
    // The flag keeps a joint from being listed twice. The list holds raw pointers, so DisableJoint
    // has to remove the entry before the joint goes away.
    if (j._pending) return;
    j._pending = true;
    _pendingJoints.push_back(&j);
}

// Ends with the joint real, held, waiting in the pending list for a body, or left unconnected.
// Box2D's world is locked during a step, so nothing is created then.
void PhysicsWorld::TryCreateJoint(Joint2D& j) {
    if (j._joint || j._held || !j.isActiveAndEnabled() || _stepping) return;
    Rigidbody2D* own = j.GetComponent<Rigidbody2D>();
    if (!own) {
        Log::Warning("Physics: {} on '{}' needs a Rigidbody2D on the same object; it is not connected.", j.typeName(), j.name());
        return;
    }
    b2Body* a = EnsureBody(*own);
    if (!a) {
        MarkPending(j);
        return;
    }
    Rigidbody2D* connected = j.connectedBody.Get();
    // Reconnect clears _hadConnected, so pinning such a joint to the world takes that explicit
    // call.
    if (!connected && j._hadConnected) return;  // its body was destroyed: not re-pinned to the world
    b2Body* b = _ground;
    if (connected) {
        if (connected == own) {
            Log::Warning("Physics: {} on '{}' is connected to its own body; it is not connected.", j.typeName(), j.name());
            return;
        }
        b = EnsureBody(*connected);
        if (!b) {
            MarkPending(j);
            return;
        }
    }
    if (j._joint || j._held) return;  // a body created above connected it already
    // Has to precede Create, which reuses the stored anchors and reference angle unless these
    // flags are cleared.
    ForgetIfReconnected(j, connected);
    // Box2D ignores a joint to a switched-off body: a kept-out body joined to one with mass goes
    // back in first.
    if (a->GetType() == b2_dynamicBody && connected) Unpark(*connected);
    if (b->GetType() == b2_dynamicBody) Unpark(*own);
    // Only a joint with no dynamic end and at least one switched-off end is held. A kinematic body
    // joined to the enabled ground is held only while that body is switched off.
    const bool hold = _lazyJoints && a->GetType() != b2_dynamicBody && b->GetType() != b2_dynamicBody &&
                      (!a->IsEnabled() || !b->IsEnabled());
    // A real joint must not overtake older held ones, so those on both bodies are created first.
    if (!hold) {
        RealizeHeld(own);
        RealizeHeld(connected);
    }
    FlushHeld(a);  // anchors and reference angles come from the bodies' poses
    FlushHeld(b);
    // Lowered again right after Create; left set, it would make the next MakeJoint call hold its
    // joint too.
    _holdNext = hold;
    j._joint = j.Create(_world.get(), a, b);
    _holdNext = false;
    if (hold && j._heldDef) {
        j._held = true;
        ++_heldCount;
        j._heldOwn = own;
        j._heldOther = connected;
        // Pushed at the head of each list, which keeps them newest first as Realize relies on. A
        // joint to the ground is in one list only.
        j._heldNextOwn = own->_heldJoints;
        own->_heldJoints = &j;
        if (connected) {
            j._heldNextOther = connected->_heldJoints;
            connected->_heldJoints = &j;
        }
    }
    // Lets a later null connectedBody be told apart from a joint that was meant for the world from
    // the start.
    if ((j._joint || j._held) && connected) j._hadConnected = true;
}

// The bodies are read from the joint, so they must be flagged before it is destroyed. Callers
// clear their own _joint pointer.
void PhysicsWorld::ForgetJoint(b2Joint* joint) {
    // Either side may be kept out of Box2D's step once this joint is gone.
    if (Rigidbody2D* ra = ComponentOf(joint->GetBodyA())) ra->_parkCheck = true;
    if (Rigidbody2D* rb = ComponentOf(joint->GetBodyB())) rb->_parkCheck = true;
    _world->DestroyJoint(joint);
}

// Values measured against one body mean nothing for another, so a changed partner causes the
// anchor or offset and the reference angle to be measured again.
void PhysicsWorld::ForgetIfReconnected(Joint2D& j, Rigidbody2D* connected) {
    if (j._configuredWith.Get() == connected) return;
    j._configured = false;
    if (auto* anchored = dynamic_cast<AnchoredJoint2D*>(&j)) anchored->_referenceSet = false;
    j._configuredWith = connected;
}

// The reference angle is taken from the rest pose, even for a joint that starts switched off.
void PhysicsWorld::CaptureReference(Joint2D& j) {
    if (_stepping) return;
    Rigidbody2D* own = j.GetComponent<Rigidbody2D>();
    if (!own) return;
    b2Body* a = EnsureBody(*own);
    Rigidbody2D* connected = j.connectedBody.Get();
    b2Body* b = connected ? (connected == own ? nullptr : EnsureBody(*connected)) : _ground;
    if (!a || !b) return;
    // Also records the partner. Otherwise TryCreateJoint would see a change of body and discard
    // the angle captured below.
    ForgetIfReconnected(j, connected);
    FlushHeld(a);
    FlushHeld(b);
    const float sign = MirrorSign(j);
    const float relative = sign * (b->GetAngle() - a->GetAngle()) * Mathf::Rad2Deg;
    if (auto* anchored = dynamic_cast<AnchoredJoint2D*>(&j); anchored && !anchored->_referenceSet) {
        anchored->_referenceAngle = relative;
        anchored->_referenceSet = true;
    }
}

void PhysicsWorld::EnableJoint(Joint2D& j) {
    FreshIfEmpty();
    TryCreateJoint(j);
}

void PhysicsWorld::ForgetHeld(Joint2D& j) {
    if (!j._held) return;
    // Flagged before Unhold, which clears both owner pointers.
    if (j._heldOwn) j._heldOwn->_parkCheck = true;
    if (j._heldOther) j._heldOther->_parkCheck = true;
    Unhold(j);
}

// Covers the real, held and pending states and does nothing in any other, so the disable, destroy
// and destructor paths can all call it in turn.
void PhysicsWorld::DisableJoint(Joint2D& j) {
    if (j._joint) {
        ForgetJoint(static_cast<b2Joint*>(j._joint));
        j._joint = nullptr;
    }
    ForgetHeld(j);
    if (j._pending) {
        j._pending = false;
        std::erase(_pendingJoints, &j);
    }
}

// Rebuilding is how a new anchor reaches Box2D, whose revolute joint has no anchor setter. The
// rebuilt joint counts as the newest on its bodies.
void PhysicsWorld::ReconnectJoint(Joint2D& j) {
    if (_stepping) return;
    if (j._joint) {
        ForgetJoint(static_cast<b2Joint*>(j._joint));
        j._joint = nullptr;
    }
    ForgetHeld(j);
    TryCreateJoint(j);
}

void PhysicsWorld::RetryPendingJoints() {
    // A nested call only requests another pass; erasing entries itself would shift the list under
    // the outer loop's index.
    if (_retrying) {
        _retryAgain = true;
        return;
    }
    _retrying = true;
    do {
        _retryAgain = false;
        // Indexed rather than iterated, since the list can grow and reallocate inside the loop.
        // After an erase the index stays put, because the next entry has moved into that slot.
        for (size_t i = 0; i < _pendingJoints.size();) {
            Joint2D* j = _pendingJoints[i];
            if (j->isActiveAndEnabled() && !j->isConnected()) TryCreateJoint(*j);
            if (j->isConnected() || !j->isActiveAndEnabled()) {
                j->_pending = false;
                // TryCreateJoint may have grown the list: find it again.
                auto it = std::find(_pendingJoints.begin(), _pendingJoints.end(), j);
                if (it != _pendingJoints.end()) _pendingJoints.erase(it);
                continue;
            }
            ++i;
        }
    } while (_retryAgain);
    _retrying = false;
}

// ---- Joint2D ----------------------------------------------------------------------------------

Joint2D::~Joint2D() {
    if (PhysicsWorld* w = PhysicsWorld::IfExists()) w->DisableJoint(*this);
}

void Joint2D::OnCreate() { PhysicsWorld::Get().CaptureReference(*this); }
void Joint2D::OnEnable() { PhysicsWorld::Get().EnableJoint(*this); }
void Joint2D::OnDisable() {
    if (PhysicsWorld* w = PhysicsWorld::IfExists()) w->DisableJoint(*this);
}
void Joint2D::OnDestroy() {
    if (PhysicsWorld* w = PhysicsWorld::IfExists()) w->DisableJoint(*this);
}

void Joint2D::Reconnect() {
    // With this cleared, a null connectedBody pins the joint to the world. The reference angle is
    // kept unless the connected body has changed.
    _hadConnected = false;
    _configured = false;  // auto-configured anchors and offsets follow the fields as they are now
    PhysicsWorld::Get().ReconnectJoint(*this);
}

Vec2 Joint2D::reactionForce() const {
    if (!_joint) return {};
    // Box2D turns the last step's impulse into a force with the inverse step: at 0.02 s the factor
    // is 50, so an impulse of 0.2 reads as 10. A held joint has no impulse and reports zero above.
    return V(static_cast<b2Joint*>(_joint)->GetReactionForce(1.f / Time::fixedDeltaTime()));
}

// The connected anchor is taken once when auto-configured, the reference angle once when the
// joint is first created (mirror-signed).
template <class Def>
void PhysicsWorld::ConfigureAnchorsAndReference(AnchoredJoint2D& joint, Def& def, b2Body* a, b2Body* b, float sign) {
    def.localAnchorA = Scaled(joint, joint.anchor);
    if (joint.autoConfigureConnectedAnchor && !joint._configured)
        joint.connectedAnchor = AutoConnectedAnchor(a, b, def.localAnchorA);
    joint._configured = true;
    // Reads connectedAnchor after the automatic value has been written to it.
    def.localAnchorB = AnchorOnB(b, joint.connectedAnchor);
    if (!joint._referenceSet) {
        joint._referenceAngle = sign * (b->GetAngle() - a->GetAngle()) * Mathf::Rad2Deg;
        joint._referenceSet = true;
    }
    // The sign is applied on storing and again here, so a sign of -1 cancels out: 30 degrees
    // between the bodies is stored as -30 and reaches Box2D as 30.
    def.referenceAngle = sign * joint._referenceAngle * Mathf::Deg2Rad;
}

// ---- HingeJoint2D -----------------------------------------------------------------------------

void* HingeJoint2D::Create(void* world, void* bodyA, void* bodyB) {
    auto* a = static_cast<b2Body*>(bodyA);
    auto* b = static_cast<b2Body*>(bodyB);
    const float sign = PhysicsWorld::MirrorSign(*this);
    b2RevoluteJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    PhysicsWorld::ConfigureAnchorsAndReference(*this, def, a, b, sign);
    // Filled in even when useLimits is off, so SetUseLimits can switch them on later without a
    // rebuild.
    const JointAngleLimits2D l = Ordered(*this, limits);
    def.enableLimit = useLimits;
    def.lowerAngle = l.min * Mathf::Deg2Rad;
    def.upperAngle = l.max * Mathf::Deg2Rad;
    def.enableMotor = useMotor;
    def.motorSpeed = SafeFloat(motor.motorSpeed, 0.f) * Mathf::Deg2Rad;
    def.maxMotorTorque = std::max(0.f, SafeFloat(motor.maxMotorTorque, 0.f));
    def.collideConnected = enableCollision;
    // Stored as a Joint2D*, so whoever reads the user data must cast back to exactly that type.
    def.userData.pointer = reinterpret_cast<uintptr_t>(static_cast<Joint2D*>(this));
    return PhysicsWorld::MakeJoint(*this, world, def);
}

// The field keeps the values as given. An unconnected joint picks them up at its next Create, a
// held one has its definition edited so that Realize uses them, and a real one is told directly.
void HingeJoint2D::SetLimits(JointAngleLimits2D l) {
    limits = l;
    if (!isConnected()) return;
    const JointAngleLimits2D o = Ordered(*this, l);
    if (held()) {
        HeldRevolute(heldDef())->lowerAngle = o.min * Mathf::Deg2Rad;
        HeldRevolute(heldDef())->upperAngle = o.max * Mathf::Deg2Rad;
        return;
    }
    Revolute(native())->SetLimits(o.min * Mathf::Deg2Rad, o.max * Mathf::Deg2Rad);
}

void HingeJoint2D::SetUseLimits(bool use) {
    useLimits = use;
    if (held()) HeldRevolute(heldDef())->enableLimit = use;
    else if (isConnected()) Revolute(native())->EnableLimit(use);
}

void HingeJoint2D::SetAnchor(Vec2 a) {
    anchor = a;
    // Makes the rebuild measure the connected anchor again from the bodies' current poses.
    if (autoConfigureConnectedAnchor) _configured = false;
    if (isActiveAndEnabled()) PhysicsWorld::Get().ReconnectJoint(*this);
}

void HingeJoint2D::SetConnectedAnchor(Vec2 a) {
    connectedAnchor = a;
    // Left on, automatic configuration could overwrite the given anchor at a later rebuild.
    autoConfigureConnectedAnchor = false;
    if (isActiveAndEnabled()) PhysicsWorld::Get().ReconnectJoint(*this);
}

void HingeJoint2D::SetMotor(JointMotor2D m) {
    motor = m;
    if (!isConnected()) return;
    if (held()) {
        HeldRevolute(heldDef())->motorSpeed = SafeFloat(m.motorSpeed, 0.f) * Mathf::Deg2Rad;
        HeldRevolute(heldDef())->maxMotorTorque = std::max(0.f, SafeFloat(m.maxMotorTorque, 0.f));
        return;
    }
    Revolute(native())->SetMotorSpeed(SafeFloat(m.motorSpeed, 0.f) * Mathf::Deg2Rad);
    Revolute(native())->SetMaxMotorTorque(std::max(0.f, SafeFloat(m.maxMotorTorque, 0.f)));
}

void HingeJoint2D::SetUseMotor(bool use) {
    useMotor = use;
    if (held()) HeldRevolute(heldDef())->enableMotor = use;
    else if (isConnected()) Revolute(native())->EnableMotor(use);
}


// A held joint has no Box2D object to ask, so the same formula is applied to its definition: B at
// 50, A at 10 and a reference of 30 degrees give 10. An unconnected joint uses the components'
// rotations, taking the ground as 0, and reports 0 while no reference is set.
float HingeJoint2D::jointAngle() const {
    if (held()) {
        const b2RevoluteJointDef* d = HeldRevolute(heldDef());
        PhysicsWorld::Get().FlushHeld(d->bodyA);
        PhysicsWorld::Get().FlushHeld(d->bodyB);
        return (d->bodyB->GetAngle() - d->bodyA->GetAngle() - d->referenceAngle) * Mathf::Rad2Deg;
    }
    if (isConnected()) {
        PhysicsWorld::Get().FlushHeld(Revolute(native())->GetBodyA());
        PhysicsWorld::Get().FlushHeld(Revolute(native())->GetBodyB());
        return Revolute(native())->GetJointAngle() * Mathf::Rad2Deg;
    }
    const Rigidbody2D* own = attachedRigidbody();
    if (!own) return 0.f;
    const Rigidbody2D* other = connectedBody.Get();
    const float relative = (other ? other->rotation() : 0.f) - own->rotation();
    return _referenceSet ? relative - referenceAngle() : 0.f;
}

// ---- FixedJoint2D -----------------------------------------------------------------------------

void* FixedJoint2D::Create(void* world, void* bodyA, void* bodyB) {
    auto* a = static_cast<b2Body*>(bodyA);
    auto* b = static_cast<b2Body*>(bodyB);
    const float sign = PhysicsWorld::MirrorSign(*this);
    b2WeldJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    PhysicsWorld::ConfigureAnchorsAndReference(*this, def, a, b, sign);
    const float hz = SafeFloat(frequency, 0.f);
    // At zero frequency the stiffness stays at its default of 0, which Box2D's weld joint treats
    // as rigid.
    if (hz > 0.f) b2AngularStiffness(def.stiffness, def.damping, hz, std::max(0.f, SafeFloat(dampingRatio, 0.f)), a, b);
    def.collideConnected = enableCollision;
    def.userData.pointer = reinterpret_cast<uintptr_t>(static_cast<Joint2D*>(this));
    return PhysicsWorld::MakeJoint(*this, world, def);
}

float AnchoredJoint2D::referenceAngle() const { return PhysicsWorld::MirrorSign(*this) * _referenceAngle; }

// ---- RelativeJoint2D --------------------------------------------------------------------------

void* RelativeJoint2D::Create(void* world, void* bodyA, void* bodyB) {
    auto* a = static_cast<b2Body*>(bodyA);
    auto* b = static_cast<b2Body*>(bodyB);
    const float sign = PhysicsWorld::MirrorSign(*this);
    if (autoConfigureOffset && !_configured) {
        // Position of b in a's frame, stored without scale; Scaled below puts the scale back for
        // Box2D.
        linearOffset = Unscaled(*this, a->GetLocalPoint(b->GetPosition()));
        angularOffset = sign * (b->GetAngle() - a->GetAngle()) * Mathf::Rad2Deg;
    }
    _configured = true;
    b2MotorJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.linearOffset = Scaled(*this, linearOffset);
    def.angularOffset = sign * SafeFloat(angularOffset, 0.f) * Mathf::Deg2Rad;
    def.maxForce = std::max(0.f, SafeFloat(maxForce, 0.f));
    def.maxTorque = std::max(0.f, SafeFloat(maxTorque, 0.f));
    // Box2D expects a factor from 0 to 1. A non-finite value falls back to 0.3, the library's own
    // default.
    def.correctionFactor = Mathf::Clamp01(SafeFloat(correctionScale, 0.3f));
    def.collideConnected = enableCollision;
    def.userData.pointer = reinterpret_cast<uintptr_t>(static_cast<Joint2D*>(this));
    return PhysicsWorld::MakeJoint(*this, world, def);
}
