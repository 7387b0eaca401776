/*
 * Follows a purchase from the shop item through price, coins, tier gate and feedback. Upgrade on
 * the item pays and raises the count; when the count would complete a tier, the bucket decides
 * whether the tier applies at once and starts a cooldown, or is paid for now and applied later by
 * ClaimPending. An item also settles a tier left pending by an earlier session when it starts, so
 * the tests run a frame after MakeItem before they look at the result. Rich and BuyTo supply the
 * coins and the run-up to a tier.
 */
#include "gate_fixture.h"

#include "platform/log.h"
#include "platform/audio/audio.h"
#include "platform/particles.h"
#include "presentation/hud/ui_audio_manager.h"
#include "progression/upgrades/upgrade_gate.h"
#include "progression/upgrades/upgrade_general_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {
// Pointers into scene objects, which this struct does not free. They are valid as long as those
// objects exist.
struct Feedback {
    UpgradeGeneralUi* ui = nullptr;
    ParticleSystem* small = nullptr;
    ParticleSystem* big = nullptr;
};

// Builds the feedback object with its two bursts. The tests call it before their first frame, so
// the references are in place when the components start.
Feedback MakeFeedback() {
    Feedback f;
    GameObject* go = CreateGameObject("Upgrade Feedback");
    f.ui = go->AddComponent<UpgradeGeneralUi>();
    f.small = CreateGameObject("Small Burst")->AddComponent<ParticleSystem>();
    f.big = CreateGameObject("Big Burst")->AddComponent<ParticleSystem>();
    for (ParticleSystem* ps : {f.small, f.big}) {
        // Both bursts are silenced and emptied, so a later isPlaying means that a purchase set
        // them off.
        ps->Stop();
        ps->Clear();
    }
    f.ui->smallPs = f.small;
    f.ui->bigPs = f.big;
    return f;
}
}  // namespace

TEST_F(GateTest, ABoughtUpgradeSpendsItsPriceAndRaisesTheCount) {
    Upgrade* u = MakeUpgrade("buy");
    UpgradePurchaseItem* item = MakeItem(*u);
    Frames(1);
    // The expected balance is worked out apart from CoinManager, so a price charged twice, or not
    // at all, shows up at the purchase where it happens.
    BigInteger expected(5000);
    CoinManager::SetCoins(expected);
    for (int i = 0; i < 7; ++i) {
        // The price has to be read before the purchase, because the purchase raises the count and
        // with it the next price.
        const BigInteger price = u->GetCost();
        ASSERT_GT(price, BigInteger(0));
        item->Upgrade();
        expected = expected - price;
        EXPECT_EQ(u->GetIndex(), i + 1);
        EXPECT_EQ(CoinManager::GetCoins(), expected) << "purchase " << i + 1 << " costs its price exactly once";
    }
    // If prices stayed flat, seven purchases would cost exactly seven times the current price. A
    // smaller sum means the earlier ones were cheaper.
    EXPECT_LT(BigInteger(5000) - expected, BigInteger(7) * u->GetCost()) << "prices rise with the count";
}

TEST_F(GateTest, ARefusedPurchaseChangesNothingAndShakesTheItem) {
    Upgrade* u = MakeUpgrade("poor");
    UpgradePurchaseItem* item = MakeItem(*u);
    // A rest angle of 4 instead of 0 shows that the shake swings around baseRotation and returns
    // there, not to zero.
    item->transform().SetLocalRotation(4.f);
    item->baseRotation = 4.f;
    Frames(1);
    // One coin short is the closest balance that must still be refused.
    CoinManager::SetCoins(u->GetCost() - BigInteger(1));
    const BigInteger before = CoinManager::GetCoins();
    LogCapture log;
    item->Upgrade();  // no gem manager in the scene: the gem offer is skipped, not a crash
    EXPECT_EQ(u->GetIndex(), 0);
    EXPECT_EQ(CoinManager::GetCoins(), before);
    EXPECT_TRUE(item->rotationTween.IsActive()) << "the failure shake runs";
    // The peak over eight frames is kept, because a swing passes through the rest angle and a
    // single frame could catch it there.
    float swing = 0.f;
    for (int i = 0; i < 8; ++i) {
        Frames(1);
        swing = std::max(swing, std::fabs(item->transform().localRotation() - 4.f));
    }
    EXPECT_GT(swing, 3.f) << "shaking";
    Frames(30);
    EXPECT_FALSE(item->rotationTween.IsActive());
    EXPECT_FLOAT_EQ(item->transform().localRotation(), 4.f) << "back at its rest angle";

    // Starts a second shake and cuts it off after three frames. Disabling must put the angle back,
    // or the item would reappear tilted with no tween left to straighten it.
    item->Upgrade();
    Frames(3);
    item->gameObject().SetActive(false);
    EXPECT_FLOAT_EQ(item->transform().localRotation(), 4.f) << "a disabled item stops shaking at rest";
    EXPECT_FALSE(item->rotationTween.IsActive());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(GateTest, InTheCooldownBucketTheFifthPurchaseAppliesTheTierAndStartsTheGate) {
    Bucket("cooldown");
    Upgrade* u = MakeUpgrade("cooldown buy");
    UpgradePurchaseItem* item = MakeItem(*u);
    Feedback fx = MakeFeedback();
    Frames(1);
    Rich();
    int tiers = 0;
    auto sub = u->onSpecialUpgrade.Subscribe([&](int k) { tiers = k; });
    // Stops one purchase short of the first tier, so that small feedback and no gate can be
    // checked first.
    BuyTo(*item, 4);
    EXPECT_TRUE(fx.small->isPlaying());
    EXPECT_FALSE(fx.big->isPlaying());
    EXPECT_FALSE(UpgradeGate::IsGated(*u));

    const int64_t now = clock.UtcNowTicks();
    item->Upgrade();
    EXPECT_EQ(u->GetIndex(), 5);
    // In this bucket the tier takes effect with the payment and the timer holds back the purchase
    // after it.
    EXPECT_EQ(tiers, 1);
    EXPECT_TRUE(fx.big->isPlaying()) << "a tier plays the big feedback";
    EXPECT_EQ(Prefs::GetString("cooldown buy_GateEnd"), std::to_string(now + 30 * Clock::TicksPerSecond));
    EXPECT_EQ(Prefs::GetInt("cooldown buy_GateDuration"), 30);
    // The defaults of -1 here and on the next line prove that the zeros were written: no pending
    // tier and a free skip.
    EXPECT_EQ(Prefs::GetInt("cooldown buy_GatePending", -1), 0);
    EXPECT_EQ(Prefs::GetInt("cooldown buy_GateSkipGems", -1), 0);
    EXPECT_EQ(UpgradeGate::SkipGemCost(*u), 0);

    const BigInteger coins = CoinManager::GetCoins();
    item->Upgrade();
    EXPECT_EQ(u->GetIndex(), 5) << "the sixth purchase waits for the timer";
    EXPECT_EQ(CoinManager::GetCoins(), coins);
    // A tenth of a second is left, and that still counts as gated.
    clock.Advance(29.9);
    item->Upgrade();
    EXPECT_EQ(u->GetIndex(), 5);
    // Lands exactly on the end, from which moment purchases go through again up to nine.
    clock.Advance(0.1);
    BuyTo(*item, 9);

    // Tier two: five minutes, two gems for the whole timer, falling as it runs.
    item->Upgrade();
    EXPECT_EQ(u->GetIndex(), 10);
    EXPECT_EQ(tiers, 2);
    EXPECT_EQ(UpgradeGate::Remaining(*u).count(), 300 * Clock::TicksPerSecond);
    EXPECT_EQ(UpgradeGate::SkipGemCost(*u), 2);
    clock.Advance(100);  // 200 of 300 s: ceil(4/3)
    EXPECT_EQ(UpgradeGate::SkipGemCost(*u), 2);
    clock.Advance(60);  // 140 of 300 s: ceil(0.933)
    EXPECT_EQ(UpgradeGate::SkipGemCost(*u), 1);
    clock.Advance(140);
    EXPECT_FALSE(UpgradeGate::IsGated(*u));
    // Nothing cleans up when a timer runs out. IsGated goes by the remaining time and the pending
    // flag, so leftover keys do not gate.
    EXPECT_TRUE(Prefs::HasKey("cooldown buy_GateEnd")) << "the keys stay until the next gate or a reset";
}

TEST_F(GateTest, InTheDelayedBucketTheTierWaitsForTheTimerAndIsClaimedOnce) {
    Bucket("delayed");
    Upgrade* u = MakeUpgrade("delayed buy");
    UpgradePurchaseItem* item = MakeItem(*u);
    Feedback fx = MakeFeedback();
    Frames(1);
    Rich();
    int tiers = 0;
    auto sub = u->onSpecialUpgrade.Subscribe([&](int k) { tiers = k; });
    BuyTo(*item, 4);
    // The first four purchases set off the small burst. It is stopped here, so that playing again
    // below can only come from the payment for the tier.
    fx.small->Stop();
    fx.small->Clear();
    const BigInteger coins = CoinManager::GetCoins();
    const BigInteger price = u->GetCost();
    // Payment and tier part ways here: the coins go now, while the count and the tier event wait
    // for the claim.
    item->Upgrade();
    EXPECT_EQ(u->GetIndex(), 4) << "paid, but the tier waits";
    EXPECT_EQ(CoinManager::GetCoins(), coins - price);
    EXPECT_EQ(tiers, 0);
    EXPECT_TRUE(fx.small->isPlaying()) << "small feedback for the payment";
    EXPECT_FALSE(fx.big->isPlaying());
    EXPECT_TRUE(UpgradeGate::HasPending(*u));

    // The count is still 4, so without the pending check this would sell the same tier a second
    // time.
    item->Upgrade();
    EXPECT_EQ(CoinManager::GetCoins(), coins - price) << "not paid twice";
    item->ClaimPending();
    EXPECT_EQ(u->GetIndex(), 4) << "not before the timer ends";

    // The skip ends the 30 s timer but applies nothing, so the claim on the next line is what
    // raises the count.
    ASSERT_TRUE(UpgradeGate::TrySkip(*u));  // tier 1 skips for free
    item->ClaimPending();
    EXPECT_EQ(u->GetIndex(), 5);
    EXPECT_EQ(tiers, 1);
    EXPECT_TRUE(fx.big->isPlaying());
    EXPECT_FALSE(UpgradeGate::IsGated(*u));
    // The first claim cleared the pending flag, so a repeated call, for example from a double tap,
    // finds nothing to apply.
    item->ClaimPending();
    EXPECT_EQ(u->GetIndex(), 5) << "claimed once";
    BuyTo(*item, 6);
}

// A tier paid and left waiting must survive a bucket change between sessions: applied once,
// never lost, never sold again.
TEST_F(GateTest, APendingTierIsAppliedOnceWhenTheNextSessionsBucketNoLongerDelays) {
    struct Case {
        const char* nextBucket;
        bool cooldownKept;
    };
    int n = 0;
    // Leaving the delayed bucket applies the tier either way. Cooldown also keeps the running
    // timer, while control and an unknown bucket name drop the gate.
    for (const Case& c : {Case{"control", false}, Case{"cooldown", true}, Case{"nonexistent", false}}) {
        SCOPED_TRACE(c.nextBucket);
        Bucket("delayed");
        Upgrade* u = MakeUpgrade("switch " + std::to_string(n++));
        {
            UpgradePurchaseItem* item = MakeItem(*u);
            Frames(1);
            Rich();
            BuyTo(*item, 4);
            item->Upgrade();
            ASSERT_TRUE(UpgradeGate::HasPending(*u));
            ASSERT_EQ(u->GetIndex(), 4);
            // Destroying the item stands for the end of a session: the upgrade and its stored keys
            // stay, and the item made further down has to work from those alone.
            Destroy(&item->gameObject());
            Frames(1);
        }
        clock.Advance(10);  // the 30-second timer still runs
        Bucket(c.nextBucket);
        // Taken after the tier was paid for, so any later change of the balance would be a second
        // payment.
        const BigInteger coins = CoinManager::GetCoins();
        int tiers = 0;
        // Subscribed before the new item is made, since that item raises the tier event while it
        // starts.
        auto sub = u->onSpecialUpgrade.Subscribe([&](int k) { tiers = k; });
        UpgradePurchaseItem* item = MakeItem(*u);
        Frames(1);
        EXPECT_EQ(u->GetIndex(), 5) << "the paid tier is applied when the item starts";
        EXPECT_EQ(tiers, 1);
        EXPECT_EQ(CoinManager::GetCoins(), coins) << "without a second payment";
        EXPECT_FALSE(UpgradeGate::HasPending(*u));
        if (c.cooldownKept) {
            // 10 of the 30 s passed between the sessions, so 20 are left. The switch must neither
            // restart the timer nor drop it.
            EXPECT_EQ(UpgradeGate::Remaining(*u).count(), 20 * Clock::TicksPerSecond) << "the timer goes on as a cooldown";
            item->Upgrade();
            EXPECT_EQ(u->GetIndex(), 5);
            clock.Advance(20);
        } else {
            EXPECT_FALSE(Prefs::HasKey(u->saveName + "_GateEnd"));
        }
        // The sixth purchase works in all three cases, so applying the leftover tier does not
        // leave the upgrade stuck.
        item->Upgrade();
        EXPECT_EQ(u->GetIndex(), 6);
        // Removed so that an item from one case does not react to events of the next.
        Destroy(&item->gameObject());
        Frames(1);
    }
}

TEST_F(GateTest, AStartedItemInTheDelayedBucketLeavesAPendingTierToBeClaimed) {
    Bucket("delayed");
    Upgrade* u = MakeUpgrade("still delayed");
    // Count and gate are set directly, since StartGate neither takes coins nor raises the count.
    // The result looks like a save made after paying for the fifth level.
    Prefs::SetInt(u->saveName, 4);
    UpgradeGate::StartGate(*u, 1);
    MakeItem(*u);
    Frames(1);
    // Were the tier applied at start in this bucket as well, restarting the game would get around
    // the timer.
    EXPECT_EQ(u->GetIndex(), 4);
    EXPECT_TRUE(UpgradeGate::HasPending(*u));
}

TEST_F(GateTest, UnlockBuysOnlyTheNamedPurchaseWithCoins) {
    Bucket("cooldown");
    Upgrade* u = MakeUpgrade("unlock");
    UpgradePurchaseItem* item = MakeItem(*u);
    Frames(1);
    CoinManager::SetCoins(BigInteger(1000));
    // Unlock takes the count at which the purchase is due. At count 0 a request for 1 is ignored,
    // and the request for 0 further down buys at the normal price.
    item->Unlock(1);
    EXPECT_EQ(u->GetIndex(), 0) << "not the next purchase";
    const BigInteger price = u->GetCost();
    item->Unlock(0);
    EXPECT_EQ(u->GetIndex(), 1);
    EXPECT_EQ(CoinManager::GetCoins(), BigInteger(1000) - price);
}

TEST_F(GateTest, TheIncomeUpgradePlaysNoBurst) {
    Upgrade* income = MakeUpgrade("income feedback", true, "Income");
    UpgradePurchaseItem* item = MakeItem(*income);
    Feedback fx = MakeFeedback();
    // Points the feedback at this upgrade as the income one before the first frame. The purchase
    // must still count, just without particles.
    fx.ui->incomeUpgrade.name = "test/income feedback";
    Frames(1);
    Rich();
    item->Upgrade();
    EXPECT_EQ(income->GetIndex(), 1);
    EXPECT_FALSE(fx.small->isPlaying());
    EXPECT_FALSE(fx.big->isPlaying());
}

// Spending the whole balance makes the item unaffordable, which looks for the scene's gem offer:
// without a gem manager that step is skipped and the purchase still counts.
TEST_F(GateTest, ABuyThatEmptiesTheBalanceWorksWithoutAGemManager) {
    Upgrade* u = MakeUpgrade("last coins");
    UpgradePurchaseItem* item = MakeItem(*u);
    Frames(1);
    // A balance equal to the price is enough to buy, and it leaves exactly zero.
    CoinManager::SetCoins(u->GetCost());
    LogCapture log;
    item->Upgrade();
    EXPECT_EQ(u->GetIndex(), 1);
    EXPECT_EQ(CoinManager::GetCoins(), BigInteger(0));
    // Raises the count with an empty balance, so this call applies a level and takes no coins.
    // Paying is the caller's part.
    item->ApplyLevel(true, true);
    EXPECT_EQ(u->GetIndex(), 2);
    item->GemUpgrade();
    EXPECT_EQ(u->GetIndex(), 2) << "no gems to pay with";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    // Not even a warning is expected: a scene without gems is a normal setup for an item, unlike
    // for a paid timer skip.
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

// A plain purchase rings the light clip, the tier-completing one the big clip only.
TEST_F(GateTest, PurchasesRingTheirSoundsThroughTheUiSoundPlayer) {
    auto* audio = CreateGameObject("UI Audio")->AddComponent<UIAudioManager>();
    Feedback f = MakeFeedback();
    f.ui->smallUpgradeClip = "ui/purchase";
    f.ui->bigUpgradeClip = "ui/upgrade_tier";
    Upgrade* u = MakeUpgrade("sounds", true);
    UpgradePurchaseItem* item = MakeItem(*u);
    Frames(1);
    Rich();
    // Counts the sources still playing a clip, so overlapping sounds add up.
    auto played = [&](const std::string& clip) {
        int n = 0;
        for (const auto& s : audio->sources())
            if (s->isPlaying() && s->clip == clip) ++n;
        return n;
    };
    item->Upgrade();
    EXPECT_EQ(played("ui/purchase"), 1);
    EXPECT_EQ(played("ui/upgrade_tier"), 0);
    BuyTo(*item, 5);  // the fifth completes the first tier
    EXPECT_EQ(played("ui/upgrade_tier"), 1);
    // Purchases one to four each ring the light clip on a source of their own, and the fifth adds
    // none. A count of 5 would mean the tier rang both sounds.
    EXPECT_EQ(played("ui/purchase"), 4) << "the tier's purchase has only the big sound";
}
