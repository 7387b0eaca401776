// Rigidbody2D: the component side of a Box2D body.
#include "platform/physics/box2d/physics_world.h"

#include "platform/log.h"

#include <cmath>

using namespace b2conv;

namespace {
// Null while the component has no Box2D body; callers test for that.
b2Body* BodyOf(const Rigidbody2D& rb) { return static_cast<b2Body*>(rb.native()); }

// A parked body's pose and velocities while the step holds them (null: its Box2D body has them).
const ParkedBody* Held(const Rigidbody2D& rb) {
    const PhysicsWorld* w = PhysicsWorld::IfExists();
    return w ? w->HeldStateOf(rb) : nullptr;
}

// Before a change made straight to the Box2D body: it takes the held values back first.
b2Body* Released(const Rigidbody2D& rb) {
    b2Body* b = BodyOf(rb);
    if (b) PhysicsWorld::Get().ReleaseHeld(b);
    return b;
}

// Hands `ok` back unchanged, so a setter can warn and bail out in a single condition. Box2D would
// carry a NaN on into later poses and contacts.
bool Check(const Rigidbody2D& rb, bool ok, const char* what) {
    if (!ok) Log::Warning("Physics: Rigidbody2D on '{}': non-finite {} ignored.", rb.name(), what);
    return ok;
}
}  // namespace

Rigidbody2D::~Rigidbody2D() {
    // The world may already be gone when the component dies, and then there is no body left to
    // take down. Asking with Get here is avoided for that reason.
    if (PhysicsWorld* w = PhysicsWorld::IfExists()) w->DestroyBodyQuietly(*this);
}

void Rigidbody2D::OnEnable() { PhysicsWorld::Get().EnsureBody(*this); }
void Rigidbody2D::OnDisable() {
    if (PhysicsWorld* w = PhysicsWorld::IfExists()) w->DestroyBody(*this);
}
void Rigidbody2D::OnDestroy() {
    if (PhysicsWorld* w = PhysicsWorld::IfExists()) w->DestroyBody(*this);
}

void Rigidbody2D::SetType(BodyType type) {
    bodyType = type;
    if (!_body) return;
    PhysicsWorld::Get().ApplyType(*this);
    // A static body does not follow move targets, so one queued under the old type is dropped
    // rather than left to act after a later change of type.
    if (type == BodyType::Static) _hasMoveTarget = _moveX = _moveY = _moveRotation = false;
}

// Gives the address of whichever object holds the state now: the ParkedBody while values are held,
// else the Box2D body, or null without a body. The two have different types, so the pointer tells
// sources apart and must not be cast blindly.
const void* Rigidbody2D::stateSource() const {
    if (!_body) return nullptr;
    if (const ParkedBody* h = _parked ? Held(*this) : nullptr) return h;
    return _body;
}

// Three sources are tried in order: the transform without a body, the held pose of a parked body,
// then Box2D. The cheap _parked flag spares other bodies the lookup.
Vec2 Rigidbody2D::position() const {
    if (!_body) return transform().position();
    if (const ParkedBody* h = _parked ? Held(*this) : nullptr) return V(h->heldPosition);
    return V(BodyOf(*this)->GetPosition());
}

float Rigidbody2D::rotation() const {
    if (!_body) return transform().rotation();
    // Held angles are in radians like Box2D's own, so both paths convert to degrees.
    if (const ParkedBody* h = _parked ? Held(*this) : nullptr) return h->heldAngle * Mathf::Rad2Deg;
    return BodyOf(*this)->GetAngle() * Mathf::Rad2Deg;
}

void Rigidbody2D::SetPosition(Vec2 p) {
    if (!Check(*this, Finite(p), "position")) return;
    _gameMoved = true;
    if (b2Body* b = Released(*this)) {
        // Released has run by now, so GetAngle gives the current angle. Without it the new
        // position would be paired with the angle Box2D had before the values were held.
        b->SetTransform(B(p), b->GetAngle());
        PhysicsWorld::Get().RefreshParked(*this);
    } else {
        transform().SetPosition(p);
    }
}

void Rigidbody2D::SetRotation(float degrees) {
    if (!Check(*this, Finite(degrees), "rotation")) return;
    _gameMoved = true;
    if (b2Body* b = Released(*this)) {
        b->SetTransform(b->GetPosition(), degrees * Mathf::Deg2Rad);
        PhysicsWorld::Get().RefreshParked(*this);
    } else {
        transform().SetRotation(degrees);
    }
}

void Rigidbody2D::MovePosition(Vec2 p) {
    _gameMoved = true;
    // The three flags choose x, y and rotation, in that order; the value of an axis not chosen is
    // a filler zero. MovePositionX thus passes true, false, false and leaves y and the rotation
    // out of the request.
    if (Check(*this, Finite(p), "move target")) PhysicsWorld::QueueMove(*this, true, true, false, p, 0.f);
}

void Rigidbody2D::MoveRotation(float degrees) {
    _gameMoved = true;
    if (Check(*this, Finite(degrees), "move rotation")) PhysicsWorld::QueueMove(*this, false, false, true, {}, degrees);
}

void Rigidbody2D::MovePositionX(float x) {
    _gameMoved = true;
    if (Check(*this, Finite(x), "move target")) PhysicsWorld::QueueMove(*this, true, false, false, {x, 0.f}, 0.f);
}

void Rigidbody2D::MovePositionY(float y) {
    _gameMoved = true;
    if (Check(*this, Finite(y), "move target")) PhysicsWorld::QueueMove(*this, false, true, false, {0.f, y}, 0.f);
}

Vec2 Rigidbody2D::velocity() const {
    if (!_body) return {};
    if (const ParkedBody* h = _parked ? Held(*this) : nullptr) return V(h->heldVelocity);
    return V(BodyOf(*this)->GetLinearVelocity());
}

void Rigidbody2D::SetVelocity(Vec2 v) {
    if (!Check(*this, Finite(v), "velocity")) return;
    // A non-zero component marks the body as driven, and setting a zero velocity clears the mark
    // again.
    _linearDriven = v.x != 0.f || v.y != 0.f;
    if (b2Body* b = Released(*this)) b->SetLinearVelocity(B(v));
}

float Rigidbody2D::angularVelocity() const {
    if (!_body) return 0.f;
    if (const ParkedBody* h = _parked ? Held(*this) : nullptr) return h->heldAngularVelocity * Mathf::Rad2Deg;
    return BodyOf(*this)->GetAngularVelocity() * Mathf::Rad2Deg;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
    if (!Check(*this, Finite(degreesPerSecond), "angular velocity")) return;
    _angularDriven = degreesPerSecond != 0.f;
    if (b2Body* b = Released(*this)) b->SetAngularVelocity(degreesPerSecond * Mathf::Deg2Rad);
}

Vec2 Rigidbody2D::GetPointVelocity(Vec2 worldPoint) const {
    if (b2Body* b = BodyOf(*this)) {
        // Box2D works this out from its own velocity, turn rate and centre, so held values have to
        // be flushed to the body before it is asked.
        PhysicsWorld::Get().FlushHeld(b);
        return V(b->GetLinearVelocityFromWorldPoint(B(worldPoint)));
    }
    return {};
}

void Rigidbody2D::AddForce(Vec2 force, ForceMode mode) {
    b2Body* b = BodyOf(*this);
    if (!b || !Check(*this, Finite(force), "force")) return;
    // An impulse changes the velocity at once, while a force is gathered and acts over the next
    // step. The final true wakes a sleeping body, which would otherwise ignore the push.
    if (mode == ForceMode::Impulse) b->ApplyLinearImpulseToCenter(B(force), true);
    else b->ApplyForceToCenter(B(force), true);
}

void Rigidbody2D::AddForceAtPosition(Vec2 force, Vec2 worldPoint, ForceMode mode) {
    b2Body* b = BodyOf(*this);
    if (!b || !Check(*this, Finite(force) && Finite(worldPoint), "force")) return;
    // A push off the centre of mass also turns the body; both points and forces are in world
    // coordinates.
    if (mode == ForceMode::Impulse) b->ApplyLinearImpulse(B(force), B(worldPoint), true);
    else b->ApplyForce(B(force), B(worldPoint), true);
}

void Rigidbody2D::AddTorque(float torque, ForceMode mode) {
    b2Body* b = BodyOf(*this);
    if (!b || !Check(*this, Finite(torque), "torque")) return;
    if (mode == ForceMode::Impulse) b->ApplyAngularImpulse(torque, true);
    else b->ApplyTorque(torque, true);
}

void Rigidbody2D::SetMass(float m) {
    mass = m;
    if (_body) PhysicsWorld::Get().ApplyMass(*this);
}

void Rigidbody2D::SetGravityScale(float g) {
    if (!Check(*this, Finite(g), "gravity scale")) return;
    gravityScale = g;
    if (_body) PhysicsWorld::Get().ApplyGravityScale(*this);
}

void Rigidbody2D::SetFreezeRotation(bool freeze) {
    freezeRotation = freeze;
    b2Body* b = BodyOf(*this);
    // Setting the same value again must not stop the body's turn, so an unchanged flag ends here.
    if (!b || b->IsFixedRotation() == freeze) return;
    PhysicsWorld::Get().ReleaseHeld(b);  // freeing or fixing the rotation stops the body's turn
    b->SetFixedRotation(freeze);
    // SetFixedRotation makes Box2D recompute the mass from the fixtures, so the component's own
    // mass settings have to be applied again afterwards.
    PhysicsWorld::Get().ApplyMass(*this);
}

Vec2 Rigidbody2D::worldCenterOfMass() const {
    if (!_body) return transform().position();
    if (const ParkedBody* h = _parked ? Held(*this) : nullptr) return V(h->heldCentre);
    return V(BodyOf(*this)->GetWorldCenter());
}

float Rigidbody2D::inertia() const {
    b2Body* b = BodyOf(*this);
    if (!b) return 0.f;
    const b2Vec2 lc = b->GetLocalCenter();
    // Box2D reports inertia about the body's origin; taking off mass times the squared centre
    // offset moves it to the centre of mass. With mass 2, centre (3, 0) and a reported 20, the
    // result is 20 - 2 * 9 = 2.
    return b->GetInertia() - b->GetMass() * b2Dot(lc, lc);
}
