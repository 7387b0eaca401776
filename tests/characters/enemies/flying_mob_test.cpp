/*
 * Tests the flyer's steering, wing beat and shutdown on a bare two-part body, without the full mob
 * template. On each step the flyer picks a goal from its horizontal distance to the player and
 * sets its velocity toward it at a fixed speed, with gravity switched off. Death gives the body
 * back to gravity and stops the wings, while the end of the round only stops the steering.
 */
#include "characters/enemies/flying_mob.h"
#include "core/flow/game_events.h"
#include "mob_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

class FlyingMobTest : public MobTest {
protected:
    Character* player = nullptr;
    Rigidbody2D* playerBody = nullptr;
    Character* mob = nullptr;
    Rigidbody2D* lower = nullptr;
    Rigidbody2D* head = nullptr;
    FlyingMob* flyer = nullptr;
    Transform* leftWing = nullptr;
    Transform* rightWing = nullptr;

    void SetUp() override {
        MobTest::SetUp();
        player = MakeCharacter("Player", true);
        playerBody = MakeBody("PlayerBody", {0.f, 1.f}, &player->transform());
        // Kinematic keeps the player's body at (0, 1), so the expected directions can be computed
        // from a fixed target.
        playerBody->SetType(BodyType::Kinematic);
    }

    // The torso reference, speed and wings are all in place before the first Step, after which the
    // tests look for the flyer's effects.
    void MakeFlyer(Vec2 at) {
        mob = MakeCharacter("Flyer", false);
        lower = MakeBody("LowerTorso", at, &mob->transform());
        head = MakeBody("Head", at + Vec2{0.f, 0.8f}, &lower->transform());
        mob->LowerTorso.Rb = lower;
        leftWing = &CreateGameObject("LeftWing", &lower->transform())->transform();
        rightWing = &CreateGameObject("RightWing", &lower->transform())->transform();
        flyer = mob->gameObject().AddComponent<FlyingMob>();
        flyer->speed = 4.f;
        flyer->leftWing = leftWing;
        flyer->rightWing = rightWing;
    }
};

TEST_F(FlyingMobTest, AimsAbovethePlayerFromAfarAndAtThePlayerWhenClose) {
    MakeFlyer({0.f, 10.f});
    const Vec2 p{2.f, 1.f};
    struct Case {
        float dx;
        Vec2 goal;
    } cases[] = {
        {4.f, {2.f, 6.f}}, {-4.f, {2.f, 6.f}}, {3.01f, {2.f, 6.f}},
        {3.f, {2.f, 1.f}}, {-3.f, {2.f, 1.f}}, {0.5f, {2.f, 1.f}},
    };
    // Only the horizontal distance decides: beyond 3 the goal is 5 above the player (1 + 5 = 6),
    // and at exactly 3 it is already the player. The cases at 3.01 and 3 pin that edge.
    for (const Case& c : cases) {
        const Vec2 g = flyer->Goal({p.x + c.dx, 4.f}, p);
        EXPECT_FLOAT_EQ(g.x, c.goal.x) << c.dx;
        EXPECT_FLOAT_EQ(g.y, c.goal.y) << c.dx;
    }
}

TEST_F(FlyingMobTest, SwitchesGravityOffAndHeadsForItsGoalAtItsSpeed) {
    MakeFlyer({4.f, 1.f});  // 4 units from the player: heads for 5 above the player
    Step();
    EXPECT_FLOAT_EQ(lower->gravityScale, 0.f);
    EXPECT_FLOAT_EQ(head->gravityScale, 0.f);
    const Vec2 expected = (Vec2{0.f, 6.f} - Vec2{4.f, 1.f}).Normalized() * 4.f;
    // The velocity is aimed from where the body was before the step, so the position is saved
    // first. From (4, 1) to (0, 6) the direction at speed 4 is about (-2.50, 3.12).
    const Vec2 from = lower->position();
    Step();
    const Vec2 v = lower->velocity();
    const Vec2 want = (Vec2{0.f, 6.f} - from).Normalized() * 4.f;
    EXPECT_NEAR(v.x, want.x, 1e-3f);
    EXPECT_NEAR(v.y, want.y, 1e-3f);
    EXPECT_NEAR(want.x, expected.x, 0.1f);
    EXPECT_NEAR(v.Magnitude(), 4.f, 1e-3f);
}

TEST_F(FlyingMobTest, DivesStraightAtThePlayerWhenClose) {
    MakeFlyer({2.f, 5.f});  // 2 units off horizontally: straight at the player
    Step();
    const Vec2 from = lower->position();
    Step();
    // From (2, 5) to (0, 1) this is about (-1.79, -3.58), hence the bound of -3 below.
    const Vec2 want = (playerBody->position() - from).Normalized() * 4.f;
    EXPECT_NEAR(lower->velocity().x, want.x, 1e-3f);
    EXPECT_NEAR(lower->velocity().y, want.y, 1e-3f);
    EXPECT_LT(lower->velocity().y, -3.f) << "a dive, mostly downward";
}

TEST_F(FlyingMobTest, WingsFlapBackAndForthUntilDeathThenTheBodyFalls) {
    MakeFlyer({10.f, 5.f});
    // Sampled every step: the wing turns over to -1 and back to 1, a stroke each flapTime.
    float lowest = 1.f, highestAfter = -1.f, lowestAt = 0.f;
    for (int i = 0; i < 40; ++i) {
        Step();
        const float y = leftWing->localScale().y;
        EXPECT_NEAR(rightWing->localScale().y, y, 1e-5f);
        if (y < lowest) {
            lowest = y;
            lowestAt = Time::time();
        }
        // Peaks count only once the wing has turned over and 0.2 s have passed; otherwise the
        // starting scale of 1 would pass for the return stroke.
        if (Time::time() > lowestAt + 0.2f && lowest < -0.9f) highestAfter = std::max(highestAfter, y);
    }
    EXPECT_LT(lowest, -0.98f);
    EXPECT_NEAR(lowestAt, 0.35f, 0.03f);
    EXPECT_GT(highestAfter, 0.98f) << "and back";
    EXPECT_TRUE(Tweens::IsTweening(leftWing));

    // Gravity and tweens are checked without a step in between, so the flyer must react within the
    // call to Die.
    mob->Die(false);
    EXPECT_FLOAT_EQ(lower->gravityScale, 1.f);
    EXPECT_FLOAT_EQ(head->gravityScale, 1.f);
    EXPECT_FALSE(Tweens::IsTweening(leftWing));
    EXPECT_FALSE(Tweens::IsTweening(rightWing));
    const float y = lower->position().y;
    Seconds(0.5f);
    EXPECT_LT(lower->position().y, y - 0.5f) << "it falls";
}

TEST_F(FlyingMobTest, TheRoundsWinStopsTheSteeringAndTheBodyDriftsWeightless) {
    MakeFlyer({10.f, 5.f});
    // The baseline is taken before the first step, because the flyer starts listening only once it
    // runs.
    const int listeners = GameEvents::LevelComplete().ListenerCount();
    Step(3);
    EXPECT_EQ(GameEvents::LevelComplete().ListenerCount(), listeners + 1);
    GameEvents::RaiseLevelComplete();
    EXPECT_FALSE(flyer->enabled());
    const Vec2 v = lower->velocity();
    Seconds(0.5f);
    EXPECT_NEAR(lower->velocity().x, v.x, 1e-3f) << "no more steering, no gravity";
    EXPECT_NEAR(lower->velocity().y, v.y, 1e-3f);
    // Other round listeners (the spawn manager) may stop listening at the win too.
    EXPECT_LE(GameEvents::LevelComplete().ListenerCount(), listeners) << "unsubscribed when disabled";
}

TEST_F(FlyingMobTest, AnUnconsciousFlyerStopsSteering) {
    MakeFlyer({10.f, 5.f});
    Step(3);
    mob->Die(false);
    // A steering flyer at x = 10 would turn this into roughly -4 on the next step. Only x is
    // checked, since gravity is back and changes y.
    lower->SetVelocity({1.f, 0.f});
    Step();
    EXPECT_NEAR(lower->velocity().x, 1.f, 1e-3f);
}

}  // namespace
