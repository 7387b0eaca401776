// Animated limbs kept out of Box2D's step answer queries, contacts and triggers as they did when
// Box2D held them: a walking crowd that turns round and dies, with a prop and a fast shot thrown
// through it and two triggers among its feet and hands.
#include "characters/body/character.h"
#include "characters/body/character_fixture.h"
#include "characters/body/character_movement.h"
#include "platform/base/random.h"
#include "platform/physics/box2d/physics_world.h"
#include "platform/time.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {
constexpr float kDt = 0.02f;
constexpr int kCrowd = 10;       // the query battery's crowd
constexpr int kBigCrowd = 50;    // the crowd whose poses and callbacks are compared
constexpr int kSteps = 160;

// Records every physics callback of its object, naming the other collider by a key that holds
// across runs.
class EventLog : public Component {
public:
    std::vector<std::string>* out = nullptr;
    std::string (*key)(const Collider2D&) = nullptr;

protected:
    void Put(const char* what, const Collider2D& other) {
        if (out) out->push_back(std::to_string(Time::frameCount()) + " " + what + " " + name() + " <- " + key(other));
    }
    void OnCollisionEnter2D(const Collision2D& c) override { Put("enter", *c.collider); }
    void OnCollisionStay2D(const Collision2D& c) override { Put("stay", *c.collider); }
    void OnCollisionExit2D(const Collision2D& c) override { Put("exit", *c.collider); }
    void OnTriggerEnter2D(Collider2D& o) override { Put("trigger-enter", o); }
    void OnTriggerStay2D(Collider2D& o) override { Put("trigger-stay", o); }
    void OnTriggerExit2D(Collider2D& o) override { Put("trigger-exit", o); }
};

std::map<const Transform*, int>& Roots() {
    static std::map<const Transform*, int> roots;
    return roots;
}

std::string KeyOf(const Collider2D& c) {
    const Transform* root = &c.transform();
    while (root->parent()) root = root->parent();
    const auto it = Roots().find(root);
    return (it != Roots().end() ? std::to_string(it->second) : std::string("-")) + "/" + c.name();
}

struct Pose {
    Vec2 p;
    float r;
};

struct Played {
    std::vector<std::vector<Pose>> poses;  // per step, every character part
    std::vector<std::string> events;
    int mostParked = 0;
    int queriesCompared = 0;
    int mostHeld = 0;
    int heldAtEnd = 0;
    std::vector<float> joints;         // per step, every hinge's angle and reaction force
    std::vector<std::string> answers;  // the query battery now and then
};

class PhysicsParkingTest : public CharacterTest {
protected:
    void TearDown() override {
        PhysicsWorld::Get().SetParking(true);
        PhysicsWorld::Get().SetLazyJoints(true);
        Roots().clear();
        CharacterTest::TearDown();
    }

    std::vector<Character*> crowd;
    Rigidbody2D* prop = nullptr;
    Rigidbody2D* shot = nullptr;
    Rigidbody2D* sweeper = nullptr;  // a kinematic trigger moving through the crowd's hands

    void Build(int count, std::vector<std::string>& events) {
        Random::Seed(7);
        crowd.clear();
        Roots().clear();
        for (int i = 0; i < count; ++i) {
            Character* c = Spawn("characters/enemy", {(static_cast<float>(i) - 0.5f * (count - 1)) * 1.5f, 0.3f});
            ASSERT_NE(c, nullptr);
            c->AimMode = AimMode::WorldPoint;
            Roots()[&c->transform()] = i;
            crowd.push_back(c);
        }
        auto logged = [&](GameObject* go) {
            auto* log = go->AddComponent<EventLog>();
            log->out = &events;
            log->key = &KeyOf;
        };
        // The prop, the shot and the sweeper start outside the crowd, one step's reach away.
        const float edge = 0.5f * static_cast<float>(count - 1) * 1.5f + 3.f;
        GameObject* p = CreateGameObject("Prop");
        p->SetLayer(Assets::LayerFromName("Prop"));
        p->transform().SetPosition({-edge, 0.9f});
        prop = p->AddComponent<Rigidbody2D>();
        prop->mass = 2.f;
        p->AddComponent<BoxCollider2D>()->SetSize({0.4f, 0.4f});
        logged(p);

        GameObject* s = CreateGameObject("Shot");
        s->SetLayer(Assets::LayerFromName("Projectile"));
        s->transform().SetPosition({edge, 1.2f});
        shot = s->AddComponent<Rigidbody2D>();
        shot->mass = 0.05f;
        shot->gravityScale = 0.f;
        shot->continuous = true;
        s->AddComponent<CircleCollider2D>()->SetRadius(0.05f);
        logged(s);

        GameObject* k = CreateGameObject("Sweeper");
        k->transform().SetPosition({-edge + 2.f, 2.2f});
        sweeper = k->AddComponent<Rigidbody2D>();
        sweeper->bodyType = BodyType::Kinematic;
        auto* kc = k->AddComponent<BoxCollider2D>();
        kc->isTrigger = true;
        kc->SetSize({0.3f, 1.2f});
        logged(k);

        GameObject* z = CreateGameObject("Zone");
        z->transform().SetPosition({1.5f, 0.2f});
        auto* zc = z->AddComponent<BoxCollider2D>();
        zc->isTrigger = true;
        zc->SetSize({2.f, 0.6f});
        logged(z);
    }

    void Drive(int step) {
        // Walk, turning round every 40 steps (half the crowd at a time), and lose three at a time.
        for (size_t i = 0; i < crowd.size(); ++i) {
            Character* c = crowd[i];
            float dir = (step / 40 + static_cast<int>(i % 2)) % 2 ? -1.f : 1.f;
            const Vec2 at = c->LowerTorso.transform()->position();
            c->AimWorldPoint = {at.x + 5.f * dir, at.y + 0.5f};
            if (c->Movement) c->Movement->Move(c->IsConscious ? dir : 0.f);
        }
        if (step == 50)
            for (int i : {1, 4, 7}) crowd[static_cast<size_t>(i)]->Die(false);
        if (step == 110)
            for (int i : {2, 5}) crowd[static_cast<size_t>(i)]->Die(true);
        if (step == 20) prop->SetVelocity({9.f, 2.f});
        if (step == 30) shot->SetVelocity({-60.f, 0.f});
        sweeper->SetVelocity(step < 120 ? Vec2{2.f, 0.f} : Vec2{-2.f, 0.f});
    }

    std::vector<Pose> Poses() const {
        std::vector<Pose> out;
        for (Character* c : crowd)
            for (BodyPartRef* part : {&c->Head, &c->UpperTorso, &c->MidTorso, &c->LowerTorso, &c->UpperFrontArm,
                                      &c->LowerFrontArm, &c->UpperBackArm, &c->LowerBackArm, &c->UpperFrontLeg,
                                      &c->LowerFrontLeg, &c->FrontFoot, &c->UpperBackLeg, &c->LowerBackLeg, &c->BackFoot})
                out.push_back({part->transform()->position(), part->transform()->rotation()});
        for (const Rigidbody2D* rb : {prop, shot, sweeper}) out.push_back({rb->position(), rb->rotation()});
        return out;
    }

    // Everything a battery of queries answers, in a form two answers compare by.
    std::vector<std::string> Ask() {
        std::vector<std::string> out;
        char buf[256];
        const LayerMask masks[] = {LayerMask::All(), LayerMask::GetMask({"Enemy"}), LayerMask::GetMask({"Enemy", "Ground"}),
                                   LayerMask::GetMask({"Dead Enemy", "Prop"})};
        std::vector<RaycastHit2D> hits;
        std::vector<Collider2D*> found;
        auto hit = [&](const RaycastHit2D& h) {
            std::snprintf(buf, sizeof buf, "%s %.6f %.6f,%.6f %.4f,%.4f", h ? KeyOf(*h.collider).c_str() : "none",
                          h.distance, h.point.x, h.point.y, h.normal.x, h.normal.y);
            return std::string(buf);
        };
        for (const LayerMask& mask : masks)
            for (bool triggers : {false, true}) {
                for (float y = 0.1f; y < 4.f; y += 0.35f) {
                    for (float dir : {1.f, -1.f}) {
                        const Vec2 from{-14.f * dir, y};
                        // Colliders hit at exactly the same distance (a rig's two arms lying one on
                        // the other) may come first in either order: the tie is named as a set.
                        const RaycastHit2D first = Physics2D::Raycast(from, {dir, -0.02f}, 30.f, mask, triggers);
                        std::string tied;
                        Physics2D::RaycastAll(from, {dir, -0.02f}, 30.f, mask, hits, triggers);
                        std::vector<std::string> ties;
                        for (const RaycastHit2D& h : hits)
                            if (first && h.distance == first.distance) ties.push_back(KeyOf(*h.collider));
                        std::sort(ties.begin(), ties.end());
                        for (const std::string& t : ties) tied += " " + t;
                        if (first && ties.size() > 1) {
                            EXPECT_TRUE(std::find(ties.begin(), ties.end(), KeyOf(*first.collider)) != ties.end());
                            std::snprintf(buf, sizeof buf, " %.6f %.6f,%.6f %.4f,%.4f", first.distance, first.point.x,
                                          first.point.y, first.normal.x, first.normal.y);
                            out.push_back("ray tie" + tied + buf);
                        } else {
                            out.push_back("ray " + hit(first));
                        }
                        Physics2D::RaycastAll(from, {dir, 0.03f}, 30.f, mask, hits, triggers);
                        std::string all = "all";
                        for (const RaycastHit2D& h : hits) all += " | " + hit(h);
                        out.push_back(all);
                    }
                    Physics2D::RaycastAll({-3.f + y, 5.f}, {0.1f, -1.f}, 6.f, mask, hits, triggers);
                    std::string down = "down";
                    for (const RaycastHit2D& h : hits) down += " | " + hit(h);
                    out.push_back(down);
                }
                for (Character* c : crowd)
                    for (BodyPartRef* part : {&c->FrontFoot, &c->LowerBackArm, &c->Head, &c->LowerFrontLeg}) {
                        const Vec2 at = part->transform()->position();
                        auto set = [&](const char* what) {
                            std::vector<std::string> keys;
                            for (Collider2D* f : found) keys.push_back(KeyOf(*f));
                            std::sort(keys.begin(), keys.end());
                            std::string s = what;
                            for (const std::string& k : keys) s += " " + k;
                            out.push_back(s);
                            return keys;
                        };
                        Physics2D::OverlapCircleAll(at, 0.3f, mask, found, triggers);
                        const std::vector<std::string> near = set("circle");
                        Physics2D::OverlapBox(at + Vec2{0.2f, 0.f}, {0.6f, 0.3f}, 30.f, {mask, triggers}, found);
                        set("box");
                        // The first-found answers may name any of the overlapping colliders.
                        Collider2D* one = Physics2D::OverlapCircle(at, 0.3f, mask, triggers);
                        out.push_back(std::string("circle-any ") + (one ? "some" : "none"));
                        if (one) {
                            EXPECT_TRUE(std::find(near.begin(), near.end(), KeyOf(*one)) != near.end());
                        }
                        Collider2D* point = Physics2D::OverlapPoint(at, mask, triggers);
                        out.push_back(std::string("point ") + (point ? "some" : "none"));
                        if (point) {
                            EXPECT_TRUE(point->OverlapPoint(at));
                        }
                    }
            }
        return out;
    }

    Played Play(int count, bool parking, bool compareQueries, bool lazyJoints = true, bool recordJoints = false) {
        Played run;
        PhysicsWorld& w = PhysicsWorld::Get();
        w.SetParking(parking);
        w.SetLazyJoints(lazyJoints);
        Build(count, run.events);
        for (int step = 0; step < kSteps; ++step) {
            Drive(step);
            Loop::RunFrame(kDt);
            run.poses.push_back(Poses());
            run.mostParked = std::max(run.mostParked, w.ParkedBodyCount());
            run.mostHeld = std::max(run.mostHeld, w.HeldJointCount());
            if (recordJoints) {
                for (const HingeJoint2D* h : FindObjectsOfType<HingeJoint2D>()) {
                    run.joints.push_back(h->jointAngle());
                    run.joints.push_back(h->reactionForce().x);
                    run.joints.push_back(h->reactionForce().y);
                    run.joints.push_back(h->isConnected() ? 1.f : 0.f);
                }
                if (step % 20 == 10)
                    for (std::string& a : Ask()) run.answers.push_back(std::move(a));
            }
            if (compareQueries && step % 4 == 0) {
                const std::vector<std::string> kept = Ask();
                w.SetParking(false);
                EXPECT_EQ(w.ParkedBodyCount(), 0);
                const std::vector<std::string> plain = Ask();
                w.SetParking(true);
                EXPECT_EQ(kept.size(), plain.size());
                for (size_t i = 0; i < std::min(kept.size(), plain.size()); ++i)
                    if (kept[i] != plain[i]) {
                        ADD_FAILURE() << "step " << step << ", query " << i << "\n kept:  " << kept[i]
                                      << "\n plain: " << plain[i];
                        break;
                    }
                run.queriesCompared += static_cast<int>(kept.size());
            }
        }
        run.heldAtEnd = w.HeldJointCount();
        // A fresh world with its ground for the next run.
        World::Reset();
        CharacterTest::SetUp();
        return run;
    }
};
}  // namespace

TEST_F(PhysicsParkingTest, QueriesThroughAWalkingDyingAndTurningCrowdAnswerAsThePlainPath) {
    const Played run = Play(kCrowd, true, true);
    EXPECT_GT(run.mostParked, kCrowd * 10) << "the crowd's animated limbs were kept out of Box2D";
    EXPECT_GT(run.queriesCompared, 10000);
}

TEST_F(PhysicsParkingTest, PosesContactsAndTriggersAreThoseOfThePlainPath) {
    const Played kept = Play(kBigCrowd, true, false);
    const Played plain = Play(kBigCrowd, false, false);
    EXPECT_GT(kept.mostParked, kBigCrowd * 10);
    EXPECT_EQ(plain.mostParked, 0);
    ASSERT_EQ(kept.poses.size(), plain.poses.size());
    for (size_t s = 0; s < kept.poses.size(); ++s) {
        ASSERT_EQ(kept.poses[s].size(), plain.poses[s].size());
        for (size_t i = 0; i < kept.poses[s].size(); ++i) {
            ASSERT_NEAR(kept.poses[s][i].p.x, plain.poses[s][i].p.x, 1e-3f) << "step " << s << ", part " << i;
            ASSERT_NEAR(kept.poses[s][i].p.y, plain.poses[s][i].p.y, 1e-3f) << "step " << s << ", part " << i;
            ASSERT_NEAR(Mathf::DeltaAngle(kept.poses[s][i].r, plain.poses[s][i].r), 0.f, 0.1f)
                << "step " << s << ", part " << i;
        }
    }
    // The prop, the shot and both triggers met the crowd, and every callback came as before.
    auto met = [&](const char* who) {
        return std::count_if(plain.events.begin(), plain.events.end(), [&](const std::string& e) {
            return e.find(std::string(" ") + who + " <- ") != std::string::npos && e.find(" <- -/") == std::string::npos;
        });
    };
    EXPECT_GT(met("Prop"), 0);
    EXPECT_GT(met("Shot"), 0);
    EXPECT_GT(met("Sweeper"), 0);
    EXPECT_GT(met("Zone"), 0);
    // Within one step, the callbacks of contacts Box2D found come in its broadphase's pair order,
    // which depends on when each fixture entered it: compared as the set of each step.
    auto bySteps = [](std::vector<std::string> events) {
        std::stable_sort(events.begin(), events.end(), [](const std::string& a, const std::string& b) {
            return std::stol(a) < std::stol(b);
        });
        for (size_t i = 0; i < events.size();) {
            size_t j = i;
            while (j < events.size() && std::stol(events[j]) == std::stol(events[i])) ++j;
            std::sort(events.begin() + static_cast<std::ptrdiff_t>(i), events.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
        return events;
    };
    const std::vector<std::string> keptEvents = bySteps(kept.events), plainEvents = bySteps(plain.events);
    EXPECT_EQ(keptEvents.size(), plainEvents.size());
    for (size_t i = 0; i < std::min(keptEvents.size(), plainEvents.size()); ++i)
        if (keptEvents[i] != plainEvents[i]) {
            ADD_FAILURE() << "callback " << i << "\n kept:  " << keptEvents[i] << "\n plain: " << plainEvents[i];
            break;
        }
}

// Joints between two massless bodies, one of them kept out, are held outside Box2D and made real
// when a side gains mass (a death) or both are back in its step. Box2D must see them in the order
// it would have had them all along: poses, joint readings, queries and callbacks are exactly
// those of a crowd whose joints were all real.
TEST_F(PhysicsParkingTest, HeldJointsMoveAWalkingDyingAndTurningCrowdExactlyAsRealOnes) {
    const Played held = Play(kBigCrowd, true, false, true, true);
    const Played real = Play(kBigCrowd, true, false, false, true);
    EXPECT_GT(held.mostHeld, kBigCrowd * 4) << "a walking rig's limb joints are held";
    EXPECT_LT(held.heldAtEnd, held.mostHeld) << "the dead rigs' joints became real";
    EXPECT_EQ(real.mostHeld, 0);
    ASSERT_EQ(held.poses.size(), real.poses.size());
    for (size_t s = 0; s < held.poses.size(); ++s) {
        ASSERT_EQ(held.poses[s].size(), real.poses[s].size());
        for (size_t i = 0; i < held.poses[s].size(); ++i) {
            ASSERT_EQ(held.poses[s][i].p.x, real.poses[s][i].p.x) << "step " << s << ", part " << i;
            ASSERT_EQ(held.poses[s][i].p.y, real.poses[s][i].p.y) << "step " << s << ", part " << i;
            ASSERT_EQ(held.poses[s][i].r, real.poses[s][i].r) << "step " << s << ", part " << i;
        }
    }
    ASSERT_EQ(held.joints.size(), real.joints.size());
    for (size_t i = 0; i < held.joints.size(); ++i) ASSERT_EQ(held.joints[i], real.joints[i]) << "joint reading " << i;
    EXPECT_EQ(held.answers, real.answers);
    EXPECT_EQ(held.events, real.events);
}

// A crowd spawned at once has its animated limbs kept out from the start: their fixtures never
// enter Box2D's broadphase, and queries before the first step answer as the plain path.
TEST_F(PhysicsParkingTest, ACrowdSpawnedAtOnceStartsWithItsAnimatedLimbsKeptOut) {
    PhysicsWorld& w = PhysicsWorld::Get();
    std::vector<std::string> events;
    Build(kCrowd, events);
    const int parkedAtSpawn = w.ParkedBodyCount();
    const int proxiesKept = w.broadPhase().GetProxyCount();
    EXPECT_GT(parkedAtSpawn, kCrowd * 5) << "animated limbs start kept out";
    int parkedFixtures = 0;
    for (const b2Body* b = w.world().GetBodyList(); b; b = b->GetNext())
        if (PhysicsWorld::IsParked(b))
            for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) ++parkedFixtures;
    EXPECT_GT(parkedFixtures, kCrowd * 5);
    const std::vector<std::string> kept = Ask();
    w.SetParking(false);
    EXPECT_EQ(w.ParkedBodyCount(), 0);
    EXPECT_EQ(w.broadPhase().GetProxyCount(), proxiesKept + parkedFixtures) << "kept-out fixtures were never in it";
    EXPECT_EQ(Ask(), kept);
    // Back on, the first step keeps out what nothing can reach.
    w.SetParking(true);
    Loop::RunFrame(kDt);
    EXPECT_GT(w.ParkedBodyCount(), kCrowd * 5);
}

// A limb swung fast toward a body that has only just gained mass comes back into Box2D on that
// very step: the body's reach counts how far the limb travels in it, though no step before had
// a body that could reach one.
TEST_F(PhysicsParkingTest, ALimbSwungAtABodyThatJustGainedMassIsBackInOnThatStep) {
    auto make = [](const char* name, Vec2 at, float size) {
        GameObject* go = CreateGameObject(name);
        go->SetActive(false);
        go->transform().SetPosition(at);
        auto* rb = go->AddComponent<Rigidbody2D>();
        rb->bodyType = BodyType::Kinematic;
        rb->gravityScale = 0.f;
        go->AddComponent<BoxCollider2D>()->size = {size, size};
        go->SetActive(true);
        return rb;
    };
    Rigidbody2D* ball = make("Ball", {0.f, 5.f}, 0.5f);
    Rigidbody2D* limb = make("Limb", {-2.f, 5.f}, 0.2f);
    Loop::RunFrames(5, kDt);
    ASSERT_TRUE(PhysicsWorld::IsParked(PhysicsWorld::BodyOf(*limb)));
    // 1.45 m from the ball's edge, farther than a still body reaches, and 1.4 m on within the step.
    limb->transform().SetPosition({-0.6f, 5.f});
    ball->SetType(BodyType::Dynamic);
    Loop::RunFrame(kDt);
    EXPECT_FALSE(PhysicsWorld::IsParked(PhysicsWorld::BodyOf(*limb)));
}

// ---- where a parked body's pose lives -----------------------------------------------------------
namespace {
// A kinematic limb driven by its own velocities: 2.5 m/s along x and 90 deg/s, a round collider
// on its origin. Nothing can reach it, so it is kept out of Box2D's step.
Rigidbody2D* MakeDrivenLimb(const char* name, Vec2 at) {
    GameObject* go = CreateGameObject(name);
    go->SetActive(false);
    go->transform().SetPosition(at);
    auto* rb = go->AddComponent<Rigidbody2D>();
    rb->bodyType = BodyType::Kinematic;
    rb->gravityScale = 0.f;
    go->AddComponent<CircleCollider2D>()->radius = 0.1f;
    go->SetActive(true);
    rb->SetVelocity({2.5f, 0.f});
    rb->SetAngularVelocity(90.f);
    return rb;
}

constexpr int kDriven = 40;  // steps: 2 m and 72 degrees on

// A driven limb after kDriven steps, or null (with a failure) when it was not parked by then.
Rigidbody2D* DrivenParkedLimb(const char* name, Vec2 at) {
    Rigidbody2D* limb = MakeDrivenLimb(name, at);
    Loop::RunFrames(kDriven, kDt);
    if (PhysicsWorld::IsParked(PhysicsWorld::BodyOf(*limb))) return limb;
    ADD_FAILURE() << name << ": not parked after " << kDriven << " steps";
    return nullptr;
}

void ExpectBox2DBodyHolds(const Rigidbody2D& rb, const char* after) {
    const b2Body* b = PhysicsWorld::BodyOf(rb);
    EXPECT_EQ(b->GetPosition().x, rb.position().x) << after;
    EXPECT_EQ(b->GetPosition().y, rb.position().y) << after;
    EXPECT_EQ(b->GetAngle() * Mathf::Rad2Deg, rb.rotation()) << after;
    EXPECT_EQ(b->GetLinearVelocity().x, rb.velocity().x) << after;
    EXPECT_EQ(b->GetAngularVelocity() * Mathf::Rad2Deg, rb.angularVelocity()) << after;
}
}  // namespace

// The step moves parked limbs without touching their Box2D bodies; the components still read
// where the limbs are, and their transforms follow them.
TEST_F(PhysicsParkingTest, APlainStepMovesParkedLimbsWithoutTheirBox2DBodies) {
    std::vector<Rigidbody2D*> limbs;
    for (int i = 0; i < 3; ++i) limbs.push_back(MakeDrivenLimb("Limb", {0.f, 5.f + 5.f * static_cast<float>(i)}));
    Loop::RunFrame(kDt);
    std::vector<Vec2> left;
    for (Rigidbody2D* limb : limbs) {
        ASSERT_TRUE(PhysicsWorld::IsParked(PhysicsWorld::BodyOf(*limb)));
        left.push_back(b2conv::V(PhysicsWorld::BodyOf(*limb)->GetPosition()));
    }
    Loop::RunFrames(kDriven, kDt);
    int waiting = 0;
    for (size_t i = 0; i < limbs.size(); ++i) {
        const Rigidbody2D* limb = limbs[i];
        waiting += b2conv::V(PhysicsWorld::BodyOf(*limb)->GetPosition()) == left[i] ? 1 : 0;
        EXPECT_NEAR(limb->position().x, 0.05f * static_cast<float>(kDriven + 1), 1e-3f);
        EXPECT_NEAR(limb->position().y, 5.f + 5.f * static_cast<float>(i), 1e-5f);
        EXPECT_NEAR(limb->rotation(), 1.8f * static_cast<float>(kDriven + 1), 1e-2f);
        EXPECT_EQ(limb->transform().position(), limb->position());
        EXPECT_NEAR(limb->velocity().x, 2.5f, 1e-6f);
        EXPECT_NEAR(limb->angularVelocity(), 90.f, 1e-3f);
        EXPECT_EQ(limb->worldCenterOfMass(), limb->position());
    }
    EXPECT_EQ(waiting, 3) << "Box2D bodies wait until something needs them";
    // Brought up to date on demand, each holds exactly what the step gave its limb.
    PhysicsWorld::Get().FlushParked();
    for (const Rigidbody2D* limb : limbs) ExpectBox2DBodyHolds(*limb, "the flush");
}

// Everything that reads a parked limb through Box2D finds it where the step left it, and its
// Box2D body holds exactly the pose and velocities the step gave it afterwards.
TEST_F(PhysicsParkingTest, EveryReadOfAParkedLimbFindsItWhereTheStepLeftIt) {
    struct Case {
        const char* what;
        bool (*found)(Rigidbody2D& limb, Collider2D& c, Vec2 at);
    };
    const Case cases[] = {
        {"a point query", [](Rigidbody2D&, Collider2D& c, Vec2 at) { return Physics2D::OverlapPoint(at) == &c; }},
        {"a circle query",
         [](Rigidbody2D&, Collider2D& c, Vec2 at) { return Physics2D::OverlapCircle(at + Vec2{0.15f, 0.f}, 0.1f) == &c; }},
        {"a ray", [](Rigidbody2D&, Collider2D& c, Vec2 at) {
             return Physics2D::Raycast(at + Vec2{0.f, 2.f}, {0.f, -1.f}, 4.f).collider == &c;
         }},
        {"the collider's point test", [](Rigidbody2D&, Collider2D& c, Vec2 at) { return c.OverlapPoint(at); }},
        {"the collider's closest point", [](Rigidbody2D&, Collider2D& c, Vec2 at) {
             return (c.ClosestPoint(at + Vec2{0.5f, 0.f}) - (at + Vec2{0.1f, 0.f})).Magnitude() < 1e-3f;
         }},
        {"the collider's bounds", [](Rigidbody2D&, Collider2D& c, Vec2 at) {
             Vec2 lo, hi;
             c.GetBounds(lo, hi);
             return ((lo + hi) * 0.5f - at).Magnitude() < 1e-3f;
         }},
        {"a point's velocity", [](Rigidbody2D& limb, Collider2D&, Vec2 at) {
             // 2.5 m/s plus the turn about the centre: a point 1 m above it moves back by pi/2 m/s.
             const Vec2 v = limb.GetPointVelocity(at + Vec2{0.f, 1.f});
             return std::fabs(v.x - (2.5f - 0.5f * Mathf::PI)) < 1e-3f && std::fabs(v.y) < 1e-3f;
         }},
    };
    float y = 0.f;
    for (const Case& k : cases) {
        y += 10.f;
        Rigidbody2D* limb = DrivenParkedLimb(k.what, {0.f, y});
        ASSERT_NE(limb, nullptr);
        Collider2D* c = limb->GetComponent<Collider2D>();
        const Vec2 at = limb->position();
        EXPECT_GT(at.x, 1.9f) << k.what;
        EXPECT_TRUE(k.found(*limb, *c, at)) << k.what;
        ExpectBox2DBodyHolds(*limb, k.what);
        // Not a lucky hit on a pose left behind: 1 m back from it, nothing is found.
        EXPECT_FALSE(Physics2D::OverlapPoint(at - Vec2{1.f, 0.f}) == c) << k.what;
        Destroy(&limb->gameObject());
        Loop::RunFrame(kDt);
    }
}

// A hinge between two parked bodies reads their angles as the step left them.
TEST_F(PhysicsParkingTest, AHingeOnParkedBodiesReadsTheirAnglesAsTheStepLeftThem) {
    Rigidbody2D* limb = MakeDrivenLimb("Limb", {0.f, 5.f});
    limb->SetVelocity({});
    Rigidbody2D* anchor = MakeDrivenLimb("Anchor", {0.f, 6.f});
    anchor->SetVelocity({});
    anchor->SetAngularVelocity(0.f);
    GameObject& go = limb->gameObject();
    go.SetActive(false);
    auto* hinge = go.AddComponent<HingeJoint2D>();
    hinge->connectedBody = anchor;
    go.SetActive(true);
    limb->SetAngularVelocity(90.f);
    Loop::RunFrames(kDriven, kDt);
    ASSERT_TRUE(PhysicsWorld::IsParked(PhysicsWorld::BodyOf(*limb)));
    ASSERT_TRUE(hinge->isConnected());
    const float turned = limb->rotation();
    EXPECT_GT(turned, 60.f);
    EXPECT_NEAR(hinge->jointAngle(), -turned - hinge->referenceAngle(), 1e-3f);
    ExpectBox2DBodyHolds(*limb, "the hinge's reading");
}

// Setters on a parked limb start from where the step left it, and the step goes on from them.
TEST_F(PhysicsParkingTest, SettersOnAParkedLimbTakeHoldAndTheStepGoesOnFromThem) {
    struct Case {
        const char* what;
        void (*set)(Rigidbody2D& limb);
        // Where one more step leaves it, from where it was and how far it had turned (degrees).
        Vec2 (*position)(Vec2 was);
        float (*rotation)(float turned);
    };
    const Case cases[] = {
        {"a new position", [](Rigidbody2D& l) { l.SetPosition({-3.f, 7.f}); }, [](Vec2) { return Vec2{-2.95f, 7.f}; },
         [](float t) { return t + 1.8f; }},
        {"a new rotation", [](Rigidbody2D& l) { l.SetRotation(10.f); }, [](Vec2 w) { return w + Vec2{0.05f, 0.f}; },
         [](float) { return 11.8f; }},
        {"a new velocity", [](Rigidbody2D& l) { l.SetVelocity({0.f, -5.f}); }, [](Vec2 w) { return w + Vec2{0.f, -0.1f}; },
         [](float t) { return t + 1.8f; }},
        {"a new turn", [](Rigidbody2D& l) { l.SetAngularVelocity(-45.f); }, [](Vec2 w) { return w + Vec2{0.05f, 0.f}; },
         [](float t) { return t - 0.9f; }},
    };
    float y = 0.f;
    for (const Case& k : cases) {
        y += 10.f;
        Rigidbody2D* limb = DrivenParkedLimb(k.what, {0.f, y});
        ASSERT_NE(limb, nullptr);
        const Vec2 was = limb->position();
        const float turned = limb->rotation();
        k.set(*limb);
        ExpectBox2DBodyHolds(*limb, k.what);
        Loop::RunFrame(kDt);
        EXPECT_TRUE(PhysicsWorld::IsParked(PhysicsWorld::BodyOf(*limb))) << k.what;
        const Vec2 expect = k.position(was);
        EXPECT_NEAR(limb->position().x, expect.x, 1e-4f) << k.what;
        EXPECT_NEAR(limb->position().y, expect.y, 1e-4f) << k.what;
        EXPECT_NEAR(limb->rotation(), k.rotation(turned), 1e-3f) << k.what;
        EXPECT_EQ(limb->transform().position(), limb->position()) << k.what;
        Destroy(&limb->gameObject());
        Loop::RunFrame(kDt);
    }
}

// A parked limb whose Box2D body is changed (something with mass came near, it gained or lost a
// collider, its rotation was fixed) goes on from where the step left it.
TEST_F(PhysicsParkingTest, AParkedLimbWhoseBox2DBodyChangesGoesOnFromWhereTheStepLeftIt) {
    struct Case {
        const char* what;
        void (*change)(Rigidbody2D& limb);
        bool parkedAfter;
        float turn;  // degrees in the step after the change
    };
    const Case cases[] = {
        {"a ball rolled at it",
         [](Rigidbody2D& limb) {
             GameObject* ball = CreateGameObject("Ball");
             ball->transform().SetPosition(limb.position() + Vec2{0.6f, 0.f});
             auto* rb = ball->AddComponent<Rigidbody2D>();
             rb->gravityScale = 0.f;
             ball->AddComponent<CircleCollider2D>()->radius = 0.1f;
         },
         false, 1.8f},
        {"a second collider", [](Rigidbody2D& limb) { limb.gameObject().AddComponent<BoxCollider2D>()->size = {0.1f, 0.1f}; },
         true, 1.8f},
        {"its collider off", [](Rigidbody2D& limb) { limb.GetComponent<Collider2D>()->SetEnabled(false); }, true, 1.8f},
        {"its rotation fixed", [](Rigidbody2D& limb) { limb.SetFreezeRotation(true); }, true, 0.f},
    };
    float y = 0.f;
    for (const Case& k : cases) {
        y += 10.f;
        Rigidbody2D* limb = DrivenParkedLimb(k.what, {0.f, y});
        ASSERT_NE(limb, nullptr);
        const Vec2 was = limb->position();
        const float turned = limb->rotation();
        k.change(*limb);
        Loop::RunFrame(kDt);
        EXPECT_EQ(PhysicsWorld::IsParked(PhysicsWorld::BodyOf(*limb)), k.parkedAfter) << k.what;
        EXPECT_NEAR(limb->position().x, was.x + 0.05f, 1e-4f) << k.what;
        EXPECT_NEAR(limb->position().y, was.y, 1e-4f) << k.what;
        EXPECT_NEAR(limb->rotation(), turned + k.turn, 1e-3f) << k.what;
        if (limb->GetComponent<Collider2D>()->enabled()) {
            const Collider2D* c = Physics2D::OverlapPoint(limb->position());
            EXPECT_TRUE(c && c->attachedRigidbody() == limb) << k.what << ": found where it is";
        }
        Destroy(&limb->gameObject());
        Loop::RunFrames(2, kDt);
    }
}

// Box2D looks for new pairs at the start of a step only after a body was placed; pairs touched
// between steps (here two resting boxes whose layers are let collide) otherwise meet at the end
// of the step and touch one step later. Parked limbs the step moved count as placed, though
// their Box2D bodies are left alone.
TEST_F(PhysicsParkingTest, ParkedLimbsTheStepMovedStillCountAsPlacedForBox2DsPairSearch) {
    struct Case {
        const char* what;
        bool limbMoves;
        int touchesAfter;  // steps after the layers are let collide
    };
    const Case cases[] = {{"a walking limb", true, 1}, {"a still limb", false, 2}};
    constexpr int kA = 20, kB = 21;
    for (const Case& k : cases) {
        std::vector<std::string> events;
        Rigidbody2D* limb = MakeDrivenLimb("Limb", {50.f, 5.f});
        if (!k.limbMoves) {
            limb->SetVelocity({});
            limb->SetAngularVelocity(0.f);
        }
        Physics2D::IgnoreLayerCollision(kA, kB, true);
        // The boxes cannot reach the limb: nothing searches the parked tree (which would bring
        // the limb's Box2D body up to date, and so place it).
        for (int layer : {kA, kB}) Physics2D::IgnoreLayerCollision(layer, limb->gameObject().layer(), true);
        std::vector<GameObject*> boxes;
        for (int i = 0; i < 2; ++i) {
            GameObject* go = CreateGameObject(i ? "BoxB" : "BoxA");
            go->SetLayer(i ? kB : kA);
            go->transform().SetPosition({0.1f * static_cast<float>(i), 20.f});
            go->AddComponent<Rigidbody2D>()->gravityScale = 0.f;
            go->AddComponent<BoxCollider2D>()->size = {0.5f, 0.5f};
            auto* log = go->AddComponent<EventLog>();
            log->out = &events;
            log->key = &KeyOf;
            boxes.push_back(go);
        }
        Loop::RunFrames(5, kDt);
        ASSERT_TRUE(PhysicsWorld::IsParked(PhysicsWorld::BodyOf(*limb))) << k.what;
        ASSERT_TRUE(events.empty()) << k.what;
        const int before = Time::frameCount();
        Physics2D::IgnoreLayerCollision(kA, kB, false);
        Loop::RunFrames(3, kDt);
        ASSERT_FALSE(events.empty()) << k.what;
        EXPECT_EQ(std::stoi(events.front()), before + k.touchesAfter) << k.what << ": " << events.front();
        EXPECT_NE(events.front().find(" enter "), std::string::npos) << k.what << ": " << events.front();
        for (int layer : {kA, kB}) Physics2D::IgnoreLayerCollision(layer, limb->gameObject().layer(), false);
        for (GameObject* go : boxes) Destroy(go);
        Destroy(&limb->gameObject());
        Loop::RunFrame(kDt);
    }
}
