#include "characters/body/balance.h"
#include "characters/body/balance_system.h"
#include "engine_fixture.h"
#include "platform/physics/physics.h"

#include <functional>
#include <string>
#include <vector>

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

// ---- when a balance pulls: the pass over every balance ----------------------------------------

namespace {
// Runs a callback in its own physics-step hook.
class StepHook final : public Component {
public:
    std::function<void()> onStep;

protected:
    void OnFixedStep() override {
        if (onStep) onStep();
    }
};
}  // namespace

TEST_F(BalanceTest, OnlyALiveBalancePullsAndOneSwitchedBackOnPullsAgain) {
    struct Case {
        const char* what;
        std::function<void(Balance&)> off, on;
    };
    const Case cases[] = {
        {"component disabled", [](Balance& b) { b.SetEnabled(false); }, [](Balance& b) { b.SetEnabled(true); }},
        {"object switched off", [](Balance& b) { b.gameObject().SetActive(false); },
         [](Balance& b) { b.gameObject().SetActive(true); }},
    };
    for (const Case& c : cases) {
        bal->CurrentWeight = 0.f;
        rb->SetRotation(0.f);
        rb->SetAngularVelocity(0.f);
        Loop::RunFrame(0.02f);  // the part's transform holds the pose too, for when its body goes
        bal->CurrentWeight = 1.f;
        bal->TargetRotation = 30.f;
        c.off(*bal);
        Loop::RunFrame(0.02f);
        EXPECT_NEAR(rb->rotation(), 0.f, 1e-3f) << c.what;
        c.on(*bal);
        Loop::RunFrame(0.02f);
        EXPECT_NEAR(rb->rotation(), 30.f, 0.5f) << c.what << ", back on";
    }
}

TEST_F(BalanceTest, ADestroyedBalanceStopsPullingAtOnceAndLeavesThePass) {
    const size_t listed = BalanceSystem::Get().size();
    rb->SetRotation(0.f);
    bal->TargetRotation = 30.f;
    // Destroyed from a physics-step hook: the pull of that very step is already off.
    StepHook* hook = bal->gameObject().AddComponent<StepHook>();
    hook->onStep = [this] { Destroy(bal); };
    Loop::RunFrame(0.02f);
    EXPECT_NEAR(rb->rotation(), 0.f, 1e-3f);
    EXPECT_EQ(BalanceSystem::Get().size(), listed - 1);
    hook->onStep = nullptr;
    Loop::RunFrame(0.02f);
    EXPECT_NEAR(rb->rotation(), 0.f, 1e-3f);
}

TEST_F(BalanceTest, ATornDownWorldLeavesNoBalanceInThePass) {
    GameObject* other = CreateGameObject("other");
    other->AddComponent<Rigidbody2D>();
    other->AddComponent<Balance>();
    Frames(1, 0.02f);
    EXPECT_EQ(BalanceSystem::Get().size(), 2u);
    World::Reset();
    EXPECT_EQ(BalanceSystem::Get().size(), 0u);
    Loop::RunFrame(0.02f);  // a pass over a dangling entry would crash here under the sanitizer
}

TEST_F(BalanceTest, BalancesOnOneBodyPullInCreationOrderSoTheNewestWins) {
    // A later pull in one step replaces an earlier one: the body ends where the last pull aimed.
    Balance* second = bal->gameObject().AddComponent<Balance>();
    Frames(1, 0.02f);
    struct Case {
        float first, second;
        bool cycleFirst;  // switched off and on again: it rejoins in its old place, not at the end
    };
    const Case cases[] = {{30.f, -20.f, false}, {-20.f, 30.f, false}, {30.f, -20.f, true}};
    for (const Case& c : cases) {
        rb->SetRotation(0.f);
        rb->SetAngularVelocity(0.f);
        if (c.cycleFirst) {
            bal->SetEnabled(false);
            bal->SetEnabled(true);
        }
        bal->TargetRotation = c.first;
        second->TargetRotation = c.second;
        Loop::RunFrame(0.02f);
        EXPECT_NEAR(rb->rotation(), c.second, 0.5f) << c.first << " then " << c.second;
    }
}

TEST_F(BalanceTest, APullFollowsWhatEveryPhysicsStepHookSetThatStep) {
    // The hook is created after the balance, so it runs after it in component order; the pull
    // still sees what it set, since every balance pulls once all those hooks have run.
    StepHook* hook = CreateGameObject("hook")->AddComponent<StepHook>();
    Frames(1, 0.02f);
    struct Case {
        const char* what;
        std::function<void()> set;
        float expected;
    };
    const Case cases[] = {
        {"new target", [this] { bal->TargetRotation = 45.f; }, 45.f},
        {"switched inactive", [this] { bal->Active = false; }, 0.f},
        {"weight halved", [this] { bal->CurrentWeight = 0.25f; }, 15.f},
        {"body made kinematic", [this] { rb->SetType(BodyType::Kinematic); }, 0.f},
    };
    for (const Case& c : cases) {
        rb->SetType(BodyType::Dynamic);
        rb->SetRotation(0.f);
        rb->SetAngularVelocity(0.f);
        bal->Active = true;
        bal->CurrentWeight = 1.f;
        bal->TargetRotation = 30.f;
        hook->onStep = c.set;
        Loop::RunFrame(0.02f);
        hook->onStep = nullptr;
        EXPECT_NEAR(rb->rotation(), c.expected, 0.5f) << c.what;
    }
}

TEST_F(BalanceTest, ABalanceAddedDuringAStepPullsFromTheNextOne) {
    GameObject* part = CreateGameObject("late part");
    part->transform().SetPosition({5.f, 0.f});  // clear of the other part
    Rigidbody2D* body = part->AddComponent<Rigidbody2D>();
    part->AddComponent<BoxCollider2D>();
    Frames(1, 0.02f);
    Balance* added = nullptr;
    StepHook* hook = CreateGameObject("hook")->AddComponent<StepHook>();
    Frames(1, 0.02f);
    hook->onStep = [&] {
        added = part->AddComponent<Balance>();
        added->TargetRotation = 30.f;
        hook->onStep = nullptr;
    };
    Loop::RunFrame(0.02f);
    ASSERT_NE(added, nullptr);
    EXPECT_NEAR(body->rotation(), 0.f, 1e-3f) << "not started when its first step ran";
    Loop::RunFrame(0.02f);
    EXPECT_NEAR(body->rotation(), 30.f, 0.5f);
}

TEST_F(BalanceTest, BalancesMadeAfterOthersWereDestroyedStartFreshAndPullTheirOwnBodies) {
    // Balances are pooled: the ones made in the places destroyed ones left must be whole new ones.
    std::vector<GameObject*> parts;
    for (int i = 0; i < 3; ++i) {
        GameObject* part = CreateGameObject("part " + std::to_string(i));
        part->transform().SetPosition({4.f * static_cast<float>(i + 1), 0.f});
        part->AddComponent<Rigidbody2D>();
        Balance* b = part->AddComponent<Balance>();
        b->TargetRotation = 90.f;
        b->CurrentWeight = 0.5f;
        b->Active = false;
        parts.push_back(part);
    }
    Frames(1, 0.02f);
    for (GameObject* part : parts) Destroy(part->GetComponent<Balance>());
    Frames(1, 0.02f);
    const float targets[] = {10.f, 20.f, 30.f};
    for (size_t i = 0; i < parts.size(); ++i) {
        Balance* b = parts[i]->AddComponent<Balance>();
        EXPECT_EQ(b->TargetRotation, 0.f);
        EXPECT_EQ(b->CurrentWeight, 1.f);
        EXPECT_TRUE(b->Active);
        b->TargetRotation = targets[i];
    }
    Frames(2, 0.02f);
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_NEAR(parts[i]->GetComponent<Rigidbody2D>()->rotation(), targets[i], 0.5f) << parts[i]->name;
}

TEST_F(BalanceTest, ABalanceWhoseBodyWasDestroyedLeavesANewBodyAloneUntilItFindsIt) {
    bal->TargetRotation = 30.f;
    Loop::RunFrame(0.02f);
    ASSERT_NEAR(rb->rotation(), 30.f, 0.5f);
    GameObject& part = bal->gameObject();
    Destroy(rb);
    Frames(2, 0.02f);  // no body: the pull has nothing to turn
    // A new body on the same object, likely in the old one's memory: the balance's handle went
    // empty with the old body, so it must not pull this one.
    Rigidbody2D* fresh = part.AddComponent<Rigidbody2D>();
    Frames(1, 0.02f);
    fresh->SetRotation(0.f);
    fresh->SetAngularVelocity(0.f);
    bal->TargetRotation = 60.f;
    Loop::RunFrame(0.02f);
    EXPECT_NEAR(fresh->rotation(), 0.f, 1e-3f);
    // Told a rotation at once, it finds the body on its object and pulls it from then on.
    bal->SetImmediateRotation(10.f);
    bal->TargetRotation = 40.f;
    Loop::RunFrame(0.02f);
    EXPECT_NEAR(fresh->rotation(), 40.f, 0.5f);
}
