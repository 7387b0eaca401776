/*
 * Checks the start values of a set of process-wide settings and how long a change to them lasts.
 * The compile-time checks pin the defaults themselves, and the tests then read the live fields.
 * These fields are static and outlive a test, so the fixture restores them both before and after
 * it.
 */
#include "presentation/menus/vrelk_settings.h"

#include "engine_fixture.h"
#include "platform/scene.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

// What every process starts with (the fields are initialised from these values).
static_assert(!Vrelk::Settings::Defaults.LockActions);
static_assert(!Vrelk::Settings::Defaults.SlowMotionActive);
static_assert(!Vrelk::Settings::Defaults.HoldDownAim);
static_assert(!Vrelk::Settings::Defaults.HoldDownCrouch);
static_assert(!Vrelk::Settings::Defaults.AutoCycle);
static_assert(Vrelk::Settings::Defaults.DayTime);
static_assert(Vrelk::Settings::Defaults.TracerRounds);
static_assert(Vrelk::Settings::Defaults.BulletForceMultiplier == 1.f);
// An exact comparison is fine here, as both sides are the same float literal with no arithmetic
// between.
static_assert(Vrelk::Settings::Defaults.SlowMotionEffect == 0.3f);
static_assert(Vrelk::Settings::Defaults.MasterVolume == 1.f);

namespace {
class VrelkSettingsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::UseMemory();
        Vrelk::Settings::RestoreDefaults();
    }
    void TearDown() override {
        // Repeated on the way out so that changed values do not reach tests from other fixtures in
        // the same process.
        Vrelk::Settings::RestoreDefaults();
        Prefs::UseMemory();
        EngineTest::TearDown();
    }
};
}  // namespace

TEST_F(VrelkSettingsTest, StartValues) {
    using S = Vrelk::Settings;
    EXPECT_FALSE(S::LockActions);
    EXPECT_FALSE(S::SlowMotionActive);
    EXPECT_FALSE(S::HoldDownAim);
    EXPECT_FALSE(S::HoldDownCrouch);
    EXPECT_FALSE(S::AutoCycle);
    EXPECT_TRUE(S::DayTime);
    EXPECT_TRUE(S::TracerRounds);
    EXPECT_EQ(S::BulletForceMultiplier, 1.f);
    EXPECT_EQ(S::SlowMotionEffect, 0.3f);
    EXPECT_EQ(S::MasterVolume, 1.f);
}

TEST_F(VrelkSettingsTest, ChangesLastAcrossSceneLoadsAndAreNeverStored) {
    // Empty scenes are enough, because what matters is the load itself and not what it builds.
    Scenes::RegisterBuilder("VrelkA", [](Scene&) { return true; });
    Scenes::RegisterBuilder("VrelkB", [](Scene&) { return true; });
    Scenes::LoadSceneNow("VrelkA");
    Vrelk::Settings::AutoCycle = true;
    Vrelk::Settings::TracerRounds = false;
    Vrelk::Settings::BulletForceMultiplier = 2.5f;
    Vrelk::Settings::LockActions = true;
    Scenes::LoadSceneNow("VrelkB");
    // Gives work put off to a later frame a chance to reset or store something.
    Frames(2);
    EXPECT_TRUE(Vrelk::Settings::AutoCycle);
    EXPECT_FALSE(Vrelk::Settings::TracerRounds);
    EXPECT_EQ(Vrelk::Settings::BulletForceMultiplier, 2.5f);
    EXPECT_TRUE(Vrelk::Settings::LockActions);
    const auto& stored = Prefs::Snapshot();
    EXPECT_TRUE(stored.ints.empty() && stored.floats.empty() && stored.strings.empty());
    // Checked besides the snapshot, to rule out a write that is still pending.
    EXPECT_FALSE(Prefs::IsDirty());

    Vrelk::Settings::RestoreDefaults();
    EXPECT_FALSE(Vrelk::Settings::AutoCycle);
    EXPECT_TRUE(Vrelk::Settings::TracerRounds);
    EXPECT_FALSE(Vrelk::Settings::LockActions);
}
