/*
 * Joins small bar bodies with hinge, fixed and relative joints, steps the engine loop and checks
 * the resulting poses, angles and joint counts. A joint's plain fields are written first and
 * Reconnect applies them; the setters change a live joint directly. Joint angles are the connected
 * body's rotation (0 for the world) minus the own rotation, minus a reference angle captured
 * earlier, so their signs run opposite to the bar's own turn. The joint counts and the lazy-joint
 * switch belong to the whole physics world, so a test that flips the switch has to put it back.
 */
#include "platform/physics/physics.h"

#include "engine_fixture.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/physics/box2d/physics_world.h"

#include <cmath>
#include <vector>

namespace {
constexpr float kDt = 0.02f;

void Steps(int n) { Loop::RunFrames(n, kDt); }

// The object comes back inactive, so body and collider can be set up before the simulation sees
// them; the caller activates it.
GameObject* Make(const char* name, Vec2 position, float rotation = 0.f) {
    GameObject* go = CreateGameObject(name);
    go->SetActive(false);
    go->transform().SetPosition(position);
    go->transform().SetRotation(rotation);
    return go;
}

// A 1 x 0.2 bar with a body; active unless asked otherwise.
Rigidbody2D* Bar(const char* name, Vec2 position, float gravityScale, BodyType type = BodyType::Dynamic,
                 bool activate = true) {
    GameObject* go = Make(name, position);
    auto* rb = go->AddComponent<Rigidbody2D>();
    rb->bodyType = type;
    rb->gravityScale = gravityScale;
    go->AddComponent<BoxCollider2D>()->size = {1.f, 0.2f};
    // Left inactive, the bar lets a test attach a joint whose connected body is not ready yet.
    if (activate) go->SetActive(true);
    return rb;
}

// Adds a joint of type J to `on`. The object may already be active, so `connectedBody` is written
// after the component has started and needs the Reconnect to count. Anchors changed by the caller
// afterwards need another one.
template <class J>
J* Joint(Rigidbody2D* on, Rigidbody2D* to) {
    auto* j = on->gameObject().AddComponent<J>();
    j->connectedBody = to;
    j->Reconnect();
    return j;
}

// Where the hinge's two anchors are in the world now.
Vec2 AnchorOnBody(const HingeJoint2D* h) { return h->transform().TransformPoint(h->anchor); }
Vec2 AnchorOnConnected(const HingeJoint2D* h) {
    const Rigidbody2D* c = h->connectedBody.Get();
    // With no connected body the joint is pinned to the world, and `connectedAnchor` is already a
    // world point.
    return c ? c->transform().TransformPoint(h->connectedAnchor) : h->connectedAnchor;
}

class PhysicsJointTest : public EngineTest {};
}  // namespace

TEST_F(PhysicsJointTest, ADisabledHingeLetsPartsSeparateAndReEnabledHoldsThem) {
    Rigidbody2D* a = Bar("A", {0.f, 0.f}, 0.f);
    Rigidbody2D* b = Bar("B", {1.f, 0.f}, 0.f);
    auto* hinge = b->gameObject().AddComponent<HingeJoint2D>();
    // B's left end, 0.5 to the left of its centre at x = 1, meets A's right end at x = 0.5.
    hinge->anchor = {-0.5f, 0.f};
    hinge->connectedBody = a;
    hinge->Reconnect();
    ASSERT_TRUE(hinge->isConnected());
    EXPECT_NEAR(hinge->connectedAnchor.x, 0.5f, 1e-5f);  // auto-configured on A
    b->SetVelocity({5.f, 0.f});
    Steps(10);
    EXPECT_LT(Vec2::Distance(AnchorOnBody(hinge), AnchorOnConnected(hinge)), 0.01f);
    // The equal bars share B's 5 m/s, about 2.5 each, so A should travel near 0.5 m in 0.2 s; 0.3
    // leaves room for the solver.
    EXPECT_GT(a->position().x, 0.3f);  // dragged along

    hinge->SetEnabled(false);
    EXPECT_FALSE(hinge->isConnected());
    EXPECT_EQ(Physics2D::JointCount(), 0);
    // A is stopped so that the gap depends on B alone: 5 m/s for 0.2 s opens about 1 m, against a
    // threshold of 0.8.
    a->SetVelocity({});
    b->SetVelocity({5.f, 0.f});
    Steps(10);
    EXPECT_GT(Vec2::Distance(AnchorOnBody(hinge), AnchorOnConnected(hinge)), 0.8f);

    hinge->SetEnabled(true);
    EXPECT_EQ(Physics2D::JointCount(), 1);
    // Both bars are stopped first, so it is the re-created hinge that closes the gap, not leftover
    // motion.
    a->SetVelocity({});
    b->SetVelocity({});
    Steps(50);
    EXPECT_LT(Vec2::Distance(AnchorOnBody(hinge), AnchorOnConnected(hinge)), 0.02f);
    const float ax = a->position().x;
    // A sideways push makes the pair turn, which checks that the anchors stay together under
    // rotation as well as along the line of the bars.
    b->SetVelocity({0.f, 3.f});
    Steps(10);
    EXPECT_LT(Vec2::Distance(AnchorOnBody(hinge), AnchorOnConnected(hinge)), 0.02f);
    EXPECT_NE(a->position().x, ax);
}

TEST_F(PhysicsJointTest, LimitsAreEnforcedAndWritableOnALiveJoint) {
    // A bar pinned at its left end to the world swings down under gravity.
    Rigidbody2D* bar = Bar("Bar", {0.5f, 0.f}, 1.f);
    auto* hinge = bar->gameObject().AddComponent<HingeJoint2D>();
    hinge->anchor = {-0.5f, 0.f};
    hinge->useLimits = true;
    hinge->limits = {-10.f, 10.f};
    hinge->Reconnect();
    EXPECT_NEAR(hinge->connectedAnchor.x, 0.f, 1e-5f);  // a world point
    Steps(50);
    // Falling clockwise: own rotation goes negative, the joint angle (world 0 - own) positive.
    EXPECT_NEAR(hinge->jointAngle(), 10.f, 0.5f);
    EXPECT_NEAR(bar->rotation(), -10.f, 0.5f);
    EXPECT_LT(Vec2::Distance(AnchorOnBody(hinge), {0.f, 0.f}), 0.01f);

    // The setter acts on the live joint without a Reconnect: the bar resting at 10 degrees drops
    // on to the new stop.
    hinge->SetLimits({-45.f, 45.f});
    Steps(100);
    EXPECT_NEAR(hinge->jointAngle(), 45.f, 0.5f);

    // With no stop the bar swings like a pendulum about 90 degrees, where it hangs straight down,
    // so it ends well past the old limit of 45.
    hinge->SetUseLimits(false);
    Steps(100);
    EXPECT_GT(hinge->jointAngle(), 60.f);

    // The capture must exist before the call that logs. A minimum of 20 above a maximum of -20 is
    // the reversed range that triggers the warning.
    LogCapture cap;
    hinge->SetLimits({20.f, -20.f});
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "swapped"));
}

TEST_F(PhysicsJointTest, MotorDrivesTheJoint) {
    Rigidbody2D* wheel = Bar("Wheel", {0.f, 0.f}, 0.f);
    auto* hinge = wheel->gameObject().AddComponent<HingeJoint2D>();
    hinge->Reconnect();
    hinge->SetMotor({90.f, 1000.f});
    hinge->SetUseMotor(true);
    // Fifty steps are one second, so 90 degrees per second gives about 90 degrees; the 3 degree
    // tolerance covers the spin-up.
    Steps(50);
    // The motor drives (world - own): the wheel turns clockwise at 90 degrees per second.
    EXPECT_NEAR(wheel->angularVelocity(), -90.f, 1.f);
    EXPECT_NEAR(hinge->jointAngle(), 90.f, 3.f);
}

TEST_F(PhysicsJointTest, ReconnectAfterAnchorsChange) {
    Rigidbody2D* post = Bar("Post", {0.f, 0.f}, 0.f, BodyType::Static);
    Rigidbody2D* bar = Bar("Bar", {1.f, 0.f}, 0.f);
    auto* hinge = Joint<HingeJoint2D>(bar, post);
    hinge->anchor = {-0.5f, 0.f};
    hinge->Reconnect();  // connected anchor configured once, from the anchor at that time
    EXPECT_NEAR(hinge->connectedAnchor.x, 0.5f, 1e-5f);
    // The bar's anchor is 0.5 left of its centre, so holding it at 0.8 puts the centre at 1.3.
    // Setting the point by hand also turns auto-configuration off, so the Reconnect below keeps
    // the 2.0 written there instead of recomputing it.
    hinge->SetConnectedAnchor({0.8f, 0.f});  // the bar is pulled over to the new point
    EXPECT_FALSE(hinge->autoConfigureConnectedAnchor);
    Steps(50);
    EXPECT_LT(Vec2::Distance(AnchorOnBody(hinge), {0.8f, 0.f}), 0.02f);
    EXPECT_NEAR(bar->position().x, 1.3f, 0.02f);

    hinge->anchor = {0.5f, 0.f};  // fields written directly take effect on Reconnect
    hinge->connectedAnchor = {2.f, 0.f};
    hinge->Reconnect();
    Steps(50);
    EXPECT_LT(Vec2::Distance(AnchorOnBody(hinge), {2.f, 0.f}), 0.02f);
    // The anchor is now the right end, so the centre lies 0.5 left of the pinned point: 2.0 - 0.5
    // = 1.5.
    EXPECT_NEAR(bar->position().x, 1.5f, 0.02f);

    hinge->autoConfigureConnectedAnchor = true;  // auto: the connected anchor follows the anchor
    // An anchor at the bar's centre makes the connected anchor equal the bar's position, because
    // the post sits unrotated at the origin.
    hinge->anchor = {0.f, 0.f};
    hinge->Reconnect();
    EXPECT_NEAR(hinge->connectedAnchor.x, bar->position().x, 1e-4f);
}

TEST_F(PhysicsJointTest, TheReferenceAngleIsCapturedOnceAndKeptAcrossReCreation) {
    Rigidbody2D* a = Bar("A", {0.f, 0.f}, 0.f, BodyType::Static);
    Rigidbody2D* b = Bar("B", {1.f, 0.f}, 0.f);
    b->SetRotation(30.f);
    Steps(1);
    auto* hinge = Joint<HingeJoint2D>(b, a);
    // Connected minus own: 0 - 30 = -30, which makes the angle at capture read zero.
    EXPECT_NEAR(hinge->referenceAngle(), -30.f, 1e-4f);
    EXPECT_NEAR(hinge->jointAngle(), 0.f, 1e-3f);

    hinge->SetEnabled(false);
    b->SetRotation(60.f);
    Steps(1);
    // (0 - 60) - (-30) = -30. Capturing again on re-enable would set the reference to -60 and the
    // angle to 0, and the checks after SetEnabled(true) rule that out.
    EXPECT_NEAR(hinge->jointAngle(), -30.f, 1e-3f);  // read from the bodies while switched off
    hinge->SetEnabled(true);
    EXPECT_NEAR(hinge->referenceAngle(), -30.f, 1e-4f);
    EXPECT_NEAR(hinge->jointAngle(), -30.f, 1e-3f);
}

TEST_F(PhysicsJointTest, AHingeSwitchedOffFromTheStartMeasuresFromTheRestPose) {
    GameObject* a = Make("Hip", {0.f, 0.f});
    auto* hip = a->AddComponent<Rigidbody2D>();
    hip->bodyType = BodyType::Static;
    GameObject* b = Make("Thigh", {0.f, -0.5f});
    auto* thigh = b->AddComponent<Rigidbody2D>();
    thigh->bodyType = BodyType::Kinematic;
    auto* hinge = b->AddComponent<HingeJoint2D>();
    hinge->connectedBody = hip;
    // Switched off before either object is activated, so no joint exists at first, yet the
    // reference must still come from this unrotated pose. Taken at the later enable it would be
    // -40 and the angle would read 0.
    hinge->SetEnabled(false);
    a->SetActive(true);
    b->SetActive(true);
    EXPECT_EQ(Physics2D::JointCount(), 0);
    thigh->MoveRotation(40.f);  // walking about before it first goes limp
    Steps(1);
    hinge->SetEnabled(true);
    EXPECT_NEAR(hinge->referenceAngle(), 0.f, 1e-4f);
    EXPECT_NEAR(hinge->jointAngle(), -40.f, 1e-3f);
}

TEST_F(PhysicsJointTest, AJointWaitsForItsBodiesAndIsNotRePinnedWhenOneIsDestroyed) {
    Rigidbody2D* a = Bar("A", {0.f, 0.f}, 0.f, BodyType::Dynamic, false);
    Rigidbody2D* b = Bar("B", {1.f, 0.f}, 0.f);
    auto* hinge = Joint<HingeJoint2D>(b, a);
    EXPECT_FALSE(hinge->isConnected());
    // Activating the missing body is enough to connect the waiting hinge; no Reconnect is called.
    a->gameObject().SetActive(true);
    EXPECT_TRUE(hinge->isConnected());

    Destroy(&a->gameObject());
    Steps(1);
    EXPECT_FALSE(hinge->isConnected());
    EXPECT_EQ(Physics2D::JointCount(), 0);
    // Switching off and on makes the hinge try to connect again. Its lost body must not be taken
    // for "no connected body", which would pin B to the world.
    hinge->SetEnabled(false);
    hinge->SetEnabled(true);
    EXPECT_FALSE(hinge->isConnected());  // not pinned to the world instead
    // B keeping its full speed, with gravity off, shows that nothing holds it any more.
    b->SetVelocity({1.f, 0.f});
    Steps(5);
    EXPECT_NEAR(b->velocity().x, 1.f, 1e-4f);
}

TEST_F(PhysicsJointTest, FixedJointHoldsTheRelativePose) {
    Rigidbody2D* a = Bar("A", {0.f, 0.f}, 1.f);
    Rigidbody2D* b = Bar("B", {1.f, 0.5f}, 1.f);
    b->SetRotation(25.f);
    Steps(1);
    auto* weld = Joint<FixedJoint2D>(b, a);
    EXPECT_NEAR(weld->referenceAngle(), -25.f, 1e-4f);
    a->SetAngularVelocity(90.f);
    Steps(50);
    EXPECT_NEAR(b->rotation() - a->rotation(), 25.f, 0.5f);
    // The pair falls and spins, so B's place is measured in A's frame. A was unrotated when
    // welded, so the offset to keep is the starting (1, 0.5).
    const Vec2 local = a->transform().InverseTransformPoint(b->position());
    EXPECT_NEAR(local.x, 1.f, 0.02f);
    EXPECT_NEAR(local.y, 0.5f, 0.02f);
}

TEST_F(PhysicsJointTest, RelativeJointPullsTowardItsOffset) {
    Rigidbody2D* hand = Bar("Hand", {0.f, 0.f}, 0.f, BodyType::Kinematic);
    Rigidbody2D* gun = Bar("Gun", {2.f, 0.f}, 0.f);
    auto* follow = gun->gameObject().AddComponent<RelativeJoint2D>();
    // Must be off before Reconnect, which would otherwise replace the offset with the current one,
    // as the second joint below shows.
    follow->autoConfigureOffset = false;
    follow->linearOffset = {-1.f, 0.f};  // the hand one metre to the gun's left
    follow->angularOffset = 0.f;
    follow->correctionScale = 0.3f;
    follow->connectedBody = hand;
    follow->Reconnect();
    Steps(100);
    // The offset is the hand's place seen from the gun: 0 - x = -1 gives x = 1, so the gun moves
    // in from 2.
    EXPECT_NEAR(gun->position().x, 1.f, 0.02f);
    EXPECT_NEAR(gun->position().y, 0.f, 0.02f);

    auto* auto_ = Bar("Other", {0.f, 3.f}, 0.f)->gameObject().AddComponent<RelativeJoint2D>();
    auto_->connectedBody = hand;
    auto_->Reconnect();
    EXPECT_NEAR(auto_->linearOffset.x, 0.f, 1e-5f);
    // Filled in from the current pose: the hand at y = 0 minus the body at y = 3.
    EXPECT_NEAR(auto_->linearOffset.y, -3.f, 1e-5f);
}

TEST_F(PhysicsJointTest, JointsLoadFromTheirEditorFields) {
    GameObject* a = Make("A", {0.f, 0.f});
    a->AddComponent<Rigidbody2D>();
    GameObject* b = Make("B", {1.f, 0.f});
    b->AddComponent<Rigidbody2D>();
    auto* hinge = b->AddComponent<HingeJoint2D>();
    nlohmann::json j = {{"anchor", {-0.5, 0}}, {"useLimits", true}, {"limits", {{"min", -5}, {"max", 140}}},
                        {"useMotor", true}, {"motor", {{"motorSpeed", 10}, {"maxMotorTorque", 50}}}};
    Fields fields(j, nullptr, "test");
    hinge->Inspect(fields);
    EXPECT_EQ(hinge->anchor, (Vec2{-0.5f, 0.f}));
    EXPECT_EQ(hinge->limits, (JointAngleLimits2D{-5.f, 140.f}));
    EXPECT_TRUE(hinge->useMotor);
    EXPECT_EQ(hinge->motor.maxMotorTorque, 50.f);
    // A key left unvisited would mean an editor field that Inspect does not read.
    EXPECT_TRUE(fields.UnvisitedKeys().empty());
}

// A body with two joints between animated (massless) bodies: they are held outside Box2D until
// the bodies fall limp, then made real in the order Box2D would have listed them, so the swinging
// chain moves bit for bit as it does when every joint was real from the start.
TEST_F(PhysicsJointTest, HeldJointsBecomeRealInTheirOrderWhenTheBodiesFallLimp) {
    struct Run {
        std::vector<float> poses;
        int held = 0;
    };
    // Builds the same chain with joints either held or real, plays it and returns the poses. The
    // setup must be identical in both runs, creation order included, because the results are
    // compared exactly.
    auto play = [&](bool lazy) {
        PhysicsWorld::Get().SetLazyJoints(lazy);
        // The hub comes last, so Box2D's island search starts from it and meets its joints in
        // its own list's order.
        Rigidbody2D* left = Bar("Left", {-1.f, 2.f}, 1.f, BodyType::Kinematic);
        Rigidbody2D* right = Bar("Right", {1.f, 2.3f}, 1.f, BodyType::Kinematic);
        Rigidbody2D* tip = Bar("Tip", {2.f, 2.1f}, 1.f, BodyType::Kinematic);
        Rigidbody2D* hub = Bar("Hub", {0.f, 2.f}, 1.f, BodyType::Kinematic);
        Rigidbody2D* parts[] = {hub, left, right, tip};
        for (int i = 0; i < 4; ++i) parts[i]->mass = 1.f + 0.3f * static_cast<float>(i);
        auto* h1 = Joint<HingeJoint2D>(hub, left);
        h1->anchor = {-0.5f, 0.f};
        h1->Reconnect();
        auto* h2 = Joint<HingeJoint2D>(hub, right);
        h2->anchor = {0.5f, 0.1f};
        h2->Reconnect();
        auto* h3 = Joint<HingeJoint2D>(right, tip);
        h3->anchor = {0.5f, 0.f};
        h3->Reconnect();
        // Closes a loop of hub, right and tip, so the order in which the joints are solved affects
        // the result.
        auto* h4 = Joint<HingeJoint2D>(tip, hub);
        h4->anchor = {0.4f, 0.05f};
        h4->Reconnect();
        Run run;
        Steps(3);
        // Read while the bodies are all still kinematic; the count drops once they start to gain
        // mass.
        run.held = PhysicsWorld::Get().HeldJointCount();
        // The hub alone first, hanging between two animated bodies, then the rest.
        for (Rigidbody2D* rb : {hub, right, left, tip}) {
            // Three of the four joints touch the hub, so its change makes them real together and
            // their order matters; the one between right and tip follows when right changes.
            rb->SetType(BodyType::Dynamic);
            Steps(1);
        }
        for (int i = 0; i < 80; ++i) {
            Steps(1);
            for (Rigidbody2D* rb : parts) {
                run.poses.push_back(rb->position().x);
                run.poses.push_back(rb->position().y);
                run.poses.push_back(rb->rotation());
            }
        }
        // Removed at once, so the second run does not share the world with the first run's bodies.
        for (Rigidbody2D* rb : parts) DestroyImmediate(&rb->gameObject());
        PhysicsWorld::Get().SetLazyJoints(true);
        return run;
    };
    const Run held = play(true);
    const Run real = play(false);
    EXPECT_EQ(held.held, 4);
    EXPECT_EQ(real.held, 0);
    ASSERT_EQ(held.poses.size(), real.poses.size());
    // Exact equality, since the motion must match bit for bit. Each step adds 12 values, three per
    // part in the order of `parts`: value 100 is step 8 (from 0), remainder 4, which is the y of
    // `left`.
    for (size_t i = 0; i < held.poses.size(); ++i) ASSERT_EQ(held.poses[i], real.poses[i]) << "value " << i;
}
