/*
 * Drives LocalAds by running engine frames and compares the order of its notifications with what
 * is expected. The fixture subscribes to the ad events and appends a short word to one shared list
 * as they arrive. The answer comes from the options or, when these leave it open, from a stored
 * preference. Ads must be initialized, then loaded, then shown, with frames in between, because
 * the answers arrive after a delay. In window mode a card with a countdown decides when the reward
 * and the closing come.
 */
#include "platform/local/local_ads.h"

#include "engine_fixture.h"
#include "platform/local/sdk_events.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
constexpr const char* kUnit = "0123456789abcdef";

class LocalAdsTest : public EngineTest {
protected:
    std::vector<std::string> heard;
    // Outlives the ads it listens to: the tests keep their LocalAds in a local, which is destroyed
    // before this list is cleared.
    std::vector<Subscription> subs;

    void SetUp() override {
        EngineTest::SetUp();
        Prefs::UseMemory();
        SdkEvents::UseMemory();
    }
    void TearDown() override {
        // Dropped first, while the engine is still up and the members that the callbacks write to
        // still exist.
        subs.clear();
        EngineTest::TearDown();
        Prefs::UseMemory();
    }
    // An empty answer leaves the choice to the stored preference. Listening starts before the
    // object is handed out, so the caller cannot miss an early notification.
    std::unique_ptr<LocalAds> Make(std::optional<LocalAdAnswer> answer, bool window = false) {
        LocalAdsOptions o;
        o.answer = answer;
        o.window = window;
        // At 60 frames a second this is 30 frames, so a wait of 20 is too short and one of 40 or
        // 60 is enough.
        o.answerDelay = 0.5f;
        o.cardSeconds = 3.f;
        auto ads = std::make_unique<LocalAds>(o);
        Listen(*ads);
        return ads;
    }
    void Listen(Ads& ads) {
        subs.push_back(ads.onInitialized.Subscribe([this] { heard.push_back("initialized"); }));
        subs.push_back(ads.onRewardedAdLoaded.Subscribe([this](const AdInfo&) { heard.push_back("loaded"); }));
        subs.push_back(ads.onRewardedAdLoadFailed.Subscribe([this](const std::string&, const AdError&) { heard.push_back("loadFailed"); }));
        subs.push_back(ads.onRewardedAdDisplayed.Subscribe([this](const AdInfo&) { heard.push_back("displayed"); }));
        subs.push_back(ads.onRewardedAdDisplayFailed.Subscribe([this](const AdError&, const AdInfo&) { heard.push_back("displayFailed"); }));
        subs.push_back(ads.onRewardedAdReceivedReward.Subscribe([this](const AdInfo&) { heard.push_back("reward"); }));
        subs.push_back(ads.onRewardedAdRevenuePaid.Subscribe([this](const AdInfo&) { heard.push_back("revenue"); }));
        subs.push_back(ads.onRewardedAdHidden.Subscribe([this](const AdInfo&) { heard.push_back("hidden"); }));
    }
    // Starts, loads and shows, a second of frames after each call.
    void Cycle(LocalAds& ads) {
        ads.Initialize();
        Frames(60);
        ads.LoadRewardedAd(kUnit);
        Frames(60);
        ads.ShowRewardedAd(kUnit);
        // The show gets 120 frames, two seconds, so its whole sequence can play out.
        Frames(120);
    }
};
using V = std::vector<std::string>;
}  // namespace

TEST_F(LocalAdsTest, EachAnswerPlaysItsOwnSequenceOfNotifications) {
    struct Case {
        LocalAdAnswer answer;
        V expected;
    };
    // Declined differs from Granted only in the missing reward; revenue is still paid for the
    // display. After a failed load the show is still answered, with displayFailed. Silent sends
    // nothing at all, though its calls are recorded below like the others.
    const std::vector<Case> cases = {
        {LocalAdAnswer::Granted, {"initialized", "loaded", "displayed", "revenue", "reward", "hidden"}},
        {LocalAdAnswer::Declined, {"initialized", "loaded", "displayed", "revenue", "hidden"}},
        {LocalAdAnswer::Fail, {"initialized", "loaded", "displayFailed"}},
        {LocalAdAnswer::Unfilled, {"initialized", "loadFailed", "displayFailed"}},
        {LocalAdAnswer::Silent, {}},
    };
    for (const Case& c : cases) {
        // The list, the subscriptions and the recorder outlive one pass of the loop, so they are
        // emptied before the next ads object is made.
        heard.clear();
        subs.clear();
        SdkEvents::UseMemory();
        auto ads = Make(c.answer);
        Cycle(*ads);
        EXPECT_EQ(heard, c.expected) << ToString(c.answer);
        EXPECT_FALSE(ads->IsRewardedAdReady(kUnit)) << ToString(c.answer) << ": a shown ad is used up";
        // Every call is a line, whatever the answer.
        for (const char* call : {"initialize", "loadRewardedAd", "showRewardedAd"})
            EXPECT_EQ(SdkEvents::Calls("ads", call).size(), 1u) << ToString(c.answer) << " " << call;
    }
}

TEST_F(LocalAdsTest, AnswersWaitForTheirDelayAndAnAdIsReadyOnlyForItsUnit) {
    auto ads = Make(LocalAdAnswer::Granted);
    ads->Initialize();
    // 20 frames are 0.33 s, short of the 0.5 s delay; 20 more make 0.67 s.
    Frames(20);
    EXPECT_FALSE(ads->IsInitialized()) << "a third of a second: not yet";
    Frames(20);
    EXPECT_TRUE(ads->IsInitialized());
    ads->LoadRewardedAd(kUnit);
    EXPECT_FALSE(ads->IsRewardedAdReady(kUnit));
    Frames(40);
    EXPECT_TRUE(ads->IsRewardedAdReady(kUnit));
    EXPECT_FALSE(ads->IsRewardedAdReady("ffffffffffffffff"));
}

TEST_F(LocalAdsTest, TheStoredSettingPicksTheAnswerAndABadOneFallsBackToGranted) {
    struct Case {
        const char* stored;
        LocalAdAnswer expected;
        bool warns;
    };
    for (const Case& c : {Case{"", LocalAdAnswer::Granted, false}, Case{"unfilled", LocalAdAnswer::Unfilled, false},
                          Case{"silent", LocalAdAnswer::Silent, false}, Case{"paid", LocalAdAnswer::Granted, true}}) {
        Prefs::UseMemory();
        // An empty entry leaves the key unset, which must give Granted without a warning.
        if (*c.stored) Prefs::SetString(LocalAdsOptions::kAnswerKey, c.stored);
        auto ads = Make(std::nullopt);
        // Capturing starts after construction, so the warning has to come from Answer(). Asking
        // twice shows that the result holds and that a bad value is reported once only.
        LogCapture log;
        EXPECT_EQ(ads->Answer(), c.expected) << c.stored;
        EXPECT_EQ(ads->Answer(), c.expected) << c.stored;
        EXPECT_EQ(log.Count(LogLevel::Warning, "Ads: Stored LocalAdsAnswer"), c.warns ? 1 : 0) << c.stored;
    }
    Prefs::SetString(LocalAdsOptions::kAnswerKey, "fail");
    auto forced = Make(LocalAdAnswer::Declined);
    EXPECT_EQ(forced->Answer(), LocalAdAnswer::Declined) << "the process's answer wins over the stored one";
}

// The card runs for 3 s, or 180 frames. After 60 frames about 2 s are left, after 210 the reward
// has been paid but the card is still up, and by 360 it has closed itself.
TEST_F(LocalAdsTest, InAWindowTheCardCountsDownPaysAndClosesByItself) {
    auto ads = Make(LocalAdAnswer::Granted, true);
    ads->Initialize();
    Frames(60);
    ads->LoadRewardedAd(kUnit);
    Frames(60);
    // Drops "initialized" and "loaded", so that the checks below cover the show alone.
    heard.clear();
    ads->ShowRewardedAd(kUnit);
    GameObject* card = FindGameObject("Local Ad Card");
    ASSERT_NE(card, nullptr) << "shown at once";
    EXPECT_EQ(heard, (V{"displayed", "revenue"}));
    EXPECT_NE(FindGameObject("Close"), nullptr);
    Frames(60);
    const Label* countdown = FindGameObject("Countdown")->GetComponent<Label>();
    EXPECT_NE(countdown->text().find("Reward in 2"), std::string::npos) << countdown->text();
    Frames(150);
    EXPECT_EQ(heard, (V{"displayed", "revenue", "reward"})) << "paid when the countdown ends";
    Frames(150);
    EXPECT_EQ(heard, (V{"displayed", "revenue", "reward", "hidden"})) << "the card does not stay up forever";
    Frames(1);
    EXPECT_EQ(FindGameObject("Local Ad Card"), nullptr);
    EXPECT_FALSE(ads->IsShowing());
}

TEST_F(LocalAdsTest, ClosingTheCardEarlyForfeitsTheReward) {
    auto ads = Make(LocalAdAnswer::Granted, true);
    ads->Initialize();
    Frames(60);
    ads->LoadRewardedAd(kUnit);
    Frames(60);
    heard.clear();
    ads->ShowRewardedAd(kUnit);
    Frames(30);
    ads->CloseCard();
    ads->CloseCard();  // a second press does nothing more
    // Five seconds, well past the 3 s countdown, so a reward or a second "hidden" arriving late
    // would be heard. Revenue stays in the list because it is paid on display.
    Frames(300);
    EXPECT_EQ(heard, (V{"displayed", "revenue", "hidden"}));
}
