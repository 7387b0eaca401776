/*
 * Tests the service that starts the ad, attribution and analytics SDKs and shows rewarded ads. A
 * local ad backend answers each request after half a second in a chosen way, while the calls made
 * to the SDKs are recorded. A typical test installs a backend, creates the kit, steps frames until
 * an ad is loaded, changes the backend's answer, shows the ad and checks the caller's callback
 * along with the record. The backend must be installed before the kit is made, and time passes
 * only through the frames a test runs.
 */
#include "core/services/tavrol_kit.h"

#include "core/experiments/abs_handler.h"
#include "engine_fixture.h"
#include "game/game.h"
#include "platform/analytics.h"
#include "platform/attribution.h"
#include "platform/local/local_ads.h"
#include "platform/local/sdk_events.h"
#include "platform/settings.h"
#include "platform/time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {
constexpr float kDt = 0.05f;  // frame times that add up exactly enough for second-long waits

class TavrolKitTest : public EngineTest {
protected:
    // Not owned: the backend belongs to Ads once Use has handed it over. The pointer is good until
    // the next Use, or until TearDown replaces the backend.
    LocalAds* ads = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
        Prefs::UseMemory();
        SdkEvents::UseMemory();
        ABsHandler::ResetForTests();
        Analytics::Use(MakeLocalAnalytics());
        Attribution::Use(nullptr);
        // Analytics, attribution and ads all get their backends before a test makes a kit, because
        // creating one already starts attribution and analytics.
        Use(LocalAdAnswer::Granted);
    }
    void TearDown() override {
        // The world goes first, so the kits are gone before the backend they use is replaced.
        EngineTest::TearDown();
        Ads::Use(nullptr);
        SdkEvents::UseMemory();
    }
    void Use(LocalAdAnswer answer) {
        LocalAdsOptions o;
        o.answer = answer;
        o.answerDelay = 0.5f;
        auto backend = std::make_unique<LocalAds>(o);
        // Taken before the move, after which the unique_ptr is empty.
        ads = backend.get();
        Ads::Use(std::move(backend));
    }
    TavrolKit* Make() {
        GameObject* go = CreateGameObject("TavrolKit");
        go->SetActive(false);
        auto* kit = go->AddComponent<TavrolKit>();
        // Set while the object is inactive, so the kit sees it when activation runs its creation
        // code.
        kit->_persistent = true;
        go->SetActive(true);
        return kit;
    }
    // A kit that has started its SDKs and holds a loaded ad.
    TavrolKit* MakeReady() {
        TavrolKit* kit = Make();
        // 40 frames of 0.05 s are 2 s. That covers the first few start-up frames, the SDK's
        // half-second start and another half second for the ad to load.
        Frames(40, kDt);
        EXPECT_TRUE(kit->ready);
        EXPECT_TRUE(kit->IsRewardedAdReady());
        return kit;
    }
    static std::vector<std::string> Calls(const char* sdk) {
        std::vector<std::string> out;
        for (const auto& c : SdkEvents::Calls(sdk)) out.push_back(c["call"].get<std::string>());
        return out;
    }
};

// What a caller's callback heard.
struct Heard {
    int calls = 0;
    std::optional<bool> last;
    std::function<void(bool)> Callback() {
        return [this](bool r) {
            ++calls;
            last = r;
        };
    }
};
}  // namespace

// The delay is 2 to the power of the attempt, in seconds: attempt 5 gives 32, attempt 6 gives 64,
// and it stays there. Attempt 1000 guards the cap, since 2 to the power of 1000 does not fit in a
// float.
TEST(TavrolKitRetry, DelaysDoubleFromTwoAndStopAtSixtyFour) {
    const std::vector<std::pair<int, float>> cases = {{1, 2.f}, {2, 4.f}, {3, 8.f}, {4, 16.f}, {5, 32.f},
                                                      {6, 64.f}, {7, 64.f}, {20, 64.f}, {1000, 64.f}};
    for (auto [attempt, delay] : cases) EXPECT_FLOAT_EQ(TavrolKit::RetryDelay(attempt), delay) << attempt;
}

TEST_F(TavrolKitTest, CreationSetsUpTheTestsThenAttributionThenAnalytics) {
    TavrolKit* kit = Make();
    ASSERT_TRUE(kit->_persistent);
    // Only the lengths are pinned, so other ids of the same length pass.
    EXPECT_EQ(kit->rvAdUnitId.size(), 16u) << "the build's ad unit";
    EXPECT_EQ(kit->attributionAppToken.size(), 12u) << "the build's app token";
    const auto& all = SdkEvents::Recorded();
    // -1 means "not found" and is caught by the assertions below. For the event fields the first
    // occurrence counts, for the two SDK starts the last, so the fields only need to be set once
    // before attribution starts.
    int fields = -1, start = -1, init = -1;
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        const std::string call = all[i]["call"];
        if (call == "setGlobalCustomEventFields" && fields < 0) fields = i;
        if (all[i]["sdk"] == "attribution" && call == "start") start = i;
        if (all[i]["sdk"] == "analytics" && call == "initialize") init = i;
    }
    ASSERT_GE(fields, 0);
    ASSERT_GE(start, 0);
    ASSERT_GE(init, 0);
    EXPECT_LT(fields, start);
    EXPECT_LT(start, init);
    EXPECT_EQ(SdkEvents::Calls("attribution", "start")[0]["appToken"], kit->attributionAppToken);
    EXPECT_EQ(SdkEvents::Calls("attribution", "start")[0]["environment"], "sandbox");
    EXPECT_TRUE(Calls("ads").empty()) << "the ad SDK starts in the routine, not at creation";
}

TEST_F(TavrolKitTest, StartUpRoutineReportsProgressAndBecomesReadyWhenTheAdSdkAnswers) {
    TavrolKit* kit = Make();
    EXPECT_FALSE(kit->ready);
    // The routine moves one step per frame: 0.05 in the first, 0.35 in the second, the ad SDK's
    // start in the third. An extra wait in the routine would shift all these checks.
    Frames(1, kDt);
    EXPECT_EQ(kit->sdkInitializationStatus, "Preparing services...");
    EXPECT_FLOAT_EQ(kit->sdkInitializationProgress, 0.05f);
    Frames(1, kDt);
    EXPECT_EQ(kit->sdkInitializationStatus, "Waiting for ads...");
    EXPECT_FLOAT_EQ(kit->sdkInitializationProgress, 0.35f);
    Frames(1, kDt);
    EXPECT_EQ(Calls("ads"), std::vector<std::string>{"initialize"});
    EXPECT_FALSE(kit->ready) << "not before the SDK reports its start";
    // 12 frames are 0.6 s, just past the backend's 0.5 s answer. The first load request must fall
    // within the same stretch.
    Frames(12, kDt);
    EXPECT_TRUE(kit->ready);
    EXPECT_EQ(kit->sdkInitializationStatus, "Ready");
    EXPECT_FLOAT_EQ(kit->sdkInitializationProgress, 1.f);
    EXPECT_EQ(SdkEvents::Calls("ads", "loadRewardedAd").size(), 1u);
    EXPECT_EQ(SdkEvents::Calls("ads", "loadRewardedAd")[0]["adUnitId"], kit->rvAdUnitId);
    EXPECT_EQ(SdkEvents::Calls("analytics", "subscribeToAdImpressions").size(), 1u);
}

TEST_F(TavrolKitTest, EveryOutcomeCallsTheCallerBackExactlyOnce) {
    struct Case {
        LocalAdAnswer answer;  // in force when the ad is shown
        bool expected;
    };
    const std::vector<Case> cases = {{LocalAdAnswer::Granted, true},
                                     {LocalAdAnswer::Declined, false},
                                     {LocalAdAnswer::Fail, false},
                                     {LocalAdAnswer::Silent, false}};
    // Every round loads its ad under Granted, since otherwise there would be nothing to show, and
    // switches to the answer under test just before showing. The outcome then depends on the
    // showing alone.
    for (const Case& c : cases) {
        World::Reset();
        Use(LocalAdAnswer::Granted);
        TavrolKit* kit = MakeReady();
        ads->SetAnswer(c.answer);
        Heard heard;
        kit->ShowRewardedAd(heard.Callback());
        EXPECT_EQ(heard.calls, 0) << ToString(c.answer) << ": not before the ad has answered";
        // Past the longest wait: a silent ad is given up on after kShowTimeout.
        Loop::RunFrames(static_cast<int>(TavrolKit::kShowTimeout / 0.5f) + 4, 0.5f);
        EXPECT_EQ(heard.calls, 1) << ToString(c.answer);
        EXPECT_EQ(heard.last, c.expected) << ToString(c.answer);
        EXPECT_FALSE(kit->IsShowingAd()) << ToString(c.answer);
        // With the stored callback cleared, a late notification has nobody left to call.
        EXPECT_EQ(kit->rewardedAdFinishedCallback, nullptr) << ToString(c.answer);
    }
}

TEST_F(TavrolKitTest, WithoutAnAdTheCallerHearsFalseAtOnceAndNothingIsShown) {
    // Before the SDK has started.
    TavrolKit* kit = Make();
    // No frame has run since Make, so the ad SDK has not been started. The refusal has to come
    // inside ShowRewardedAd itself, because the callback is checked directly after it.
    Heard early;
    kit->ShowRewardedAd(early.Callback());
    EXPECT_EQ(early.calls, 1);
    EXPECT_EQ(early.last, false);
    kit->ShowRewardedAd();  // no callback: nothing to call, nothing shown
    EXPECT_TRUE(SdkEvents::Calls("ads", "showRewardedAd").empty());

    // Ready, but no ad filled.
    World::Reset();
    // The unfilled backend goes in before the new kit exists, so that its very first load already
    // fails. The earlier kit died with the reset.
    Use(LocalAdAnswer::Unfilled);
    kit = Make();
    Frames(40, kDt);
    ASSERT_TRUE(kit->ready);
    ASSERT_FALSE(kit->IsRewardedAdReady());
    Heard unfilled;
    kit->ShowRewardedAd(unfilled.Callback());
    EXPECT_EQ(unfilled.calls, 1);
    EXPECT_EQ(unfilled.last, false);
    EXPECT_TRUE(SdkEvents::Calls("ads", "showRewardedAd").empty());
}

TEST_F(TavrolKitTest, ASecondShowWhileOneIsOnScreenIsRefusedAndTheFirstCallerStillHearsOnce) {
    TavrolKit* kit = MakeReady();
    Heard first, second;
    kit->ShowRewardedAd(first.Callback());
    ASSERT_TRUE(kit->IsShowingAd());
    // The refused call must leave the first caller's stored callback alone. If it replaced it, the
    // first caller would never hear and the second would hear twice.
    kit->ShowRewardedAd(second.Callback());
    EXPECT_EQ(second.calls, 1) << "the second caller hears at once";
    EXPECT_EQ(second.last, false);
    EXPECT_EQ(first.calls, 0);
    Frames(40, kDt);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.last, true) << "the first ad still pays";
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(SdkEvents::Calls("ads", "showRewardedAd").size(), 1u);
}

TEST_F(TavrolKitTest, ClosingBeforeTheRewardGivesFalseAndARewardBeforeTheCloseGivesTrue) {
    TavrolKit* kit = MakeReady();
    const AdInfo info{kit->rvAdUnitId, "Net", "", 0.01};
    // Driven by hand: the backend never answers, the test plays the SDK's notifications.
    ads->SetAnswer(LocalAdAnswer::Silent);
    Heard closedEarly;
    kit->ShowRewardedAd(closedEarly.Callback());
    // Closing without a reward settles the result as false. The reward that follows must neither
    // call the caller again nor change the answer.
    ads->onRewardedAdHidden.Invoke(info);
    ads->onRewardedAdReceivedReward.Invoke(info);  // too late for that ad
    EXPECT_EQ(closedEarly.calls, 1);
    EXPECT_EQ(closedEarly.last, false);

    // One load from start-up and one from the close. No frame has run in between, so the request
    // is made directly in the close handler.
    EXPECT_EQ(SdkEvents::Calls("ads", "loadRewardedAd").size(), 2u) << "a new ad was requested after the close";

    World::Reset();
    Use(LocalAdAnswer::Granted);
    kit = MakeReady();
    ads->SetAnswer(LocalAdAnswer::Silent);
    Heard rewarded;
    kit->ShowRewardedAd(rewarded.Callback());
    // A flag left over from an earlier ad would turn an early close into a paid one.
    EXPECT_FALSE(kit->rewardGranted) << "cleared for each show";
    ads->onRewardedAdReceivedReward.Invoke(info);
    ads->onRewardedAdHidden.Invoke(info);
    ads->onRewardedAdHidden.Invoke(info);  // a repeated close calls nobody twice
    EXPECT_EQ(rewarded.calls, 1);
    EXPECT_EQ(rewarded.last, true);
}

TEST_F(TavrolKitTest, LoadFailuresRetryAfterGrowingDelaysAndASuccessResetsThem) {
    Use(LocalAdAnswer::Unfilled);
    TavrolKit* kit = Make();
    // Game time of every load request.
    std::vector<float> at;
    size_t seen = 0;
    auto collect = [&] {
        const auto loads = SdkEvents::Calls("ads", "loadRewardedAd");
        // Loads are noticed after the frame that made them, so each time is accurate to about a
        // frame. The tolerance of two frames, 0.1 s, in the comparison below allows for that.
        for (; seen < loads.size(); ++seen) at.push_back(Time::time());
    };
    // About 6000 frames. Eight loads need the seven delays, 190 s in all, plus seven half-second
    // answers, so roughly 194 s; 300 s leaves room to spare.
    for (int i = 0; i < static_cast<int>(300.f / kDt); ++i) {
        Frames(1, kDt);
        collect();
    }
    ASSERT_GE(at.size(), 8u);
    // Each failure answers 0.5 s after its load; the next load follows the retry delay later.
    const std::vector<float> delays = {2.f, 4.f, 8.f, 16.f, 32.f, 64.f, 64.f};
    // The first gap should be 0.5 + 2 = 2.5 s, the last two 0.5 + 64 = 64.5 s each.
    for (size_t i = 0; i < delays.size(); ++i)
        EXPECT_NEAR(at[i + 1] - at[i], 0.5f + delays[i], 2 * kDt) << "retry " << i + 1;
    EXPECT_GE(kit->retryAttempt, 7);

    ads->SetAnswer(LocalAdAnswer::Granted);
    // The switch may come anywhere within a 64 s wait. 70 s covers the whole wait and the
    // half-second answer, so one filled load is certain to arrive.
    Frames(static_cast<int>(70.f / kDt), kDt);
    EXPECT_EQ(kit->retryAttempt, 0) << "a filled load resets the count";
    EXPECT_TRUE(kit->IsRewardedAdReady());
}

TEST_F(TavrolKitTest, EveryCloseOrDisplayFailureRequestsTheNextAd) {
    // Silent is left out, as it produces neither a close nor a display failure.
    for (LocalAdAnswer answer : {LocalAdAnswer::Granted, LocalAdAnswer::Declined, LocalAdAnswer::Fail}) {
        World::Reset();
        SdkEvents::UseMemory();
        Use(LocalAdAnswer::Granted);
        TavrolKit* kit = MakeReady();
        ads->SetAnswer(answer);
        kit->ShowRewardedAd();
        Frames(40, kDt);
        // One load from start-up and one after the show. The record is restarted for each answer,
        // so the count does not build up over the rounds.
        EXPECT_EQ(SdkEvents::Calls("ads", "loadRewardedAd").size(), 2u) << ToString(answer);
    }
}

TEST_F(TavrolKitTest, RevenueGoesToAttributionInDollarsWithTheImpressionsDetails) {
    TavrolKit* kit = MakeReady();
    kit->ShowRewardedAd();
    Frames(40, kDt);
    const auto reports = SdkEvents::Calls("attribution", "trackAdRevenue");
    // One impression must give one report; a handler subscribed twice would count the revenue
    // double.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["currency"], "USD");
    EXPECT_EQ(reports[0]["source"], std::string(Ads::Get().MediationSource()));
    EXPECT_EQ(reports[0]["adUnit"], kit->rvAdUnitId);
    EXPECT_EQ(reports[0]["network"], "LocalNetwork");
    EXPECT_GT(reports[0]["revenue"].get<double>(), 0.0);
    EXPECT_EQ(SdkEvents::Calls("analytics", "addAdImpression").size(), 1u) << "analytics hears the impression too";
}

TEST_F(TavrolKitTest, ASecondServiceDestroysItselfAndTheFirstKeepsItsCallbacks) {
    TavrolKit* kit = MakeReady();
    TavrolKit* again = TavrolKit::CreateService();
    EXPECT_EQ(again, kit) << "the service made for a late start is the one that exists";
    GameObject* dup = CreateGameObject("TavrolKit 2");
    dup->SetActive(false);
    dup->AddComponent<TavrolKit>()->_persistent = true;
    dup->SetActive(true);
    Frames(2, kDt);
    EXPECT_EQ(TavrolKit::Instance(), kit);
    // The duplicate must bow out before it starts any SDK, or the install would be reported to
    // attribution twice.
    EXPECT_EQ(SdkEvents::Calls("attribution", "start").size(), 1u);
    Heard h;
    // Shows that removing the duplicate did not disturb the first kit's ad handlers: had they been
    // dropped or doubled, the caller would not hear exactly once from this ad.
    kit->ShowRewardedAd(h.Callback());
    Frames(40, kDt);
    EXPECT_EQ(h.calls, 1);
}
