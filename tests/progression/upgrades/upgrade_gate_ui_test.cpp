/*
 * Drives the gate panel on the upgrade cards of the start screen, from the time text up to the
 * buttons. The bucket and the purchase counts are stored first, then Build creates the screen from
 * them, Tap presses its buttons and Frames lets the panel react and play its fades. The panel's
 * state follows the stored gate: Cooldown while a timer runs, Ready when a pending tier has no
 * time left, and Claimed when nothing holds the upgrade.
 */
#include "start_screen_fixture.h"

#include "platform/log.h"
#include "progression/upgrades/upgrade_gate.h"

#include <gtest/gtest.h>

#include <cmath>

using GateState = UpgradeGateUI::GateState;

namespace {
// Rounds to the nearest tick, because a fraction such as 59.99 has no exact double and a plain
// cast could lose a tick.
TimeSpan Seconds(double s) { return TimeSpan(static_cast<int64_t>(std::llround(s * Clock::TicksPerSecond))); }
// A wrong path gives a marker text, so the comparison fails with a readable message instead of a
// null access. An object that is found must carry a Label.
std::string Text(const GameObject* go) { return go ? go->GetComponent<Label>()->text() : "<missing>"; }
}  // namespace

TEST(FormatTime, HoursAndMinutesFromAnHourElseMinutesAndSeconds) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Parts of a second or minute are dropped, not rounded: 5459 s is 1 h 30 min 59 s and shows as
    // 1h 30m. Hours do not roll over into days, so two days and a minute give 48h 01m. Negative
    // times show as zero, and -7200 checks this for a size that would otherwise need the hour
    // format.
    const Case cases[] = {
        {0, "00:00"},       {0.9, "00:00"},       {1, "00:01"},         {95, "01:35"},       {59.99, "00:59"},
        {3599.9, "59:59"},  {3600, "1h 00m"},     {5400, "1h 30m"},     {5459, "1h 30m"},    {18000, "5h 00m"},
        {86400 * 2 + 60, "48h 01m"}, {-5, "00:00"}, {-7200, "00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(UpgradeGateUI::FormatTime(Seconds(c.seconds)), c.text) << c.seconds << " s";
}

TEST_F(StartScreenTest, ACooldownGateShowsItsTimerAndSkipPriceAndHidesWhenItEnds) {
    Bucket("cooldown");
    // With nine bought, the next purchase is the tenth. It completes tier 2, whose gate lasts 300
    // s and costs 2 gems to skip.
    Prefs::SetInt("Firerate Upgrade", 9);
    ASSERT_NE(Build(), nullptr);
    UpgradeGateUI* gate = Gate("Fire Rate");
    GameObject* panel = Child("Fire Rate", "Gate Panel");
    EXPECT_EQ(gate->state, GateState::Claimed);
    EXPECT_FALSE(panel->activeSelf());

    CoinManager::SetCoins(BigInteger(1'000'000));
    Tap(*Child("Fire Rate", "Buy Button"));
    ASSERT_EQ(UpgradeOf("Fire Rate")->GetIndex(), 10);
    EXPECT_EQ(gate->state, GateState::Cooldown);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(Text(Child("Fire Rate", "Gate Panel/Gate Desc")), "Cooling down...");
    EXPECT_EQ(Text(Child("Fire Rate", "Gate Panel/Gate Timer")), "05:00");
    EXPECT_EQ(Text(Child("Fire Rate", "Gate Panel/Skip Button/Skip Paid/Skip Cost")), "2");
    EXPECT_TRUE(Child("Fire Rate", "Gate Panel/Skip Button/Skip Paid")->activeSelf());
    EXPECT_FALSE(Child("Fire Rate", "Gate Panel/Skip Button/Skip Free")->activeSelf());
    EXPECT_TRUE(Child("Fire Rate", "Gate Panel/Skip Button")->activeSelf());
    EXPECT_FALSE(Child("Fire Rate", "Gate Panel/Claim Button")->activeSelf());
    Frames(60);
    EXPECT_FLOAT_EQ(panel->GetComponent<CanvasGroup>()->alpha, 1.f) << "faded in";

    // Frames does not move this clock, so despite the 60 frames above 144.5 s remain, shown as
    // 02:24. The price is 2 * 144.5 / 300 = 0.96, rounded up to 1.
    clock.Advance(155.5);
    Frames(1);
    EXPECT_EQ(Text(Child("Fire Rate", "Gate Panel/Gate Timer")), "02:24");
    EXPECT_EQ(Text(Child("Fire Rate", "Gate Panel/Skip Button/Skip Paid/Skip Cost")), "1");
    auto* slider = Child("Fire Rate", "Gate Panel/Gate Slider")->GetComponent<Slider>();
    // The slider shows the elapsed share, about 0.518 here, so it fills up while the text counts
    // down.
    EXPECT_NEAR(slider->value(), 155.5f / 300.f, 1e-4f);

    // Purchases are refused while the panel covers the card.
    const BigInteger coins = CoinManager::GetCoins();
    // Invokes the click event directly, past the panel that covers the button. The purchase itself
    // must refuse, not just the layout.
    Child("Fire Rate", "Buy Button")->GetComponent<Button>()->onClick.Invoke();
    Frames(1);
    EXPECT_EQ(UpgradeOf("Fire Rate")->GetIndex(), 10);
    EXPECT_EQ(CoinManager::GetCoins(), coins);

    // 155.5 and 144.5 s add up to the full 300, so the timer ends here.
    clock.Advance(144.5);
    Frames(2);
    // The state changes before the panel is gone: the object stays active until its fade has run,
    // which the next frames allow for.
    EXPECT_EQ(gate->state, GateState::Claimed);
    Frames(60);
    EXPECT_FALSE(panel->activeSelf()) << "hidden once the fade ends";
}

TEST_F(StartScreenTest, ADelayedTierBecomesReadyOnASkipAndIsClaimedFromThePanel) {
    Bucket("delayed");
    // The next purchase is the fifth and completes tier 1, the one with a free skip.
    Prefs::SetInt("Gun Upgrade", 4);
    ASSERT_NE(Build(), nullptr);
    CoinManager::SetCoins(BigInteger(1'000'000));
    Upgrade* gun = UpgradeOf("Gun");
    int tiers = 0;
    auto sub = gun->onSpecialUpgrade.Subscribe([&](int k) { tiers = k; });
    Tap(*Child("Gun", "Buy Button"));
    // The coins are spent but the count stays at 4, because the delayed bucket holds the tier back
    // until it is claimed.
    EXPECT_EQ(gun->GetIndex(), 4);
    UpgradeGateUI* gate = Gate("Gun");
    EXPECT_EQ(gate->state, GateState::Cooldown);
    EXPECT_EQ(Text(Child("Gun", "Gate Panel/Gate Desc")), "Upgrading...");
    EXPECT_TRUE(Child("Gun", "Gate Panel/Skip Button/Skip Free")->activeSelf()) << "the first tier skips for free";
    EXPECT_FALSE(Child("Gun", "Gate Panel/Skip Button/Skip Paid")->activeSelf());
    Frames(40);

    // Skipping ends the timer and leaves the tier pending, which is why the panel goes to Ready
    // and not to Claimed.
    Tap(*Child("Gun", "Gate Panel/Skip Button"));
    EXPECT_EQ(gate->state, GateState::Ready);
    EXPECT_EQ(Text(Child("Gun", "Gate Panel/Gate Desc")), "Ready!");
    EXPECT_TRUE(Child("Gun", "Gate Panel/Claim Button")->activeSelf());
    EXPECT_FALSE(Child("Gun", "Gate Panel/Skip Button")->activeSelf());
    EXPECT_FLOAT_EQ(Child("Gun", "Gate Panel/Gate Slider")->GetComponent<Slider>()->value(), 1.f);
    Frames(10);
    EXPECT_GT(Child("Gun", "Gate Panel/Claim Button")->transform().localScale().x, 1.01f) << "the claim button pulses";

    Tap(*Child("Gun", "Gate Panel/Claim Button"));
    EXPECT_EQ(gun->GetIndex(), 5);
    EXPECT_EQ(tiers, 1);
    EXPECT_EQ(gate->state, GateState::Claimed);
}

// A pending flag without a timer: ready to claim where tiers wait, applied where they do not.
TEST_F(StartScreenTest, APendingTierWithoutAnEndIsReadyAtOnceOrAppliedByTheBucket) {
    struct Case {
        const char* bucket;
        GateState state;
        int count;
    };
    // A count of 4 means the tier still waits for a claim, 5 that it was applied while the screen
    // started.
    for (const Case& c : {Case{"delayed", GateState::Ready, 4}, Case{"cooldown", GateState::Claimed, 5},
                          Case{"control", GateState::Claimed, 5}}) {
        SCOPED_TRACE(c.bucket);
        Bucket(c.bucket);
        Prefs::SetInt("Gun Upgrade", 4);
        // Stored before Build, since the cards look for a leftover tier when they start. No end is
        // written, so there is no time to wait for.
        Prefs::SetInt("Gun Upgrade_GatePending", 1);
        ASSERT_NE(Build(), nullptr);
        EXPECT_EQ(Gate("Gun")->state, c.state);
        EXPECT_EQ(UpgradeOf("Gun")->GetIndex(), c.count);
        EXPECT_EQ(Child("Gun", "Gate Panel")->activeSelf(), c.state == GateState::Ready);
        EXPECT_EQ(Child("Gun", "Gate Panel/Claim Button")->activeSelf(), c.state == GateState::Ready);
        // The upgrade is fetched while its card still exists. It outlives the screen, so its gate
        // keys can be cleared after root is destroyed and the next bucket starts without them.
        Upgrade* gun = UpgradeOf("Gun");
        Destroy(root);
        Frames(1);
        UpgradeGate::Clear(*gun);
    }
}

TEST_F(StartScreenTest, APaidSkipWithoutAGemManagerShakesTheSkipButtonAndKeepsTheTimer) {
    Bucket("cooldown");
    // Nine bought makes the next tier the second, whose skip costs gems. Tier 1 would skip for
    // free and not reach the refusal.
    Prefs::SetInt("Gun Upgrade", 9);
    ASSERT_NE(Build(), nullptr);
    CoinManager::SetCoins(BigInteger(1'000'000));
    Tap(*Child("Gun", "Buy Button"));
    ASSERT_EQ(Gate("Gun")->state, GateState::Cooldown);
    Frames(40);
    LogCapture log;
    GameObject* skip = Child("Gun", "Gate Panel/Skip Button");
    Tap(*skip);
    EXPECT_EQ(Gate("Gun")->state, GateState::Cooldown);
    EXPECT_GT(UpgradeGate::Remaining(*UpgradeOf("Gun")).count(), 0);
    EXPECT_TRUE(Tweens::IsTweening(skip)) << "the refused skip shakes its button";
    // Errors alone are counted, because a refused skip does log a warning about the absent gem
    // manager.
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    Frames(30);
    // The shake must end at the rest angle, or each refusal would leave the button a little more
    // tilted.
    EXPECT_FLOAT_EQ(skip->transform().localRotation(), 0.f);
}
