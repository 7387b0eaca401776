#include "characters/body/balance.h"
#include "engine_fixture.h"
#include "platform/physics/physics.h"

TEST(BalanceMaths, ShortestDeltaNeverGoesTheLongWay) {
    struct Case {
        float current, target, delta;
    };
    const Case cases[] = {{0, 190, -170}, {0, 180, 180}, {10, -10, -20}, {350, 10, 20}, {-179, 179, -2}, {720, 0, 0}};
    for (auto c : cases) EXPECT_NEAR(Balance::ShortestDelta(c.current, c.target), c.delta, 1e-3f) << c.current << "->" << c.target;
}

class BalanceTest : public EngineTest {
protected:
    Rigidbody2D* rb = nullptr;
    Balance* bal = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        Physics2D::SetGravity({0.f, 0.f});
        GameObject* go = CreateGameObject("part");
        rb = go->AddComponent<Rigidbody2D>();
        go->AddComponent<BoxCollider2D>();
        bal = go->AddComponent<Balance>();
        Frames(1, 0.02f);
    }
    void TearDown() override {
        Physics2D::SetGravity({0.f, -9.81f});
        EngineTest::TearDown();
    }
};

TEST_F(BalanceTest, FullWeightClosesTheGapInOneStepTheShortWay) {
    rb->SetRotation(0.f);
    bal->TargetRotation = 30.f;
    Loop::RunFrame(0.02f);
    EXPECT_NEAR(rb->rotation(), 30.f, 0.5f) << "fraction 100 * 1 * 0.02 = 1: the whole gap in one step";

    // The physics engine turns a body at most a quarter turn per step, so a half turn takes two;
    // what matters is the direction: -170 degrees, never +190.
    rb->SetRotation(0.f);
    bal->TargetRotation = 190.f;
    Loop::RunFrame(0.02f);
    EXPECT_LT(rb->rotation(), 0.f) << "turned the short way";
    Loop::RunFrames(2, 0.02f);
    EXPECT_NEAR(Mathf::DeltaAngle(rb->rotation(), -170.f), 0.f, 0.5f);
    EXPECT_GT(rb->rotation(), -180.f);
}

TEST_F(BalanceTest, LowWeightPullsPartOfTheWay) {
    rb->SetRotation(0.f);
    bal->TargetRotation = 40.f;
    bal->CurrentWeight = 0.25f;  // fraction 100 * 0.25 * 0.02 = 0.5
    Loop::RunFrame(0.02f);
    EXPECT_NEAR(rb->rotation(), 20.f, 0.5f);
}

TEST_F(BalanceTest, NoPullWithoutWeightWhenInactiveOrKinematic) {
    struct Case {
        float weight;
        bool active;
        BodyType type;
    };
    const Case cases[] = {{0.f, true, BodyType::Dynamic}, {1.f, false, BodyType::Dynamic}, {1.f, true, BodyType::Kinematic}};
    for (auto c : cases) {
        rb->SetType(BodyType::Dynamic);
        rb->SetRotation(0.f);
        rb->SetAngularVelocity(0.f);
        bal->CurrentWeight = c.weight;
        bal->Active = c.active;
        bal->TargetRotation = 60.f;
        rb->SetType(c.type);
        Loop::RunFrame(0.02f);
        EXPECT_NEAR(rb->rotation(), 0.f, 1e-3f);
    }
}

TEST_F(BalanceTest, TwoPhaseFadeEndsAtZero) {
    bal->CurrentWeight = 1.f;
    bal->StartRoutine(bal->FadeOut(0.5f, 0.5f, 0.2f));
    Loop::RunSeconds(0.5f, 0.02f);
    EXPECT_NEAR(bal->CurrentWeight, 0.2f, 0.03f);
    Loop::RunSeconds(0.25f, 0.02f);
    EXPECT_NEAR(bal->CurrentWeight, 0.1f, 0.03f);
    Loop::RunSeconds(0.5f, 0.02f);
    EXPECT_EQ(bal->CurrentWeight, 0.f);
}
