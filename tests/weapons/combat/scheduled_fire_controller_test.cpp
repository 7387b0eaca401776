#include "core/flow/game_events.h"
#include "platform/log.h"
#include "platform/time.h"
#include "weapons/combat/auto_fire_controller.h"
#include "weapons/combat/machine_gun_auto_fire_controller.h"
#include "weapons/guns/weapon_fixture.h"

#include <cmath>
#include <vector>

namespace {
// Frame step that divides every wait used below exactly.
constexpr float kDt = 0.01f;
}  // namespace

class FireScheduleTest : public WeaponTest {
protected:
    Character* owner = nullptr;
    Gun* gun = nullptr;

    template <class T>
    T* Armed(float intervalOverride) {
        owner = ArmedPlayer(gun);
        EXPECT_NE(gun, nullptr);
        if (!owner || !gun) return nullptr;
        gun->CurrentReserveAmmo = 100000;
        owner->FireIntervalOverride = intervalOverride;
        T* s = owner->gameObject().AddComponent<T>();
        Frames(1, kDt);  // start step
        return s;
    }
    // Times at which the scheduler pulled the trigger.
    static std::vector<float> PulseTimes(ScheduledFireController& s, float seconds) {
        std::vector<float> times;
        int seen = s.pulseCount();
        const int frames = static_cast<int>(std::lround(seconds / kDt));
        for (int i = 0; i < frames; ++i) {
            Frames(1, kDt);
            if (s.pulseCount() != seen) {
                seen = s.pulseCount();
                times.push_back(Time::time());
            }
        }
        return times;
    }
};

// A fixed interval B gives one pulse every B / 1.36 + 0.05 s from the round's start.
TEST_F(FireScheduleTest, AutoFireSpacesPulsesByTheShortenedIntervalPlusThePulse) {
    AutoFireController* s = Armed<AutoFireController>(0.68f);  // 0.68 / 1.36 = 0.5
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->BaseInterval, 0.68f) << "the override replaces the upgrade";
    Frames(10, kDt);
    EXPECT_EQ(s->pulseCount(), 0) << "idle until the round starts";
    GameEvents::RaiseGameStart();
    std::vector<float> t = PulseTimes(*s, 3.f);
    ASSERT_GE(t.size(), 4u);
    for (size_t i = 1; i < t.size(); ++i) EXPECT_NEAR(t[i] - t[i - 1], 0.55f, kDt + 1e-4f) << i;
    GameEvents::RaiseLevelComplete();
    EXPECT_FALSE(s->IsFiring());
    const int after = s->pulseCount();
    Frames(200, kDt);
    EXPECT_EQ(s->pulseCount(), after);
    EXPECT_FALSE(gun->IsAttacking);
}

struct SpinCase {
    float elapsed;
    float spinUpTime;
    float expectedFactor;  // of BaseInterval
};

TEST_F(FireScheduleTest, MachineGunIntervalFollowsItsSpinUpCurve) {
    const SpinCase cases[] = {
        {0.f, 2.f, 5.f}, {1.f, 2.f, 5.f - 4.f * 0.125f}, {1.5f, 2.f, 5.f - 4.f * 0.421875f},
        {2.f, 2.f, 1.f}, {10.f, 2.f, 1.f},            {1.f, 0.f, 1.f},
    };
    MachineGunAutoFireController mg;
    mg.BaseInterval = 0.2f;
    for (const SpinCase& c : cases) {
        mg.spinUpElapsed = c.elapsed;
        mg.spinUpTime = c.spinUpTime;
        EXPECT_NEAR(mg.FireInterval(), 0.2f * c.expectedFactor, 1e-5f) << c.elapsed << " of " << c.spinUpTime;
    }
}

// Each completed cycle adds its interval + 0.05 to the spin-up; a reload spins down to the start.
TEST_F(FireScheduleTest, MachineGunSpinsUpWhileFiringAndDownOnReload) {
    auto* s = Armed<MachineGunAutoFireController>(0.136f);  // base interval 0.1 after the factor
    ASSERT_NE(s, nullptr);
    GameEvents::RaiseGameStart();
    std::vector<float> t = PulseTimes(*s, 6.f);
    ASSERT_GE(t.size(), 8u);
    float elapsed = 0.55f;  // the first pulse went off inside GameStart, before t[0]
    for (size_t i = 1; i < t.size(); ++i) {
        const float u = std::min(1.f, elapsed / 2.f);
        const float interval = 0.1f * (5.f - 4.f * u * u * u) + 0.05f;
        EXPECT_NEAR(t[i] - t[i - 1], interval, kDt + 2e-3f) << "cycle " << i;
        elapsed += interval;
    }
    EXPECT_NEAR(t[t.size() - 1] - t[t.size() - 2], 0.15f, kDt + 1e-3f) << "spun up to the base interval";
    gun->CurrentLoadedAmmo = 0;
    Frames(20, kDt);
    EXPECT_TRUE(owner->IsReloading);
    EXPECT_LT(s->spinUpElapsed, 0.2f) << "the reload spun the gun down";
}

// An empty gun with no reserve cannot reload: the loop says so once and waits, still yielding
// every frame, and fires again once ammunition arrives.
TEST_F(FireScheduleTest, EmptyReserveEndsTheReloadAttemptVisiblyAndWaits) {
    auto* s = Armed<AutoFireController>(0.136f);
    ASSERT_NE(s, nullptr);
    gun->CurrentLoadedAmmo = 0;
    gun->CurrentReserveAmmo = 0;
    LogCapture log;
    GameEvents::RaiseGameStart();
    const int64_t frame0 = Time::frameCount();
    Frames(100, kDt);
    EXPECT_EQ(Time::frameCount() - frame0, 100) << "the loop never holds the frame";
    EXPECT_EQ(s->pulseCount(), 0);
    EXPECT_FALSE(owner->IsReloading);
    EXPECT_EQ(log.Count(LogLevel::Warning, "out of ammunition"), 1);
    gun->CurrentReserveAmmo = 60;
    Frames(400, kDt);
    EXPECT_GT(gun->CurrentLoadedAmmo + s->pulseCount(), 0);
    EXPECT_GT(s->pulseCount(), 0) << "firing resumes after the reload";
    EXPECT_EQ(log.Count(LogLevel::Warning, "out of ammunition"), 1);
}

// Losing consciousness holds the loop at its first step; it fires again for a conscious owner.
TEST_F(FireScheduleTest, UnconsciousOwnerHoldsTheLoop) {
    auto* s = Armed<AutoFireController>(0.136f);
    ASSERT_NE(s, nullptr);
    GameEvents::RaiseGameStart();
    Frames(50, kDt);
    ASSERT_GT(s->pulseCount(), 0);
    owner->IsConscious = false;
    Frames(30, kDt);
    const int held = s->pulseCount();
    Frames(100, kDt);
    EXPECT_EQ(s->pulseCount(), held);
    EXPECT_TRUE(s->IsFiring());
    owner->IsConscious = true;
    Frames(100, kDt);
    EXPECT_GT(s->pulseCount(), held);
}
