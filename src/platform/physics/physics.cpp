// The engine-independent part of physics.h: editor fields and layer masks. Everything that
// touches Box2D lives in platform/box2d/.
#include "platform/physics/physics.h"

#include "platform/assets.h"
#include "platform/fields.h"
#include "platform/log.h"

// Starts from an empty mask, because a default LayerMask holds every layer, and adds one bit per
// name found. An empty list, or one with only unknown names, gives a mask that contains no layer;
// a repeated name changes nothing.
LayerMask LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    LayerMask m{0u};
    for (std::string_view name : names) {
        const int layer = Assets::LayerFromName(name);
        // Checked before the shift below, since shifting a 32-bit value by a negative count or by
        // 32 or more is undefined.
        if (layer < 0 || layer >= 32) {
            Log::Warning("LayerMask.GetMask: unknown layer '{}'.", name);
            continue;
        }
        // Layers 3 and 5 give 8 | 32 = 40.
        m.bits |= 1u << layer;
    }
    return m;
}

void Rigidbody2D::Inspect(Fields& f) {
    f.Enum("bodyType", bodyType,
           {{"Dynamic", BodyType::Dynamic}, {"Kinematic", BodyType::Kinematic}, {"Static", BodyType::Static}});
    f("mass", mass);
    f("gravityScale", gravityScale);
    f("linearDamping", linearDamping);
    f("angularDamping", angularDamping);
    f("freezeRotation", freezeRotation);
    f("continuous", continuous);
    f("useFullKinematicContacts", useFullKinematicContacts);
}

// The shape classes call this first, so the shared fields come before their own. It rebuilds no
// fixtures: a value written through `f` at run time still needs Rebuild().
void Collider2D::Inspect(Fields& f) {
    f("isTrigger", isTrigger);
    f("offset", offset);
    f("friction", friction);
    f("bounciness", bounciness);
    f("density", density);
}

void BoxCollider2D::Inspect(Fields& f) {
    Collider2D::Inspect(f);
    f("size", size);
    f("edgeRadius", edgeRadius);
}

void CircleCollider2D::Inspect(Fields& f) {
    Collider2D::Inspect(f);
    f("radius", radius);
}

void CapsuleCollider2D::Inspect(Fields& f) {
    Collider2D::Inspect(f);
    f("size", size);
    f.Enum("direction", direction, {{"Vertical", CapsuleDirection::Vertical}, {"Horizontal", CapsuleDirection::Horizontal}});
}

void PolygonCollider2D::Inspect(Fields& f) {
    Collider2D::Inspect(f);
    f("points", points);
}

void EdgeCollider2D::Inspect(Fields& f) {
    Collider2D::Inspect(f);
    f("points", points);
    f("edgeRadius", edgeRadius);
}

// Leaves a live joint as it is; fields written here directly take effect through Reconnect().
void Joint2D::Inspect(Fields& f) {
    f("connectedBody", connectedBody);
    f("enableCollision", enableCollision);
}

// Passes both limits as they stand, without ordering them.
void JointAngleLimits2D::Inspect(Fields& f) {
    f("min", min);
    f("max", max);
}

void JointMotor2D::Inspect(Fields& f) {
    f("motorSpeed", motorSpeed);
    f("maxMotorTorque", maxMotorTorque);
}

// The captured reference angle is not among the fields, so it can't be edited here.
void AnchoredJoint2D::Inspect(Fields& f) {
    Joint2D::Inspect(f);
    f("anchor", anchor);
    f("connectedAnchor", connectedAnchor);
    f("autoConfigureConnectedAnchor", autoConfigureConnectedAnchor);
}

void HingeJoint2D::Inspect(Fields& f) {
    AnchoredJoint2D::Inspect(f);
    // The switches are separate from their values, so limits and motor keep their numbers while
    // off.
    f("useLimits", useLimits);
    f("limits", limits);
    f("useMotor", useMotor);
    f("motor", motor);
}

void FixedJoint2D::Inspect(Fields& f) {
    AnchoredJoint2D::Inspect(f);
    f("frequency", frequency);
    f("dampingRatio", dampingRatio);
}

// Builds on Joint2D directly, because this joint is placed by offsets and has no anchors.
void RelativeJoint2D::Inspect(Fields& f) {
    Joint2D::Inspect(f);
    f("linearOffset", linearOffset);
    f("angularOffset", angularOffset);
    f("autoConfigureOffset", autoConfigureOffset);
    f("maxForce", maxForce);
    f("maxTorque", maxTorque);
    f("correctionScale", correctionScale);
}
