/*
 * Checks how a four-footed mob stands and walks: a spring holds its body above its feet, and a
 * foot steps to its resting place once the rig has moved too far from it. Build assembles body,
 * rig and feet by hand, and MoveRig shifts the rig without the body, so stepping can be watched
 * apart from the spring. The tests advance time with Step or Seconds and then read foot positions
 * and Stepping. The hanging tests add a dropper whose landing event they raise themselves.
 */
#include "characters/enemies/crawling_mob.h"
#include "characters/enemies/dropping_mob.h"
#include "mob_fixture.h"
#include "platform/log.h"

#include <algorithm>
#include <cmath>

namespace {

class CrawlingMobTest : public MobTest {
protected:
    Character* mob = nullptr;
    Rigidbody2D* body = nullptr;
    GameObject* rig = nullptr;
    CrawlingMob* crawler = nullptr;
    Transform* f1 = nullptr;
    Transform* f2 = nullptr;
    Transform* b1 = nullptr;
    Transform* b2 = nullptr;

    // A crawler whose rig sits at x = 0 with its feet at x = 1.2, 0.4 (front) and -0.4, -1.2
    // (back), standing on the ground (feet at y = 0.5); its body at `bodyY`.
    void Build(float bodyY = 2.5f, DroppingMob* dropper = nullptr, bool follow = false) {
        mob = MakeCharacter("Crawler", false);
        body = MakeBody("Body", {0.f, bodyY}, &mob->transform(), 1.f, 1.f);
        mob->LowerTorso.Rb = body;
        rig = CreateGameObject("Rig", &mob->transform());
        rig->transform().SetPosition({0.f, bodyY});
        auto foot = [&](const char* name, float x) {
            Transform* t = &CreateGameObject(name, &rig->transform())->transform();
            t->SetPosition({x, 0.5f});
            return t;
        };
        f1 = foot("Front1", 1.2f);
        f2 = foot("Front2", 0.4f);
        b1 = foot("Back1", -0.4f);
        b2 = foot("Back2", -1.2f);
        crawler = rig->AddComponent<CrawlingMob>();
        crawler->frontTarget1 = f1;
        crawler->frontTarget2 = f2;
        crawler->backtarget1 = b1;
        crawler->backtarget2 = b2;
        if (follow) crawler->bodyTarget = &body->transform();
        // The distances in the tests are chosen around this value: a foot is due beyond 0.5 and no
        // longer waits for its partner beyond 1.7 x 0.5 = 0.85.
        crawler->minMoveDist = 0.5f;
        crawler->groundLayer = groundMask;
        crawler->character = mob;
        crawler->rb = body;
        crawler->dropper = dropper;
    }
    // Moves the rig (no body target: it stays where it is put).
    void MoveRig(float x) { rig->transform().SetPosition({x, rig->transform().position().y}); }
    static bool Stepping(Transform* t) { return CrawlingMob::IsStepping(t); }
};

TEST_F(CrawlingMobTest, TheBodyHoversAtItsHeightAboveTheFeet) {
    // At rest the spring's pull, strength x sag, equals mass x 9.81. The first case sags 9.81 / 80
    // = 0.123 and settles at 2.377, the second carries twice the mass and settles at 3.5 - 0.245 =
    // 3.255, and the stiffer third at 2 - 0.049 = 1.951.
    struct Case {
        float desired, strength, mass;
    } cases[] = {{2.f, 80.f, 1.f}, {3.f, 80.f, 2.f}, {1.5f, 200.f, 1.f}};
    for (const Case& c : cases) {
        Build(1.f);
        crawler->desiredHeight = c.desired;
        crawler->springStrength = c.strength;
        body->SetMass(c.mass);
        Seconds(6.f);
        // Feet at 0.5; the spring sags by the weight it carries.
        const float expected = c.desired + 0.5f - c.mass * 9.81f / c.strength;
        EXPECT_NEAR(body->position().y, expected, 0.01f) << c.desired << " " << c.strength << " " << c.mass;
        EXPECT_NEAR(body->velocity().y, 0.f, 0.01f);
        // The crawler has detached the rig from the mob by now, so the rig is destroyed by name
        // too, and the step lets both go before the next Build.
        Destroy(&mob->gameObject());
        Destroy(rig);
        Step();
    }
}

TEST_F(CrawlingMobTest, TheSpringIsDampedAndFollowsTheFirstFrontAndBackFeetOnly) {
    Build(1.f);
    // Averaging all four feet, at 0.5, 3, 0.5 and 3, would give 1.75 and a rest height 1.25 too
    // high.
    f2->SetPosition({f2->position().x, 3.f});  // the second feet do not count
    b2->SetPosition({b2->position().x, 3.f});
    Step();
    float peak = 0.f;
    for (int i = 0; i < 300; ++i) {
        Step();
        peak = std::max(peak, body->position().y);
    }
    // With a mass of 1 this is 2.377, so the peak has to stay under 2.477.
    const float rest = 2.f + 0.5f - 9.81f / 80.f;
    EXPECT_NEAR(body->position().y, rest, 0.01f);
    EXPECT_LT(peak, rest + 0.1f) << "damping 12 keeps the overshoot small";
}

TEST_F(CrawlingMobTest, AnUnconsciousCrawlerNeitherHoversNorSteps) {
    // The body starts at about its rest height of 2.377, so a fall can only come from the spring
    // letting go.
    Build(2.38f);
    Step(5);
    mob->Die(false);
    // Far beyond the 0.85 at which a living crawler would move all four feet at once.
    MoveRig(3.f);
    Seconds(1.f);
    EXPECT_LT(body->position().y, 0.5f) << "the body drops to the ground";
    for (Transform* t : {f1, f2, b1, b2}) EXPECT_FALSE(Stepping(t));
    EXPECT_FLOAT_EQ(f1->position().x, 1.2f);
}

TEST_F(CrawlingMobTest, AFootStepsAlongALiftedCurveToItsPlaceOnTheGround) {
    Build();
    // The first step detaches the rig and its feet. Without it MoveRig would carry the feet along
    // and none would lag.
    Step();
    EXPECT_EQ(rig->transform().parent(), nullptr) << "the rig moves on its own";
    EXPECT_EQ(f1->parent(), nullptr);
    // Raise the ground under the new place of front foot 1.
    GameObject* step = CreateGameObject("Ledge");
    step->SetLayer(Assets::LayerFromName("Ground"));
    // The ledge spans x = 1.6 to 2.0 with its top at 1, under the foot's new place at 0.6 + 1.2 =
    // 1.8, so the foot should come to rest at 1.5.
    step->transform().SetPosition({1.8f, 0.5f});
    step->AddComponent<BoxCollider2D>()->SetSize({0.4f, 1.f});
    MoveRig(0.6f);
    Step();
    ASSERT_TRUE(Stepping(f1));
    float top = 0.f;
    for (int i = 0; i < 15; ++i) {
        top = std::max(top, f1->position().y);
        Step();
    }
    EXPECT_FALSE(Stepping(f1)) << "a step takes 0.2 s";
    EXPECT_NEAR(f1->position().x, 1.8f, 1e-3f) << "rig x + its resting offset";
    EXPECT_NEAR(f1->position().y, 1.5f, 1e-3f) << "the ledge's top + 0.5";
    // The midpoint is 1, so the foot has to pass 1.8. The height is sampled once a step and can
    // miss the exact peak, hence less than the full unit of lift.
    EXPECT_GT(top, (0.5f + 1.5f) / 2.f + 0.8f) << "lifted about 1 over the midpoint";
}

TEST_F(CrawlingMobTest, GroundHeightIsTheHitHalfAUnitUpOrHalfAUnitWithoutGround) {
    Build();
    Step();
    EXPECT_FLOAT_EQ(crawler->GetGroundHeight(3.f), 0.5f);
    // Without ground the answer is the same 0.5 as over the flat ground, so only the raised block
    // below, 3 + 0.5, proves that the hit is used.
    Destroy(ground);
    Step();
    EXPECT_FLOAT_EQ(crawler->GetGroundHeight(3.f), 0.5f);
    GameObject* high = CreateGameObject("High");
    high->SetLayer(Assets::LayerFromName("Ground"));
    high->transform().SetPosition({3.f, 2.f});
    high->AddComponent<BoxCollider2D>()->SetSize({1.f, 2.f});  // top at 3
    GameObject* other = CreateGameObject("NotGround");
    other->transform().SetPosition({6.f, 10.f});
    other->AddComponent<BoxCollider2D>()->SetSize({1.f, 1.f});
    EXPECT_FLOAT_EQ(crawler->GetGroundHeight(3.f), 3.5f);
    EXPECT_FLOAT_EQ(crawler->GetGroundHeight(6.f), 0.5f) << "only the ground layers count";
}

// Which feet start a step in the frame the rig has moved by `shift`.
TEST_F(CrawlingMobTest, FeetOfAPairTakeTurnsUnlessOneLagsFarBehind) {
    struct Case {
        float shift;
        bool f1, f2, b1, b2;
    } cases[] = {
        {0.4f, false, false, false, false},  // within minMoveDist
        {0.6f, true, false, true, false},    // the first of each pair steps, the partner waits
        {0.9f, true, true, true, true},      // beyond 1.7 x minMoveDist: all at once
    };
    for (const Case& c : cases) {
        Build();
        Step();
        MoveRig(c.shift);
        Step();
        EXPECT_EQ(Stepping(f1), c.f1) << c.shift;
        EXPECT_EQ(Stepping(f2), c.f2) << c.shift;
        EXPECT_EQ(Stepping(b1), c.b1) << c.shift;
        EXPECT_EQ(Stepping(b2), c.b2) << c.shift;
        // An exact comparison works here because both sides come from the same literal.
        if (c.shift == 0.6f) {
            Seconds(0.2f);
            EXPECT_FALSE(Stepping(f1));
            EXPECT_FALSE(Stepping(b1));
            EXPECT_TRUE(Stepping(f2)) << "the partner's turn once the first stands";
            EXPECT_TRUE(Stepping(b2));
            // The partners start as the first feet land and need 0.2 s of their own, so 0.3 s
            // covers their whole step.
            Seconds(0.3f);
            EXPECT_NEAR(f2->position().x, 0.6f + 0.4f, 1e-3f);
            EXPECT_NEAR(b2->position().x, 0.6f - 1.2f, 1e-3f);
        }
        // The Refs are taken first because a raw pointer cannot tell that its object is gone. Only
        // the mob is destroyed, although rig and feet no longer hang beneath it.
        Ref<GameObject> rigRef(rig), footRef(&f1->gameObject());
        Destroy(&mob->gameObject());
        Step(2);
        EXPECT_FALSE(rigRef) << "the detached rig goes with its crawler";
        EXPECT_FALSE(footRef) << "and so do its feet";
    }
}

TEST_F(CrawlingMobTest, OnlyOneLaggingFrontFootStepsAtATime) {
    Build();
    Step();
    // Both front feet lag 0.7 (beyond 0.5, within 0.85): front 1 goes, front 2 waits.
    f1->SetPosition({0.5f, 0.5f});
    // The rig stays at x = 0, so the places are still 1.2 and 0.4, and both 1.2 - 0.5 and 0.4 +
    // 0.3 come to 0.7.
    f2->SetPosition({-0.3f, 0.5f});
    Step();
    EXPECT_TRUE(Stepping(f1));
    EXPECT_FALSE(Stepping(f2));
    // Front 2 now lags beyond 1.7 x minMoveDist: it goes even while front 1 is stepping.
    f2->SetPosition({-0.6f, 0.5f});
    Step();
    EXPECT_TRUE(Stepping(f1));
    EXPECT_TRUE(Stepping(f2));
}

TEST_F(CrawlingMobTest, TheRigFollowsItsBodyAtTheOffsetItStartedWith) {
    Build(2.38f, nullptr, true);
    // Moved before the first step, when the crawler takes its offset. Left at Build's height, rig
    // and body would coincide and the check on y would show no offset.
    rig->transform().SetPosition({0.f, 2.f});  // 0.38 below the body
    Step();
    body->SetPosition({1.f, 2.38f});
    Step();
    EXPECT_NEAR(rig->transform().position().x, 1.f, 1e-3f);
    // Compared with the body's present height, since the spring goes on moving the body after it
    // is placed.
    EXPECT_NEAR(rig->transform().position().y, body->position().y - 0.38f, 1e-3f);
}

// Having a dropper makes the crawler start disabled with its feet tucked under the rig, instead of
// standing at once.
class HangingCrawlerTest : public CrawlingMobTest {
protected:
    DroppingMob* dropper = nullptr;
    void BuildHanging() {
        GameObject* d = CreateGameObject("Dropper");
        d->transform().SetPosition({0.f, 8.f});
        dropper = d->AddComponent<DroppingMob>();
        dropper->SetEnabled(false);  // the landing is raised by hand here
        Build(2.5f, dropper);
    }
};

TEST_F(HangingCrawlerTest, WaitsTuckedUntilTheLandingThenStepsAndSpringsUp) {
    LogCapture log;
    BuildHanging();
    Step();
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << "a crawler is a character without a humanoid rig";
    EXPECT_FALSE(crawler->enabled());
    for (Transform* t : {f1, f2, b1, b2}) {
        EXPECT_EQ(t->parent(), &rig->transform());
        EXPECT_NEAR(t->localPosition().x, -0.3f, 1e-5f);
        EXPECT_NEAR(t->localPosition().y, -0.5f, 1e-5f);
    }
    EXPECT_EQ(rig->transform().parent(), &mob->transform()) << "still hanging with the mob";
    Seconds(0.5f);
    EXPECT_FALSE(Stepping(f1)) << "no steps while waiting";

    dropper->onLanded.Invoke();
    // The handler runs inside Invoke, so the crawler is awake, its feet are loose and the first
    // steps have begun before any time passes.
    EXPECT_TRUE(crawler->enabled());
    EXPECT_EQ(rig->transform().parent(), nullptr);
    for (Transform* t : {f1, f2, b1, b2}) EXPECT_EQ(t->parent(), nullptr);
    // Tucked at x = -0.3: every foot further than minMoveDist from its place heads there at once,
    // partner or not; back foot 1 (place -0.4) is near enough already.
    EXPECT_TRUE(Stepping(f1));
    // The lags are 1.5, 0.7 and 0.9 for these three and 0.1 for back foot 1. Front foot 2 would
    // wait for its partner in ordinary walking, as 0.7 is under 0.85. Only x counts: back foot 1
    // hangs well above its place and still does not step.
    EXPECT_TRUE(Stepping(f2));
    EXPECT_TRUE(Stepping(b2));
    EXPECT_FALSE(Stepping(b1));
    EXPECT_FLOAT_EQ(crawler->desiredHeight, 3.5f);
    // The height eases from 3.5 to 2 over 1.3 s, so 0.65 s is halfway and 0.65 + 0.7 = 1.35 s just
    // past the end.
    Seconds(0.65f);
    EXPECT_LT(crawler->desiredHeight, 3.5f);
    EXPECT_GT(crawler->desiredHeight, 2.f);
    Seconds(0.7f);
    EXPECT_FLOAT_EQ(crawler->desiredHeight, 2.f) << "settled back over 1.3 s";
    const float rigX = rig->transform().position().x;
    EXPECT_NEAR(f1->position().x, rigX + 1.2f, 1e-3f);
    EXPECT_NEAR(b2->position().x, rigX - 1.2f, 1e-3f);
    EXPECT_NEAR(f1->position().y, 0.5f, 1e-3f);
}

TEST_F(HangingCrawlerTest, ALandingAfterDeathLeavesItAlone) {
    BuildHanging();
    Step();
    mob->Die(false);
    dropper->onLanded.Invoke();
    EXPECT_FALSE(crawler->enabled());
    // The unchanged height and the feet still under the rig show that no part of the landing ran,
    // not merely that the crawler stayed disabled.
    EXPECT_FLOAT_EQ(crawler->desiredHeight, 2.f);
    EXPECT_EQ(f1->parent(), &rig->transform());
}

}  // namespace
