#include "crowd_scene.h"

#include "characters/body/character.h"
#include "characters/body/character_movement.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/box2d/physics_world.h"
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/render_backend.h"
#include "platform/world.h"

#include <box2d/box2d.h>

#include <array>
#include <cstdio>
#include <numeric>
#include <unistd.h>
#include <unordered_map>

namespace BenchCrowd {
namespace {
constexpr float kSpacing = 1.5f;
}

uint64_t ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    if (read != 2) return 0;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

std::vector<Character*> Build(int count) {
    World::Reset();
    RegisterGameTypes();
    PlayerManager::ResetStatics();
    if (!Graphics::Ready()) Graphics::Init(MakeHeadlessRenderer(1280, 592));
    GameObject* cam = CreateGameObject("Main Camera");
    cam->AddComponent<Camera>()->orthographicSize = 7.f;
    cam->transform().SetPosition({0.f, 3.f});

    const float width = static_cast<float>(count) * kSpacing + 60.f;
    GameObject* ground = CreateGameObject("Ground");
    ground->SetLayer(Assets::LayerFromName("Ground"));
    auto* box = ground->AddComponent<BoxCollider2D>();
    box->SetSize({width, 10.f});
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
        const float x = (static_cast<float>(i) - 0.5f * static_cast<float>(count - 1)) * kSpacing;
        GameObject* go = Assets::Instantiate(*t, {x, 0.3f});
        Character* c = go ? go->GetComponent<Character>() : nullptr;
        if (c) crowd.push_back(c);
    }
    return crowd;
}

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
    std::array<std::array<bool, 32>, 32> ignored{};
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        const uintptr_t la = a->GetUserData().pointer, lb = b->GetUserData().pointer;
        if (la < 32 && lb < 32 && ignored[la][lb]) return false;
        const uintptr_t ga = a->GetBody()->GetUserData().pointer, gb = b->GetBody()->GetUserData().pointer;
        return !(ga != 0 && ga == gb);
    }
};

struct Floor::Impl {
    std::unique_ptr<b2World> world;
    FloorFilter filter;
};

Floor::Floor() : _impl(std::make_unique<Impl>()) {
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
    std::vector<size_t> parent(bodies.size());
    std::iota(parent.begin(), parent.end(), size_t{0});
    auto find = [&](size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (b2Joint* j = src.GetJointList(); j; j = j->GetNext()) {
        b2Body* a = j->GetBodyA();
        b2Body* b = j->GetBodyB();
        if (a->GetType() == b2_staticBody || b->GetType() == b2_staticBody) continue;
        parent[find(index[a])] = find(index[b]);
    }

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
        def.enabled = s->IsEnabled();
        def.gravityScale = s->GetGravityScale();
        def.userData.pointer = s->GetType() == b2_staticBody ? 0 : find(i) + 1;
        b2Body* d = dst.CreateBody(&def);
        for (b2Fixture* f = s->GetFixtureList(); f; f = f->GetNext()) {
            b2FixtureDef fd;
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
        if (s->GetType() == b2_dynamicBody) {
            b2MassData m;
            s->GetMassData(&m);
            d->SetMassData(&m);
        }
        copy[s] = d;
    }

    for (b2Joint* j = src.GetJointList(); j; j = j->GetNext()) {
        b2Body* a = copy[j->GetBodyA()];
        b2Body* b = copy[j->GetBodyB()];
        switch (j->GetType()) {
            case e_revoluteJoint: {
                auto* r = static_cast<b2RevoluteJoint*>(j);
                b2RevoluteJointDef def;
                def.bodyA = a;
                def.bodyB = b;
                def.localAnchorA = r->GetLocalAnchorA();
                def.localAnchorB = r->GetLocalAnchorB();
                def.referenceAngle = r->GetReferenceAngle();
                def.enableLimit = r->IsLimitEnabled();
                def.lowerAngle = r->GetLowerLimit();
                def.upperAngle = r->GetUpperLimit();
                def.enableMotor = r->IsMotorEnabled();
                def.motorSpeed = r->GetMotorSpeed();
                def.maxMotorTorque = r->GetMaxMotorTorque();
                def.collideConnected = r->GetCollideConnected();
                dst.CreateJoint(&def);
                break;
            }
            case e_weldJoint: {
                auto* w = static_cast<b2WeldJoint*>(j);
                b2WeldJointDef def;
                def.bodyA = a;
                def.bodyB = b;
                def.localAnchorA = w->GetLocalAnchorA();
                def.localAnchorB = w->GetLocalAnchorB();
                def.referenceAngle = w->GetReferenceAngle();
                def.stiffness = w->GetStiffness();
                def.damping = w->GetDamping();
                def.collideConnected = w->GetCollideConnected();
                dst.CreateJoint(&def);
                break;
            }
            case e_distanceJoint: {
                auto* s = static_cast<b2DistanceJoint*>(j);
                b2DistanceJointDef def;
                def.bodyA = a;
                def.bodyB = b;
                def.localAnchorA = s->GetLocalAnchorA();
                def.localAnchorB = s->GetLocalAnchorB();
                def.length = s->GetLength();
                def.minLength = s->GetMinLength();
                def.maxLength = s->GetMaxLength();
                def.stiffness = s->GetStiffness();
                def.damping = s->GetDamping();
                def.collideConnected = s->GetCollideConnected();
                dst.CreateJoint(&def);
                break;
            }
            default:
                ++_skippedJoints;
                break;
        }
    }
}

Floor::~Floor() = default;

void Floor::Step() {
    _impl->world->Step(0.02f, Physics2D::kVelocityIterations, Physics2D::kPositionIterations);
}

int Floor::bodies() const { return _impl->world->GetBodyCount(); }
int Floor::joints() const { return _impl->world->GetJointCount(); }
int Floor::contacts() const {
    int n = 0;
    for (b2Contact* c = _impl->world->GetContactList(); c; c = c->GetNext())
        if (c->IsTouching()) ++n;
    return n;
}
}  // namespace BenchCrowd
