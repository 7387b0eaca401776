#include "characters/body/ground_detection.h"
#include "characters/body/legs_controller.h"
#include "character_fixture.h"

// Probes are steered by moving them over or away from the ground (a gap far below).
class GroundingTest : public CharacterTest {
protected:
    static void Lift(GroundDetection* probe, bool overGround) {
        probe->_rayDistance = overGround ? 50.f : 0.0001f;
    }
};

TEST_F(GroundingTest, StepTargetProbesKeepAGroundedCharacterGrounded) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    ASSERT_TRUE(c->IsGrounded);
    Lift(c->FrontFootDetection.Get(), false);
    Lift(c->BackFootDetection.Get(), false);
    Lift(c->FrontLegDetection.Get(), false);
    Lift(c->BackLegDetection.Get(), false);
    Loop::RunFrame(0.02f);
    EXPECT_TRUE(c->IsGrounded) << "the stepping-target probes still see ground";
    EXPECT_TRUE(c->IsFrontFootGrounded);
    Lift(c->FrontFootTargetDetection.Get(), false);
    Lift(c->BackFootTargetDetection.Get(), false);
    Loop::RunFrames(30, 0.02f);  // let any foot move end
    EXPECT_FALSE(c->IsGrounded);
    EXPECT_EQ(c->UpperFrontLeg.Rb->type(), BodyType::Dynamic) << "ungrounded legs go limp";
}

TEST_F(GroundingTest, ALegProbeAloneLandsAnAirborneCharacter) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    for (auto* p : {c->FrontFootDetection.Get(), c->BackFootDetection.Get(), c->FrontFootTargetDetection.Get(),
                    c->BackFootTargetDetection.Get(), c->FrontLegDetection.Get(), c->BackLegDetection.Get()})
        Lift(p, false);
    Loop::RunFrames(30, 0.02f);
    ASSERT_FALSE(c->IsGrounded);
    Lift(c->BackLegDetection.Get(), true);
    Loop::RunFrame(0.02f);
    EXPECT_TRUE(c->IsGrounded);
    EXPECT_EQ(c->UpperFrontLeg.Rb->type(), BodyType::Kinematic) << "landing hands the legs back to the solvers";
}

TEST_F(GroundingTest, ARunningFootMoveKeepsTheCharacterOnTheGround) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    // A step takes several physics steps.
    c->LegsController->MoveLeg(c->LegsController->FrontLegState, true);
    for (auto* p : {c->FrontFootDetection.Get(), c->BackFootDetection.Get(), c->FrontFootTargetDetection.Get(),
                    c->BackFootTargetDetection.Get(), c->FrontLegDetection.Get(), c->BackLegDetection.Get()})
        Lift(p, false);
    Loop::RunFrame(0.02f);
    ASSERT_TRUE(c->LegsController->FrontLegState.IsMoving());
    EXPECT_TRUE(c->IsGrounded) << "no probe hits, but a foot is still moving";
}

TEST_F(GroundingTest, StartingInTheAirFallsLimpAndLands) {
    Character* c = Spawn("characters/player", {0.f, 3.f});
    Loop::RunFrame(0.02f);
    EXPECT_FALSE(c->IsGrounded);
    Seconds(3.f);
    EXPECT_TRUE(c->IsGrounded);
    EXPECT_TRUE(c->IsConscious);
}
