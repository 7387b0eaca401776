/*
 * Exercises the timer that holds an upgrade back after a tier is bought. A gate is four preference
 * keys built from the upgrade's save name: the end in ticks, the length in seconds, a pending flag
 * and the full skip price. Some tests write these keys by hand to reach states such as a clock set
 * back or a damaged end, others go through StartGate, TrySkip and TryClaim and read the keys back.
 * Time comes from the fixture's clock, which the tests move with Advance, so the remaining time
 * can be compared to the tick.
 */
#include "gate_fixture.h"

#include "platform/log.h"
#include "progression/upgrades/upgrade_gate.h"

#include <gtest/gtest.h>

namespace {
// Writes the keys without StartGate, so neither the bucket nor the tier table has a say in the
// values. The end is an absolute tick count kept as decimal text, while the other three are plain
// ints, with pending as 0 or 1.
void StoreGate(const Upgrade& u, int64_t endTicks, int durationSeconds, int pending, int skipGems) {
    Prefs::SetString(u.saveName + UpgradeGate::END_SUFFIX, std::to_string(endTicks));
    Prefs::SetInt(u.saveName + UpgradeGate::DURATION_SUFFIX, durationSeconds);
    Prefs::SetInt(u.saveName + UpgradeGate::PENDING_SUFFIX, pending);
    Prefs::SetInt(u.saveName + UpgradeGate::SKIP_GEMS_SUFFIX, skipGems);
}
}  // namespace

// The price is the full price times the remaining share, rounded up. With 4 gems and 900.5 of 1800
// s left that is 2.001, so 3; with 2 gems at exactly half it is 1.
TEST_F(GateTest, SkipPriceFallsWithTheRemainingShareOfTheTimer) {
    struct Case {
        int fullGems, durationSeconds;
        double remainingSeconds;
        int expected;
    };
    const Case cases[] = {
        {30, 18000, 6000, 10},  // a third of 30: the float narrowing keeps it at exactly 10
        {30, 18000, 1, 1},      // never below one gem while paid
        {30, 18000, 18000, 30},
        {12, 5400, 5399, 12},   // any started share rounds up
        {4, 1800, 900.5, 3},
        {2, 300, 150, 1},
        {0, 30, 20, 0},         // a free skip stays free
    };
    // One upgrade serves all cases, because StoreGate overwrites all four keys each time and
    // leaves nothing over from the case before.
    Upgrade* u = MakeUpgrade("skip price");
    for (const Case& c : cases) {
        StoreGate(*u, clock.UtcNowTicks() + Ticks(c.remainingSeconds), c.durationSeconds, 0, c.fullGems);
        EXPECT_EQ(UpgradeGate::SkipGemCost(*u), c.expected)
            << c.fullGems << " gems for " << c.remainingSeconds << " of " << c.durationSeconds << " s";
    }
    // A missing price must not turn a paid skip into a free one. One gem with 10 of 30 s left is a
    // third of a gem, which rounds up to 1.
    StoreGate(*u, clock.UtcNowTicks() + Ticks(10), 30, 0, 1);
    Prefs::DeleteKey(u->saveName + UpgradeGate::SKIP_GEMS_SUFFIX);
    EXPECT_EQ(UpgradeGate::SkipGemCost(*u), 1) << "an absent full price reads as one gem";
}

TEST_F(GateTest, RemainingTimeIsCappedAtTheFullLengthAndACorruptEndIsNoTimer) {
    Bucket("cooldown");
    static int run = 0;  // bad values are reported once per process: a fresh name per run
    Upgrade* u = MakeUpgrade("remaining " + std::to_string(run++));
    EXPECT_EQ(UpgradeGate::Remaining(*u).count(), 0) << "no gate stored";
    EXPECT_FALSE(UpgradeGate::IsGated(*u));

    // The clock was set back an hour after a 5-minute gate started.
    StoreGate(*u, clock.UtcNowTicks() + Ticks(3600 + 300), 300, 0, 2);
    // The end lies 3900 s ahead but the length is 300 s, so the cap wins and a clock set back
    // costs the player one full timer at most.
    EXPECT_EQ(UpgradeGate::Remaining(*u).count(), Ticks(300));
    EXPECT_TRUE(UpgradeGate::IsGated(*u));
    // 3700 of the 3900 s have now passed. The 200 s left are below the cap, so the stored end
    // counts again.
    clock.Advance(3600 + 100);
    EXPECT_EQ(UpgradeGate::Remaining(*u).count(), Ticks(200));
    // This puts the end 300 s in the past, where a plain subtraction would give a negative time.
    clock.Advance(500);
    EXPECT_EQ(UpgradeGate::Remaining(*u).count(), 0) << "an ended timer never goes negative";
    EXPECT_FALSE(UpgradeGate::IsGated(*u));

    // Capturing starts after the reads of good values, so the count below covers the bad ones
    // alone.
    LogCapture log;
    // The whole text has to be a number that fits: digits followed by letters must not be read as
    // their leading part, and a value too large for 64 bits must not wrap into some real date.
    for (const char* bad : {"soon", "12abc", "", "99999999999999999999999"}) {
        Prefs::SetString(u->saveName + UpgradeGate::END_SUFFIX, bad);
        EXPECT_EQ(UpgradeGate::Remaining(*u).count(), 0) << '"' << bad << '"';
        EXPECT_FALSE(UpgradeGate::IsGated(*u)) << '"' << bad << '"';
    }
    // Each value went through both Remaining and IsGated, yet four values gave four lines, so the
    // report is tied to the value and not to the read.
    EXPECT_EQ(log.Count(LogLevel::Warning, "UpgradeGate:"), 4) << "one line per bad value";
    EXPECT_EQ(UpgradeGate::Remaining(*u).count(), 0);
    EXPECT_EQ(log.Count(LogLevel::Warning, "UpgradeGate:"), 4) << "and not again on every read";
}

TEST_F(GateTest, StartGateStoresTheTiersLengthAndPriceAndFlushes) {
    // With a file behind the settings, the IsDirty check below tells whether StartGate wrote its
    // keys out or left them waiting in memory.
    Prefs::UseFile(dir / "settings.json");
    struct Case {
        const char* bucket;
        int tier;
        bool income;
        int seconds, gems, pending;
    };
    // Length and price grow with the tier until they level off: tier 9 gets the same 18000 s and
    // 30 gems as tier 6. The pending flag is 1 in the delayed bucket and 0 in the cooldown one,
    // where the tier already applies.
    const Case cases[] = {
        {"cooldown", 1, false, 30, 0, 0},   {"cooldown", 2, false, 300, 2, 0}, {"delayed", 3, false, 1800, 4, 1},
        {"delayed", 6, false, 18000, 30, 1}, {"cooldown", 9, false, 18000, 30, 0},
        {"cooldown", 5, true, 3600, 20, 0},  // the income upgrade waits at most an hour
    };
    int n = 0;
    for (const Case& c : cases) {
        Bucket(c.bucket);
        Upgrade* u = MakeUpgrade("start " + std::to_string(n++), true, c.income ? "Income" : "Gun");
        std::string changed;
        auto sub = UpgradeGate::onChanged().Subscribe([&](const std::string& s) { changed = s; });
        // Read before StartGate. The clock stands still until Advance is called, so the stored end
        // must be exactly this value plus the length.
        const int64_t now = clock.UtcNowTicks();
        UpgradeGate::StartGate(*u, c.tier);
        EXPECT_EQ(changed, u->saveName);
        EXPECT_FALSE(Prefs::IsDirty()) << "a started gate is on disk at once";
        // The key names are spelled out here instead of using the suffix constants, so a changed
        // constant, which would orphan gates already saved by players, fails the test.
        EXPECT_EQ(Prefs::GetString(u->saveName + "_GateEnd"), std::to_string(now + int64_t{c.seconds} * Clock::TicksPerSecond));
        EXPECT_EQ(Prefs::GetInt(u->saveName + "_GateDuration"), c.seconds);
        EXPECT_EQ(Prefs::GetInt(u->saveName + "_GatePending"), c.pending);
        // The default of -1 tells a stored 0, the free skip of tier 1, from a key that was not
        // written.
        EXPECT_EQ(Prefs::GetInt(u->saveName + "_GateSkipGems", -1), c.gems);
        EXPECT_EQ(UpgradeGate::Remaining(*u).count(), int64_t{c.seconds} * Clock::TicksPerSecond);
    }
}

TEST_F(GateTest, UpgradesWithoutSubUpgradesAndTheControlBucketNeverGate) {
    for (const char* bucket : {"control", "cooldown", "delayed"}) {
        Bucket(bucket);
        // The false argument makes an upgrade without sub-upgrades. StartGate must then write
        // nothing, even in the two buckets that do gate.
        Upgrade* plain = MakeUpgrade(std::string("plain ") + bucket, false, "Rockets");
        UpgradeGate::StartGate(*plain, 1);
        EXPECT_FALSE(Prefs::HasKey(plain->saveName + "_GateEnd")) << bucket;
        EXPECT_FALSE(UpgradeGate::IsGated(*plain)) << bucket;
    }
    Bucket("control");
    Upgrade* u = MakeUpgrade("control timer");
    // 100 s are still left on this timer but no tier is pending, so the control bucket is free to
    // ignore it.
    StoreGate(*u, clock.UtcNowTicks() + Ticks(100), 300, 0, 2);
    EXPECT_FALSE(UpgradeGate::IsGated(*u)) << "a cooldown left from a gated bucket does not gate";
    EXPECT_FALSE(UpgradeGate::DefersApply(*u));
}

TEST_F(GateTest, APendingTierGatesItsUpgradeInEveryBucket) {
    for (const char* bucket : {"control", "cooldown", "delayed"}) {
        Bucket(bucket);
        Upgrade* u = MakeUpgrade(std::string("pending ") + bucket);
        // The end equals the current time, so nothing is left to wait for and the pending flag
        // alone must hold the gate. The control bucket, which ignores a bare timer, has to respect
        // it too.
        StoreGate(*u, clock.UtcNowTicks(), 300, 1, 2);
        EXPECT_TRUE(UpgradeGate::IsGated(*u)) << bucket << ": the paid tier must be claimed, not bought again";
    }
}

TEST_F(GateTest, SkippingEndsTheTimerKeepsThePendingFlagAndWithoutGemsIsRefused) {
    Prefs::UseFile(dir / "settings.json");
    Bucket("delayed");
    Upgrade* u = MakeUpgrade("skip");
    UpgradeGate::StartGate(*u, 1);  // tier 1: a free skip
    ASSERT_EQ(UpgradeGate::SkipGemCost(*u), 0);
    int changes = 0;
    // Subscribed after StartGate, whose own change event would otherwise be counted.
    auto sub = UpgradeGate::onChanged().Subscribe([&](const std::string&) { ++changes; });
    EXPECT_TRUE(UpgradeGate::TrySkip(*u));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(Prefs::IsDirty());
    EXPECT_EQ(UpgradeGate::Remaining(*u).count(), 0);
    // A skip ends the wait without applying the tier. Were the flag cleared here, a paid tier
    // would be lost before it could be claimed.
    EXPECT_TRUE(UpgradeGate::HasPending(*u));
    EXPECT_FALSE(UpgradeGate::TrySkip(*u)) << "nothing left to skip";

    // A paid skip in a scene without a gem manager: refused, not free, and no crash.
    UpgradeGate::StartGate(*u, 4);
    // Time moves on first, so that a refused skip which restarts or ends the timer would leave a
    // different end than the one read on the next line.
    clock.Advance(60);
    const std::string end = Prefs::GetString(u->saveName + "_GateEnd");
    LogCapture log;
    EXPECT_FALSE(UpgradeGate::TrySkip(*u));
    EXPECT_EQ(Prefs::GetString(u->saveName + "_GateEnd"), end);
    EXPECT_GT(UpgradeGate::Remaining(*u).count(), 0);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "no gem manager"));
}

TEST_F(GateTest, ClaimNeedsAnEndedPendingTimerAndClearsTheKeys) {
    Bucket("delayed");
    Upgrade* u = MakeUpgrade("claim");
    EXPECT_FALSE(UpgradeGate::TryClaim(*u)) << "nothing pending";
    UpgradeGate::StartGate(*u, 2);
    EXPECT_FALSE(UpgradeGate::TryClaim(*u)) << "the timer still runs";
    // Tier 2 lasts 300 s, so this lands exactly on the end, which already counts as ended.
    clock.Advance(300);
    int changes = 0;
    auto sub = UpgradeGate::onChanged().Subscribe([&](const std::string&) { ++changes; });
    EXPECT_TRUE(UpgradeGate::TryClaim(*u));
    // Clearing four keys still raises a single event, so listeners refresh once per claim.
    EXPECT_EQ(changes, 1);
    for (const char* suffix : {"_GateEnd", "_GateDuration", "_GatePending", "_GateSkipGems"})
        EXPECT_FALSE(Prefs::HasKey(u->saveName + suffix)) << suffix;
}

TEST_F(GateTest, ResettingAnUpgradeClearsItsGate) {
    Bucket("cooldown");
    Upgrade* u = MakeUpgrade("reset");
    UpgradeGate::StartGate(*u, 3);
    ASSERT_TRUE(UpgradeGate::IsGated(*u));
    // The reset has to drop the gate along with the count. Otherwise an upgrade back at zero would
    // go on waiting for the 1800 s of its old third tier.
    u->ResetUpgrade();
    EXPECT_FALSE(UpgradeGate::IsGated(*u));
    for (const char* suffix : {"_GateEnd", "_GateDuration", "_GatePending", "_GateSkipGems"})
        EXPECT_FALSE(Prefs::HasKey(u->saveName + suffix)) << suffix;
}
