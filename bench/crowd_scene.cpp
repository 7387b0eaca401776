/*
 * Builds a seeded crowd of enemy characters on flat ground, and keeps a second, bare Box2D world
 * that replays what the game's bodies did. Build makes the scene, Steer sends the characters one
 * way and TearDown ends it. The Floor constructor copies bodies, fixtures and joints out of the
 * game's world. Record then appends the game's present poses and joint changes, and StepNext turns
 * the next recorded poses into velocities and times one Box2D step. Record must run after a game
 * step and before the StepNext that replays it, while the copied bodies still exist in the game's
 * world.
 */
#include "crowd_scene.h"

#include "characters/body/character.h"
#include "characters/body/character_movement.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/base/random.h"
#include "platform/physics/box2d/physics_world.h"
#include "platform/loop.h"
#include "platform/physics/physics.h"
#include "platform/render.h"
#include "platform/render_backend.h"
#include "platform/world.h"

#include <box2d/box2d.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <unistd.h>
#include <unordered_map>

namespace BenchCrowd {
namespace {
constexpr float kSpacing = 1.5f;
// Must equal the time between two recorded poses, because StepNext divides distances by it to get
// velocities.
constexpr float kStep = 0.02f;
// On a step where the game re-created joints (a rig turning round is mirrored in place), a body
// that moved further than this was teleported, not driven.
constexpr float kTeleportDistance = 0.3f;
// About 46 degrees.
constexpr float kTeleportAngle = 0.8f;  // radians
}

// Takes the second number of statm, the resident pages, times the page size: 25600 pages of 4096
// bytes make 100 MiB. Returns 0 when the file can't be opened or parsed.
uint64_t ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    if (read != 2) return 0;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// The result can be shorter than count, when the template is absent or an instance has no
// Character, so the caller has to compare the sizes.
std::vector<Character*> Build(int count) {
    World::Reset();
    // Seeded, so every run (and a profiler's) plays the same crowd: blinks, skins and the like.
    Random::Seed(20261228u + static_cast<uint32_t>(count));
    RegisterGameTypes();
    PlayerManager::ResetStatics();
    // Graphics may still be up from an earlier Build; after TearDown they are started again here.
    if (!Graphics::Ready()) Graphics::Init(MakeHeadlessRenderer(1280, 592));
    GameObject* cam = CreateGameObject("Main Camera");
    cam->AddComponent<Camera>()->orthographicSize = 7.f;
    cam->transform().SetPosition({0.f, 3.f});

    // Ten characters give 15 + 60 = 75 units of ground. The outermost stand 6.75 from the middle,
    // which leaves 30.75 to walk on each side.
    const float width = static_cast<float>(count) * kSpacing + 60.f;
    GameObject* ground = CreateGameObject("Ground");
    ground->SetLayer(Assets::LayerFromName("Ground"));
    auto* box = ground->AddComponent<BoxCollider2D>();
    box->SetSize({width, 10.f});
    // Half the height of 10 is 5, so this offset puts the top of the box level with the ground
    // object's own position.
    box->offset = {0.f, -5.f};
    box->SetEnabled(false);
    box->SetEnabled(true);  // rebuild with the offset

    std::vector<Character*> crowd;
    crowd.reserve(static_cast<size_t>(count));
    const Template* t = Assets::GetTemplate("characters/enemy");
    if (!t) {
        std::fprintf(stderr, "no characters/enemy template\n");
        return crowd;
    }
    for (int i = 0; i < count; ++i) {
        // Centres the row on x = 0: three characters stand at -1.5, 0 and 1.5.
        const float x = (static_cast<float>(i) - 0.5f * static_cast<float>(count - 1)) * kSpacing;
        GameObject* go = Assets::Instantiate(*t, {x, 0.3f});
        Character* c = go ? go->GetComponent<Character>() : nullptr;
        if (c) crowd.push_back(c);
    }
    return crowd;
}

// Direction is -1 or 1 in the bench: it scales both the aim offset and the walk command. The aim
// point is a fixed place in the world, so a walking character gets closer to it until the caller
// writes a new one.
void Steer(const std::vector<Character*>& crowd, float direction) {
    for (Character* c : crowd) {
        c->AimMode = AimMode::WorldPoint;
        const Vec2 p = c->LowerTorso.transform()->position();
        c->AimWorldPoint = {p.x + 5.f * direction, p.y + 0.5f};
        if (c->Movement) c->Movement->Move(direction);
    }
}

void TearDown() {
    World::Reset();
    Graphics::Shutdown();
}

// The game filters pairs by its layer matrix and keeps the parts of one rig apart; the floor
// does the same from tables built at copy time (fixture user data: layer; body user data: rig).
class FloorFilter final : public b2ContactFilter {
public:
    // Indexed by layer on both sides, and filled once by the Floor constructor; a later change to
    // the game's layer matrix does not reach it.
    std::array<std::array<bool, 32>, 32> ignored{};
    // Overriding this replaces Box2D's default test, so the category and mask bits copied onto the
    // fixtures play no part in the answer.
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        const uintptr_t la = a->GetUserData().pointer, lb = b->GetUserData().pointer;
        // The range check guards the table: a pair with a layer of 32 or more skips the lookup and
        // goes on to the rig test.
        if (la < 32 && lb < 32 && ignored[la][lb]) return false;
        const uintptr_t ga = a->GetBody()->GetUserData().pointer, gb = b->GetBody()->GetUserData().pointer;
        // Rig 0 means a static body, which belongs to no rig. Without the test for 0, two bodies
        // tagged 0 would count as parts of one rig.
        return !(ga != 0 && ga == gb);
    }
};

// What the floor needs to rebuild one joint the way the game has it now.
struct JointDesc {
    b2JointType type = e_unknownJoint;
    b2Body* a = nullptr;  // the floor's bodies
    b2Body* b = nullptr;
    b2Vec2 anchorA{0.f, 0.f}, anchorB{0.f, 0.f};
    float reference = 0.f;
    bool limit = false, motor = false, collideConnected = false;
    float lower = 0.f, upper = 0.f, motorSpeed = 0.f, maxTorque = 0.f;
    float stiffness = 0.f, damping = 0.f, length = 0.f, minLength = 0.f, maxLength = 0.f;

    // Compares what can't be altered through ApplyDrive, so a difference here means the joint has
    // to be destroyed and made again. Floats are compared exactly, since an untouched joint
    // reports the same values each time.
    bool SameFrame(const JointDesc& o) const {
        return type == o.type && a == o.a && b == o.b && anchorA == o.anchorA && anchorB == o.anchorB &&
               reference == o.reference && collideConnected == o.collideConnected && stiffness == o.stiffness &&
               damping == o.damping && length == o.length && minLength == o.minLength && maxLength == o.maxLength;
    }
    // Compares the values ApplyDrive can set on a living joint.
    bool SameDrive(const JointDesc& o) const {
        return limit == o.limit && motor == o.motor && lower == o.lower && upper == o.upper &&
               motorSpeed == o.motorSpeed && maxTorque == o.maxTorque;
    }
};

// The game keeps a joint component while its Box2D joint comes and goes; that component is
// the joint's identity across re-creations.
uintptr_t KeyOf(b2Joint* j) {
    // Without an owner the joint's own address serves as the key, which identifies it only for as
    // long as that Box2D joint lives.
    const uintptr_t owner = j->GetUserData().pointer;
    return owner ? owner : reinterpret_cast<uintptr_t>(j);
}

// Fills d with the floor's bodies in place of the game's, so it can go straight to CreateJoint.
// Returns false when either body has no copy or the type is not one of the three handled; d is
// then not to be used.
bool Describe(b2Joint* j, const std::unordered_map<b2Body*, b2Body*>& copy, JointDesc& d) {
    const auto a = copy.find(j->GetBodyA());
    const auto b = copy.find(j->GetBodyB());
    if (a == copy.end() || b == copy.end()) return false;
    // Clears what an earlier use left behind, so the fields a joint type doesn't have stay at
    // their defaults and compare equal later.
    d = JointDesc{};
    d.type = j->GetType();
    d.a = a->second;
    d.b = b->second;
    d.collideConnected = j->GetCollideConnected();
    switch (j->GetType()) {
        case e_revoluteJoint: {
            auto* r = static_cast<b2RevoluteJoint*>(j);
            d.anchorA = r->GetLocalAnchorA();
            d.anchorB = r->GetLocalAnchorB();
            d.reference = r->GetReferenceAngle();
            d.limit = r->IsLimitEnabled();
            d.lower = r->GetLowerLimit();
            d.upper = r->GetUpperLimit();
            d.motor = r->IsMotorEnabled();
            d.motorSpeed = r->GetMotorSpeed();
            d.maxTorque = r->GetMaxMotorTorque();
            return true;
        }
        case e_weldJoint: {
            auto* w = static_cast<b2WeldJoint*>(j);
            d.anchorA = w->GetLocalAnchorA();
            d.anchorB = w->GetLocalAnchorB();
            d.reference = w->GetReferenceAngle();
            d.stiffness = w->GetStiffness();
            d.damping = w->GetDamping();
            return true;
        }
        case e_distanceJoint: {
            auto* s = static_cast<b2DistanceJoint*>(j);
            d.anchorA = s->GetLocalAnchorA();
            d.anchorB = s->GetLocalAnchorB();
            d.length = s->GetLength();
            d.minLength = s->GetMinLength();
            d.maxLength = s->GetMaxLength();
            d.stiffness = s->GetStiffness();
            d.damping = s->GetDamping();
            return true;
        }
        default: return false;
    }
}

// A joint the game holds outside Box2D, from the definition it would be made with.
bool Describe(const b2JointDef& j, const std::unordered_map<b2Body*, b2Body*>& copy, JointDesc& d) {
    const auto a = copy.find(j.bodyA);
    const auto b = copy.find(j.bodyB);
    if (a == copy.end() || b == copy.end()) return false;
    d = JointDesc{};
    d.type = j.type;
    d.a = a->second;
    d.b = b->second;
    d.collideConnected = j.collideConnected;
    // The fields filled per type must match those of the other overload. A joint that passes
    // between Box2D and the held set under one key then compares equal, and is not rebuilt for
    // nothing.
    switch (j.type) {
        case e_revoluteJoint: {
            // The cast is valid because the type value tells which derived definition this is.
            const auto& r = static_cast<const b2RevoluteJointDef&>(j);
            d.anchorA = r.localAnchorA;
            d.anchorB = r.localAnchorB;
            d.reference = r.referenceAngle;
            d.limit = r.enableLimit;
            d.lower = r.lowerAngle;
            d.upper = r.upperAngle;
            d.motor = r.enableMotor;
            d.motorSpeed = r.motorSpeed;
            d.maxTorque = r.maxMotorTorque;
            return true;
        }
        case e_weldJoint: {
            const auto& w = static_cast<const b2WeldJointDef&>(j);
            d.anchorA = w.localAnchorA;
            d.anchorB = w.localAnchorB;
            d.reference = w.referenceAngle;
            d.stiffness = w.stiffness;
            d.damping = w.damping;
            return true;
        }
        case e_distanceJoint: {
            const auto& s = static_cast<const b2DistanceJointDef&>(j);
            d.anchorA = s.localAnchorA;
            d.anchorB = s.localAnchorB;
            d.length = s.length;
            d.minLength = s.minLength;
            d.maxLength = s.maxLength;
            d.stiffness = s.stiffness;
            d.damping = s.damping;
            return true;
        }
        default: return false;
    }
}

// Every joint of the game's world with its key: Box2D's, and for the floor as things were
// before joints were held, those the game holds outside Box2D too.
template <class F>
void ForEachJoint(b2World& src, bool withHeld, const std::unordered_map<b2Body*, b2Body*>& copy, F&& f) {
    // The callback also gets the joints that couldn't be described, with the flag false, so that
    // it can count them.
    for (b2Joint* j = src.GetJointList(); j; j = j->GetNext()) {
        JointDesc d;
        f(KeyOf(j), Describe(j, copy, d), d);
    }
    if (!withHeld) return;
    // The lambda below captures nothing, so the body map and the callback reach it through the
    // void pointer. Both live in this stack frame, which lasts for the whole walk.
    struct Context {
        const std::unordered_map<b2Body*, b2Body*>* copy;
        F* f;
    } context{&copy, &f};
    PhysicsWorld::Get().ForEachHeldJoint(
        [](const b2JointDef& def, void* p) {
            auto& c = *static_cast<Context*>(p);
            JointDesc d;
            (*c.f)(def.userData.pointer, Describe(def, *c.copy, d), d);
        },
        &context);
}

// The bodies in d must belong to this world. The cases mirror the types Describe accepts, so a
// description it returned true for does not end in the null default.
b2Joint* CreateJoint(b2World& world, const JointDesc& d) {
    switch (d.type) {
        case e_revoluteJoint: {
            b2RevoluteJointDef def;
            def.bodyA = d.a;
            def.bodyB = d.b;
            def.localAnchorA = d.anchorA;
            def.localAnchorB = d.anchorB;
            def.referenceAngle = d.reference;
            def.enableLimit = d.limit;
            def.lowerAngle = d.lower;
            def.upperAngle = d.upper;
            def.enableMotor = d.motor;
            def.motorSpeed = d.motorSpeed;
            def.maxMotorTorque = d.maxTorque;
            def.collideConnected = d.collideConnected;
            return world.CreateJoint(&def);
        }
        case e_weldJoint: {
            b2WeldJointDef def;
            def.bodyA = d.a;
            def.bodyB = d.b;
            def.localAnchorA = d.anchorA;
            def.localAnchorB = d.anchorB;
            def.referenceAngle = d.reference;
            def.stiffness = d.stiffness;
            def.damping = d.damping;
            def.collideConnected = d.collideConnected;
            return world.CreateJoint(&def);
        }
        case e_distanceJoint: {
            b2DistanceJointDef def;
            def.bodyA = d.a;
            def.bodyB = d.b;
            def.localAnchorA = d.anchorA;
            def.localAnchorB = d.anchorB;
            def.length = d.length;
            def.minLength = d.minLength;
            def.maxLength = d.maxLength;
            def.stiffness = d.stiffness;
            def.damping = d.damping;
            def.collideConnected = d.collideConnected;
            return world.CreateJoint(&def);
        }
        default: return nullptr;
    }
}

// Limits and motor change in place, as the game changes them.
void ApplyDrive(b2Joint* j, const JointDesc& d) {
    // Only revolute descriptions carry limits and a motor; for the other types those fields keep
    // their defaults and there is nothing to set.
    if (d.type != e_revoluteJoint) return;
    auto* r = static_cast<b2RevoluteJoint*>(j);
    r->EnableLimit(d.limit);
    r->SetLimits(d.lower, d.upper);
    r->EnableMotor(d.motor);
    r->SetMotorSpeed(d.motorSpeed);
    r->SetMaxMotorTorque(d.maxTorque);
}

// Recording appends to the vectors, and replay reads them with two cursors, next for poses and
// change for joints. The two sides share no position, so recording may run several steps ahead.
struct Floor::Impl {
    struct Driven {
        // Belongs to the game's world and is only read from; the copy belongs to the floor's
        // world.
        b2Body* source;
        b2Body* copy;
    };
    struct Pose {
        // The centre of mass in world space, not the body's origin, because Box2D's linear
        // velocity is that of the centre.
        b2Vec2 center;
        float angle;
    };
    std::unique_ptr<b2World> world;
    FloorFilter filter;
    b2World* source = nullptr;
    // The count at copy time; Record refuses to go on once the game's count differs.
    int sourceBodies = 0;
    Floor::Kind kind = Floor::Kind::Current;
    std::vector<Driven> driven;  // every non-static body
    std::vector<Pose> poses;     // recorded steps, driven.size() per step
    std::vector<uint8_t> enabled;  // recorded steps: whether the game had the body switched on
    int next = 0;                  // the next recorded step to replay
    size_t change = 0;             // the next joint change to replay
    int teleports = 0;
    // Joints: the floor's copy per game joint, the game's joints as last recorded, and what
    // changed before each recorded step (a rig turning round re-creates its joints mirrored).
    struct JointChange {
        // Changes are appended in rising step order, which lets StepNext walk them with a single
        // cursor.
        int step;
        uintptr_t key;
        bool removed;
        JointDesc desc;
    };
    // Holds the static bodies too, so a joint that ties a limb to the ground can be described.
    std::unordered_map<b2Body*, b2Body*> copyOf;
    // A removed joint keeps its key here with a null pointer.
    std::unordered_map<uintptr_t, b2Joint*> joints;
    // Kept apart from built because the game's joints may already have changed in steps the floor
    // has not replayed.
    std::unordered_map<uintptr_t, JointDesc> described;  // the game's, as last recorded
    std::unordered_map<uintptr_t, JointDesc> built;      // the floor's, as replayed so far
    std::unordered_map<uintptr_t, int> seen;  // scratch: key -> record stamp
    std::vector<JointChange> changes;
    std::vector<bool> jumped;  // per step: the game re-created joints (a rig was mirrored in place)
    // Goes up by one per Record. A key whose seen value lags behind it was not met in the latest
    // walk over the joints.
    int stamp = 0;
};

// Copies in the order the parts depend on each other: world settings and filter, then bodies with
// their fixtures, then the joints, which need both of their bodies to exist.
Floor::Floor(Kind kind) : _impl(std::make_unique<Impl>()) {
    _impl->kind = kind;
    PhysicsWorld::Get().FlushParked();  // parked limbs' Box2D bodies take the poses the game holds
    b2World& src = PhysicsWorld::Get().world();
    _impl->world = std::make_unique<b2World>(src.GetGravity());
    b2World& dst = *_impl->world;
    dst.SetAllowSleeping(src.GetAllowSleeping());
    dst.SetWarmStarting(src.GetWarmStarting());
    dst.SetContinuousPhysics(src.GetContinuousPhysics());
    dst.SetSubStepping(src.GetSubStepping());
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b) _impl->filter.ignored[a][b] = Physics2D::GetIgnoreLayerCollision(a, b);
    dst.SetContactFilter(&_impl->filter);

    // Rigs: bodies tied together by joints (static bodies stay apart).
    std::vector<b2Body*> bodies;
    std::unordered_map<b2Body*, size_t> index;
    for (b2Body* b = src.GetBodyList(); b; b = b->GetNext()) {
        index[b] = bodies.size();
        bodies.push_back(b);
    }
    // Union-find over body indices: each body starts as its own group, and a joint merges two
    // groups. With joints 0-1 and 1-2, bodies 0, 1 and 2 end at one root and so get the same rig
    // number.
    std::vector<size_t> parent(bodies.size());
    std::iota(parent.begin(), parent.end(), size_t{0});
    // Follows parents up to the root, and shortens the path on the way so later lookups are quick.
    auto find = [&](size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (b2Joint* j = src.GetJointList(); j; j = j->GetNext()) {
        b2Body* a = j->GetBodyA();
        b2Body* b = j->GetBodyB();
        // Skipped so that two characters jointed to the same static body are not merged into one
        // rig, which would stop them colliding with each other.
        if (a->GetType() == b2_staticBody || b->GetType() == b2_staticBody) continue;
        parent[find(index[a])] = find(index[b]);
    }

    _impl->source = &src;
    _impl->sourceBodies = src.GetBodyCount();
    std::unordered_map<b2Body*, b2Body*> copy;
    for (size_t i = 0; i < bodies.size(); ++i) {
        b2Body* s = bodies[i];
        b2BodyDef def;
        def.type = s->GetType();
        def.position = s->GetPosition();
        def.angle = s->GetAngle();
        def.linearVelocity = s->GetLinearVelocity();
        def.angularVelocity = s->GetAngularVelocity();
        def.linearDamping = s->GetLinearDamping();
        def.angularDamping = s->GetAngularDamping();
        def.allowSleep = s->IsSleepingAllowed();
        def.awake = s->IsAwake();
        def.fixedRotation = s->IsFixedRotation();
        def.bullet = s->IsBullet();
        // AsBefore switches on bodies the game has switched off; Current starts with the game's
        // own setting and follows it in StepNext.
        def.enabled = kind == Kind::AsBefore || s->IsEnabled();
        def.gravityScale = s->GetGravityScale();
        // The 1 added keeps root index 0 apart from 0, the value for static bodies.
        def.userData.pointer = s->GetType() == b2_staticBody ? 0 : find(i) + 1;
        b2Body* d = dst.CreateBody(&def);
        for (b2Fixture* f = s->GetFixtureList(); f; f = f->GetNext()) {
            b2FixtureDef fd;
            // CreateFixture clones the shape, so the floor doesn't hold on to the game's shape.
            fd.shape = f->GetShape();
            fd.friction = f->GetFriction();
            fd.restitution = f->GetRestitution();
            fd.restitutionThreshold = f->GetRestitutionThreshold();
            fd.density = f->GetDensity();
            fd.isSensor = f->IsSensor();
            fd.filter = f->GetFilterData();
            fd.userData.pointer = static_cast<uintptr_t>(PhysicsWorld::LayerOf(f));
            d->CreateFixture(&fd);
        }
        // Creating fixtures works out mass from their density, which overwrites what was there.
        // The game's mass, centre and inertia therefore go in after the last fixture.
        if (s->GetType() == b2_dynamicBody) {
            b2MassData m;
            s->GetMassData(&m);
            d->SetMassData(&m);
        }
        copy[s] = d;
        // The order of this vector fixes the order of the poses and enabled flags within a step.
        if (s->GetType() != b2_staticBody) _impl->driven.push_back({s, d});
    }

    ForEachJoint(src, kind == Kind::AsBefore, copy, [&](uintptr_t key, bool described, const JointDesc& d) {
        if (!described) {
            // Counted only here; Record passes over such joints without counting.
            ++_skippedJoints;
            return;
        }
        // described and built start out equal, so the first Record logs just what has changed
        // since this copy.
        _impl->joints[key] = CreateJoint(dst, d);
        _impl->described[key] = d;
        _impl->built[key] = d;
    });
    // Moved only now, since the joint walk above still reads it.
    _impl->copyOf = std::move(copy);
}

Floor::~Floor() = default;

// Appends one step: the poses and enabled flags of the driven bodies, then the joint differences
// since the last call. False means nothing was appended and the replay can't go on.
bool Floor::Record() {
    Impl& m = *_impl;
    // Comes before the source pointers are read, because a changed count means some of them may
    // point to destroyed bodies.
    if (m.source->GetBodyCount() != m.sourceBodies) return false;
    PhysicsWorld::Get().FlushParked();
    // Has to be taken before the loop below, as the number is worked out from the size of poses.
    const int step = recordedSteps();
    for (const Impl::Driven& d : m.driven) {
        m.poses.push_back({d.source->GetWorldCenter(), d.source->GetAngle()});
        m.enabled.push_back(d.source->IsEnabled() ? 1 : 0);
    }
    ++m.stamp;
    bool rebuilt = false;
    ForEachJoint(*m.source, m.kind == Kind::AsBefore, m.copyOf, [&](uintptr_t key, bool described, const JointDesc& d) {
        if (!described) return;
        m.seen[key] = m.stamp;
        auto it = m.described.find(key);
        // An unchanged joint logs nothing, so replay costs nothing for it.
        if (it != m.described.end() && it->second.SameFrame(d) && it->second.SameDrive(d)) return;
        // A new joint or a changed frame marks the step as one where bodies may have been
        // teleported; a changed limit or motor alone does not.
        if (it == m.described.end() || !it->second.SameFrame(d)) rebuilt = true;
        m.changes.push_back({step, key, false, d});
        m.described[key] = d;
    });
    for (auto it = m.described.begin(); it != m.described.end();) {
        // A joint copied by the constructor but gone before the first Record has no entry in seen.
        // The lookup then creates a 0, which can't match a stamp of 1 or more, so the joint is
        // logged as removed.
        if (m.seen[it->first] != m.stamp) {
            m.changes.push_back({step, it->first, true, it->second});
            it = m.described.erase(it);
        } else {
            ++it;
        }
    }
    // Pushed once per recorded step, so it is indexed by the same step number as the poses.
    m.jumped.push_back(rebuilt);
    return true;
}

int Floor::recordedSteps() const {
    // With 15 driven bodies and 45 poses this gives 3 steps. The test for empty avoids dividing by
    // zero.
    return _impl->driven.empty() ? 0 : static_cast<int>(_impl->poses.size() / _impl->driven.size());
}

// Replays one recorded step and returns the seconds spent in Box2D's Step alone, or 0 when no
// recorded step is waiting. Joint changes come first, then bodies are aimed at their recorded
// poses, then the world is stepped.
double Floor::StepNext() {
    using Clock = std::chrono::steady_clock;
    Impl& m = *_impl;
    const int k = m.next;
    if (k >= recordedSteps()) return 0.0;
    ++m.next;
    const b2Vec2 g = m.world->GetGravity();
    const float inv = 1.f / kStep;
    const size_t n = m.driven.size();
    for (; m.change < m.changes.size() && m.changes[m.change].step == k; ++m.change) {
        const Impl::JointChange& c = m.changes[m.change];
        // A key met for the first time gets a null pointer here, which leads to the creation
        // branch below.
        b2Joint*& j = m.joints[c.key];
        JointDesc& built = m.built[c.key];
        // Changing limits and motor in place keeps the joint, and with it the impulse Box2D stored
        // for warm starting; a rebuilt joint starts from zero.
        if (!c.removed && j && built.SameFrame(c.desc)) {
            ApplyDrive(j, c.desc);
            built = c.desc;
            continue;
        }
        if (j) m.world->DestroyJoint(j);
        j = c.removed ? nullptr : CreateJoint(*m.world, c.desc);
        built = c.desc;
    }
    // Step k starts at pose k * n: with 15 bodies, step 2 covers poses 30 to 44.
    const Impl::Pose* target = m.poses.data() + static_cast<size_t>(k) * n;
    const uint8_t* on = m.enabled.data() + static_cast<size_t>(k) * n;
    for (size_t i = 0; i < n; ++i) {
        b2Body* b = m.driven[i].copy;
        // Called only on a change, because switching a body on or off adds or removes its
        // collision proxies.
        if (m.kind == Kind::Current && b->IsEnabled() != (on[i] != 0)) b->SetEnabled(on[i] != 0);
        const b2Vec2 d = target[i].center - b->GetWorldCenter();
        const float da = target[i].angle - b->GetAngle();
        // Both conditions are needed: a fast body on an ordinary step is still driven by velocity,
        // and so are the bodies that barely moved on a step where some rig was mirrored.
        const bool jump =
            m.jumped[static_cast<size_t>(k)] && (d.Length() > kTeleportDistance || std::fabs(da) > kTeleportAngle);
        // A body Box2D does not step is placed where the game had it (the game moves it itself).
        if (jump || !b->IsEnabled()) {
            // SetTransform takes the origin while the record holds the centre of mass, so the
            // rotated local centre is subtracted. At angle 0, centre (2, 1) and local centre (0,
            // 0.5) give origin (2, 0.5).
            const b2Rot q(target[i].angle);
            b->SetTransform(target[i].center - b2Mul(q, b->GetLocalCenter()), target[i].angle);
            // Clears the speed from the step before, which would otherwise carry the body on from
            // its new place.
            b->SetLinearVelocity({0.f, 0.f});
            b->SetAngularVelocity(0.f);
            if (jump) ++m.teleports;
            continue;
        }
        if (b->GetType() == b2_dynamicBody) {
            // The solver adds gravity and then damps; aim so the body still lands on the pose.
            const float damp = 1.f + kStep * b->GetLinearDamping();
            // To rise 0.01 in a step with gravity -9.81, scale 1 and no damping, this sets 0.5 +
            // 0.1962 = 0.6962. The solver's gravity takes 0.1962 off, and 0.5 * 0.02 is the 0.01
            // wanted. Contacts and joints can still push the body off that path.
            b->SetLinearVelocity(inv * damp * d - kStep * b->GetGravityScale() * g);
            // Gravity doesn't turn a body about its centre, so only damping is made up for.
            b->SetAngularVelocity(inv * (1.f + kStep * b->GetAngularDamping()) * da);
        } else {
            // Kinematic bodies feel neither gravity nor damping, so distance over time is enough:
            // 0.04 in one step is a speed of 2.
            b->SetLinearVelocity(inv * d);
            b->SetAngularVelocity(inv * da);
        }
    }
    // Started after the joint changes and velocity setup, so the replay's own bookkeeping stays
    // out of the floor's time.
    const auto t0 = Clock::now();
    m.world->Step(kStep, Physics2D::kVelocityIterations, Physics2D::kPositionIterations);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Mean distance between the floor's centres of mass and those of the last recorded step, in world
// units. It means something only once StepNext has replayed everything recorded.
double Floor::trackingError() const {
    const Impl& m = *_impl;
    const int steps = recordedSteps();
    // Also covers a floor with no driven bodies, so n is not zero in the division below.
    if (steps == 0) return 0;
    const size_t n = m.driven.size();
    const Impl::Pose* last = m.poses.data() + static_cast<size_t>(steps - 1) * n;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += (m.driven[i].copy->GetWorldCenter() - last[i].center).Length();
    return sum / static_cast<double>(n);
}

int Floor::teleports() const { return _impl->teleports; }

// Sizes the two per-body recordings up front so they don't reallocate and copy during the run.
// Recording more steps than this still works; the vectors just grow.
void Floor::Reserve(int steps) {
    _impl->poses.reserve(static_cast<size_t>(steps) * _impl->driven.size());
    _impl->enabled.reserve(static_cast<size_t>(steps) * _impl->driven.size());
}

// Static bodies count as well when enabled, so a caller after moving bodies alone has to take the
// ground off.
int Floor::enabledBodies() const {
    int n = 0;
    for (b2Body* b = _impl->world->GetBodyList(); b; b = b->GetNext()) n += b->IsEnabled() ? 1 : 0;
    return n;
}

int Floor::bodies() const { return _impl->world->GetBodyCount(); }
int Floor::joints() const { return _impl->world->GetJointCount(); }
int Floor::contacts() const {
    int n = 0;
    // Box2D lists a contact as soon as two bounding boxes overlap, so only pairs whose shapes
    // really touch are counted.
    for (b2Contact* c = _impl->world->GetContactList(); c; c = c->GetNext())
        if (c->IsTouching()) ++n;
    return n;
}
}  // namespace BenchCrowd
