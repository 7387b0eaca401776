/*
 * Checks how an enemy's brain turns its behaviour settings and the player's position into
 * movement, running, firing and reloading. Most tests make a behaviour under a name, place the
 * enemy with that name, and then either let frames run so the brain ticks by itself or call
 * UpdateBehavior for one tick at a known moment. Results are read from the state shared with the
 * character and its gun: the move input, the running and reloading flags, the ammo and the
 * player's health. Wanting to shoot and actually firing are read separately, because the reaction
 * time and the bursts lie between them.
 */
#include "characters/enemies/brain_fixture.h"

#include "characters/body/character_health.h"
#include "core/flow/game_events.h"

#include <cmath>

namespace {
struct BandCase {
    const char* name;
    // Negative when the enemy stands nearer than its keep distance.
    float distanceMinusKeep;  // |dx| - KeepDistance
    // 10 puts the walk distance far beyond the gap, so the enemy walks; -1 puts it just short of
    // the gap, so it runs.
    float walkDistance;       // relative to |dx|: |dx| + this
    float expectedInput;      // toward the player is +1 (the player is to the right)
    bool expectRunning;
};
}  // namespace

// The keep-distance band is KeepDistance +- 2, edges included; outside it the enemy backs off or
// closes in, and beyond WalkDistance it runs.
TEST_F(BrainTest, DistanceBandDecidesTheMovementInput) {
    const BandCase cases[] = {
        {"inside the band", -1.f, 10.f, 0.f, false},
        {"near the lower edge", -1.99f, 10.f, 0.f, false},
        {"near the upper edge", 1.99f, 10.f, 0.f, false},
        {"too close backs away", -2.1f, 10.f, -1.f, false},
        {"too far walks in", 2.1f, 10.f, 1.f, false},
        {"beyond the walk distance runs", 2.1f, -1.f, 1.f, true},
    };
    AIBehavior* b = MakeBehavior("ai/test_band", {{"ChaseTarget", true}, {"AttackTarget", false}});
    ASSERT_NE(b, nullptr);
    Place(-12.f, false, "ai/test_band");
    Seconds(0.5f);
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.name);
        const float a = std::abs(LowerX(player) - LowerX(enemy));
        // The settings are moved around the gap while the characters stay put. With a gap of 12
        // and a row of 2.1, KeepDistance becomes 9.9 and its band ends at 11.9, so the enemy must
        // close in. If WalkDistance is then 12 - 1 = 11, it must run as well.
        b->KeepDistance = a - c.distanceMinusKeep;
        b->WalkDistance = a + c.walkDistance;
        // No row expects 0.5, so a tick that leaves the input untouched fails, on either axis.
        enemy->Movement->moveInput = {0.5f, 0.5f};
        brain->UpdateBehavior();
        EXPECT_FLOAT_EQ(enemy->Movement->moveInput.x, c.expectedInput);
        EXPECT_FLOAT_EQ(enemy->Movement->moveInput.y, 0.f);
        EXPECT_EQ(enemy->IsRunning, c.expectRunning);
    }
}

TEST_F(BrainTest, WithoutTargetOrBehaviourItStandsStill) {
    MakeBehavior("ai/test_still", {{"ChaseTarget", true}});
    Place(-15.f, false, "ai/test_none");  // names no asset
    // Set by hand as a marker: it has to survive while there is no behaviour, and be cleared once
    // there is a behaviour but no target.
    enemy->Movement->moveInput = {1.f, 0.f};
    Seconds(1.f);
    EXPECT_FLOAT_EQ(enemy->Movement->moveInput.x, 1.f) << "no behaviour: the brain does nothing";
    brain->Behavior.name = "ai/test_still";
    // Unregistered before the event goes out, so a search for a target made in reply cannot find
    // this player again.
    PlayerManager::Unregister(player);
    PlayerManager::OnPlayerDespawned().Invoke(player);
    Seconds(1.f);
    EXPECT_EQ(brain->target(), nullptr);
    EXPECT_FLOAT_EQ(enemy->Movement->moveInput.x, 0.f);
}

// The tick routine ticks once on waking, then every TickInterval after a random offset.
TEST_F(BrainTest, TicksSteerTowardThePlayerOnTheirOwnRoutine) {
    MakeBehavior("ai/test_chase", {{"ChaseTarget", true}, {"KeepDistance", 4.f}, {"WalkDistance", 30.f}});
    Place(-15.f, false, "ai/test_chase");
    Frames(2, 0.02f);
    EXPECT_TRUE(brain->behaviorRunning());
    EXPECT_FLOAT_EQ(enemy->Movement->moveInput.x, 1.f);
    GameEvents::RaiseLevelComplete();
    EXPECT_FALSE(brain->enabled()) << "the round's end puts the brain to sleep";
    EXPECT_FALSE(brain->behaviorRunning());
}

// Reaction time, then bursts of BurstDuration separated by BurstPause.
TEST_F(BrainTest, ReactionTimeAndBurstsShapeTheTrigger) {
    // With a hit chance of 0 the shots are meant to miss, so the player is not worn down while the
    // timing is measured. Counted from the moment a shot is wanted, firing should start at 0.5 s,
    // stop at 0.8, start again at 1.2 and stop at 1.5.
    MakeBehavior("ai/test_burst", {{"AttackTarget", true}, {"TickInterval", 0.1f}, {"ReactionTime", 0.5f},
                                   {"BurstDuration", 0.3f}, {"BurstPause", 0.4f}, {"HitChance", 0.f}});
    Place(-7.f, true, "ai/test_burst");
    // A large reserve keeps the gun from running out for good during the measurement.
    enemyGun->CurrentReserveAmmo = 10000;
    float rise = -1.f;
    std::vector<std::pair<float, bool>> changes;  // time, firing
    bool was = false;
    // Runs for at most 4 s and ends early at the fifth change; the checks below need four.
    for (int i = 0; i < 400 && changes.size() < 5; ++i) {
        Frames(1, 0.01f);
        // Only the first rise is kept, since the reaction time is counted from there.
        if (rise < 0.f && brain->wantsToShoot()) rise = Time::time();
        if (brain->isFiring() != was) {
            was = brain->isFiring();
            changes.emplace_back(Time::time(), was);
        }
    }
    ASSERT_GE(rise, 0.f) << "the enemy never found a clean shot";
    ASSERT_GE(changes.size(), 4u);
    // Two and a half frames of 0.01 s, as changes are only seen at frame ends.
    const float tol = 0.025f;
    EXPECT_TRUE(changes[0].second);
    EXPECT_NEAR(changes[0].first - rise, 0.5f, tol) << "reaction time";
    EXPECT_FALSE(changes[1].second);
    EXPECT_NEAR(changes[1].first - changes[0].first, 0.3f, tol) << "burst length";
    EXPECT_TRUE(changes[2].second);
    EXPECT_NEAR(changes[2].first - changes[1].first, 0.4f, tol) << "burst pause";
    EXPECT_NEAR(changes[3].first - changes[2].first, 0.3f, tol);
}

TEST_F(BrainTest, WithoutBurstsTheTriggerStaysHeld) {
    // A BurstDuration of 0 turns bursts off: once the reaction time is over, firing goes on
    // without pauses.
    MakeBehavior("ai/test_hold", {{"AttackTarget", true}, {"TickInterval", 0.1f}, {"ReactionTime", 0.2f},
                                  {"BurstDuration", 0.f}, {"HitChance", 0.f}});
    Place(-7.f, true, "ai/test_hold");
    enemyGun->CurrentReserveAmmo = 10000;
    Seconds(1.f);
    ASSERT_TRUE(brain->wantsToShoot());
    int stops = 0;
    bool was = brain->isFiring();
    EXPECT_TRUE(was);
    for (int i = 0; i < 100; ++i) {
        Frames(1, 0.02f);
        // A stop counts only while the enemy still wants to shoot, so losing the clean shot is not
        // taken for a burst pause.
        if (was && !brain->isFiring() && brain->wantsToShoot()) ++stops;
        was = brain->isFiring();
    }
    EXPECT_EQ(stops, 0);
}

TEST_F(BrainTest, RunningEnemyNeverWantsToShootAndWaitsOutItsReactionAfter) {
    AIBehavior* b = MakeBehavior("ai/test_run", {{"AttackTarget", true}, {"TickInterval", 0.1f},
                                                 {"ReactionTime", 0.4f}, {"HitChance", 0.f}});
    Place(-7.f, true, "ai/test_run");
    Seconds(0.3f);
    enemy->Movement->StartRunning();
    brain->UpdateBehavior();
    EXPECT_FALSE(brain->wantsToShoot());
    enemy->Movement->StopRunning();
    ASSERT_FALSE(enemy->IsRunning);
    brain->UpdateBehavior();
    ASSERT_TRUE(brain->wantsToShoot());
    // No frame has run since the tick above, so this is the exact time the wish to shoot came
    // back.
    const float rise = Time::time();
    (void)b;
    float fired = -1.f;
    for (int i = 0; i < 100 && fired < 0.f; ++i) {
        Frames(1, 0.01f);
        if (brain->isFiring()) fired = Time::time();
    }
    ASSERT_GE(fired, 0.f);
    // The lower bound allows only for rounding, as firing early would break the rule; the upper
    // one allows two frames of delay.
    EXPECT_GE(fired - rise, 0.4f - 1e-4f);
    EXPECT_LE(fired - rise, 0.4f + 0.02f);
}

TEST_F(BrainTest, EmptyGunIsReloadedOnTheNextTickUnlessBusy) {
    // A reaction time of 100 s keeps the enemy from firing during the test, so only the reload
    // changes the loaded ammo.
    MakeBehavior("ai/test_reload", {{"AttackTarget", true}, {"TickInterval", 0.2f}, {"ReactionTime", 100.f}});
    Place(-7.f, true, "ai/test_reload");
    enemyGun->CurrentLoadedAmmo = 0;
    enemy->IsCycling = true;
    brain->UpdateBehavior();
    EXPECT_FALSE(enemy->IsReloading) << "a cycle under way blocks the reload";
    enemy->IsCycling = false;
    brain->UpdateBehavior();
    EXPECT_TRUE(enemy->IsReloading);
    Seconds(4.f);
    EXPECT_EQ(enemyGun->CurrentLoadedAmmo, enemyGun->stats().MaxLoadedAmmo);
}

TEST_F(BrainTest, SingleRayGoesStraightAtTheMidTorso) {
    MakeBehavior("ai/test_one_ray", {{"AttackTarget", true}, {"RayCount", 1}});
    Place(-7.f, true, "ai/test_one_ray");
    Seconds(0.3f);
    // Starts at a value the search should not give, so the 0 expected below has to be written by
    // the call.
    float offset = 99.f;
    EXPECT_TRUE(brain->TryFindCleanShot(offset));
    EXPECT_FLOAT_EQ(offset, 0.f);
}

TEST_F(BrainTest, TargetBeyondTheLongestShotGivesNoCleanShot) {
    // The longest shot, 3, is shorter than the gap this placement leaves, so distance alone must
    // rule the shot out.
    MakeBehavior("ai/test_far", {{"AttackTarget", true}, {"MaxShootDistance", 3.f}});
    Place(-7.f, true, "ai/test_far");
    Seconds(0.3f);
    float offset = 0.f;
    EXPECT_FALSE(brain->TryFindCleanShot(offset));
}

// End to end: an armed enemy walks to its keep distance and shoots the player.
TEST_F(BrainTest, ArmedEnemyWalksToItsKeepDistanceAndShootsThePlayer) {
    MakeBehavior("ai/test_e2e", {{"ChaseTarget", true}, {"AttackTarget", true}, {"KeepDistance", 6.f},
                                 {"WalkDistance", 20.f}, {"ReactionTime", 0.3f}, {"HitChance", 1.f}});
    Place(-16.f, true, "ai/test_e2e");
    enemyGun->CurrentReserveAmmo = 10000;
    const float startGap = std::abs(LowerX(player) - LowerX(enemy));
    const float health = player->Health->GetHealth();
    // The nearest approach is tracked as well as the final gap: the first shows that the enemy
    // closed in, the second that it stayed near its keep distance.
    float closest = startGap;
    for (int i = 0; i < 400; ++i) {
        Frames(1, 0.02f);
        closest = std::min(closest, std::abs(LowerX(player) - LowerX(enemy)));
    }
    EXPECT_LT(closest, startGap - 2.f) << "the enemy closed in";
    // With a tolerance of 2 the enemy must at some point come within 8.5 of the player.
    EXPECT_LE(closest, 6.f + AIBrain::KEEP_DISTANCE_TOLERANCE + 0.5f);
    EXPECT_LT(player->Health->GetHealth(), health) << "the player took damage";
    const float gap = std::abs(LowerX(player) - LowerX(enemy));
    // Allows a final gap from 3.25 to 8.75, a little wider than the band of 4 to 8 in which the
    // brain gives no input, since the body may drift past an edge before the next tick corrects
    // it.
    EXPECT_NEAR(gap, 6.f, AIBrain::KEEP_DISTANCE_TOLERANCE + 0.75f) << "it holds its keep distance";
}
