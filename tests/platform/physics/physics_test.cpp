/*
 * Builds small 2D physics scenes in code and checks poses, velocities, contacts, joints and query
 * results against values worked out by hand. Helpers leave a root object inactive until its
 * components are filled in; switching it on hands it to the physics, and engine frames of fixed
 * length then move it. A shared fixture clears the layer-pair matrix before a test and restores it
 * and gravity afterwards. Some tests use the scene itself as the reference: a falling twin, a
 * second identical run, or a rig's pose before it is mirrored. Such references have to be read
 * before the call that changes them, and buffers warmed before allocations are counted.
 */
#include "platform/physics/physics.h"
#include "platform/physics/box2d/physics_world.h"

#include "alloc_count.h"
#include "engine_fixture.h"
#include "platform/assets.h"
#include "platform/log.h"
#include "platform/time.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
// The expected values below are derived from this frame length: 50 frames make one second, and a
// move finished in one frame runs at distance / 0.02. Changing it shifts the step counts and the
// speed thresholds in the tests.
constexpr float kDt = 0.02f;

// Runs whole engine frames rather than a bare physics step, so queued moves, transform syncing and
// deferred destruction are carried out as well.
void Steps(int n) { Loop::RunFrames(n, kDt); }

// Objects are built inactive so their fields are set before the physics sees them.
GameObject* Make(const char* name, Vec2 position, float rotation = 0.f, Transform* parent = nullptr) {
    GameObject* go = CreateGameObject(name, parent);
    // Only a root is switched off. A child relies on its parent still being inactive, so build the
    // whole tree first and activate the root last. A child added to an active rig is live at once.
    if (!parent) go->SetActive(false);
    if (parent) {
        // For a child, position and rotation are relative to the parent; for a root they are world
        // values.
        go->transform().SetLocalPosition(position);
        go->transform().SetLocalRotation(rotation);
    } else {
        go->transform().SetPosition(position);
        go->transform().SetRotation(rotation);
    }
    return go;
}

// Adds the body but leaves activation to the caller. Settings such as gravityScale can still be
// changed on the returned pointer before the object goes live.
Rigidbody2D* Body(GameObject* go, BodyType type = BodyType::Dynamic, float mass = 1.f) {
    auto* rb = go->AddComponent<Rigidbody2D>();
    rb->bodyType = type;
    rb->mass = mass;
    return rb;
}

BoxCollider2D* Box(GameObject* go, Vec2 size, Vec2 offset = {}) {
    auto* c = go->AddComponent<BoxCollider2D>();
    c->size = size;
    c->offset = offset;
    return c;
}

CircleCollider2D* Circle(GameObject* go, float radius) {
    auto* c = go->AddComponent<CircleCollider2D>();
    c->radius = radius;
    return c;
}

// A static floor whose top is at y = 0.
GameObject* Floor(int layer = 0, float width = 40.f) {
    // The centre sits half the height below zero: -0.5 + 1 / 2 puts the top at 0. With the default
    // width the floor spans x = -20 to 20. It has no Rigidbody2D, which makes its collider static.
    GameObject* go = Make("Floor", {0.f, -0.5f});
    go->SetLayer(layer);
    Box(go, {width, 1.f});
    go->SetActive(true);
    return go;
}

// A dynamic unit box.
Rigidbody2D* Crate(Vec2 position, int layer = 0, float gravityScale = 1.f) {
    GameObject* go = Make("Crate", position);
    // Layer, gravity scale and box are set before activation, so the first step already uses them.
    // A gravityScale of 0 gives a crate that hovers, which the query tests use as a fixed target.
    go->SetLayer(layer);
    Rigidbody2D* rb = Body(go);
    rb->gravityScale = gravityScale;
    Box(go, {1.f, 1.f});
    go->SetActive(true);
    return rb;
}

class PhysicsTest : public EngineTest {
protected:
    // The layer pairs are process-wide project settings: the tests here start from none and give
    // back the ones they found, so the game's matrix outlives them.
    bool savedIgnores[32][32] = {};
    // Gravity is read before the test body and written back in TearDown, so a test that changes it
    // cannot affect the next one.
    Vec2 savedGravity;

    void SetUp() override {
        EngineTest::SetUp();
        savedGravity = Physics2D::gravity();
        // The whole matrix is saved before the next loop clears it; swapping the two loops would
        // save only cleared pairs. Both orders of a pair are visited, which is harmless because
        // (a, b) and (b, a) name the same setting.
        for (int a = 0; a < 32; ++a)
            for (int b = 0; b < 32; ++b) savedIgnores[a][b] = Physics2D::GetIgnoreLayerCollision(a, b);
        for (int a = 0; a < 32; ++a)
            for (int b = 0; b < 32; ++b) Physics2D::IgnoreLayerCollision(a, b, false);
    }
    void TearDown() override {
        // Runs before the base class tears the engine down, and also after a failed ASSERT, since
        // that leaves only the test body.
        for (int a = 0; a < 32; ++a)
            for (int b = 0; b < 32; ++b) Physics2D::IgnoreLayerCollision(a, b, savedIgnores[a][b]);
        Physics2D::SetGravity(savedGravity);
        EngineTest::TearDown();
    }
};
}  // namespace

// ---- bodies and the transform sync ------------------------------------------------------------

TEST_F(PhysicsTest, BoxFallsAndRestsOnStaticGroundWithTheTransformFollowing) {
    Floor();
    Rigidbody2D* crate = Crate({0.f, 3.f});
    // 0.2 s of fall is about 0.2 units, enough to show that the transform moves while the crate is
    // still in the air.
    Steps(10);
    EXPECT_LT(crate->transform().position().y, 3.f);
    Steps(140);
    // A unit box resting on a top at 0 has its centre at 0.5. The 0.03 leaves room for the small
    // overlap or gap the contact solver allows.
    EXPECT_NEAR(crate->position().y, 0.5f, 0.03f);
    EXPECT_NEAR(crate->position().x, 0.f, 1e-4f);
    EXPECT_LT(crate->velocity().Magnitude(), 0.05f);
    EXPECT_NEAR(crate->transform().position().y, crate->position().y, 1e-6f);
    EXPECT_NEAR(crate->transform().rotation(), crate->rotation(), 1e-4f);
    // Only the crate counts: the floor is a collider without a Rigidbody2D.
    EXPECT_EQ(Physics2D::BodyCount(), 1);
    EXPECT_GE(Physics2D::ContactCount(), 1);
}

TEST_F(PhysicsTest, MoveRotationReachesTheTargetInOneStepAndTheBodyGetsItsVelocityBack) {
    Rigidbody2D* rb = Crate({0.f, 0.f}, 0, 0.f);
    rb->SetVelocity({1.f, 0.f});
    rb->SetAngularVelocity(30.f);
    // Covering 45 degrees in one 0.02 s step means turning at 2250 degrees per second. That speed
    // belongs to the move alone, so the 30 set above has to be back once the step is over, and the
    // linear velocity must be untouched.
    rb->MoveRotation(45.f);
    Steps(1);
    EXPECT_NEAR(rb->rotation(), 45.f, 1e-3f);
    EXPECT_NEAR(rb->transform().rotation(), 45.f, 1e-3f);
    EXPECT_NEAR(rb->angularVelocity(), 30.f, 1e-3f);
    EXPECT_NEAR(rb->velocity().x, 1.f, 1e-5f);
    Steps(1);  // no move queued: its own spin carries on
    // 45 + 30 * 0.02 = 45.6 degrees: had the move's own speed been left on the body, it would have
    // turned another 45.
    EXPECT_NEAR(rb->rotation(), 45.f + 30.f * kDt, 2e-3f);
}

TEST_F(PhysicsTest, MoveRotationTakesTheShortestArc) {
    Rigidbody2D* rb = Crate({0.f, 0.f}, 0, 0.f);
    rb->SetRotation(170.f);
    Steps(1);
    // From 170 to -170 the short way is +20 degrees, the long way -340.
    rb->MoveRotation(-170.f);
    Steps(1);
    // The body's angle is not wrapped: 170 + 20 reads as 190. The transform is compared through
    // DeltaAngle, which accepts 190 and -170 as the same direction.
    EXPECT_NEAR(rb->rotation(), 190.f, 1e-3f);
    EXPECT_NEAR(Mathf::DeltaAngle(rb->transform().rotation(), -170.f), 0.f, 1e-3f);
}

TEST_F(PhysicsTest, MovePositionMovesThroughVelocitySoWhatItSweepsIsPushed) {
    GameObject* pusherGo = Make("Pusher", {0.f, 0.f});
    Rigidbody2D* pusher = Body(pusherGo, BodyType::Kinematic);
    Box(pusherGo, {1.f, 1.f});
    pusherGo->SetActive(true);
    // The pusher's right side is at 0.5 and the ball's left side at 1.05 - 0.5 = 0.55, so they
    // start 0.05 apart and the ball can only gain speed by being hit.
    GameObject* ballGo = Make("Ball", {1.05f, 0.f});
    Rigidbody2D* ball = Body(ballGo);
    ball->gravityScale = 0.f;
    Circle(ballGo, 0.5f);
    ballGo->SetActive(true);

    // Half a unit in 0.02 s is 25 units per second during the step, well above the 5 the ball has
    // to exceed.
    pusher->MovePosition({0.5f, 0.f});
    Steps(1);
    EXPECT_NEAR(pusher->position().x, 0.5f, 1e-4f);
    EXPECT_EQ(pusher->velocity(), Vec2{});  // a kinematic body stops after its move
    EXPECT_GT(ball->velocity().x, 5.f);      // a teleport would have left it at rest
}

TEST_F(PhysicsTest, MovePositionXKeepsWhateverYTheStepGives) {
    Rigidbody2D* moved = Crate({0.f, 10.f});
    // The twin falls from the same height at the same time, five units away so the two cannot
    // touch. It shows what y would have been without the move.
    Rigidbody2D* twin = Crate({5.f, 10.f});
    // Gives both crates a falling speed first, so a move that cleared the y velocity would show up
    // against the twin.
    Steps(3);
    moved->MovePositionX(1.f);
    Steps(1);
    EXPECT_NEAR(moved->position().x, 1.f, 1e-4f);
    // Exact equality is meant: the x move must leave the y arithmetic untouched, not merely close
    // to the twin's.
    EXPECT_EQ(moved->position().y, twin->position().y);
    EXPECT_EQ(moved->velocity().y, twin->velocity().y);
    EXPECT_NEAR(moved->velocity().x, 0.f, 1e-6f);
    moved->MovePositionY(11.f);
    Steps(1);
    EXPECT_NEAR(moved->position().y, 11.f, 1e-3f);
    // x stays at 1 because the earlier x move left no x velocity behind.
    EXPECT_NEAR(moved->position().x, 1.f, 1e-4f);
}

TEST_F(PhysicsTest, TransformMovedByCodeTeleportsADynamicBodyAndKeepsItsVelocity) {
    Rigidbody2D* rb = Crate({0.f, 5.f});
    Steps(5);
    // Read before the teleport, since the expected pose is worked out from it.
    const float vy = rb->velocity().y;
    rb->transform().SetPosition({10.f, 5.f});
    Steps(1);
    EXPECT_NEAR(rb->position().x, 10.f, 1e-5f);
    // Gravity is added to the velocity first and the new velocity then moves the body. After five
    // steps vy is -0.981, so this step ends at -1.1772 and y at 5 - 1.1772 * 0.02 = 4.976.
    EXPECT_NEAR(rb->position().y, 5.f + (vy - 9.81f * kDt) * kDt, 1e-4f);
    EXPECT_LT(rb->velocity().y, vy);
}

TEST_F(PhysicsTest, TransformMovedByCodeMovesAKinematicBodyWithinTheStep) {
    GameObject* pusherGo = Make("Pusher", {0.f, 0.f});
    Rigidbody2D* pusher = Body(pusherGo, BodyType::Kinematic);
    Box(pusherGo, {1.f, 1.f});
    pusherGo->SetActive(true);
    GameObject* ballGo = Make("Ball", {1.05f, 0.f});
    Rigidbody2D* ball = Body(ballGo);
    ball->gravityScale = 0.f;
    Circle(ballGo, 0.5f);
    ballGo->SetActive(true);
    // Lets the pair take a step as placed, 0.05 apart, so that the transform change below is the
    // only cause of the push.
    Steps(1);

    // Unlike a dynamic body, which teleports, a kinematic one is carried to its new transform by
    // velocity: 0.5 / 0.02 = 25 units per second for one step. That is what lets it push the ball.
    pusherGo->transform().SetPosition({0.5f, 0.f});
    Steps(1);
    EXPECT_NEAR(pusher->position().x, 0.5f, 1e-4f);
    EXPECT_EQ(pusher->velocity(), Vec2{});
    EXPECT_GT(ball->velocity().x, 5.f);
}

TEST_F(PhysicsTest, MovedStaticCollidersAndStaticBodiesFollowTheirTransforms) {
    // Covers both kinds of static shape: the wall has a collider alone, the post also has a body
    // of type Static.
    GameObject* wall = Make("Wall", {0.f, 0.f});
    Box(wall, {1.f, 1.f});
    wall->SetActive(true);
    GameObject* post = Make("Post", {5.f, 0.f});
    Body(post, BodyType::Static);
    Box(post, {1.f, 1.f});
    post->SetActive(true);

    wall->transform().SetPosition({0.f, 3.f});
    post->transform().SetPosition({5.f, 3.f});
    // Brings the moved transforms into the physics without advancing time, so the queries can be
    // checked with no step in between.
    Physics2D::SyncTransforms();
    // Old and new places are both probed. A box at y = 3 covers 2.5 to 3.5, so a hit at y = 0
    // would mean that the shape had stayed behind or been duplicated.
    EXPECT_EQ(Physics2D::OverlapPoint({0.f, 0.f}), nullptr);
    EXPECT_NE(Physics2D::OverlapPoint({0.f, 3.f}), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({5.f, 0.f}), nullptr);
    EXPECT_NE(Physics2D::OverlapPoint({5.f, 3.f}), nullptr);
}

TEST_F(PhysicsTest, BodyTypeChangesAtRunTime) {
    Rigidbody2D* rb = Crate({0.f, 10.f});
    Steps(10);
    const Vec2 falling = rb->velocity();
    // After 0.2 s the crate falls at about -1.96. The checks that follow mean something only if it
    // was really moving, hence ASSERT.
    ASSERT_LT(falling.y, -1.f);

    // A kinematic body follows its transform: without a velocity of its own it stays put...
    rb->SetType(BodyType::Kinematic);
    // Taken after the type change. Staying here for five steps shows that the falling speed was
    // not carried over into the kinematic state.
    const Vec2 held = rb->position();
    Steps(5);
    EXPECT_TRUE(rb->isKinematic());
    EXPECT_NEAR(rb->position().y, held.y, 1e-4f);
    // ...and with one it coasts, ungoverned by gravity, its pose written back to the transform.
    rb->SetVelocity({0.f, -2.f});
    Steps(5);
    EXPECT_NEAR(rb->velocity().y, -2.f, 1e-5f);
    // -2 units per second over 5 * 0.02 s moves it by -0.2.
    EXPECT_NEAR(rb->transform().position().y, held.y - 0.2f, 1e-3f);
    rb->SetVelocity({});

    rb->SetType(BodyType::Static);
    const Vec2 at = rb->position();
    Steps(5);
    // Exact, because a static body is not integrated at all.
    EXPECT_EQ(rb->position(), at);
    EXPECT_EQ(rb->velocity(), Vec2{});

    rb->SetType(BodyType::Dynamic);
    Steps(5);
    // Five steps of gravity from rest give about -0.98. Inertia is checked too, since it has to be
    // worked out again when the body becomes dynamic.
    EXPECT_LT(rb->velocity().y, -0.5f);
    EXPECT_GT(rb->inertia(), 0.f);

    rb->bodyType = BodyType::Static;  // a field written directly applies at the next step
    Steps(1);
    // Read after the step that takes up the new field value, because the body may still move up to
    // that point.
    const Vec2 still = rb->position();
    Steps(3);
    EXPECT_EQ(rb->position(), still);
}

TEST_F(PhysicsTest, MassIsFixedAndInertiaComesFromTheShapesScaledToIt) {
    GameObject* go = Make("Torso", {0.f, 0.f});
    Rigidbody2D* rb = Body(go, BodyType::Dynamic, 4.f);
    Box(go, {0.5f, 0.4f});
    go->SetActive(true);
    // Inertia of a solid box, m * (w * w + h * h) / 12: 4 * (0.25 + 0.16) / 12 is about 0.137. The
    // shape decides the distribution and the body's mass the scale, so doubling the mass doubles
    // the result.
    const float expected = 4.f * (0.5f * 0.5f + 0.4f * 0.4f) / 12.f;
    EXPECT_NEAR(rb->inertia(), expected, expected * 1e-3f);
    rb->SetMass(8.f);
    EXPECT_NEAR(rb->inertia(), 2.f * expected, expected * 2e-3f);
    rb->AddForce({8.f, 0.f}, ForceMode::Impulse);
    // An impulse changes velocity by J / m: 8 / 8 = 1. With the old mass of 4 it would be 2.
    EXPECT_NEAR(rb->velocity().x, 1.f, 1e-5f);

    GameObject* bare = Make("Target", {3.f, 0.f});
    Rigidbody2D* target = Body(bare, BodyType::Dynamic, 2.f);
    bare->SetActive(true);
    // With no collider there is no shape to derive inertia from, so the body needs a usable value
    // of its own; for mass 2 it is 0.25.
    EXPECT_NEAR(target->inertia(), 0.25f, 1e-6f);
}

TEST_F(PhysicsTest, ForcesImpulsesAndTorque) {
    Rigidbody2D* rb = Crate({0.f, 0.f}, 0, 0.f);
    // Applied 0.5 to the right of the centre, the impulse gives 1 / 1 kg of upward speed as well
    // as an angular impulse of 0.5.
    rb->AddForceAtPosition({0.f, 1.f}, {0.5f, 0.f}, ForceMode::Impulse);
    EXPECT_NEAR(rb->velocity().y, 1.f, 1e-5f);
    EXPECT_GT(rb->angularVelocity(), 0.f);  // pushed up on the right: counter-clockwise
    const float w0 = rb->angularVelocity();
    // Angular velocity is in degrees per second while an angular impulse is in radians, hence
    // Deg2Rad. Applying -I * w cancels the spin exactly.
    rb->AddTorque(-rb->inertia() * w0 * Mathf::Deg2Rad, ForceMode::Impulse);
    EXPECT_NEAR(rb->angularVelocity(), 0.f, 1e-3f);

    rb->SetVelocity({});
    for (int i = 0; i < 50; ++i) {  // 1 N for 1 s on 1 kg
        // A force lasts for one step, so it is added again in each one. Each step gives 1 * 0.02
        // of speed, and 50 of them add up to 1.
        rb->AddForce({1.f, 0.f});
        Steps(1);
    }
    EXPECT_NEAR(rb->velocity().x, 1.f, 1e-3f);
    // At the centre of mass spin adds nothing, so the point moves at the body's own velocity.
    EXPECT_NEAR(rb->GetPointVelocity(rb->position()).x, 1.f, 1e-3f);
}

TEST_F(PhysicsTest, GravityScaleFreezeRotationAndFieldsWrittenAtRunTime) {
    Rigidbody2D* floating = Crate({0.f, 5.f}, 0, 0.f);
    Rigidbody2D* frozen = Crate({5.f, 5.f});
    frozen->SetFreezeRotation(true);
    Steps(10);
    // Exact: without gravity nothing acts on the body, so its height must not drift by even a
    // rounding error.
    EXPECT_EQ(floating->position().y, 5.f);
    // A large impulse on purpose. The exact zero below shows that the rotation is locked rather
    // than damped.
    frozen->AddTorque(100.f, ForceMode::Impulse);
    Steps(5);
    EXPECT_EQ(frozen->rotation(), 0.f);

    floating->gravityScale = 1.f;  // written straight into the field
    Steps(5);
    EXPECT_LT(floating->position().y, 5.f);
    floating->SetGravityScale(-1.f);
    // Read after the scale is negated, so the rise over the next five steps comes from the upward
    // pull alone.
    const float vy = floating->velocity().y;
    Steps(5);
    EXPECT_GT(floating->velocity().y, vy);
}

TEST_F(PhysicsTest, BadValuesAreLoggedAndIgnored) {
    // Must exist before the calls under test, so that their warnings are recorded.
    LogCapture cap;
    Rigidbody2D* rb = Crate({0.f, 0.f}, 0, 0.f);
    rb->SetPosition({std::nanf(""), 0.f});
    rb->MovePosition({Mathf::Infinity, 0.f});
    rb->SetVelocity({0.f, std::nanf("")});
    // A queued move is carried out by the step, so without one a bad target that had slipped
    // through would not be seen.
    Steps(1);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "non-finite position"));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "non-finite move target"));
    // Still exactly the origin, so none of the three bad values, velocity included, reached the
    // pose.
    EXPECT_EQ(rb->position(), Vec2{});
    rb->SetMass(-1.f);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "mass"));
    // The refused mass leaves a positive one in place; zero or less would break each division by
    // mass.
    EXPECT_GT(rb->GetMass(), 0.f);
}

// ---- lifecycle --------------------------------------------------------------------------------

TEST_F(PhysicsTest, BodiesFollowEnableAndDestroyedObjectsLeaveNothingBehind) {
    Floor();
    Rigidbody2D* a = Crate({0.f, 2.f});
    Rigidbody2D* b = Crate({3.f, 2.f});
    auto* hinge = b->gameObject().AddComponent<HingeJoint2D>();
    hinge->connectedBody = a;
    // The hinge was added to an object that is already active, so it went live before
    // connectedBody was set. Reconnect makes it take up the new field.
    hinge->Reconnect();
    EXPECT_EQ(Physics2D::BodyCount(), 2);
    EXPECT_EQ(Physics2D::JointCount(), 1);

    a->SetEnabled(false);
    EXPECT_EQ(Physics2D::BodyCount(), 1);
    // A joint needs both of its bodies. Switching off a also removes the hinge that sits on b,
    // although b and its component stay enabled.
    EXPECT_EQ(Physics2D::JointCount(), 0);
    // The native body goes away with the disable, so code must not keep this pointer across enable
    // changes.
    EXPECT_EQ(a->native(), nullptr);
    a->SetEnabled(true);
    EXPECT_EQ(Physics2D::BodyCount(), 2);
    EXPECT_EQ(Physics2D::JointCount(), 1);  // the hinge waited for its body

    b->gameObject().SetActive(false);
    EXPECT_EQ(Physics2D::BodyCount(), 1);
    EXPECT_EQ(Physics2D::JointCount(), 0);
    b->gameObject().SetActive(true);
    EXPECT_EQ(Physics2D::JointCount(), 1);

    Destroy(&a->gameObject());
    // Destroy is deferred, and the counts are right only after the frame has processed it.
    Steps(1);
    EXPECT_EQ(Physics2D::BodyCount(), 1);
    EXPECT_EQ(Physics2D::JointCount(), 0);

    World::Reset();
    EXPECT_EQ(Physics2D::BodyCount(), 0);
    EXPECT_EQ(Physics2D::JointCount(), 0);
    // The floor has no body and so does not appear in BodyCount; a point query at its centre is
    // needed to show that it is gone.
    EXPECT_EQ(Physics2D::OverlapPoint({0.f, -0.5f}), nullptr);  // the floor is gone too
}

TEST_F(PhysicsTest, CollidersMoveToANewBodyAndBackToTheGroundWhenItGoes) {
    GameObject* go = Make("Prop", {0.f, 5.f});
    Rigidbody2D* rb = Body(go);
    BoxCollider2D* box = Box(go, {1.f, 1.f});
    go->SetActive(true);
    EXPECT_EQ(box->attachedRigidbody(), rb);
    rb->SetEnabled(false);  // the collider stays, now static
    // Disabling the body detaches the collider at once, without waiting for a step.
    EXPECT_EQ(box->attachedRigidbody(), nullptr);
    Steps(10);
    // Exact, because a collider without a body does not fall.
    EXPECT_EQ(go->transform().position().y, 5.f);
    EXPECT_EQ(Physics2D::OverlapPoint({0.f, 5.f}), box);
    rb->SetEnabled(true);
    // The same component object gets its collider back, and the crate falls again as before.
    EXPECT_EQ(box->attachedRigidbody(), rb);
    Steps(10);
    EXPECT_LT(go->transform().position().y, 5.f);
}

TEST_F(PhysicsTest, ARigLoadsFromATemplateWithItsEditorValues) {
    // The type names in the JSON below are looked up in this registry, so registration has to come
    // before the template is added.
    Assets::RegisterComponent<Rigidbody2D>("Rigidbody2D");
    Assets::RegisterComponent<BoxCollider2D>("BoxCollider2D");
    Assets::RegisterComponent<CapsuleCollider2D>("CapsuleCollider2D");
    Assets::RegisterComponent<HingeJoint2D>("HingeJoint2D");
    // Covers parsing and instantiation, so a misread field or reference that logs a warning fails
    // the check below.
    LogCapture cap;
    const Template* t = Assets::AddTemplate("test/physics_rig", nlohmann::json::parse(R"({"objects": [
      {"id": 1, "name": "Rig"},
      {"id": 2, "name": "Torso", "parent": 1, "position": [0, 2],
       "components": [{"type": "Rigidbody2D", "bodyType": "Kinematic", "mass": 4, "angularDamping": 0.5},
                      {"type": "BoxCollider2D", "size": [0.5, 0.4], "friction": 0.9}]},
      {"id": 3, "name": "Leg", "parent": 2, "position": [0, -0.6],
       "components": [{"type": "HingeJoint2D", "connectedBody": {"ref": 2}, "anchor": [0, 0.3],
                       "useLimits": true, "limits": {"min": -100, "max": 30}},
                      {"type": "Rigidbody2D", "mass": 2},
                      {"type": "CapsuleCollider2D", "size": [0.2, 0.8], "direction": "Vertical"}]}]})"));
    ASSERT_NE(t, nullptr);
    // The root is placed at (5, 0), which puts the torso at (5, 2) and the leg at (5, 2 - 0.6) =
    // (5, 1.4).
    GameObject* rig = Assets::Instantiate(*t, {5.f, 0.f});
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(cap.Count(LogLevel::Warning), 0);
    auto* torso = rig->transform().Find("Torso")->gameObject().GetComponent<Rigidbody2D>();
    auto* leg = rig->transform().Find("Torso/Leg")->gameObject().GetComponent<Rigidbody2D>();
    auto* hinge = leg->GetComponent<HingeJoint2D>();
    EXPECT_EQ(torso->type(), BodyType::Kinematic);
    EXPECT_EQ(torso->GetMass(), 4.f);
    EXPECT_EQ(Physics2D::BodyCount(), 2);
    EXPECT_TRUE(hinge->isConnected());  // created even though the hinge is listed before its body
    EXPECT_EQ(hinge->limits, (JointAngleLimits2D{-100.f, 30.f}));
    // The JSON gives only the leg's anchor. Seen from the torso that point is at -0.6 + 0.3 =
    // -0.3, and the connected anchor is derived to match.
    EXPECT_NEAR(hinge->connectedAnchor.y, -0.3f, 1e-5f);
    // The leg covers y = 1.0 to 1.8 and the torso 1.8 to 2.2, so the two points lie in one
    // collider each: (5, 1.05) near the leg's foot, (5.2, 2.1) near the torso's right side.
    EXPECT_EQ(Physics2D::OverlapPoint({5.f, 1.05f}), leg->GetComponent<Collider2D>());
    EXPECT_EQ(Physics2D::OverlapPoint({5.2f, 2.1f}), torso->GetComponent<Collider2D>());
    Steps(20);  // the kinematic torso holds the leg up
    EXPECT_NEAR(leg->position().y, 1.4f, 0.02f);
}

// ---- colliders --------------------------------------------------------------------------------

TEST_F(PhysicsTest, AColliderOnAChildIsBakedIntoItsBodyWithItsOffset) {
    GameObject* arm = Make("Arm", {0.f, 0.f});
    Rigidbody2D* rb = Body(arm);
    rb->gravityScale = 0.f;
    // The hand has a collider but no body of its own, so the shape joins the nearest body above
    // it, which is the arm's.
    GameObject* hand = Make("Hand", {1.5f, 0.f}, 0.f, &arm->transform());
    BoxCollider2D* box = Box(hand, {0.5f, 0.5f});
    arm->SetActive(true);
    EXPECT_EQ(box->attachedRigidbody(), rb);
    EXPECT_TRUE(box->OverlapPoint({1.5f, 0.f}));
    // The arm has no shape of its own, so the centre of mass sits at the hand, 1.5 from the body's
    // origin. The rotation check below depends on that gap.
    EXPECT_NEAR(rb->worldCenterOfMass().x, 1.5f, 1e-5f);
    rb->MoveRotation(60.f);  // turns about the arm's origin, not about the hand
    Steps(1);
    EXPECT_NEAR(rb->position().x, 0.f, 1e-4f);
    EXPECT_NEAR(rb->position().y, 0.f, 1e-4f);
    // Turned by 60 degrees, (1.5, 0) goes to (1.5 * cos 60, 1.5 * sin 60) = (0.75, 1.299).
    EXPECT_TRUE(box->OverlapPoint({0.75f, 1.299f}));
    EXPECT_FALSE(box->OverlapPoint({1.5f, 0.f}));
    EXPECT_NEAR(hand->transform().position().x, 0.75f, 1e-3f);
    EXPECT_NEAR(hand->transform().position().y, 1.299f, 1e-3f);
    // Turning about the origin makes the centre of mass travel along an arc, which takes linear
    // velocity during the step. None of it may be left afterwards.
    EXPECT_NEAR(rb->velocity().Magnitude(), 0.f, 1e-4f);
}

TEST_F(PhysicsTest, ScaleAndMirroringAreBakedIntoShapes) {
    GameObject* go = Make("Scaled", {0.f, 0.f});
    go->transform().SetLocalScale({-2.f, 1.f});
    // The scale of -2 turns the offset of 1 into -2 and the width into 2, so the box spans -3 to
    // -1. The width must come out positive despite the negative scale.
    BoxCollider2D* box = Box(go, {1.f, 1.f}, {1.f, 0.f});
    go->SetActive(true);
    Vec2 lo, hi;
    box->GetBounds(lo, hi);
    EXPECT_NEAR(lo.x, -3.f, 1e-5f);
    EXPECT_NEAR(hi.x, -1.f, 1e-5f);
    EXPECT_NEAR(lo.y, -0.5f, 1e-5f);
    EXPECT_NEAR(hi.y, 0.5f, 1e-5f);
}

TEST_F(PhysicsTest, BoxResizesInPlaceWithoutAllocating) {
    GameObject* go = Make("Plank", {0.f, 0.f});
    Body(go)->gravityScale = 0.f;
    BoxCollider2D* box = Box(go, {1.f, 1.f});
    go->SetActive(true);
    // A first resize before counting, so that one-time allocations do not fall into the measured
    // part.
    box->SetSize({3.f, 1.f});
    const long before = TestAllocations();
    box->SetSize({4.f, 0.5f});
    EXPECT_EQ(TestAllocations() - before, 0);
    Vec2 lo, hi;
    box->GetBounds(lo, hi);
    EXPECT_NEAR(hi.x - lo.x, 4.f, 1e-5f);
    EXPECT_NEAR(hi.y - lo.y, 0.5f, 1e-5f);
    // x = 1.9 lies inside the new half width of 2 but outside the former 1.5, so the query must be
    // seeing the resized shape.
    EXPECT_EQ(Physics2D::OverlapPoint({1.9f, 0.f}), box);
}

TEST_F(PhysicsTest, CapsuleIsABoxWithRoundEnds) {
    GameObject* go = Make("Limb", {0.f, 0.f});
    auto* cap = go->AddComponent<CapsuleCollider2D>();
    // Width 0.5 gives a radius of 0.25, and the centres of the round ends lie at y = 1 - 0.25 =
    // 0.75 and its negative. A plain box of this size would contain the corner point (0.24, 0.98),
    // which is 0.33 from the upper centre.
    cap->size = {0.5f, 2.f};
    go->SetActive(true);
    EXPECT_TRUE(cap->OverlapPoint({0.f, 0.95f}));    // inside the top cap
    EXPECT_FALSE(cap->OverlapPoint({0.24f, 0.98f}));  // outside the rounded corner
    EXPECT_TRUE(cap->OverlapPoint({0.24f, 0.f}));
    Vec2 lo, hi;
    cap->GetBounds(lo, hi);
    EXPECT_NEAR(hi.y, 1.f, 1e-4f);
    EXPECT_NEAR(hi.x, 0.25f, 1e-4f);
    // A point outside is mapped to the surface; one already inside comes back unchanged.
    EXPECT_NEAR(cap->ClosestPoint({0.f, 3.f}).y, 1.f, 1e-4f);
    EXPECT_EQ(cap->ClosestPoint({0.1f, 0.1f}), (Vec2{0.1f, 0.1f}));
}

TEST_F(PhysicsTest, ACapsuleIsOneFixtureThatRaysPointsAndMassSeeRounded) {
    // Radius 0.25, end centres at y = +-0.75, turned a quarter so the axis runs along x.
    GameObject* go = Make("Limb", {1.f, 2.f}, 90.f);
    auto* rb = go->AddComponent<Rigidbody2D>();
    rb->mass = 2.f;
    auto* cap = go->AddComponent<CapsuleCollider2D>();
    cap->size = {0.5f, 2.f};
    go->SetActive(true);
    // Looks into the Box2D layer itself. One fixture, rather than a box and two circles, is what
    // keeps rays and overlaps from reporting the collider several times.
    EXPECT_EQ(PhysicsWorld::FixturesOf(*cap).size(), 1u);

    // One ray and what it should find. When hits is false, point and normal are not looked at and
    // stay empty.
    struct Ray {
        const char* what;
        Vec2 origin, direction;
        bool hits;
        Vec2 point, normal;
    };
    // World axis: from (1.75, 2) to (0.25, 2); the sides are y = 1.75 and y = 2.25.
    const Ray rays[] = {
        {"onto the side", {1.f, 5.f}, {0.f, -1.f}, true, {1.f, 2.25f}, {0.f, 1.f}},
        {"onto the far end", {-3.f, 2.f}, {1.f, 0.f}, true, {0.f, 2.f}, {-1.f, 0.f}},
        {"onto the round of an end", {-3.f, 2.2f}, {1.f, 0.f}, true, {0.25f - 0.15f, 2.2f}, {-0.6f, 0.8f}},
        {"past the round corner", {-3.f, 2.24f}, {1.f, 1.f}, false, {}, {}},
        {"over the top", {-3.f, 2.3f}, {1.f, 0.f}, false, {}, {}},
        {"out of its inside", {1.f, 2.f}, {0.f, 1.f}, false, {}, {}},
    };
    // The third ray runs at y = 2.2, which is 0.2 above the end centre (0.25, 2). It meets the
    // circle at dx = sqrt(0.0625 - 0.04) = 0.15, so x = 0.1 and the normal is (-0.15, 0.2) / 0.25
    // = (-0.6, 0.8).
    for (const Ray& r : rays) {
        RaycastHit2D hit = Physics2D::Raycast(r.origin, r.direction, 20.f);
        EXPECT_EQ(static_cast<bool>(hit), r.hits) << r.what;
        // A wrong hit or miss is already reported above; the details are compared only when a hit
        // was both expected and found.
        if (!hit || !r.hits) continue;
        EXPECT_EQ(hit.collider, cap) << r.what;
        EXPECT_NEAR(hit.point.x, r.point.x, 1e-3f) << r.what;
        EXPECT_NEAR(hit.point.y, r.point.y, 1e-3f) << r.what;
        EXPECT_NEAR(hit.normal.x, r.normal.x, 1e-3f) << r.what;
        EXPECT_NEAR(hit.normal.y, r.normal.y, 1e-3f) << r.what;
    }
    // Same probes as for an upright capsule, but with the long axis along x: 0.95 to the right is
    // inside the end, while the corner at (0.98, 0.24) is rounded off.
    EXPECT_TRUE(cap->OverlapPoint({1.f + 0.95f, 2.f}));
    EXPECT_FALSE(cap->OverlapPoint({1.f + 0.98f, 2.24f}));
    EXPECT_EQ(Physics2D::OverlapPoint({1.f - 0.99f, 2.f}), cap);
    // Inertia of the middle rectangle and the two end discs, scaled to the body's mass.
    const float pi = 3.14159265f, r2 = 0.25f * 0.25f;
    const float boxM = 0.5f * 1.5f, discM = pi * r2;
    // Each end is a disc of radius 0.25 with its own inertia, r2 / 2 per unit mass, plus 0.75
    // squared for its distance from the middle. The total is divided by the shape's area and
    // multiplied by the mass of 2, which gives about 0.68.
    const float boxI = boxM * (0.25f + 2.25f) / 12.f, discI = discM * (0.5f * r2 + 0.75f * 0.75f);
    EXPECT_NEAR(rb->inertia(), 2.f * (boxI + 2.f * discI) / (boxM + 2.f * discM), 1e-3f);
}

TEST_F(PhysicsTest, PolygonsAreClampedAndCheckedWithALogLine) {
    // One outline, the warning text it should produce and whether a usable shape comes out of it.
    // A rejected outline leaves the collider without a shape, while a dented or overlong one is
    // adjusted and kept.
    struct Case {
        std::vector<Vec2> points;
        const char* log;   // nullptr: no warning
        bool hasShape;
    };
    const std::vector<Case> cases = {
        {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, nullptr, true},
        {{{-1, -1}, {1, -1}, {0, -0.5f}, {1, 1}, {-1, 1}}, "not convex", true},
        {{{0, 0}, {1, 0}, {2, 0}}, "no area", false},
        {{{0, 0}, {1, 0}}, "fewer than 3", false},
        {{{1, 0}, {0.7f, 0.7f}, {0, 1}, {-0.7f, 0.7f}, {-1, 0}, {-0.7f, -0.7f}, {0, -1}, {0.7f, -0.7f}, {0.9f, -0.3f}},
         "more than 8", true},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so an earlier case's warnings cannot satisfy or spoil
        // this one.
        LogCapture cap;
        GameObject* go = Make("Poly", {0.f, 0.f});
        auto* poly = go->AddComponent<PolygonCollider2D>();
        poly->points = c.points;
        go->SetActive(true);
        if (c.log) EXPECT_TRUE(cap.Contains(LogLevel::Warning, c.log)) << c.log;
        else EXPECT_EQ(cap.Count(LogLevel::Warning), 0);
        // (0, 0.1) lies inside the square, the dented outline and the octagon formed by the first
        // eight points, but off the flat line at y = 0. One probe therefore tells whether a shape
        // exists.
        EXPECT_EQ(poly->OverlapPoint({0.f, 0.1f}), c.hasShape) << (c.log ? c.log : "square");
        // No step runs between the cases, so a deferred Destroy would leave the polygons piled up
        // at the origin.
        DestroyImmediate(go);
    }
}

TEST_F(PhysicsTest, BoxRestsOnAnEdgeChain) {
    GameObject* ground = Make("Hills", {0.f, 0.f});
    auto* edge = ground->AddComponent<EdgeCollider2D>();
    // The chain is a line without thickness, so the crate rests with its centre at half its
    // height. At x = -3 it stands wholly on the first segment, clear of the joint at 0.
    edge->points = {{-10.f, 0.f}, {0.f, 0.f}, {10.f, 0.f}};
    ground->SetActive(true);
    Rigidbody2D* crate = Crate({-3.f, 2.f});
    Steps(100);
    EXPECT_NEAR(crate->position().y, 0.5f, 0.03f);
}

// ---- layers -----------------------------------------------------------------------------------

TEST_F(PhysicsTest, IgnoredLayerPairsPassThroughAndOthersCollide) {
    Physics2D::IgnoreLayerCollision(8, 9);
    // Asked in the reverse order to show that a pair has a single setting.
    EXPECT_TRUE(Physics2D::GetIgnoreLayerCollision(9, 8));
    Floor(9);
    Rigidbody2D* ghost = Crate({0.f, 2.f}, 8);
    Rigidbody2D* solid = Crate({3.f, 2.f}, 10);
    // 1.5 s of free fall is about 11 units, so a crate that passes through the floor ends far
    // below the limit of -2.
    Steps(75);
    EXPECT_LT(ghost->position().y, -2.f);
    EXPECT_NEAR(solid->position().y, 0.5f, 0.03f);
}

TEST_F(PhysicsTest, ChangingLayerAtRunTimeRefiltersContacts) {
    Physics2D::IgnoreLayerCollision(8, 9);
    Floor(9);
    Rigidbody2D* crate = Crate({0.f, 1.f}, 0);
    Steps(50);
    // The crate has to be resting first: the point is that an existing contact is dropped, not
    // merely that a new one is prevented.
    ASSERT_NEAR(crate->position().y, 0.5f, 0.03f);
    crate->gameObject().SetLayer(8);
    Steps(50);
    EXPECT_LT(crate->position().y, -1.f);

    // Placed at x = 4, away from the first crate's path, and on layer 0, which still collides with
    // the floor.
    Rigidbody2D* second = Crate({4.f, 1.f}, 0);
    Steps(50);
    ASSERT_NEAR(second->position().y, 0.5f, 0.03f);
    Physics2D::IgnoreLayerCollision(0, 9);  // the matrix changing re-filters too
    Steps(50);
    EXPECT_LT(second->position().y, -1.f);
}

TEST_F(PhysicsTest, LayerMasksFromNames) {
    std::vector<std::string> saved;
    // Layer names are shared by the whole process. They are copied here and put back straight
    // after the mask is made, before the checks; the mask holds bits, so later renaming does not
    // change it.
    for (int i = 0; i < 32; ++i) saved.push_back(Assets::LayerName(i));
    std::vector<std::string> names = saved;
    names[9] = "PhysicsTestGround";
    names[12] = "PhysicsTestLimbs";
    Assets::SetLayerNames(names);
    LogCapture cap;
    const LayerMask m = LayerMask::GetMask({"PhysicsTestGround", "PhysicsTestLimbs", "NoSuchLayer"});
    Assets::SetLayerNames(saved);
    // Known names set bits 9 and 12, 512 + 4096 = 4608. The unknown name adds no bit and leaves a
    // warning.
    EXPECT_EQ(m.bits, (1u << 9) | (1u << 12));
    EXPECT_TRUE(m.Contains(12));
    EXPECT_FALSE(m.Contains(0));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "NoSuchLayer"));
}

TEST_F(PhysicsTest, NoSelfCollisionWithinOneRigButSeparateRigsCollide) {
    // One rig: a body with an overlapping child body.
    GameObject* torso = Make("Torso", {0.f, 0.f});
    Body(torso)->gravityScale = 0.f;
    Box(torso, {1.f, 1.f});
    // Two unit boxes 0.3 apart overlap by 0.7. The solver would push them apart strongly if
    // collisions within a rig were not filtered out.
    GameObject* arm = Make("Arm", {0.3f, 0.f}, 0.f, &torso->transform());
    Body(arm)->gravityScale = 0.f;
    Box(arm, {1.f, 1.f});
    torso->SetActive(true);

    // Two props under a plain group overlap the same way.
    GameObject* group = Make("Props", {10.f, 0.f});
    GameObject* p1 = Make("P1", {0.f, 0.f}, 0.f, &group->transform());
    Body(p1)->gravityScale = 0.f;
    Box(p1, {1.f, 1.f});
    GameObject* p2 = Make("P2", {0.3f, 0.f}, 0.f, &group->transform());
    Body(p2)->gravityScale = 0.f;
    Box(p2, {1.f, 1.f});
    group->SetActive(true);

    Steps(10);
    EXPECT_NEAR(arm->transform().position().x, 0.3f, 1e-5f);
    EXPECT_NEAR(torso->transform().position().x, 0.f, 1e-5f);
    EXPECT_GT(p2->transform().position().x - p1->transform().position().x, 0.6f);  // pushed apart
}

TEST_F(PhysicsTest, ReparentingABodyIntoARigStopsTheirCollisionsAndOutAgainRestoresThem) {
    // Two separate bodies side by side.
    GameObject* torso = Make("Torso", {0.f, 0.f});
    Body(torso)->gravityScale = 0.f;
    Box(torso, {1.f, 1.f});
    torso->SetActive(true);
    GameObject* arm = Make("Arm", {3.f, 0.f});
    Body(arm)->gravityScale = 0.f;
    Box(arm, {1.f, 1.f});
    arm->SetActive(true);
    // Both bodies first step as separate rigs, so the reparenting has to change a filter that is
    // already in use.
    Steps(2);
    // Moved into the torso's rig, it overlaps without a push, however long they step.
    arm->transform().SetParent(&torso->transform());
    // The torso stands at the origin, so local 0.3 is also world 0.3 and the boxes overlap by 0.7.
    // Ten steps without movement show that the pair no longer collides.
    arm->transform().SetLocalPosition({0.3f, 0.f});
    Steps(10);
    EXPECT_NEAR(arm->transform().position().x, 0.3f, 1e-4f);
    EXPECT_NEAR(torso->transform().position().x, 0.f, 1e-4f);
    // Taken out again, the two collide once more and push apart.
    arm->transform().SetParent(nullptr);
    // They still overlap when the arm leaves the rig, so a restored collision shows up as a gap
    // growing from 0.3 to more than 0.6.
    Steps(10);
    EXPECT_GT(arm->transform().position().x - torso->transform().position().x, 0.6f);
}

// ---- queries ----------------------------------------------------------------------------------

TEST_F(PhysicsTest, RaycastFiltersByMaskAndTriggersAndIgnoresTheColliderItStartsIn) {
    Floor(9);
    Crate({0.f, 3.f}, 8, 0.f);
    GameObject* zone = Make("Zone", {0.f, 6.f});
    // The zone spans y = 5 to 7 above the crate's top at 3.5. A downward ray from y = 10 therefore
    // meets the trigger first, if triggers are asked for.
    Box(zone, {2.f, 2.f})->isTrigger = true;
    zone->SetActive(true);

    // The expected heights are the upper sides: 7 for the zone, 3.5 for the crate, 0 for the
    // floor.
    struct Case {
        Vec2 origin;
        LayerMask mask;
        bool triggers;
        float expectedY;  // NAN: no hit
    };
    const float none = std::nanf("");
    const std::vector<Case> cases = {
        {{0.f, 10.f}, LayerMask::All(), false, 3.5f},
        {{0.f, 10.f}, LayerMask::All(), true, 7.f},
        {{0.f, 10.f}, LayerMask::Of(9), false, 0.f},
        {{0.f, 10.f}, LayerMask::None(), true, none},
        {{0.f, 3.f}, LayerMask::All(), false, 0.f},  // starts inside the crate
        {{0.f, 3.f}, LayerMask::Of(8), false, none},
        {{0.f, -0.2f}, LayerMask::All(), false, none},  // starts inside the floor
    };
    for (const Case& c : cases) {
        // No step has run since the scene was built: queries see an object as soon as it is
        // active.
        RaycastHit2D hit = Physics2D::Raycast(c.origin, Vec2::Down(), 20.f, c.mask, c.triggers);
        // NaN does not compare equal to itself, so the no-hit mark has to be tested with isnan.
        if (std::isnan(c.expectedY)) {
            EXPECT_FALSE(hit) << c.origin.y << " mask " << c.mask.bits;
        } else {
            ASSERT_TRUE(hit) << c.origin.y << " mask " << c.mask.bits;
            EXPECT_NEAR(hit.point.y, c.expectedY, 1e-4f);
            // The direction is a unit vector straight down, so the distance equals the drop in y.
            EXPECT_NEAR(hit.distance, c.origin.y - c.expectedY, 1e-4f);
            EXPECT_NEAR(hit.normal.y, 1.f, 1e-5f);
            EXPECT_EQ(hit.transform(), &hit.collider->transform());
        }
    }
    EXPECT_FALSE(Physics2D::Raycast({0.f, 10.f}, Vec2::Down(), 2.f));  // too short
    // A zero direction cannot be normalised. The query reports no hit instead of working with a
    // meaningless ray.
    EXPECT_FALSE(Physics2D::Raycast({0.f, 10.f}, Vec2{}, 20.f));
}

TEST_F(PhysicsTest, ARayFromInsideACapsuleDoesNotReportIt) {
    GameObject* go = Make("Limb", {0.f, 0.f});
    auto* cap = go->AddComponent<CapsuleCollider2D>();
    cap->size = {0.5f, 2.f};
    go->SetActive(true);
    // Inside the straight part, outside the round ends, aiming through the top cap.
    EXPECT_FALSE(Physics2D::Raycast({0.24f, 0.6f}, Vec2::Up(), 5.f));
    EXPECT_TRUE(Physics2D::Raycast({0.f, 3.f}, Vec2::Down(), 5.f));
}

TEST_F(PhysicsTest, RaycastAllIsSortedAndReportsEachColliderOnce) {
    Floor();
    Crate({0.f, 6.f}, 0, 0.f);
    Crate({0.f, 2.f}, 0, 0.f);
    GameObject* pill = Make("Pill", {0.f, 4.f});
    pill->AddComponent<CapsuleCollider2D>()->size = {0.5f, 1.f};
    pill->SetActive(true);
    std::vector<RaycastHit2D> hits;
    const int n = Physics2D::RaycastAll({0.f, 10.f}, Vec2::Down(), 20.f, LayerMask::All(), hits);
    // ASSERT, because the loops below index hits up to n.
    ASSERT_EQ(n, 4);
    // Nearest first, the upper sides of the upper crate, the pill, the lower crate and the floor.
    // They were created in a different order, so sorting by distance is really needed.
    const float expected[] = {6.5f, 4.5f, 2.5f, 0.f};
    for (int i = 0; i < n; ++i) EXPECT_NEAR(hits[static_cast<size_t>(i)].point.y, expected[i], 1e-3f);
    for (int i = 1; i < n; ++i) EXPECT_LE(hits[static_cast<size_t>(i - 1)].distance, hits[static_cast<size_t>(i)].distance);

    RaycastHit2D line = Physics2D::Linecast({0.f, 10.f}, {0.f, 5.f});
    ASSERT_TRUE(line);
    EXPECT_NEAR(line.point.y, 6.5f, 1e-4f);
    // The segment ends at y = 7, half a unit above the nearest crate, so the end point limits the
    // search just as a ray's length does.
    EXPECT_FALSE(Physics2D::Linecast({0.f, 10.f}, {0.f, 7.f}));
}

TEST_F(PhysicsTest, OverlapQueriesFilterAndCollectEachColliderOnce) {
    Floor(9);
    Rigidbody2D* crate = Crate({0.f, 3.f}, 8, 0.f);
    GameObject* zone = Make("Zone", {3.f, 3.f});
    BoxCollider2D* trigger = Box(zone, {1.f, 1.f});
    trigger->isTrigger = true;
    zone->SetActive(true);
    GameObject* pill = Make("Pill", {-3.f, 3.f});
    auto* cap = pill->AddComponent<CapsuleCollider2D>();
    cap->size = {0.5f, 2.f};
    pill->SetActive(true);
    Collider2D* crateCol = crate->GetComponent<Collider2D>();

    EXPECT_EQ(Physics2D::OverlapPoint({0.f, 3.f}), crateCol);
    EXPECT_EQ(Physics2D::OverlapPoint({0.f, 3.f}, LayerMask::Of(9)), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({3.f, 3.f}), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({3.f, 3.f}, LayerMask::All(), true), trigger);
    // The crate's top is at 3.5. A circle of radius 0.5 reaches down to 3.4 from y = 3.9 and only
    // to 3.6 from 4.1.
    EXPECT_EQ(Physics2D::OverlapCircle({0.f, 3.9f}, 0.5f), crateCol);
    EXPECT_EQ(Physics2D::OverlapCircle({0.f, 4.1f}, 0.5f), nullptr);

    std::vector<Collider2D*> found;
    EXPECT_EQ(Physics2D::OverlapCircleAll({0.f, 2.f}, 3.5f, LayerMask::All(), found), 3);  // floor, crate, pill
    // With triggers included the zone joins the result: its nearest corner (2.5, 2.5) is about
    // 2.55 from the centre, within 3.5.
    EXPECT_EQ(Physics2D::OverlapCircleAll({0.f, 2.f}, 3.5f, LayerMask::All(), found, true), 4);
    EXPECT_EQ(Physics2D::OverlapCircle({0.f, 2.f}, 3.5f, ContactFilter2D{LayerMask::Of(8), false}, found), 1);
    // The vector still held earlier results when it was passed in, so the crate being first shows
    // that they were replaced.
    EXPECT_EQ(found[0], crateCol);

    ContactFilter2D all{LayerMask::All(), true};
    // A thin box between the crate and the trigger only touches them when turned.
    EXPECT_EQ(Physics2D::OverlapBox({1.5f, 3.f}, {0.2f, 0.2f}, 0.f, all, found), 0);
    // At 0 degrees the 2.2 wide box spans x = 0.4 to 2.6 and reaches 0.1 into the crate, which
    // ends at 0.5, and into the trigger, which starts at 2.5. At 90 degrees it spans only 1.45 to
    // 1.55 and touches neither.
    EXPECT_EQ(Physics2D::OverlapBox({1.5f, 3.f}, {2.2f, 0.1f}, 0.f, all, found), 2);
    EXPECT_EQ(Physics2D::OverlapBox({1.5f, 3.f}, {2.2f, 0.1f}, 90.f, all, found), 0);
}

TEST_F(PhysicsTest, GroundOnlyQueriesStillSeeBodiesThatJoinTheirLayers) {
    Floor(9);
    const LayerMask ground = LayerMask::Of(9);
    // At this point the ground layer holds a static collider alone. A search limited to static
    // shapes would be enough now but wrong once the crate joins.
    EXPECT_NEAR(Physics2D::Raycast({0.f, 5.f}, Vec2::Down(), 10.f, ground).point.y, 0.f, 1e-4f);
    Rigidbody2D* crate = Crate({0.f, 2.f}, 9, 0.f);
    EXPECT_NEAR(Physics2D::Raycast({0.f, 5.f}, Vec2::Down(), 10.f, ground).point.y, 2.5f, 1e-4f);
    // The layer change has to reach the queries at once, as no step runs before the next two rays.
    crate->gameObject().SetLayer(8);
    EXPECT_NEAR(Physics2D::Raycast({0.f, 5.f}, Vec2::Down(), 10.f, ground).point.y, 0.f, 1e-4f);
    EXPECT_NEAR(Physics2D::Raycast({0.f, 5.f}, Vec2::Down(), 10.f, LayerMask::Of(8)).point.y, 2.5f, 1e-4f);
    crate->gameObject().SetLayer(9);
    std::vector<Collider2D*> found;
    // The circle reaches the floor's top, 1 below its centre, and the crate's underside, 0.5 above
    // it.
    EXPECT_EQ(Physics2D::OverlapCircleAll({0.f, 1.f}, 1.6f, ground, found), 2);
    Destroy(&crate->gameObject());
    Steps(1);
    EXPECT_EQ(Physics2D::OverlapCircleAll({0.f, 1.f}, 1.6f, ground, found), 1);
}

TEST_F(PhysicsTest, ADisabledColliderLeavesQueriesAtOnce) {
    GameObject* floor = Floor();
    Rigidbody2D* crate = Crate({0.f, 0.5f});
    // The crate settles on the floor, so disabling the collider also has to set a resting body
    // moving again.
    Steps(20);
    auto* floorCol = floor->GetComponent<BoxCollider2D>();
    floorCol->SetEnabled(false);
    // Probed at x = 5, far from the crate at x = 0, so only the floor could answer.
    EXPECT_EQ(Physics2D::OverlapPoint({5.f, -0.5f}), nullptr);
    EXPECT_EQ(Physics2D::Raycast({5.f, 5.f}, Vec2::Down(), 20.f).collider, nullptr);
    EXPECT_FALSE(floorCol->OverlapPoint({5.f, -0.5f}));
    // 0.6 s of fall is about 1.8 units, which takes the crate from 0.5 to below -1.
    Steps(30);
    EXPECT_LT(crate->position().y, -1.f);
    floorCol->SetEnabled(true);
    EXPECT_EQ(Physics2D::OverlapPoint({5.f, -0.5f}), floorCol);
}

TEST_F(PhysicsTest, QueriesAllocateNothingOnceWarm) {
    Floor(9);
    // Twenty hovering crates in five columns, x = 0 to 4, and four rows, y = 1 to 4. No step runs,
    // so both passes below see the same scene.
    for (int i = 0; i < 20; ++i) Crate({static_cast<float>(i % 5), 1.f + static_cast<float>(i / 5)}, 8, 0.f);
    std::vector<RaycastHit2D> hits;
    std::vector<Collider2D*> found;
    // Goes through the query kinds with hits and found shared between calls, so their capacity can
    // be reused. The x positions run from -1 to 5, so some rays pass beside the crates and meet
    // only the floor.
    auto run = [&] {
        int n = 0;
        for (int i = 0; i < 50; ++i) {
            const Vec2 o{static_cast<float>(i % 7) - 1.f, 8.f};
            n += Physics2D::Raycast(o, Vec2::Down(), 20.f, LayerMask::Of(9)) ? 1 : 0;
            n += Physics2D::Raycast(o, Vec2::Down(), 20.f) ? 1 : 0;
            n += Physics2D::RaycastAll(o, Vec2::Down(), 20.f, LayerMask::All(), hits);
            n += Physics2D::OverlapCircleAll(o - Vec2{0.f, 6.f}, 1.f, LayerMask::All(), found);
            n += Physics2D::OverlapBox(o - Vec2{0.f, 6.f}, {1.f, 1.f}, 30.f, ContactFilter2D{}, found);
            n += Physics2D::OverlapPoint(o - Vec2{0.f, 7.f}) ? 1 : 0;
        }
        return n;
    };
    // The first pass lets the result vectors and any internal buffers grow. Only the second pass
    // is measured.
    const int warm = run();
    const long before = TestAllocations();
    const int again = run();
    EXPECT_EQ(TestAllocations() - before, 0);
    EXPECT_EQ(again, warm);
    // Guards against a pass that allocates nothing because it finds nothing. The three ray queries
    // each meet at least the floor, which already gives 150.
    EXPECT_GT(warm, 100);
}

// ---- determinism ------------------------------------------------------------------------------

namespace {
// Builds a scene with many contacts and a chain of joints, runs it for 2.4 s and returns the final
// poses as a flat list of four numbers per body. It relies on starting in an empty world.
std::vector<float> RunPile() {
    Floor();
    std::vector<Rigidbody2D*> bodies;
    for (int i = 0; i < 12; ++i) {
        // Each crate starts 1.1 above the one before, in one of three columns 0.7 apart, and is
        // turned 17 degrees further. The crates land on each other's corners, so a difference in
        // solving order would soon show in the poses.
        Rigidbody2D* rb = Crate({static_cast<float>(i % 3) * 0.7f - 0.7f, 1.f + static_cast<float>(i) * 1.1f});
        rb->SetRotation(static_cast<float>(i) * 17.f);
        bodies.push_back(rb);
    }
    GameObject* hook = Make("Hook", {6.f, 6.f});
    Rigidbody2D* anchor = Body(hook, BodyType::Static);
    hook->SetActive(true);
    Rigidbody2D* previous = anchor;
    for (int i = 0; i < 4; ++i) {
        GameObject* link = Make("Link", {6.f + 0.8f * static_cast<float>(i + 1), 6.f});
        Rigidbody2D* rb = Body(link);
        Box(link, {0.8f, 0.2f});
        auto* hinge = link->AddComponent<HingeJoint2D>();
        // The left end of a 0.8 wide link. Link centres are 0.8 apart, so this point is also the
        // right end of the link before, and the chain starts without tension.
        hinge->anchor = {-0.4f, 0.f};
        hinge->connectedBody = previous;
        link->SetActive(true);
        bodies.push_back(rb);
        // The next link hangs from this one; the first hung from the static hook.
        previous = rb;
    }
    Steps(120);
    std::vector<float> poses;
    for (Rigidbody2D* rb : bodies) {
        poses.push_back(rb->position().x);
        poses.push_back(rb->position().y);
        poses.push_back(rb->rotation());
        // The transform's x is stored too, so the pose written back to the transform is compared
        // as well as the body's own.
        poses.push_back(rb->transform().position().x);
    }
    return poses;
}
}  // namespace

TEST_F(PhysicsTest, IdenticalRunsGiveBitIdenticalPoses) {
    const std::vector<float> first = RunPile();
    // Without it the second pile would land on the first and the runs would not start alike.
    World::Reset();
    const std::vector<float> second = RunPile();
    ASSERT_EQ(first.size(), second.size());
    // Exact equality, not a tolerance: the slightest difference grows quickly in a pile of
    // contacts.
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << i;
    // Element 1 is the y of the first crate.
    EXPECT_GT(first[1], 0.f);  // the pile stands on the floor
}

// ---- mirroring --------------------------------------------------------------------------------

namespace {
// Mirrors p across the line through pivot whose normal points along phiDegrees, by taking away
// twice the part of p - pivot along that normal. With phi = 0, (3, 5) about (1, 0) gives d = (2,
// 5), minus (4, 0), so (-1, 5). Gives the tests an expected value that does not depend on
// MirrorRig.
Vec2 Reflect(Vec2 p, Vec2 pivot, float phiDegrees) {
    const Vec2 n = Vec2::FromAngle(phiDegrees);
    const Vec2 d = p - pivot;
    return pivot + d - n * (2.f * Vec2::Dot(d, n));
}

// Plain pointers into the scene. The world owns the objects, so these are valid only until it is
// reset or the object destroyed.
struct Rig {
    Rigidbody2D* root;
    Rigidbody2D* arm;
    HingeJoint2D* hinge;
    BoxCollider2D* rootBox;
    BoxCollider2D* armBox;
};

// Makes a root body with one hinged arm, without gravity so that it holds its pose. Both boxes are
// off centre on purpose: a centred box looks the same after mirroring and would hide a shape that
// was not updated.
Rig MakeRig(float rootRotation) {
    GameObject* root = Make("LowerTorso", {2.f, 1.f}, rootRotation);
    Rigidbody2D* rb = Body(root);
    rb->gravityScale = 0.f;
    BoxCollider2D* rootBox = Box(root, {0.5f, 0.4f}, {0.2f, 0.f});
    GameObject* arm = Make("Arm", {0.6f, 0.2f}, 20.f, &root->transform());
    Rigidbody2D* armRb = Body(arm);
    armRb->gravityScale = 0.f;
    BoxCollider2D* armBox = Box(arm, {0.6f, 0.2f}, {0.3f, 0.1f});
    auto* hinge = arm->AddComponent<HingeJoint2D>();
    hinge->connectedBody = rb;
    hinge->anchor = {-0.2f, 0.f};
    hinge->useLimits = true;
    hinge->limits = {-30.f, 60.f};
    // Activating the root last brings both bodies and the hinge to life together, with
    // connectedBody and the limits already set.
    root->SetActive(true);
    return {rb, armRb, hinge, rootBox, armBox};
}

// Turns the rig round. The sign of the scale is changed first, then MirrorRig brings bodies,
// shapes and joints into line with it; the scale alone does not mirror poses and velocities.
// Calling it twice restores the first state.
void Flip(Rigidbody2D* root) {
    Transform& t = root->transform();
    t.SetLocalScale({-t.localScale().x, t.localScale().y});
    Physics2D::MirrorRig(t);
}
}  // namespace

TEST_F(PhysicsTest, MirrorRigReflectsPosesVelocitiesShapesAndJoints) {
    const float phi = 10.f;
    Rig rig = MakeRig(phi);
    rig.root->SetVelocity({1.f, 2.f});
    rig.arm->SetVelocity({-1.f, 0.5f});
    rig.arm->SetAngularVelocity(40.f);
    // Everything the checks compare with is read here, before the flip overwrites it.
    const Vec2 pivot = rig.root->position();
    const Vec2 armPos = rig.arm->position();
    const float armRot = rig.arm->rotation();
    const Vec2 armVel = rig.arm->velocity();
    const float reference = rig.hinge->referenceAngle();
    const float jointAngle = rig.hinge->jointAngle();
    const Vec2 anchorWorld = rig.arm->transform().TransformPoint(rig.hinge->anchor);
    // In local terms the arm's box covers x = 0 to 0.6 and y = 0 to 0.2, and the root's x = -0.05
    // to 0.45. The chosen points lie inside now and outside once the offsets are mirrored.
    const Vec2 insideArm = rig.arm->transform().TransformPoint({0.5f, 0.15f});
    const Vec2 insideRoot = rig.root->transform().TransformPoint({0.4f, 0.f});
    ASSERT_TRUE(rig.armBox->OverlapPoint(insideArm));
    // The root stands at 10 degrees and the arm at 10 + 20 = 30, so the reference is 10 - 30 =
    // -20.
    ASSERT_NEAR(reference, -20.f, 1e-4f);  // connected (root) minus own (arm)

    Flip(rig.root);
    EXPECT_NEAR(rig.root->position().x, pivot.x, 1e-5f);
    // The root is the pivot and keeps its place and angle; its mirroring shows only in the scale
    // and the shape.
    EXPECT_NEAR(rig.root->rotation(), phi, 1e-4f);
    const Vec2 mirroredArm = Reflect(armPos, pivot, phi);
    EXPECT_NEAR(rig.arm->position().x, mirroredArm.x, 1e-4f);
    EXPECT_NEAR(rig.arm->position().y, mirroredArm.y, 1e-4f);
    // A mirror line whose normal is at phi turns an angle a into 2 * phi - a: 20 - 30 = -10
    // degrees.
    EXPECT_NEAR(rig.arm->rotation(), 2.f * phi - armRot, 1e-3f);
    EXPECT_NEAR(rig.arm->transform().position().x, mirroredArm.x, 1e-4f);
    // A velocity is a direction without a place, so it is reflected about the origin instead of
    // the pivot.
    const Vec2 mirroredVel = Reflect(armVel, {}, phi);
    EXPECT_NEAR(rig.arm->velocity().x, mirroredVel.x, 1e-4f);
    EXPECT_NEAR(rig.arm->velocity().y, mirroredVel.y, 1e-4f);
    EXPECT_NEAR(rig.arm->angularVelocity(), -40.f, 1e-3f);
    EXPECT_NEAR(rig.hinge->referenceAngle(), -reference, 1e-5f);
    EXPECT_NEAR(rig.hinge->jointAngle(), -jointAngle, 1e-3f);
    // The limits field keeps the values it was given even while the rig faces the other way. Code
    // that reads it need not know which way that is.
    EXPECT_EQ(rig.hinge->limits, (JointAngleLimits2D{-30.f, 60.f}));
    EXPECT_TRUE(rig.armBox->OverlapPoint(Reflect(insideArm, pivot, phi)));
    EXPECT_FALSE(rig.armBox->OverlapPoint(insideArm));
    EXPECT_TRUE(rig.rootBox->OverlapPoint(Reflect(insideRoot, pivot, phi)));
    EXPECT_FALSE(rig.rootBox->OverlapPoint(insideRoot));
    // The hinge point has to be the mirror image too, otherwise the joint would drag the arm once
    // stepping resumes.
    const Vec2 anchorNow = rig.arm->transform().TransformPoint(rig.hinge->anchor);
    const Vec2 anchorMirrored = Reflect(anchorWorld, pivot, phi);
    EXPECT_NEAR(anchorNow.x, anchorMirrored.x, 1e-4f);
    EXPECT_NEAR(anchorNow.y, anchorMirrored.y, 1e-4f);

    Flip(rig.root);
    EXPECT_NEAR(rig.arm->position().x, armPos.x, 1e-4f);
    EXPECT_NEAR(rig.arm->position().y, armPos.y, 1e-4f);
    EXPECT_NEAR(rig.arm->rotation(), armRot, 1e-3f);
    EXPECT_NEAR(rig.arm->velocity().x, armVel.x, 1e-4f);
    EXPECT_NEAR(rig.arm->angularVelocity(), 40.f, 1e-3f);
    // Exact, since changing a sign twice loses nothing; the poses go through rotations and need a
    // tolerance.
    EXPECT_EQ(rig.hinge->referenceAngle(), reference);
    EXPECT_NEAR(rig.hinge->jointAngle(), jointAngle, 1e-3f);
    EXPECT_EQ(rig.hinge->limits, (JointAngleLimits2D{-30.f, 60.f}));
    EXPECT_TRUE(rig.armBox->OverlapPoint(insideArm));
    EXPECT_TRUE(rig.rootBox->OverlapPoint(insideRoot));
    EXPECT_EQ(Physics2D::JointCount(), 1);
}

TEST_F(PhysicsTest, AMirroredRigHoldsTogetherAndFlippingAllocatesNothing) {
    Rig rig = MakeRig(0.f);
    Steps(2);
    Flip(rig.root);
    const Vec2 arm = rig.arm->position();
    const float armRot = rig.arm->rotation();
    Steps(10);  // anchors and reference angle were mirrored: nothing yanks the arm
    EXPECT_NEAR(rig.arm->position().x, arm.x, 1e-3f);
    EXPECT_NEAR(rig.arm->position().y, arm.y, 1e-3f);
    EXPECT_NEAR(rig.arm->rotation(), armRot, 0.05f);
    Vec2 lo, hi;
    rig.rootBox->GetBounds(lo, hi);  // the off-centre box now sits left of the torso
    // The box centre moves from +0.2 to -0.2 with a half width of 0.25, so it spans -0.45 to 0.05
    // around the root at x = 2.
    EXPECT_NEAR(lo.x, 2.f - 0.45f, 1e-4f);
    EXPECT_NEAR(hi.x, 2.f + 0.05f, 1e-4f);

    // Turns the rig back and leaves the buffers warm before the count starts. The four flips that
    // follow are an even number and end facing the same way.
    Flip(rig.root);
    const long before = TestAllocations();
    for (int i = 0; i < 4; ++i) Flip(rig.root);
    EXPECT_EQ(TestAllocations() - before, 0);
    EXPECT_EQ(Physics2D::JointCount(), 1);

    // Turning round with the root held static for the flip, as the character does.
    rig.root->SetType(BodyType::Static);
    Flip(rig.root);
    rig.root->SetType(BodyType::Dynamic);
    const Vec2 held = rig.arm->position();
    Steps(10);
    // The arm was mirrored although the root could not move at the time, and the joint does not
    // pull on it afterwards.
    EXPECT_NEAR(rig.arm->position().x, held.x, 1e-3f);
    EXPECT_NEAR(rig.arm->position().y, held.y, 1e-3f);
    EXPECT_GT(rig.root->inertia(), 0.f);
}

// A flip reaches every body below the root, however deep and in whatever order the bodies were
// made, writes parents before children, and leaves the body above the root and other rigs alone.
TEST_F(PhysicsTest, MirrorRigMovesOnlyItsOwnSubtreeParentsFirst) {
    // Builds a kinematic holder with a chain of root, thigh and shin under it and returns the
    // holder's body and the other three in the order shin, thigh, root. The indices used below
    // follow that order.
    auto build = [](float x) {
        GameObject* holder = Make("Character", {x, 1.f});
        Rigidbody2D* top = Body(holder, BodyType::Kinematic);
        Box(holder, {0.2f, 0.2f});
        GameObject* root = Make("LowerTorso", {0.1f, 0.2f}, 15.f, &holder->transform());
        GameObject* thigh = Make("Thigh", {0.4f, -0.1f}, -30.f, &root->transform());
        GameObject* shin = Make("Shin", {0.5f, 0.1f}, 25.f, &thigh->transform());
        // Made child first: creation order is not hierarchy order.
        std::vector<Rigidbody2D*> bodies = {Body(shin), Body(thigh), Body(root)};
        for (Rigidbody2D* rb : bodies) {
            rb->gravityScale = 0.f;
            Box(&rb->gameObject(), {0.3f, 0.1f}, {0.15f, 0.f});
        }
        // The only joint in a rig, between shin and thigh. The other parts stay in place because
        // gravity is off.
        auto* knee = shin->AddComponent<HingeJoint2D>();
        knee->connectedBody = bodies[1];
        holder->SetActive(true);
        return std::make_pair(top, bodies);
    };
    // Five units apart and otherwise alike, so the second rig shows whether the flip reaches
    // beyond its own tree.
    auto [topA, rigA] = build(0.f);
    auto [topB, rigB] = build(5.f);
    Steps(1);
    Transform& rootA = rigA[2]->transform();
    // Pivot and angle come from the root's world pose, which includes the holder above it. Both
    // are read before the flip, along with the poses of both rigs.
    const float phi = rootA.rotation();
    const Vec2 pivot = rootA.position();
    std::vector<Vec2> before, beforeB;
    for (Rigidbody2D* rb : rigA) before.push_back(rb->transform().position());
    for (Rigidbody2D* rb : rigB) beforeB.push_back(rb->transform().position());
    const Vec2 topBefore = topA->transform().position();

    rootA.SetLocalScale({-1.f, 1.f});
    Physics2D::MirrorRig(rootA);
    for (size_t i = 0; i < rigA.size(); ++i) {
        const Vec2 expected = Reflect(before[i], pivot, phi);
        EXPECT_NEAR(rigA[i]->position().x, expected.x, 1e-4f) << rigA[i]->name();
        EXPECT_NEAR(rigA[i]->position().y, expected.y, 1e-4f) << rigA[i]->name();
        // A parent written after its child would drag the child's transform along and leave it off
        // its body, so transforms are checked separately from bodies.
        EXPECT_NEAR(rigA[i]->transform().position().x, expected.x, 1e-4f) << rigA[i]->name() << ": its transform follows";
        EXPECT_NEAR(rigA[i]->transform().position().y, expected.y, 1e-4f) << rigA[i]->name();
    }
    EXPECT_EQ(topA->transform().position(), topBefore) << "the body above the root stays";
    for (size_t i = 0; i < rigB.size(); ++i) EXPECT_EQ(rigB[i]->transform().position(), beforeB[i]) << "the other rig";
    // One knee in each rig: mirroring must neither lose a joint nor add one.
    EXPECT_EQ(Physics2D::JointCount(), 2);
    Steps(5);  // the mirrored knee holds: nothing was left half-mirrored
    const Vec2 shin = rigA[0]->position();
    // The tolerance is wider than above because the joint solver has now run for five steps.
    EXPECT_NEAR(shin.x, Reflect(before[0], pivot, phi).x, 1e-2f);
    EXPECT_NEAR(shin.y, Reflect(before[0], pivot, phi).y, 1e-2f);
}

// What a turn moves is found again after limbs come and go between turns: a limb added since the
// last turn is mirrored with the rest, one switched off or destroyed is left out.
TEST_F(PhysicsTest, MirrorRigFollowsLimbsAddedRemovedAndDestroyedBetweenTurns) {
    Rig rig = MakeRig(10.f);
    Steps(1);
    // Two flips end facing the original way and make sure that turns have already happened before
    // the limb set changes.
    Flip(rig.root);
    Flip(rig.root);
    // The root does not move in a flip, so its position and angle can be read afterwards and still
    // describe the mirror line. The limb's own position has to be passed in from before.
    auto expectMirrored = [&](Rigidbody2D* rb, Vec2 before, const char* what) {
        const Vec2 expected = Reflect(before, rig.root->position(), rig.root->transform().rotation());
        EXPECT_NEAR(rb->position().x, expected.x, 1e-4f) << what;
        EXPECT_NEAR(rb->position().y, expected.y, 1e-4f) << what;
    };

    // The rig is active, so the hand goes live as its components are added. The step further down
    // lets fields written after that take effect.
    GameObject* hand = Make("Hand", {0.7f, 0.1f}, 10.f, &rig.arm->transform());
    Rigidbody2D* handRb = Body(hand);
    handRb->gravityScale = 0.f;
    BoxCollider2D* handBox = Box(hand, {0.2f, 0.2f}, {0.1f, 0.f});
    Steps(1);
    // Confirms that the change really altered the set of bodies before the flip is judged.
    ASSERT_EQ(Physics2D::BodyCount(), 3);
    Vec2 arm = rig.arm->position();
    const Vec2 handPos = handRb->position();
    // The hand's box covers local x = 0 to 0.2 and y = -0.1 to 0.1, so the point is inside it.
    const Vec2 insideHand = hand->transform().TransformPoint({0.15f, 0.05f});
    ASSERT_TRUE(handBox->OverlapPoint(insideHand));
    Flip(rig.root);
    expectMirrored(rig.arm, arm, "arm");
    expectMirrored(handRb, handPos, "the added hand");
    EXPECT_TRUE(handBox->OverlapPoint(Reflect(insideHand, rig.root->position(), rig.root->transform().rotation())));

    hand->SetActive(false);
    ASSERT_EQ(Physics2D::BodyCount(), 2);
    // Read again before each flip, since the previous one moved the arm to the other side.
    arm = rig.arm->position();
    Flip(rig.root);
    expectMirrored(rig.arm, arm, "arm, hand switched off");

    hand->SetActive(true);
    Steps(1);
    ASSERT_EQ(Physics2D::BodyCount(), 3);
    arm = rig.arm->position();
    // While switched off the hand missed a flip of its body. Its reference is therefore the pose
    // it comes back with, not the earlier one.
    const Vec2 handBack = handRb->position();
    Flip(rig.root);
    expectMirrored(rig.arm, arm, "arm, hand back");
    expectMirrored(handRb, handBack, "the hand switched back on");

    Destroy(hand);
    // Lets the deferred destruction happen, so the next flip must not touch the body that is gone.
    Steps(1);
    ASSERT_EQ(Physics2D::BodyCount(), 2);
    arm = rig.arm->position();
    Flip(rig.root);
    expectMirrored(rig.arm, arm, "arm, hand destroyed");
    // The hand had no hinge, so the arm's joint is the one that remains through all the changes.
    EXPECT_EQ(Physics2D::JointCount(), 1);
}
