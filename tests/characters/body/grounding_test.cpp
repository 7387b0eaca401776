#include "characters/body/ground_detection.h"
#include "characters/body/legs_controller.h"
#include "character_fixture.h"

#include <vector>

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

// Each character asks for the next one's probes ahead of its own check: members leaving and
// joining the crowd, and a probe taken away, must leave every check reading its own probes.
TEST_F(GroundingTest, ACrowdLosingAndGainingMembersKeepsEachGroundedCheckOnItsOwnProbes) {
    std::vector<Character*> crowd;
    for (int i = 0; i < 6; ++i) crowd.push_back(Spawn("characters/enemy", {-10.f + 3.f * static_cast<float>(i), 0.3f}));
    Seconds(1.f);
    for (Character* c : crowd) ASSERT_TRUE(c->IsGrounded);
    Destroy(&crowd[1]->gameObject());
    Destroy(&crowd[4]->gameObject());
    Loop::RunFrame(0.02f);
    Character* late = Spawn("characters/enemy", {12.f, 0.3f});
    Seconds(1.f);
    EXPECT_EQ(Character::Existing().size(), 5u);
    for (Character* c : Character::Existing()) EXPECT_TRUE(c->IsGrounded);

    // The middle member loses every probe that could hold it up: only it falls limp.
    Character* lifted = crowd[2];
    Destroy(&lifted->FrontFootDetection->gameObject());
    Destroy(&lifted->BackFootDetection->gameObject());
    Lift(lifted->FrontFootTargetDetection.Get(), false);
    Lift(lifted->BackFootTargetDetection.Get(), false);
    Loop::RunFrames(30, 0.02f);
    EXPECT_FALSE(lifted->IsGrounded);
    for (Character* c : {crowd[0], crowd[3], crowd[5], late}) EXPECT_TRUE(c->IsGrounded);
}
