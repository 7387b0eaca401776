// The per-body state the physics world keeps beside its components: editor values written
// straight into a component's fields still reach its body, parked limbs move the same whichever
// pass moves them, and bodies whose component goes away leave the passes at once.
#include "platform/physics/physics.h"
#include "platform/physics/box2d/physics_world.h"

#include "engine_fixture.h"
#include "platform/plain_pose.h"

#include <bit>
#include <cmath>
#include <vector>

namespace {
constexpr float kDt = 0.02f;

void Steps(int n) { Loop::RunFrames(n, kDt); }

GameObject* Make(const char* name, Vec2 position, Transform* parent = nullptr) {
    GameObject* go = CreateGameObject(name, parent);
    if (!parent) {
        go->SetActive(false);
        go->transform().SetPosition(position);
    } else {
        go->transform().SetLocalPosition(position);
    }
    return go;
}

Rigidbody2D* Body(GameObject* go, BodyType type) {
    auto* rb = go->AddComponent<Rigidbody2D>();
    rb->bodyType = type;
    return rb;
}

BoxCollider2D* Box(GameObject* go, Vec2 size) {
    auto* c = go->AddComponent<BoxCollider2D>();
    c->size = size;
    return c;
}

// A dynamic unit box without gravity, far from everything.
Rigidbody2D* Floating(Vec2 position) {
    GameObject* go = Make("Crate", position);
    Rigidbody2D* rb = Body(go, BodyType::Dynamic);
    rb->gravityScale = 0.f;
    Box(go, {1.f, 1.f});
    go->SetActive(true);
    return rb;
}

struct Sample {
    Vec2 bodyPosition;
    float bodyRotation;
    Vec2 position;
    float rotation;
};

// An animated two-bone limb (kinematic bodies under a plain root) swung for a while; with
// `trigger` a static trigger far away makes the kinematic contact pass search every step.
std::vector<Sample> SwingLimb(bool trigger, int& mostParked) {
    World::Reset();
    if (trigger) {
        GameObject* zone = Make("Zone", {200.f, 0.f});
        Box(zone, {2.f, 2.f})->isTrigger = true;
        zone->SetActive(true);
    }
    GameObject* root = Make("Root", {0.f, 1.f});
    GameObject* thigh = Make("Thigh", {0.f, -0.2f}, &root->transform());
    GameObject* shin = Make("Shin", {0.f, -0.45f}, &thigh->transform());
    Rigidbody2D* bodies[] = {Body(thigh, BodyType::Kinematic), Body(shin, BodyType::Kinematic)};
    Box(thigh, {0.15f, 0.45f});
    Box(shin, {0.12f, 0.45f});
    root->SetActive(true);
    std::vector<Sample> out;
    mostParked = 0;
    for (int i = 0; i < 120; ++i) {
        const float t = static_cast<float>(i) * kDt;
        root->transform().SetPosition({1.5f * t, 1.f + 0.05f * std::sin(9.f * t)});
        thigh->transform().SetLocalRotation(35.f * std::sin(6.f * t));
        shin->transform().SetLocalRotation(-40.f + 30.f * std::cos(6.f * t));
        Steps(1);
        mostParked = std::max(mostParked, PhysicsWorld::Get().ParkedBodyCount());
        for (Rigidbody2D* rb : bodies)
            out.push_back({rb->position(), rb->rotation(), rb->transform().position(), rb->transform().rotation()});
    }
    return out;
}
}  // namespace

class PhysicsBodyStateTest : public EngineTest {};

TEST_F(PhysicsBodyStateTest, AParkedLimbMovesTheSameWhetherTheContactPassSearchesOrNot) {
    int parkedQuiet = 0, parkedSearched = 0;
    const std::vector<Sample> quiet = SwingLimb(false, parkedQuiet);
    const std::vector<Sample> searched = SwingLimb(true, parkedSearched);
    EXPECT_EQ(parkedQuiet, 2);
    EXPECT_EQ(parkedSearched, 2);
    ASSERT_EQ(quiet.size(), searched.size());
    for (size_t i = 0; i < quiet.size(); ++i) {
        ASSERT_EQ(quiet[i].bodyPosition, searched[i].bodyPosition) << "sample " << i;
        ASSERT_EQ(quiet[i].bodyRotation, searched[i].bodyRotation) << "sample " << i;
        ASSERT_EQ(quiet[i].position, searched[i].position) << "sample " << i;
        ASSERT_EQ(quiet[i].rotation, searched[i].rotation) << "sample " << i;
    }
    // And the limb did follow its animation: the body lands on its transform's pose.
    const Sample& last = quiet.back();
    EXPECT_NEAR(last.bodyPosition.x, last.position.x, 1e-4f);
    EXPECT_NEAR(last.bodyPosition.y, last.position.y, 1e-4f);
    EXPECT_NEAR(Mathf::DeltaAngle(last.bodyRotation, last.rotation), 0.f, 1e-3f);
    EXPECT_GT(last.position.x, 3.f);
}

TEST_F(PhysicsBodyStateTest, PosesBelowWrittenBodiesFollowTheWriteBackThroughFlipsAndReparents) {
    // A falling torso under a plain root, with a kinematic arm its transform leads, a hand below
    // the arm and a loose dynamic head: after each step every pose reads as the plain
    // recomputation from the local values (nothing below a written body is left stale), and each
    // dynamic body's transform sits on its body, while the rig is flipped and re-parented.
    GameObject* root = Make("Root", {0.f, 20.f});
    GameObject* torso = Make("Torso", {0.3f, -0.2f}, &root->transform());
    GameObject* arm = Make("Arm", {0.4f, 0.1f}, &torso->transform());
    GameObject* hand = Make("Hand", {0.5f, 0.f}, &arm->transform());
    GameObject* head = Make("Head", {0.f, 0.6f}, &torso->transform());
    Rigidbody2D* torsoRb = Body(torso, BodyType::Dynamic);
    Body(arm, BodyType::Kinematic);
    Rigidbody2D* headRb = Body(head, BodyType::Dynamic);
    headRb->gravityScale = 0.5f;
    Box(torso, {0.4f, 0.6f});
    Box(arm, {0.5f, 0.1f});
    Box(head, {0.2f, 0.2f});
    root->SetActive(true);
    torsoRb->SetAngularVelocity(40.f);
    Transform* all[] = {&hand->transform(), &arm->transform(), &head->transform(), &torso->transform(),
                        &root->transform()};
    for (int i = 0; i < 90; ++i) {
        if (i == 30) root->transform().SetLocalScale({-1.f, 1.f});
        if (i == 55) head->transform().SetParent(&arm->transform());
        if (i == 70) root->transform().SetLocalScale({1.f, 1.f});
        arm->transform().SetLocalRotation(20.f * std::sin(0.2f * static_cast<float>(i)));
        Steps(1);
        for (const Transform* t : all)  // deepest first: each read finds its chain as the step left it
            ASSERT_EQ(CachedPoseOf(*t), PlainPoseOf(*t)) << t->gameObject().name << " after step " << i;
        for (const Rigidbody2D* rb : {torsoRb, headRb}) {
            EXPECT_NEAR(rb->transform().position().x, rb->position().x, 1e-4f) << rb->name() << " step " << i;
            EXPECT_NEAR(rb->transform().position().y, rb->position().y, 1e-4f) << rb->name() << " step " << i;
            EXPECT_NEAR(Mathf::DeltaAngle(rb->transform().rotation(), rb->rotation()), 0.f, 1e-3f)
                << rb->name() << " step " << i;
        }
    }
    EXPECT_LT(torsoRb->position().y, 19.f);  // it did fall
}

// A field written straight after a setter changed the same value is still what the body gets.
TEST_F(PhysicsBodyStateTest, FieldsWrittenAfterTheirSettersReachTheBody) {
    Rigidbody2D* rb = Floating({0.f, 5.f});
    Steps(2);
    EXPECT_EQ(rb->position().y, 5.f);
    rb->SetGravityScale(1.f);
    rb->gravityScale = 0.f;  // back to floating before the next step
    Steps(5);
    EXPECT_EQ(rb->position().y, 5.f);
    EXPECT_EQ(rb->velocity().y, 0.f);

    rb->SetVelocity({4.f, 0.f});
    rb->linearDamping = 5.f;
    Steps(10);
    const float slowed = rb->velocity().x;
    EXPECT_LT(slowed, 2.f);
    EXPECT_GT(slowed, 0.f);
    rb->linearDamping = 0.f;
    Steps(10);
    EXPECT_FLOAT_EQ(rb->velocity().x, slowed);

    rb->SetAngularVelocity(90.f);
    rb->angularDamping = 0.f;
    Steps(10);
    EXPECT_FLOAT_EQ(rb->angularVelocity(), 90.f);
}

// A setter hands its value to the body at once; putting the field back straight after must still
// bring the body back with it at the next step, for every value a setter hands over.
TEST_F(PhysicsBodyStateTest, FieldsPutBackAfterTheirSettersBringTheBodyBack) {
    struct Case {
        const char* name;
        void (*set)(Rigidbody2D&);
        void (*putBack)(Rigidbody2D&);
    };
    const Case cases[] = {
        {"mass", [](Rigidbody2D& rb) { rb.SetMass(4.f); }, [](Rigidbody2D& rb) { rb.mass = 1.f; }},
        {"freeze rotation", [](Rigidbody2D& rb) { rb.SetFreezeRotation(true); },
         [](Rigidbody2D& rb) { rb.freezeRotation = false; }},
        {"type", [](Rigidbody2D& rb) { rb.SetType(BodyType::Kinematic); },
         [](Rigidbody2D& rb) { rb.bodyType = BodyType::Dynamic; }},
        {"gravity scale", [](Rigidbody2D& rb) { rb.SetGravityScale(1.f); },
         [](Rigidbody2D& rb) { rb.gravityScale = 0.f; }},
    };
    for (const Case& c : cases) {
        World::Reset();
        Rigidbody2D* rb = Floating({0.f, 5.f});
        rb->angularDamping = 0.f;
        Steps(2);
        c.set(*rb);
        c.putBack(*rb);
        Steps(1);
        // A free unit mass that can turn: an impulse of 1 gives 1 m/s and a push off-centre a
        // turn; gravity left off keeps it where it floats.
        rb->AddForce({1.f, 0.f}, ForceMode::Impulse);
        rb->AddTorque(0.1f, ForceMode::Impulse);
        Steps(1);
        EXPECT_FLOAT_EQ(rb->velocity().x, 1.f) << c.name;
        EXPECT_NE(rb->angularVelocity(), 0.f) << c.name;
        EXPECT_EQ(rb->velocity().y, 0.f) << c.name;
    }
}

// Each editor value written straight into its field after steps that left it alone reaches the
// body at the next step, and so does putting it back (the kept copy of the values must see a
// change in any one of them, the last switch included).
TEST_F(PhysicsBodyStateTest, EachEditorValueWrittenBetweenStepsReachesTheBody) {
    struct Case {
        const char* name;
        void (*set)(Rigidbody2D&);
        void (*putBack)(Rigidbody2D&);
        bool (*changed)(const b2Body&);
    };
    const Case cases[] = {
        {"type", [](Rigidbody2D& rb) { rb.bodyType = BodyType::Kinematic; },
         [](Rigidbody2D& rb) { rb.bodyType = BodyType::Dynamic; },
         [](const b2Body& b) { return b.GetType() == b2_kinematicBody; }},
        {"mass", [](Rigidbody2D& rb) { rb.mass = 3.f; }, [](Rigidbody2D& rb) { rb.mass = 1.f; },
         [](const b2Body& b) { return b.GetMass() == 3.f; }},
        {"gravity scale", [](Rigidbody2D& rb) { rb.gravityScale = 2.f; }, [](Rigidbody2D& rb) { rb.gravityScale = 0.f; },
         [](const b2Body& b) { return b.GetGravityScale() == 2.f; }},
        {"linear damping", [](Rigidbody2D& rb) { rb.linearDamping = 0.5f; }, [](Rigidbody2D& rb) { rb.linearDamping = 0.f; },
         [](const b2Body& b) { return b.GetLinearDamping() == 0.5f; }},
        {"angular damping", [](Rigidbody2D& rb) { rb.angularDamping = 0.75f; },
         [](Rigidbody2D& rb) { rb.angularDamping = 0.05f; },
         [](const b2Body& b) { return b.GetAngularDamping() == 0.75f; }},
        {"freeze rotation", [](Rigidbody2D& rb) { rb.freezeRotation = true; },
         [](Rigidbody2D& rb) { rb.freezeRotation = false; }, [](const b2Body& b) { return b.IsFixedRotation(); }},
        {"continuous", [](Rigidbody2D& rb) { rb.continuous = true; }, [](Rigidbody2D& rb) { rb.continuous = false; },
         [](const b2Body& b) { return b.IsBullet(); }},
    };
    for (const Case& c : cases) {
        World::Reset();
        Rigidbody2D* rb = Floating({0.f, 5.f});
        Steps(3);
        const b2Body& body = *PhysicsWorld::BodyOf(*rb);
        ASSERT_FALSE(c.changed(body)) << c.name;
        c.set(*rb);
        Steps(1);
        EXPECT_TRUE(c.changed(*PhysicsWorld::BodyOf(*rb))) << c.name;
        Steps(2);
        EXPECT_TRUE(c.changed(*PhysicsWorld::BodyOf(*rb))) << c.name << " (kept)";
        c.putBack(*rb);
        Steps(1);
        EXPECT_FALSE(c.changed(*PhysicsWorld::BodyOf(*rb))) << c.name << " (put back)";
    }
}

// Fields beside the editor values that are no editor value (the contact switch, and what a move
// sets) change nothing the body is given, and a real change next to them is still seen.
TEST_F(PhysicsBodyStateTest, FieldsBesideTheEditorValuesLeaveTheBodyAsItWas) {
    Rigidbody2D* rb = Floating({0.f, 5.f});
    rb->angularDamping = 0.f;
    Steps(2);
    rb->SetVelocity({1.f, 0.f});
    rb->useFullKinematicContacts = true;
    rb->MovePositionY(5.f);
    Steps(1);
    const b2Body& body = *PhysicsWorld::BodyOf(*rb);
    EXPECT_EQ(body.GetType(), b2_dynamicBody);
    EXPECT_EQ(body.GetMass(), 1.f);
    EXPECT_FALSE(body.IsBullet());
    EXPECT_FLOAT_EQ(rb->velocity().x, 1.f);
    rb->continuous = true;
    rb->useFullKinematicContacts = false;
    Steps(1);
    EXPECT_TRUE(PhysicsWorld::BodyOf(*rb)->IsBullet());
}

// An animated limb follows its transform while the game leaves it alone; driven by the game
// between steps (a velocity, a move, a direct pose) it goes where it was driven instead, and its
// transform is brought to it; left alone again it follows its transform once more.
TEST_F(PhysicsBodyStateTest, AnAnimatedLimbDrivenBetweenStepsGoesWhereTheGameDroveIt) {
    struct Case {
        const char* name;
        void (*drive)(Rigidbody2D&);
        void (*release)(Rigidbody2D&);
        Vec2 expected;  // the limb's pose after the step (the root has moved to x = 0.1)
    };
    const Case cases[] = {
        {"left alone", [](Rigidbody2D&) {}, [](Rigidbody2D&) {}, {0.1f, 0.5f}},
        {"velocity", [](Rigidbody2D& rb) { rb.SetVelocity({2.f, 0.f}); },
         [](Rigidbody2D& rb) { rb.SetVelocity({}); }, {2.f * kDt, 0.5f}},
        {"move", [](Rigidbody2D& rb) { rb.MovePosition({-1.f, 0.25f}); }, [](Rigidbody2D&) {}, {-1.f, 0.25f}},
        {"direct pose", [](Rigidbody2D& rb) { rb.SetPosition({3.f, 2.f}); }, [](Rigidbody2D&) {}, {3.f, 2.f}},
    };
    for (const Case& c : cases) {
        World::Reset();
        GameObject* root = Make("Root", {0.f, 1.f});
        GameObject* limbGo = Make("Limb", {0.f, -0.5f}, &root->transform());
        Rigidbody2D* limb = Body(limbGo, BodyType::Kinematic);
        Box(limbGo, {0.1f, 0.4f});
        root->SetActive(true);
        Steps(3);
        ASSERT_NEAR(limb->position().y, 0.5f, 1e-5f) << c.name;
        root->transform().SetPosition({0.1f, 1.f});
        c.drive(*limb);
        Steps(1);
        EXPECT_NEAR(limb->position().x, c.expected.x, 1e-4f) << c.name;
        EXPECT_NEAR(limb->position().y, c.expected.y, 1e-4f) << c.name;
        EXPECT_NEAR(limbGo->transform().position().x, c.expected.x, 1e-4f) << c.name;
        EXPECT_NEAR(limbGo->transform().position().y, c.expected.y, 1e-4f) << c.name;
        // Left alone from here, it follows its transform again as the root moves on.
        c.release(*limb);
        const Vec2 before = limbGo->transform().position();
        root->transform().SetPosition(root->transform().position() + Vec2{0.5f, 0.f});
        Steps(1);
        EXPECT_NEAR(limb->position().x, before.x + 0.5f, 1e-4f) << c.name << " (released)";
        EXPECT_NEAR(limb->position().y, before.y, 1e-4f) << c.name << " (released)";
    }
}

// Bodies whose components went away during the frame are out of the step that follows, and the
// rest keep their own poses (the body array is compacted under them).
TEST_F(PhysicsBodyStateTest, BodiesGoneBeforeTheStepLeaveTheOthersTheirOwnState) {
    std::vector<Rigidbody2D*> crates;
    for (int i = 0; i < 6; ++i) crates.push_back(Floating({3.f * static_cast<float>(i), 0.f}));
    for (size_t i = 0; i < crates.size(); ++i) crates[i]->SetVelocity({0.f, static_cast<float>(i + 1)});
    Steps(1);
    EXPECT_EQ(Physics2D::BodyCount(), 6);
    Destroy(crates[1]);                     // the component alone
    Destroy(&crates[3]->gameObject());      // its object
    crates[4]->SetEnabled(false);           // switched off
    Transform* moved = &crates[5]->transform();
    moved->SetPosition({50.f, 50.f});       // teleported by its transform
    Steps(1);
    EXPECT_EQ(Physics2D::BodyCount(), 3);
    EXPECT_NEAR(crates[0]->position().y, 2.f * 1.f * kDt, 1e-5f);
    EXPECT_NEAR(crates[2]->position().y, 2.f * 3.f * kDt, 1e-5f);
    EXPECT_NEAR(crates[5]->position().x, 50.f, 1e-5f);
    EXPECT_NEAR(crates[5]->position().y, 50.f + 6.f * kDt, 1e-5f);
    EXPECT_EQ(crates[0]->transform().position(), crates[0]->position());
    EXPECT_EQ(moved->position(), crates[5]->position());
    crates[4]->SetEnabled(true);
    Steps(1);
    EXPECT_EQ(Physics2D::BodyCount(), 4);
    EXPECT_NEAR(crates[4]->position().x, 12.f, 1e-5f);
}

// The passes test velocities and poses for zero on their bits: each test must agree with the
// float compares it stands for, signed zeros, tiny values, infinities and NaNs included.
TEST(PhysicsBitTests, ZeroTestsOnTheBitsAgreeWithTheCompares) {
    const float values[] = {0.f,  -0.f, 1.f, -1.f, 1e-45f, -1e-45f, 1e-38f, 3.4e38f,
                            INFINITY, -INFINITY, NAN, -NAN};
    for (float a : values) {
        EXPECT_EQ(b2conv::FiniteBits(a), std::isfinite(a)) << a;
        for (float b : values) {
            EXPECT_EQ(b2conv::NoneZero(a, b), a != 0.f && b != 0.f) << a << " " << b;
            for (float c : values)
                EXPECT_EQ(b2conv::AllZero(a, b, c), a == 0.f && b == 0.f && c == 0.f) << a << " " << b << " " << c;
        }
    }
}

// The passes turn angles with a shortcut for differences under a full turn: every result must be
// Mathf::DeltaAngle's bit for bit, at the edges of the shortcut, past them and for bad values.
TEST(PhysicsBitTests, AngleDifferencesAgreeWithDeltaAngleBitForBit) {
    const float edges[] = {0.f,     -0.f,     1e-45f,    -1e-45f,   1e-31f,   -1e-31f,   1e-30f,   -1e-30f,
                           1e-6f,   -1e-6f,   179.99f,   180.f,     180.01f,  -180.f,    358.99f,  359.f,
                           359.01f, -359.f,   -358.99f,  -359.01f,  360.f,    -360.f,    719.5f,   -719.5f,
                           1e9f,    -1e9f,    INFINITY,  -INFINITY, NAN};
    auto same = [](float current, float target) {
        const float want = Mathf::DeltaAngle(current, target);
        const float got = b2conv::DeltaDegrees(current, target);
        return std::isnan(want) ? std::isnan(got) : std::bit_cast<uint32_t>(want) == std::bit_cast<uint32_t>(got);
    };
    for (float a : edges)
        for (float b : edges) EXPECT_TRUE(same(a, b)) << a << " -> " << b;
    // Angles as the passes meet them: body turns in degrees against transform rotations.
    uint32_t seed = 3;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.f;
    };
    int wrong = 0;
    for (int i = 0; i < 200000; ++i) {
        const float scale = i % 3 == 0 ? 1.f : i % 3 == 1 ? 400.f : 1500.f;
        const float a = (next() * 2.f - 1.f) * scale, b = (next() * 2.f - 1.f) * scale;
        if (!same(a, b)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}
