/*
 * Spawns characters from the player and enemy templates and checks how posture becomes balance
 * targets, how limbs switch between solver and ragdoll, and how the whole rig is mirrored. The
 * posture and breathing tests set inputs on the character, run frames and only then read the
 * targets or the offset. The ragdoll and flip calls act at once, so their results are read without
 * a frame in between. Expected posture angles are worked out from the controller's own tables, so
 * retuning a table keeps the test valid while changing the formula breaks it.
 */
#include "characters/body/balance.h"
#include "characters/body/body_physics_controller.h"
#include "characters/body/character_rotation.h"
#include "characters/body/legs_controller.h"
#include "characters/body/torso_height_controller.h"
#include "character_fixture.h"
#include "platform/ik.h"

#include <cmath>

TEST_F(CharacterTest, PostureTargetsFollowFacingAimCrouchAndHead) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    BodyPhysicsController* body = c->BodyController.Get();
    struct Case {
        bool right, aiming, crouching;
        float head;
    };
    // The last two rows reach the limits. 300 wraps to -60, which gives the mid and upper torso
    // head shares of -6 and -12, and the head stops at -50. 170 stays positive: the shares are 17
    // and 34, the second cut to 20, and the head stops at 50.
    const Case cases[] = {{true, false, false, 0.f},  {false, false, false, 0.f}, {true, true, false, 10.f},
                          {false, true, false, -8.f}, {true, false, true, 30.f},  {true, false, false, 300.f},
                          {true, false, false, 170.f}};
    for (const Case& k : cases) {
        c->IsFacingRight = k.right;
        c->IsAiming = k.aiming;
        c->HeightController->IsCrouching = k.crouching;
        c->CharacterRotation->HeadRotation = k.head;
        Loop::RunFrame(0.02f);
        const float s = k.right ? -1.f : 1.f;
        const auto& P = k.crouching ? body->_crouchTorsoAngles : body->_idleTorsoAngles;
        const auto& I = body->_idleTorsoAngles;
        // Aiming adds the idle angles on top of the current posture, so a standing character who
        // aims leans by twice the idle angles.
        const float aim = k.aiming ? 1.f : 0.f;
        const float L = k.crouching ? 0.f : c->LowerTorso.Rb->velocity().x * body->_velocityLeanMultiplier;
        const float b = body->breathingOffset();
        float h = k.head > 180.f ? k.head - 360.f : k.head;
        const float lower = s * (P.Lower + aim * I.Lower) - L;
        const float mid = std::clamp(h * 0.1f, -20.f, 20.f) + s * (P.Mid + aim * I.Mid) - L + b;
        const float upper = std::clamp(h * 0.2f, -20.f, 20.f) + s * (P.Upper + aim * I.Upper) - L + 1.5f * b;
        float head = h;
        if (k.aiming) head += k.right ? -35.f : 35.f;
        head = std::clamp(head, -50.f, 50.f);
        SCOPED_TRACE(testing::Message() << "right " << k.right << " aim " << k.aiming << " crouch " << k.crouching << " head " << k.head);
        EXPECT_NEAR(c->LowerTorso.Bal->TargetRotation, lower, 1e-4f);
        EXPECT_NEAR(c->MidTorso.Bal->TargetRotation, mid, 1e-4f);
        EXPECT_NEAR(c->UpperTorso.Bal->TargetRotation, upper, 1e-4f);
        EXPECT_NEAR(c->Head.Bal->TargetRotation, head, 1e-4f);
    }
}

TEST_F(CharacterTest, BreathingMovesTheTorsoAndHalvesWhileAiming) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    BodyPhysicsController* body = c->BodyController.Get();
    float maxIdle = 0.f, maxAim = 0.f;
    for (int i = 0; i < 250; ++i) {  // more than one breath (2 pi / 1.6 s)
        Loop::RunFrame(0.02f);
        maxIdle = std::max(maxIdle, std::fabs(body->breathingOffset()));
    }
    // Each loop runs 250 frames, or 5 s, against about 3.9 s for one breath, so both contain a
    // full peak. From the first aiming frame on, no offset may exceed 0.52.
    c->IsAiming = true;
    for (int i = 0; i < 250; ++i) {
        Loop::RunFrame(0.02f);
        maxAim = std::max(maxAim, std::fabs(body->breathingOffset()));
    }
    EXPECT_NEAR(maxIdle, 1.f, 0.02f);
    EXPECT_NEAR(maxAim, 0.5f, 0.02f);
}

TEST_F(CharacterTest, RagdollSwitchingTogglesSolverHingeAndBodies) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(0.5f);
    BodyPhysicsController* body = c->BodyController.Get();
    body->RagdollFrontArm(true);
    EXPECT_FALSE(c->FrontArmSolver->enabled());
    EXPECT_TRUE(c->UpperFrontArmHinge->enabled());
    EXPECT_EQ(c->UpperFrontArm.Rb->type(), BodyType::Dynamic);
    EXPECT_EQ(c->LowerFrontArm.Rb->type(), BodyType::Dynamic);
    EXPECT_EQ(c->UpperBackArm.Rb->type(), BodyType::Kinematic) << "the other arm is untouched";
    body->RagdollFrontArm(false);
    EXPECT_TRUE(c->FrontArmSolver->enabled());
    EXPECT_FALSE(c->UpperFrontArmHinge->enabled());
    EXPECT_EQ(c->UpperFrontArm.Rb->type(), BodyType::Kinematic);

    // A ragdolled leg stops its foot move; the falling pose sets the leg balances.
    c->LegsController->MoveLeg(c->LegsController->FrontLegState, true);
    // The move must be under way first, or the check after RagdollLegs would pass without proving
    // that anything was stopped.
    ASSERT_TRUE(c->LegsController->FrontLegState.IsMoving());
    body->RagdollLegs(true, true);
    EXPECT_FALSE(c->LegsController->FrontLegState.IsMoving());
    EXPECT_FLOAT_EQ(c->UpperFrontLeg.Bal->TargetRotation, 65.f);
    EXPECT_FLOAT_EQ(c->LowerBackLeg.Bal->TargetRotation, -30.f);
    EXPECT_FLOAT_EQ(c->FrontFoot.Bal->CurrentWeight, 0.05f);
    EXPECT_EQ(c->FrontFoot.Rb->type(), BodyType::Dynamic);
}

TEST_F(CharacterTest, ADyingBodyThatTipsOverLosesItsLegBalance) {
    Character* e = Spawn("characters/enemy", {0.f, 0.3f});
    Seconds(1.f);
    e->Die(false);
    // Tip the whole body over past the threshold (rigidly, so no joint pulls it back): the next
    // frame makes every leg limp.
    const Vec2 pivot = e->LowerTorso.Rb->position();
    // The pivot is read before the loop because the lower torso is itself turned as one of the
    // parts. Turning position and rotation by the same 70 degrees keeps the parts' poses relative
    // to each other, and leaves a margin over the 40 asserted below for whatever the frame's
    // physics takes back.
    for (BodyPartRef* p : e->Parts()) {
        Rigidbody2D* rb = p->Rb.Get();
        rb->SetPosition(pivot + (rb->position() - pivot).Rotated(70.f));
        rb->SetRotation(rb->rotation() + 70.f);
    }
    Loop::RunFrame(0.02f);
    ASSERT_GT(e->LowerTorso.transform()->rotation(), 40.f);
    for (BodyPartRef* leg : {&e->UpperFrontLeg, &e->LowerFrontLeg, &e->FrontFoot, &e->UpperBackLeg, &e->LowerBackLeg, &e->BackFoot})
        EXPECT_FALSE(leg->Bal->Active);
}

TEST_F(CharacterTest, TwoFlipsRestoreEveryPartsPose) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    Transform& root = *c->LowerTorso.transform();
    std::vector<std::pair<Vec2, float>> before;
    std::vector<Vec2> local;
    for (BodyPartRef* p : c->Parts()) {
        before.push_back({p->Rb->position(), p->Rb->rotation()});
        local.push_back(root.InverseTransformPoint(p->Rb->position()));
    }
    c->BodyController->FlipCharacter();
    // Mirrored about the lower torso's own vertical axis: every part keeps its coordinates in the
    // now mirrored frame of the lower torso, and sits on the other side in the world.
    size_t i = 0;
    for (BodyPartRef* p : c->Parts()) {
        // Take a part 0.2 to the right of an upright lower torso, with local x 0.2. After the flip
        // it is 0.2 to the left, but the frame's x axis is mirrored too, so its local x is still
        // 0.2.
        Vec2 l = root.InverseTransformPoint(p->Rb->position());
        EXPECT_NEAR(l.x, local[i].x, 1e-4f) << i;
        EXPECT_NEAR(l.y, local[i].y, 1e-4f) << i;
        ++i;
    }
    EXPECT_LT(c->Head.Rb->position().x * before[0].first.x, 0.001f) << "the head crossed the axis";
    c->BodyController->FlipCharacter();
    i = 0;
    for (BodyPartRef* p : c->Parts()) {
        EXPECT_NEAR(p->Rb->position().x, before[i].first.x, 1e-4f) << i;
        EXPECT_NEAR(p->Rb->position().y, before[i].first.y, 1e-4f) << i;
        // Compared as an angle difference, so a rotation that comes back a full turn off still
        // counts as restored.
        EXPECT_NEAR(Mathf::DeltaAngle(p->Rb->rotation(), before[i].second), 0.f, 1e-3f) << i;
        ++i;
    }
}
