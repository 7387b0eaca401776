#include "characters/body/legs_controller.h"
#include "characters/body/torso_height_controller.h"
#include "character_fixture.h"

// Foot targets dropped out of the legs' reach leave the feet hanging above them: while both feet
// stand that lowers the torso's aim by the full foot-excess share; while a foot is on its way the
// targets do not count.
TEST_F(CharacterTest, FeetHangingAboveTheirTargetsLowerTheTorsoOnlyWhileBothStand) {
    struct Case {
        bool stepping;
        float share;  // of the ground offset the torso aims at
    };
    for (const Case& k : {Case{false, TorsoHeightController::FOOT_EXCESS_HEIGHT_MULTIPLIER}, Case{true, 1.f}}) {
        SCOPED_TRACE(k.stepping ? "a foot stepping" : "both feet standing");
        Character* c = Spawn("characters/player", {k.stepping ? 20.f : -20.f, 0.3f});
        ASSERT_NE(c, nullptr);
        Seconds(2.f);
        LegsController* legs = c->LegsController.Get();
        TorsoHeightController* height = c->HeightController.Get();
        ASSERT_TRUE(c->IsGrounded);
        ASSERT_FALSE(legs->FrontLegState.IsMoving() || legs->BackLegState.IsMoving());
        if (k.stepping) {
            legs->MoveLeg(legs->FrontLegState, true);
            ASSERT_TRUE(legs->FrontLegState.IsMoving());
        }
        for (LegState* leg : {&legs->FrontLegState, &legs->BackLegState}) {
            Rigidbody2D* target = leg->FootTarget.Get();
            ASSERT_NE(target, nullptr);
            const Vec2 p = target->position();
            target->SetPosition({p.x, p.y - 0.6f});
        }
        Loop::RunFrame(0.02f);
        ASSERT_EQ(legs->FrontLegState.IsMoving(), k.stepping);
        const float offset = height->_defaultGroundOffset;
        // The aim and the resting height stand on the same ground, so their difference is the share.
        const float aimed = height->DesiredTorsoPos.y - height->CurrentTorsoPos.y + offset;
        EXPECT_NEAR(aimed, offset * k.share * height->currentTemporaryMultiplier() * height->Multiplier, 1e-4f);
    }
}
