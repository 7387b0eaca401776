/*
 * Runs the 2D physics through the engine's frame loop and checks which collision and trigger
 * callbacks arrive, how often and with what values. The helpers build an object inactive, give it
 * a body, a collider and a Recorder, then activate it, so the simulation first sees it complete.
 * As the loop steps, the Recorder appends one Call per callback, and the tests compare counts and
 * the first Call of a kind. Both sides of a pair usually carry a Recorder, because the two receive
 * mirrored reports.
 */
#include "platform/physics/physics.h"

#include "alloc_count.h"
#include "engine_fixture.h"
#include "platform/time.h"

#include <cmath>
#include <string>
#include <vector>

namespace {
// The stay counts rely on one physics step per frame of this length: five frames must add exactly
// five stays.
constexpr float kDt = 0.02f;

void Steps(int n) { Loop::RunFrames(n, kDt); }

struct Call {
    std::string what;   // "enter", "stay", "exit", "trigger-enter", ...
    Collider2D* other;  // the other collider
    Collider2D* own;    // this side's collider (collisions only)
    Rigidbody2D* otherBody;
    Vec2 relativeVelocity;
    int contactCount;
    Vec2 normal;
    Vec2 point;
    bool inFixedStep;
};

// Records every physics callback its object receives.
class Recorder : public Component {
public:
    std::vector<Call> calls;
    int Count(const std::string& what) const {
        int n = 0;
        for (const Call& c : calls) n += c.what == what ? 1 : 0;
        return n;
    }
    // The result points into `calls`, so a later callback can reallocate the vector and leave it
    // dangling: use it before stepping again. It is null when no such call was recorded.
    const Call* First(const std::string& what) const {
        for (const Call& c : calls)
            if (c.what == what) return &c;
        return nullptr;
    }

protected:
    // Copies the values out so they can be checked once the callback has returned. The contact
    // array is read only when it has an entry; otherwise normal and point keep their default
    // values.
    void Collision(const char* what, const Collision2D& c) {
        calls.push_back({what, c.collider, c.otherCollider, c.rigidbody, c.relativeVelocity, c.contactCount,
                         c.contactCount > 0 ? c.contacts[0].normal : Vec2{}, c.contactCount > 0 ? c.contacts[0].point : Vec2{},
                         Time::inFixedStep()});
    }
    // A trigger callback hands over nothing but the other collider, so the own collider and the
    // body stay null and the contact count is 0.
    void Trigger(const char* what, Collider2D& other) {
        calls.push_back({what, &other, nullptr, nullptr, {}, 0, {}, {}, Time::inFixedStep()});
    }
    void OnCollisionEnter2D(const Collision2D& c) override { Collision("enter", c); }
    void OnCollisionStay2D(const Collision2D& c) override { Collision("stay", c); }
    void OnCollisionExit2D(const Collision2D& c) override { Collision("exit", c); }
    void OnTriggerEnter2D(Collider2D& o) override { Trigger("trigger-enter", o); }
    void OnTriggerStay2D(Collider2D& o) override { Trigger("trigger-stay", o); }
    void OnTriggerExit2D(Collider2D& o) override { Trigger("trigger-exit", o); }
};

// A root object comes back inactive and the caller must activate it after adding its components. A
// child is placed in its parent's space and keeps its own active state, since an inactive parent
// already holds it back.
GameObject* Make(const char* name, Vec2 position, Transform* parent = nullptr) {
    GameObject* go = CreateGameObject(name, parent);
    if (parent) {
        go->transform().SetLocalPosition(position);
    } else {
        go->SetActive(false);
        go->transform().SetPosition(position);
    }
    return go;
}

// Plain pointers into one object, which dangle once it is destroyed. `rb` is null for a collider
// without a body.
struct Thing {
    GameObject* go;
    Rigidbody2D* rb;
    BoxCollider2D* box;
    Recorder* rec;
};

// A unit box (optionally with a body), with a recorder on its object.
Thing Box(const char* name, Vec2 position, Vec2 size, bool withBody, BodyType type = BodyType::Dynamic,
          bool trigger = false) {
    GameObject* go = Make(name, position);
    Rigidbody2D* rb = nullptr;
    // Without a body `type` is ignored; the Static passed for bodyless zones merely fills the
    // place before `trigger`.
    if (withBody) {
        rb = go->AddComponent<Rigidbody2D>();
        rb->bodyType = type;
    }
    auto* box = go->AddComponent<BoxCollider2D>();
    box->size = size;
    box->isTrigger = trigger;
    auto* rec = go->AddComponent<Recorder>();
    // Activation comes last so that body type, size and trigger flag, all written as plain fields
    // above, are in place when the object joins the simulation.
    go->SetActive(true);
    return {go, rb, box, rec};
}

// Centred at -0.5 and 1 high, so its top lies at y = 0, the ground level the tests calculate from.
// It spans x from -20 to 20.
Thing Floor() { return Box("Floor", {0.f, -0.5f}, {40.f, 1.f}, false); }

class PhysicsContactTest : public EngineTest {};
}  // namespace

TEST_F(PhysicsContactTest, AFallingBoxReportsEnterOnceWithTheImpactSpeedThenStaysThenExits) {
    Thing floor = Floor();
    const float height = 2.f;  // its bottom falls this far
    // The centre starts at 2.5, half the crate's height above its bottom at 2.
    Thing crate = Box("Crate", {0.f, height + 0.5f}, {1.f, 1.f}, true);
    // Falling 2 m takes about 0.64 s, or 32 steps, so 60 steps leave some 28 in contact; the check
    // for more than 20 stays depends on this margin.
    Steps(60);

    ASSERT_EQ(crate.rec->Count("enter"), 1);
    const Call& hit = *crate.rec->First("enter");
    EXPECT_TRUE(hit.inFixedStep);
    EXPECT_EQ(hit.other, floor.box);
    EXPECT_EQ(hit.own, crate.box);
    EXPECT_EQ(hit.otherBody, nullptr);  // the floor is static, without a body
    // Speed after a free fall: sqrt(2 * 9.81 * 2) is about 6.26 m/s. Gravity adds about 0.2 m/s
    // per step, so the 6% tolerance (0.38) absorbs an impact that falls between steps.
    const float impact = std::sqrt(2.f * 9.81f * height);
    EXPECT_NEAR(hit.relativeVelocity.y, impact, 0.06f * impact);  // the floor comes up at the crate
    EXPECT_NEAR(hit.relativeVelocity.x, 0.f, 1e-3f);
    EXPECT_EQ(hit.contactCount, 2);
    EXPECT_NEAR(hit.normal.y, 1.f, 1e-4f);  // from the floor toward the crate
    EXPECT_NEAR(hit.point.y, 0.f, 0.03f);

    // The floor's report mirrors the crate's: the colliders swap places, and velocity and normal
    // change sign.
    ASSERT_EQ(floor.rec->Count("enter"), 1);
    const Call& seen = *floor.rec->First("enter");
    EXPECT_EQ(seen.other, crate.box);
    EXPECT_EQ(seen.otherBody, crate.rb);
    EXPECT_NEAR(seen.relativeVelocity.y, -impact, 0.06f * impact);
    EXPECT_NEAR(seen.normal.y, -1.f, 1e-4f);

    const int stays = crate.rec->Count("stay");
    EXPECT_GT(stays, 20);
    Steps(5);
    EXPECT_EQ(crate.rec->Count("stay"), stays + 5);  // one per step while touching
    EXPECT_EQ(crate.rec->Count("exit"), 0);

    // The teleport ends the contact, but the exit is delivered by the step that follows. From y =
    // 5 the crate cannot land again within the four steps left, so the stay count must hold.
    crate.rb->SetPosition({0.f, 5.f});
    Steps(1);
    EXPECT_EQ(crate.rec->Count("exit"), 1);
    EXPECT_EQ(floor.rec->Count("exit"), 1);
    Steps(3);
    EXPECT_EQ(crate.rec->Count("stay"), stays + 5);
}

TEST_F(PhysicsContactTest, ACollisionOnAChildColliderReachesTheBodyObjectToo) {
    Floor();
    GameObject* body = Make("Body", {0.f, 1.f});
    body->AddComponent<Rigidbody2D>();
    auto* bodyRec = body->AddComponent<Recorder>();
    // The foot's centre is at world y = 0.5 and its bottom at 0.4, a fall of about 15 steps out of
    // the 30. The body has no collider of its own, so whatever its recorder hears comes through
    // the foot.
    GameObject* foot = Make("Foot", {0.f, -0.5f}, &body->transform());
    auto* footBox = foot->AddComponent<BoxCollider2D>();
    footBox->size = {0.5f, 0.2f};
    auto* footRec = foot->AddComponent<Recorder>();
    body->SetActive(true);
    Steps(30);
    ASSERT_EQ(footRec->Count("enter"), 1);
    ASSERT_EQ(bodyRec->Count("enter"), 1);
    EXPECT_EQ(bodyRec->First("enter")->own, footBox);
}

TEST_F(PhysicsContactTest, TriggersReportEnterStayAndExit) {
    Thing zone = Box("Zone", {0.f, 5.f}, {2.f, 2.f}, false, BodyType::Static, true);
    GameObject* ballGo = Make("Ball", {0.f, 8.f});
    auto* ball = ballGo->AddComponent<Rigidbody2D>();
    auto* ballCol = ballGo->AddComponent<CircleCollider2D>();
    ballCol->radius = 0.25f;
    auto* ballRec = ballGo->AddComponent<Recorder>();
    ballGo->SetActive(true);
    // Entering at about 7.7 m/s and leaving at about 10.4, the ball moves at most 0.21 m per step
    // through a 2.5 m stretch of overlap, so it cannot skip the zone and gets several stays.
    ball->SetVelocity({0.f, -5.f});
    Steps(60);
    EXPECT_LT(ball->position().y, 3.f);
    EXPECT_EQ(ballRec->Count("trigger-enter"), 1);
    EXPECT_EQ(ballRec->Count("trigger-exit"), 1);
    EXPECT_GT(ballRec->Count("trigger-stay"), 0);
    EXPECT_EQ(ballRec->Count("enter"), 0);
    EXPECT_EQ(ballRec->First("trigger-enter")->other, zone.box);
    EXPECT_EQ(zone.rec->Count("trigger-enter"), 1);
    EXPECT_EQ(zone.rec->First("trigger-enter")->other, ballCol);
    EXPECT_EQ(zone.rec->Count("trigger-exit"), 1);
}

TEST_F(PhysicsContactTest, KinematicBodiesReportStaticOverlapsTheEngineIgnores) {
    Thing floor = Floor();
    Thing zone = Box("Zone", {5.f, 2.f}, {1.f, 1.f}, false, BodyType::Static, true);
    Thing foot = Box("Foot", {0.f, 2.f}, {0.5f, 0.2f}, true, BodyType::Kinematic);
    Thing plain = Box("Plain", {-3.f, 2.f}, {0.5f, 0.2f}, true, BodyType::Kinematic);
    // The flag is the one setting that differs between `foot` and `plain`, which makes `plain` the
    // control for the same move.
    foot.rb->useFullKinematicContacts = true;

    // At y = 0.05 the 0.2 high box reaches down to -0.05, so it overlaps the floor instead of
    // merely touching it.
    foot.rb->MovePosition({0.f, 0.05f});
    plain.rb->MovePosition({-3.f, 0.05f});
    Steps(1);
    Steps(2);
    EXPECT_EQ(foot.rec->Count("enter"), 1);
    EXPECT_EQ(floor.rec->Count("enter"), 1);
    EXPECT_EQ(plain.rec->Count("enter"), 0);  // no flag: no collision report
    EXPECT_GE(foot.rec->Count("stay"), 1);
    const Call& landed = *foot.rec->First("enter");
    EXPECT_EQ(landed.other, floor.box);
    EXPECT_NEAR(landed.normal.y, 1.f, 1e-4f);
    EXPECT_GT(landed.contactCount, 0);

    foot.rb->MovePosition({0.f, 1.f});
    Steps(2);
    EXPECT_EQ(foot.rec->Count("exit"), 1);

    // Triggers are reported for every kinematic body.
    plain.rb->SetPosition({5.f, 2.f});
    Steps(2);
    EXPECT_EQ(plain.rec->Count("trigger-enter"), 1);
    EXPECT_EQ(zone.rec->Count("trigger-enter"), 1);
    plain.rb->SetPosition({8.f, 2.f});
    Steps(2);
    EXPECT_EQ(plain.rec->Count("trigger-exit"), 1);

    // A kinematic trigger passing over another kinematic body, and a static body's trigger.
    Thing sweep = Box("Sweep", {8.f, 4.f}, {1.f, 1.f}, true, BodyType::Kinematic, true);
    Thing post = Box("Post", {12.f, 2.f}, {1.f, 1.f}, true, BodyType::Static, true);
    // The trigger drops from y = 4 onto `plain`, left at (8, 2) by the previous move; that gives
    // `plain` its second enter, after the one from the zone.
    sweep.rb->SetPosition({8.f, 2.f});
    Steps(2);
    EXPECT_EQ(plain.rec->Count("trigger-enter"), 2);
    EXPECT_EQ(sweep.rec->Count("trigger-enter"), 1);
    EXPECT_EQ(sweep.rec->First("trigger-enter")->other, plain.box);
    EXPECT_EQ(Physics2D::ContactCount(), 1);  // only the sweep over the plain body touches now
    // One move checks two things: `plain` leaves the sweep, its second exit, and enters the
    // trigger on the static body.
    plain.rb->SetPosition({12.f, 2.f});
    Steps(2);
    EXPECT_EQ(post.rec->Count("trigger-enter"), 1);
    EXPECT_EQ(plain.rec->Count("trigger-exit"), 2);
}

// Plain kinematic bodies only search the ground for triggers, and skip the search while the ground
// has none: a ground trigger made, switched to solid and back later must still be found.
TEST_F(PhysicsContactTest, KinematicBodiesFindGroundTriggersMadeOrSwitchedOnLater) {
    Floor();
    Thing foot = Box("Foot", {0.f, 2.f}, {0.5f, 0.2f}, true, BodyType::Kinematic);
    Steps(3);  // walking over solid ground only
    EXPECT_TRUE(foot.rec->calls.empty());

    Thing zone = Box("Zone", {1.5f, 2.f}, {1.f, 1.f}, false, BodyType::Static, true);  // ground, no body
    ASSERT_EQ(zone.rb, nullptr);
    foot.rb->MovePosition({1.5f, 2.f});
    Steps(2);
    EXPECT_EQ(foot.rec->Count("trigger-enter"), 1);
    EXPECT_EQ(zone.rec->Count("trigger-enter"), 1);
    EXPECT_GE(foot.rec->Count("trigger-stay"), 1);

    // The foot still overlaps the zone, so the exit comes from the flag alone, and the now solid
    // overlap must not show up as a collision enter.
    zone.box->SetTrigger(false);  // the ground has no trigger left: the pair ends
    Steps(2);
    EXPECT_EQ(foot.rec->Count("trigger-exit"), 1);
    EXPECT_EQ(zone.rec->Count("trigger-exit"), 1);
    EXPECT_EQ(foot.rec->Count("enter"), 0);  // a plain kinematic body reports no solid ground

    // The foot has not moved since the switch, so the second enter shows that the ground search
    // resumes without any movement.
    zone.box->SetTrigger(true);
    Steps(2);
    EXPECT_EQ(foot.rec->Count("trigger-enter"), 2);
    foot.rb->MovePosition({0.f, 2.f});
    Steps(2);
    EXPECT_EQ(foot.rec->Count("trigger-exit"), 2);
}

// The pairs the kinematic pass finds are listed afresh each step: feet arriving on a trigger one
// by one, as a round brings them, find room for their pairs already made.
TEST_F(PhysicsContactTest, KinematicPairsArrivingOneByOneAllocateNothing) {
    GameObject* zoneObject = Make("Zone", {0.f, 0.f});
    auto* zone = zoneObject->AddComponent<BoxCollider2D>();
    zone->size = {4.f, 4.f};
    zone->isTrigger = true;
    zoneObject->SetActive(true);
    constexpr int kFeet = 20;
    std::vector<Rigidbody2D*> feet;
    for (int i = 0; i < kFeet; ++i) {
        // Above the zone, in a row along it.
        GameObject* go = Make("Foot", {-1.9f + 0.19f * static_cast<float>(i), 2.5f});
        auto* rb = go->AddComponent<Rigidbody2D>();
        rb->bodyType = BodyType::Kinematic;
        go->AddComponent<BoxCollider2D>()->size = {0.2f, 0.2f};
        go->SetActive(true);
        feet.push_back(rb);
    }
    Steps(2);
    ASSERT_EQ(Physics2D::ContactCount(), 0);
    // Read after two settling steps and after `feet` is filled, so setup does not count. Whatever
    // runs inside the loop below does, including the checks.
    const long before = TestAllocations();
    for (int i = 0; i < kFeet; ++i) {
        feet[static_cast<size_t>(i)]->MovePosition({-1.9f + 0.19f * static_cast<float>(i), 1.f});
        Steps(2);
        EXPECT_EQ(Physics2D::ContactCount(), i + 1);
    }
    EXPECT_EQ(TestAllocations() - before, 0);
}

TEST_F(PhysicsContactTest, ADisabledColliderLeavesContactsAtOnceAndADestroyedOneReportsNothing) {
    Thing floor = Floor();
    Thing crate = Box("Crate", {0.f, 0.52f}, {1.f, 1.f}, true);
    Thing other = Box("Other", {3.f, 0.52f}, {1.f, 1.f}, true);
    Steps(10);
    ASSERT_EQ(crate.rec->Count("enter"), 1);
    crate.box->SetEnabled(false);
    // Taken after the collider is switched off but before the next step, so one further stay would
    // fail the comparison below.
    const int stays = crate.rec->Count("stay");
    Steps(1);
    EXPECT_EQ(crate.rec->Count("exit"), 1);
    EXPECT_EQ(floor.rec->Count("exit"), 1);
    Steps(15);
    EXPECT_EQ(crate.rec->Count("stay"), stays);
    EXPECT_LT(crate.rb->position().y, 0.4f);  // falling through

    const size_t floorCalls = floor.rec->calls.size();
    // Kept for its address alone: it is compared with recorded pointers and must not be
    // dereferenced after the destroy.
    const Collider2D* gone = other.box;
    Destroy(other.go);
    Steps(3);
    // Nothing is delivered about a destroyed collider, not even its exit.
    int aboutGone = 0;
    for (size_t i = floorCalls; i < floor.rec->calls.size(); ++i) aboutGone += floor.rec->calls[i].other == gone ? 1 : 0;
    EXPECT_EQ(aboutGone, 0);
    // The crate's body remains although its collider is off; the floor has no body to count.
    EXPECT_EQ(Physics2D::BodyCount(), 1);
}

TEST_F(PhysicsContactTest, CallbacksMayDisableCollidersSafely) {
    class Breaker : public Component {
    protected:
        void OnCollisionEnter2D(const Collision2D& c) override {
            // Both sides of the contact being reported are taken away from inside its own
            // callback. The step must finish and the crate then fall below y = 0, which it can do
            // only if neither collider still holds it.
            c.otherCollider->SetEnabled(false);
            c.collider->gameObject().SetActive(false);
        }
    };
    Thing floor = Floor();
    Thing crate = Box("Crate", {0.f, 1.f}, {1.f, 1.f}, true);
    crate.go->AddComponent<Breaker>();
    Steps(40);
    EXPECT_FALSE(floor.go->activeInHierarchy());
    EXPECT_FALSE(crate.box->enabled());
    EXPECT_EQ(crate.rec->Count("enter"), 1);
    EXPECT_LT(crate.rb->position().y, 0.f);
}
