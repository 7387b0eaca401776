/*
 * A player is walked, run, crouched, slowed and made to jump, and its legs, torso height and speed
 * are checked against fixed numbers. Movement supplies the input, BalanceState turns torso and
 * foot positions into the leg that should step next, and UpdateIntermediatePoints shapes that
 * step's path. The height controller lowers the torso for crouches and temporary dips. Several
 * tests write foot positions, input or flags directly and ask at once, without a frame in between
 * that could change them.
 */
#include "characters/body/character_movement.h"
#include "characters/body/legs_controller.h"
#include "characters/body/torso_height_controller.h"
#include "characters/body/torso_height_controller.h"
#include "character_fixture.h"

#include <algorithm>
#include <cmath>
#include <utility>

TEST_F(CharacterTest, WalkingCoversGroundWithAlternatingStepsAndPlantedFeet) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    const float startX = c->LowerTorso.transform()->position().x;
    // The input holds until it is changed, so one call keeps the character walking through the
    // whole loop.
    c->Movement->Move(1.f);
    LegsController* legs = c->LegsController.Get();
    int steps[2] = {0, 0};
    bool wasMoving[2] = {false, false};
    int lastLeg = -1, repeats = 0;
    Vec2 planted[2] = {legs->FrontLegState.FootTarget->position(), legs->BackLegState.FootTarget->position()};
    float worstTilt = 0.f, worstSlide = 0.f;
    for (int i = 0; i < 500; ++i) {  // 10 s at 2.5 units per second
        Loop::RunFrame(0.02f);
        LegState* state[2] = {&legs->FrontLegState, &legs->BackLegState};
        for (int k = 0; k < 2; ++k) {
            const bool moving = state[k]->IsMoving();
            const Vec2 target = state[k]->FootTarget->position();
            // A step is counted on the frame a foot starts to move, not on each frame it spends in
            // the air.
            if (moving && !wasMoving[k]) {
                ++steps[k];
                // Two steps in a row by one leg count as a repeat. lastLeg starts at -1, so the
                // first step never does.
                repeats += lastLeg == k;
                lastLeg = k;
            }
            // The frame of landing fixes the spot from which any later slide is measured.
            if (!moving && wasMoving[k]) planted[k] = target;
            // A foot must have been still in the previous frame too, or the landing itself would
            // count as sliding. Frame 0 is skipped because its previous state is only assumed.
            if (!moving && !wasMoving[k] && i > 0) worstSlide = std::max(worstSlide, (target - planted[k]).Magnitude());
            wasMoving[k] = moving;
        }
        worstTilt = std::max(worstTilt, std::fabs(Mathf::DeltaAngle(c->LowerTorso.transform()->rotation(), 0.f)));
        ASSERT_GT(c->Head.transform()->position().y, c->LowerTorso.transform()->position().y);
    }
    // 10 s at 2.5 units per second make 25; the limit of 20 allows for a slow start.
    EXPECT_GT(c->LowerTorso.transform()->position().x - startX, 20.f);
    EXPECT_GT(steps[0], 8);
    EXPECT_GT(steps[1], 8);
    EXPECT_LE(repeats, 1) << "the feet take turns";
    EXPECT_LT(worstSlide, 1e-3f) << "a planted foot does not slide";
    EXPECT_LT(worstTilt, 10.f) << "upright, with only the lean into the walk";
    EXPECT_TRUE(c->IsGrounded);
}

TEST_F(CharacterTest, AStandingCharacterTakesNoStep) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(2.f);
    LegsController* legs = c->LegsController.Get();
    bool moveRight = false;
    // A null leg means that no step is due, so moveRight has no meaning here and is not checked.
    EXPECT_EQ(legs->BalanceState(moveRight), nullptr);
    EXPECT_FALSE(legs->FrontLegState.IsMoving());
    EXPECT_FALSE(legs->BackLegState.IsMoving());
}

TEST_F(CharacterTest, TheRearLegStepsOnceTheTorsoPassesTheForemostFoot) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(2.f);
    LegsController* legs = c->LegsController.Get();
    const float T = c->LowerTorso.transform()->position().x;
    // Facing right: the front foot's effective x is its desired x + 0.15625.
    legs->FrontLegState.DesiredFootPosition.x = T - 0.15625f + 0.2f;  // torso 0.2 behind it: no step
    // Half a unit behind the torso makes the back foot clearly the rearmost.
    legs->BackLegState.DesiredFootPosition.x = T - 0.5f;
    bool moveRight = false;
    EXPECT_EQ(legs->BalanceState(moveRight), nullptr);
    legs->FrontLegState.DesiredFootPosition.x = T - 0.15625f + 0.05f;  // within 0.1 of it
    // The step comes slightly early: with a margin of 0.1, a torso still 0.05 short of the
    // foremost foot already counts as past it.
    LegState* leg = legs->BalanceState(moveRight);
    EXPECT_EQ(leg, &legs->BackLegState) << "the rearmost leg steps forward";
    EXPECT_TRUE(moveRight);
}

TEST_F(CharacterTest, ARunnerNeverStepsBackward) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(2.f);
    LegsController* legs = c->LegsController.Get();
    const float T = c->LowerTorso.transform()->position().x;
    // Both feet are well ahead of the torso, so the only step that would bring balance is a
    // backward one.
    legs->FrontLegState.DesiredFootPosition.x = T + 2.f;
    legs->BackLegState.DesiredFootPosition.x = T + 1.5f;
    c->Movement->moveInput = {1.f, 0.f};
    bool moveRight = true;
    LegState* walkingLeg = legs->BalanceState(moveRight);
    EXPECT_NE(walkingLeg, nullptr);
    EXPECT_FALSE(moveRight) << "a walker steps back toward its torso";
    // Nothing but the gait changes between the two calls, so the refusal comes from running alone.
    c->IsRunning = true;
    EXPECT_EQ(legs->BalanceState(moveRight), nullptr);
}

TEST_F(CharacterTest, AStepWithoutObstaclePeaksAboveTheMidpoint) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    LegsController* legs = c->LegsController.Get();
    Vec2 lift, descent;
    legs->UpdateIntermediatePoints(legs->FrontLegState, {0.f, 0.19f}, {1.f, 0.19f}, lift, descent);
    // With nothing to climb over, both middle points fall together and the path has a single peak.
    EXPECT_EQ(lift, descent);
    EXPECT_NEAR(lift.x, 0.5f, 1e-5f);
    // Both ends lie at 0.19, so the peak is the smallest step height above that, halfway along at
    // x = 0.5.
    EXPECT_NEAR(lift.y, 0.19f + legs->WalkStepSettings.MinStepHeight, 1e-5f);
}

TEST_F(CharacterTest, AnObstacleUnderTheStepLiftsTheFootOverIt) {
    Character* c = Spawn("characters/player", {-2.f, 0.3f});
    GameObject* box = CreateGameObject("Box");
    // The box is put on the Ground layer so that the step treats it as an obstacle.
    box->SetLayer(Assets::LayerFromName("Ground"));
    // Centred at 0.15 with sides of 0.3, the box has its top at 0.3 and spans x from -1.15 to
    // -0.85, inside the step from -1.6 to -0.4.
    box->transform().SetPosition({-1.f, 0.15f});
    box->AddComponent<BoxCollider2D>()->SetSize({0.3f, 0.3f});
    Seconds(1.f);
    LegsController* legs = c->LegsController.Get();
    Vec2 lift, descent;
    legs->UpdateIntermediatePoints(legs->FrontLegState, {-1.6f, 0.19f}, {-0.4f, 0.19f}, lift, descent);
    EXPECT_NEAR(lift.y, 0.3f + 0.2f, 1e-3f) << "0.2 above the obstacle's top";
    // The foot must be up before the near edge and stay up until it is past the far one, or it
    // would cut through a corner.
    EXPECT_LT(lift.x, -1.15f + 1e-3f);
    EXPECT_GT(descent.x, -0.85f - 1e-3f);
}

TEST_F(CharacterTest, StepDipsFollowTheHeightChange) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    TorsoHeightController* h = c->HeightController.Get();
    h->TemporaryChangeHeight(0.8f, 0.1f);
    h->TemporaryChangeHeight(0.7f, 0.4f);
    h->TemporaryChangeHeight(1.2f, 1.f);
    Loop::RunFrame(0.02f);
    EXPECT_FLOAT_EQ(h->currentTemporaryMultiplier(), 0.7f) << "the deepest dip wins; one above 1 does nothing";
    // About 0.47 s have passed, so both dips are over. The 1.2 entry was asked to last a full
    // second, and if it had been kept it would still show here.
    Loop::RunSeconds(0.45f, 0.02f);
    EXPECT_FLOAT_EQ(h->currentTemporaryMultiplier(), 1.f);
}

TEST_F(CharacterTest, RepeatedDipsOfOneDepthHoldOneEntryAsLongAsTheLongest) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    TorsoHeightController* h = c->HeightController.Get();
    auto entries = [h] {
        size_t n = 0;
        float longest = 0.f;
        // Only entries of exactly this depth are counted. Comparing floats directly works because
        // both sides come from the same literal.
        for (const auto& m : h->activeModifiers())
            if (m.Multiplier == 0.3f) {
                ++n;
                longest = std::max(longest, m.TimeRemaining);
            }
        return std::pair{n, longest};
    };
    for (int i = 0; i < 50; ++i) h->TemporaryChangeHeight(0.3f, 0.3f);
    h->TemporaryChangeHeight(0.3f, 0.5f);
    // The shorter request comes last to show that it does not cut the remaining 0.5 s down to 0.2.
    h->TemporaryChangeHeight(0.3f, 0.2f);
    EXPECT_EQ(entries(), std::pair(size_t{1}, 0.5f));
    // After 0.4 s the fifty requests of 0.3 s would have run out; only the one of 0.5 s can still
    // hold the torso down.
    Loop::RunSeconds(0.4f, 0.02f);
    EXPECT_FLOAT_EQ(h->currentTemporaryMultiplier(), 0.3f) << "held by the longest of them";
    Loop::RunSeconds(0.2f, 0.02f);
    EXPECT_EQ(entries().first, 0u);
    // Only a higher multiplier is asked for, not a full 1, so a shallower dip from elsewhere would
    // not fail the test.
    EXPECT_GT(h->currentTemporaryMultiplier(), 0.3f);
}

TEST_F(CharacterTest, StoppingARunSettlesTheFeetAroundTheHips) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    c->Movement->Move(1.f);
    c->Movement->Run(true);
    ASSERT_TRUE(c->IsRunning);
    Seconds(1.f);
    // The input is cleared before the run is stopped, so nothing drives the character on while its
    // feet settle.
    c->Movement->Move(0.f);
    c->Movement->StopRunning();
    EXPECT_FALSE(c->IsRunning);
    Seconds(1.5f);
    // Hips are read after the body has come to rest, since the stance belongs under where it
    // stopped.
    const float hipF = c->UpperFrontLeg.Rb->position().x, hipB = c->UpperBackLeg.Rb->position().x;
    const float f = c->LegsController->FrontLegState.DesiredFootPosition.x;
    const float b = c->LegsController->BackLegState.DesiredFootPosition.x;
    EXPECT_LT(std::fabs(f - hipF), 0.6f);
    EXPECT_LT(std::fabs(b - hipB), 0.6f);
    // Feet resting on one spot would pass both checks above, so a gap between them is required as
    // well.
    EXPECT_GT(std::fabs(f - b), 0.3f) << "a short stance apart";
    // The input is still zero from the earlier Move, which is why the run is refused.
    c->Movement->Run(true);
    EXPECT_FALSE(c->IsRunning) << "no input toward the facing: the run input is ignored";
}

TEST_F(CharacterTest, MovementSpeedsFollowTheTable) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(0.5f);
    CharacterMovement* m = c->Movement.Get();
    struct Case {
        float input;
        bool running, crouching, slowed;
        float dazed;
        float expected;
    };
    // Factors multiply the base speed: 2.5 walking or 5 running, 0.75 for walking backward, 0.65
    // crouching and 0.55 slowed. Crouching backward gives 2.5 * 0.75 * 0.65 = 1.21875. Crouching
    // and slowed together take only the 0.65. A daze stops the character altogether, and its row
    // comes last because its 5 s would outlast the wait between rows.
    const Case cases[] = {
        {1.f, false, false, false, 0.f, 2.5f},           {-1.f, false, false, false, 0.f, 2.5f * 0.75f},
        {-1.f, false, true, false, 0.f, 2.5f * 0.75f * 0.65f}, {1.f, false, true, true, 0.f, 2.5f * 0.65f},
        {1.f, false, false, true, 0.f, 2.5f * 0.55f},    {1.f, true, false, false, 0.f, 5.f},
        {1.f, true, false, true, 0.f, 5.f * 0.55f},      {1.f, false, false, false, 5.f, 0.f},
    };
    for (const Case& k : cases) {
        m->moveInput = {k.input, 0.f};
        // The flags are set directly, so a row can combine states that the run input might refuse.
        c->IsRunning = k.running;
        c->HeightController->IsCrouching = k.crouching;
        if (k.slowed) m->SlowDown();
        if (k.dazed > 0.f) m->Daze(k.dazed);
        EXPECT_NEAR(m->GetSpeed(), k.expected, 1e-5f) << k.input << " run " << k.running << " crouch " << k.crouching << " slowed " << k.slowed;
        Loop::RunSeconds(0.6f, 0.02f);  // slowing wears off
    }
}

TEST_F(CharacterTest, RepeatedSlowDownKeepsTheCharacterSlowedWithoutFlicker) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(0.5f);
    for (int i = 0; i < 100; ++i) {  // standing in water: every step
        c->Movement->SlowDown();
        Loop::RunFrame(0.02f);
        // Checked in each frame, because a slowdown that ran out before it was renewed would show
        // only as a brief gap.
        ASSERT_TRUE(c->Movement->IsSlowed()) << i;
    }
    // Counted from the last call, 0.6 s is enough for the slowdown to wear off.
    Loop::RunSeconds(0.6f, 0.02f);
    EXPECT_FALSE(c->Movement->IsSlowed());
}

TEST_F(CharacterTest, JumpIsRefusedWhileCrouchingOrAirborne) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    c->HeightController->IsCrouching = true;
    c->Movement->Jump();
    EXPECT_FALSE(c->Movement->isChargingJump());
    // Standing up again is the only change, so the first refusal was due to crouching.
    c->HeightController->IsCrouching = false;
    c->Movement->Jump();
    EXPECT_TRUE(c->Movement->isChargingJump());
    Seconds(0.3f);
    // The jump may still be rising or already be plain airtime, so either sign of having left the
    // ground will do.
    EXPECT_TRUE(c->IsJumping || !c->IsGrounded) << "left the ground";
    c->Movement->Jump();
    // The earlier charge must have ended by now as well, or it would look like a new one.
    EXPECT_FALSE(c->Movement->isChargingJump()) << "no jump in the air";
    Seconds(3.f);
    EXPECT_TRUE(c->IsGrounded);
    EXPECT_FALSE(c->IsJumping);
}

TEST_F(CharacterTest, CrouchingAndKneelingLowerTheDesiredTorsoHeight) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    TorsoHeightController* h = c->HeightController.Get();
    // The ground level is worked out once while standing, so later heights are measured from the
    // same base.
    const float ground = h->CurrentTorsoPos.y - h->_defaultGroundOffset;  // the feet's ground level
    struct Case {
        bool crouch;
        float input;
        float factor;
        bool kneeling;
    };
    // Crouching at rest becomes a kneel at 0.6 of the standing height, while crouching with input
    // stays at 0.85 without kneeling.
    const Case cases[] = {{false, 0.f, 1.f, false}, {true, 0.f, 0.6f, true}, {true, 1.f, 0.85f, false}};
    for (const Case& k : cases) {
        h->IsCrouching = k.crouch;
        c->Movement->moveInput = {k.input, 0.f};
        // The desired height is worked out during frames, so a few have to run after the flags
        // change.
        Loop::RunFrames(3, 0.02f);
        EXPECT_EQ(h->IsKneeling, k.kneeling);
        EXPECT_NEAR(h->CurrentTorsoPos.y - ground, h->_defaultGroundOffset * k.factor, 0.05f) << k.factor;
    }
}

TEST_F(CharacterTest, EachGaitHasItsStepSettings) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    LegsController* legs = c->LegsController.Get();
    EXPECT_FLOAT_EQ(legs->GetStepSettings().FootSpeed, 8.5f);
    EXPECT_FLOAT_EQ(legs->GetStepSettings().StepLength, 1.05f);
    c->IsRunning = true;
    EXPECT_FLOAT_EQ(legs->GetStepSettings().FootSpeed, 13.f);
    EXPECT_FLOAT_EQ(legs->GetStepSettings().StepLength, 1.9f);
    EXPECT_FLOAT_EQ(legs->GetStepSettings().StepDownHeightMultiplier, 0.7f);
    // Running is switched off before crouching is switched on, so that only one gait is in force
    // when the settings are read.
    c->IsRunning = false;
    c->HeightController->IsCrouching = true;
    // Addresses are compared because the settings are returned by reference: it must be the crouch
    // set itself, not one with equal values.
    EXPECT_EQ(&legs->GetStepSettings(), &legs->CrouchStepSettings);
    EXPECT_FLOAT_EQ(legs->GetStepSettings().StepLevelHeightMultiplier, 0.9f);
}

TEST_F(CharacterTest, LegsKeepStandingWhenTheMovementControllerIsGone) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    LegsController* legs = c->LegsController.Get();
    // The positions are copies, so they keep the stance from before the controller was removed.
    const Vec2 front = legs->FrontLegState.DesiredFootPosition;
    const Vec2 back = legs->BackLegState.DesiredFootPosition;
    // Only this component goes; the character and its other controllers stay and have to cope with
    // an empty Movement.
    Destroy(c->Movement.Get());
    Seconds(1.f);
    ASSERT_FALSE(c->Movement);
    EXPECT_TRUE(c->IsGrounded);
    // Exact equality, since a foot that takes no step has no reason to move at all.
    EXPECT_EQ(legs->FrontLegState.DesiredFootPosition, front) << "no step is asked for";
    EXPECT_EQ(legs->BackLegState.DesiredFootPosition, back);
}
