#include "characters/enemies/ai_aimer.h"
#include "characters/enemies/brain_fixture.h"

#include <cmath>

class AimerTest : public BrainTest {
protected:
    AIAimer* aimer = nullptr;
    void Arm(float skill) {
        Place(-7.f, true, "ai/none");
        aimer = enemy->gameObject().AddComponent<AIAimer>();
        aimer->randomiseSkill = false;
        aimer->skill = skill;
        Frames(1, 0.02f);  // start step: applies the skill and draws the first shot
    }
};

TEST_F(AimerTest, SkillBlendsEachPair) {
    Arm(0.5f);
    EXPECT_NEAR(aimer->HitChance(), 0.575f, 1e-5f);
    EXPECT_NEAR(aimer->HeadshotChance(), 0.25f, 1e-5f);
    EXPECT_NEAR(aimer->smoothTime(), 0.275f, 1e-5f);
    aimer->RollNextShot();
    EXPECT_NEAR(aimer->readyAt() - Time::time(), 0.36f, 1e-4f);
    aimer->SetSkill(3.f);
    EXPECT_FLOAT_EQ(aimer->Skill(), 1.f);
    EXPECT_NEAR(aimer->HitChance(), 0.85f, 1e-5f);
    aimer->aimSmoothTime = {0.f, 0.f};
    aimer->SetSkill(0.f);
    EXPECT_FLOAT_EQ(aimer->smoothTime(), 0.01f) << "never below 0.01";
}

// Seeded draws: hits at the hit chance, headshots among hits at the headshot chance.
TEST_F(AimerTest, DrawsMatchTheChances) {
    Arm(0.5f);
    Random::Seed(11);
    int hits = 0, heads = 0, headsWithoutHit = 0;
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
        aimer->RollNextShot();
        hits += aimer->ShotWillHit();
        heads += aimer->ShotWillHeadshot();
        headsWithoutHit += aimer->ShotWillHeadshot() && !aimer->ShotWillHit();
        const float h = aimer->missHeightNow() / (1.2f + (0.35f - 1.2f) * 0.5f);
        ASSERT_GE(h, 0.75f - 1e-5f);
        ASSERT_LE(h, 1.25f + 1e-5f);
    }
    EXPECT_EQ(headsWithoutHit, 0);
    EXPECT_NEAR(hits / static_cast<float>(n), 0.575f, 0.03f);
    EXPECT_NEAR(heads / static_cast<float>(hits), 0.25f, 0.03f);
}

// The noise starts at the drawn amplitude and fades to nothing at readiness; a miss aims above
// the head and readiness waits for the delay.
TEST_F(AimerTest, NoiseFadesByReadinessAndAMissAimsAboveTheHead) {
    Arm(0.f);
    aimer->aimSmoothTime = {0.01f, 0.01f};
    aimer->hitChance = {0.f, 0.f};  // always a miss
    aimer->SetSkill(0.f);
    aimer->RollNextShot();
    const float rolled = Time::time();
    float maxEarly = 0.f;
    bool readyEarly = false;
    while (Time::time() < aimer->readyAt() - 0.02f) {
        Frames(1, 0.01f);
        const float f = (Time::time() - rolled) / (aimer->readyAt() - rolled);
        const float off = (aimer->aim() - aimer->desiredPoint()).Magnitude();
        // After a few frames of catching up with the new point, only the fading noise remains.
        if (Time::time() - rolled > 0.06f) {
            EXPECT_LE(off, std::sqrt(2.f) * 0.35f * std::max(0.f, 1.f - f) + 0.12f);
        }
        if (f < 0.3f && Time::time() - rolled > 0.06f) maxEarly = std::max(maxEarly, off);
        readyEarly |= aimer->ReadyToFire();
    }
    EXPECT_FALSE(readyEarly) << "never ready before the reaction delay";
    EXPECT_GT(maxEarly, 0.01f) << "noise moves the aim early on";
    Frames(60, 0.01f);
    EXPECT_LT((aimer->aim() - aimer->desiredPoint()).Magnitude(), 0.01f) << "no noise after readiness";
    const Vec2 head = player->Head.Rb->position();
    EXPECT_NEAR(aimer->desiredPoint().x, head.x, 1e-4f);
    EXPECT_GT(aimer->desiredPoint().y - head.y, 0.75f * 1.2f - 1e-3f);
    EXPECT_EQ(enemy->AimMode, AimMode::WorldPoint);
}

// The nine eras' behaviours load, escalate, and stay inside the brain's sane ranges.
TEST(AIBehaviorAssets, ErasLoadAndEscalate) {
    RegisterGameTypes();
    const char* eras[] = {"knight", "cowboy", "samurai", "farm", "arctic", "soldier", "dinopark", "apocalypse", "alien"};
    const AIBehavior* prev = nullptr;
    for (const char* e : eras) {
        SCOPED_TRACE(e);
        AssetRef<AIBehavior> ref{std::string("ai/") + e};
        const AIBehavior* b = ref.Get();
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->ChaseTarget && b->AttackTarget);
        EXPECT_GT(b->TickInterval, 0.f);
        EXPECT_GT(b->KeepDistance, AIBrain::KEEP_DISTANCE_TOLERANCE);
        EXPECT_GT(b->WalkDistance, b->KeepDistance + AIBrain::KEEP_DISTANCE_TOLERANCE);
        EXPECT_GE(b->MaxShootDistance, b->KeepDistance + AIBrain::KEEP_DISTANCE_TOLERANCE);
        // The era guns differ tenfold in rounds a second, so the hit chance is what evens out their
        // damage; the timelines do the escalating. No era's gunmen hit more often than they miss.
        EXPECT_GT(b->HitChance, 0.f);
        EXPECT_LE(b->HitChance, 0.5f);
        if (prev) {
            EXPECT_LE(b->ReactionTime, prev->ReactionTime);
        }
        prev = b;
    }
}
