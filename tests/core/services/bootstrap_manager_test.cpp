// The shipped first scene, with stand-ins for the scenes it hands over to.
#include "core/services/bootstrap_manager.h"

#include "core/experiments/abs_handler.h"
#include "core/flow/animate_timeline.h"
#include "core/services/startup_loading_screen.h"
#include "core/services/tavrol_kit.h"
#include "core/services/voskel_sdk.h"
#include "game/game.h"
#include "platform/analytics.h"
#include "platform/assets.h"
#include "platform/attribution.h"
#include "platform/local/local_ads.h"
#include "platform/local/sdk_events.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_test_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {
// Game time per frame in seconds, and by default real time as well. Events are seen only at frame
// boundaries, which is why the upper time limits below allow 3 * kDt.
constexpr float kDt = 0.05f;

// Runs the start-up with local services and one-object scenes for the Timeline and the eras. SetUp
// has all of it in place before a test calls Boot; loads and launchedAt then record which scenes
// came up and when the first launch scene did.
class BootstrapTest : public UiTest {
protected:
    // Taken before SetUp installs its own list, so that TearDown can put it back.
    std::vector<std::string> savedBuildList;
    std::vector<std::string> loads;
    std::optional<float> launchedAt;  // real time the launch scene loaded
    Subscription onLoaded;

    void SetUp() override {
        UiTest::SetUp();
        RegisterGameTypes();
        Prefs::UseMemory();
        SdkEvents::UseMemory();
        ABsHandler::ResetForTests();
        Analytics::Use(MakeLocalAnalytics());
        Attribution::Use(nullptr);
        // Half a second is far below the five-second minimum. Tests that need another timing call
        // UseAds again, and have to do so before Boot.
        UseAds(LocalAdAnswer::Granted, 0.5f);
        savedBuildList = Scenes::BuildList();
        Assets::InstallSceneSource();
        std::vector<std::string> list{"Bootstrap", "Timeline"};
        Assets::AddScene("Timeline", nlohmann::json::parse(R"({"objects": [{"id": 1, "name": "stand-in Timeline"}]})"));
        // Each era gets a scene, because the stored map decides which one a later launch asks for,
        // and an era is also the fallback when the launch scene cannot be loaded.
        for (std::string_view era : AnimateTimeline::sceneNames) {
            list.emplace_back(era);
            Assets::AddScene(std::string(era), nlohmann::json::parse(R"({"objects": [{"id": 1, "name": "stand-in )" +
                                                                     std::string(era) + R"("}]})"));
        }
        Scenes::SetBuildList(list);
        onLoaded = Scenes::sceneLoaded().Subscribe([this](Scene* s, LoadSceneMode) {
            loads.push_back(s->name());
            // Only the first scene other than Bootstrap sets the time; later loads leave it alone.
            if (s->name() != "Bootstrap" && !launchedAt) launchedAt = Time::realtimeSinceStartup();
        });
    }
    void TearDown() override {
        // The callback captures this fixture, so it is dropped before the world is torn down.
        onLoaded = {};
        World::Reset();
        Ads::Use(nullptr);
        Prefs::UseMemory();
        Assets::ClearCaches();
        Scenes::SetBuildList(savedBuildList);
        UiTest::TearDown();
    }
    static void UseAds(LocalAdAnswer answer, float delay) {
        LocalAdsOptions o;
        o.answer = answer;
        o.answerDelay = delay;
        Ads::Use(MakeLocalAds(o));
    }
    // A failed assertion here returns from Boot only; the calling test still continues.
    static void Boot() { ASSERT_NE(Scenes::LoadSceneNow("Bootstrap"), nullptr); }
    static std::string Active() {
        Scene* s = Scenes::GetActiveScene();
        return s ? s->name() : "";
    }
    static bool Loaded(const char* name) {
        Scene* s = Scenes::GetSceneByName(name);
        return s && s->isLoaded();
    }
    // Frames of kDt game time and `realDt` real time until `seconds` of real time have passed.
    static void RealSeconds(float seconds, float realDt = kDt, float gameDt = kDt) {
        // Rounds instead of cutting off: 4.9 / 0.05 may come out just under 98 in float, and a
        // plain cast would then run 97 frames.
        const int n = static_cast<int>(std::lround(seconds / realDt));
        for (int i = 0; i < n; ++i) Loop::RunFrame(gameDt, realDt);
    }
};
}  // namespace

TEST_F(BootstrapTest, TheFirstSceneHoldsTheServiceTheStartUpAndAVisibleLoadingScreen) {
    Boot();
    Frames(1, kDt);
    ASSERT_NE(TavrolKit::Instance(), nullptr);
    ASSERT_NE(BootstrapManager::Instance(), nullptr);
    auto* screen = FindObjectOfType<StartupLoadingScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->visible());
    EXPECT_EQ(screen->initialSceneName, "Bootstrap");
    EXPECT_TRUE(screen->group()->blocksRaycasts);
    EXPECT_TRUE(screen->group()->interactable);
    EXPECT_EQ(FindObjectsOfType<VoskelSDK>().size(), 0u) << "never both start-ups in one scene";
}

TEST_F(BootstrapTest, FirstLaunchHandsOverToTheTimelineNoEarlierThanFiveRealSeconds) {
    Boot();
    const float began = Time::realtimeSinceStartup();
    // 98 frames bring real time to 4.9 s, with the ads having answered after 0.5 s. The next call
    // ends at 5.4 s, so the hand-over has to fall between the two.
    RealSeconds(4.9f);
    EXPECT_TRUE(TavrolKit::Instance()->ready) << "a fast device: the service was ready long ago";
    EXPECT_FALSE(launchedAt) << "not before the minimum";
    EXPECT_EQ(Prefs::GetInt(BootstrapManager::FirstOpenKey, 0), 0) << "stored only at the hand-over";
    RealSeconds(0.5f);
    ASSERT_TRUE(launchedAt);
    // The small allowance covers the rounding error of adding up many float frame times.
    EXPECT_GE(*launchedAt - began, 5.f - 1e-3f);
    EXPECT_LE(*launchedAt - began, 5.f + 3 * kDt);
    // launchedAt is set as soon as the launch scene loads, so two more frames run before the
    // active scene and the unloading of the first one are checked.
    Frames(2, kDt);
    EXPECT_EQ(Active(), "Timeline");
    EXPECT_EQ(Prefs::GetInt(BootstrapManager::FirstOpenKey, 0), 1);
    EXPECT_FALSE(Loaded("Bootstrap")) << "the first scene is unloaded";
    EXPECT_NE(TavrolKit::Instance(), nullptr) << "the service is kept";
    EXPECT_EQ(FindObjectOfType<StartupLoadingScreen>(), nullptr);
}

TEST_F(BootstrapTest, TheMinimumCountsInRealTimeWhileTheGameIsPausedOrSlowed) {
    // Game time runs at a tenth of real time, and the game is paused for the last part.
    UseAds(LocalAdAnswer::Granted, 0.05f);
    Boot();
    const float began = Time::realtimeSinceStartup();
    // Two real seconds at a tenth speed give 0.2 s of game time, and the 3.2 s that follow give
    // none. Real time thus reaches 5.2 s, past the minimum.
    RealSeconds(2.f, kDt, kDt / 10.f);
    Time::SetTimeScale(0.f);
    RealSeconds(3.2f, kDt, 0.f);
    Time::SetTimeScale(1.f);
    ASSERT_TRUE(launchedAt) << "game time barely moved, real time decided";
    EXPECT_GE(*launchedAt - began, 5.f - 1e-3f);
    // The unscaled clock has also stayed below one second, so a wait based on it instead of real
    // time would not have ended.
    EXPECT_LT(Time::unscaledTime(), 1.f);
}

TEST_F(BootstrapTest, TheHandOverWaitsForTheService) {
    // The ad SDK answers only after 7 s: past the minimum, the hand-over follows the service.
    UseAds(LocalAdAnswer::Granted, 7.f);
    Boot();
    const float began = Time::realtimeSinceStartup();
    RealSeconds(7.f);
    // Two seconds past the minimum, a hand-over that ignored the service would already have
    // happened.
    EXPECT_FALSE(launchedAt);
    RealSeconds(0.5f);
    ASSERT_TRUE(launchedAt);
    EXPECT_GE(*launchedAt - began, 7.f);
    EXPECT_TRUE(TavrolKit::Instance()->ready);
}

TEST_F(BootstrapTest, AServiceThatNeverAnswersHoldsTheStartUpOnlyUpToItsLimit) {
    UseAds(LocalAdAnswer::Silent, 0.5f);
    LogCapture log;
    Boot();
    const float began = Time::realtimeSinceStartup();
    // Stops half a second short of the limit; the next second ends half a second beyond it, so the
    // hand-over is caught between the two.
    RealSeconds(BootstrapManager::kServiceWaitLimit - 0.5f);
    EXPECT_FALSE(launchedAt);
    RealSeconds(1.f);
    ASSERT_TRUE(launchedAt) << "the game goes on without ads";
    EXPECT_LE(*launchedAt - began, BootstrapManager::kServiceWaitLimit + 3 * kDt);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Bootstrap: The ad and SDK service was not ready"), 1);
    Frames(2, kDt);
    EXPECT_EQ(Active(), "Timeline");
    // answer starts as true so that only the callback can make it false, and heard tells a false
    // answer from no call at all.
    bool heard = false, answer = true;
    TavrolKit::Instance()->ShowRewardedAd([&](bool r) {
        heard = true;
        answer = r;
    });
    // No frame runs between the request and this check, so the callback has to come from within
    // ShowRewardedAd.
    EXPECT_TRUE(heard && !answer) << "ads are off: callers hear false at once";
}

TEST_F(BootstrapTest, ALaterLaunchGoesToTheEraOfTheStoredMap) {
    Prefs::SetInt(BootstrapManager::FirstOpenKey, 1);
    // Map 10 leads to Cowboy, and so does map 1 in the Voskel test below.
    Prefs::SetInt("Map", 10);
    Boot();
    RealSeconds(5.5f);
    Frames(2, kDt);
    EXPECT_EQ(Active(), "Cowboy");
    EXPECT_EQ(Prefs::GetInt(BootstrapManager::FirstOpenKey, 0), 1);
    // Looks at the whole load history, because a Timeline that was loaded and then replaced would
    // not show in the active scene.
    EXPECT_EQ(std::count(loads.begin(), loads.end(), "Timeline"), 0);
}

TEST_F(BootstrapTest, ALaunchSceneThatCannotLoadGivesWayAndTheScreenDoesNotHang) {
    Boot();
    BootstrapManager::Instance()->firstOpenSceneName = "Nowhere";  // before its first frame
    LogCapture log;
    RealSeconds(5.5f);
    Frames(2, kDt);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Bootstrap: The launch scene 'Nowhere' could not be loaded"));
    // This test stores no map, and the current era is then Knight.
    EXPECT_EQ(Active(), "Knight") << "the current era instead";
    EXPECT_EQ(FindObjectOfType<StartupLoadingScreen>(), nullptr);
}

TEST(StartupLoadingScreenJump, OneCharacterAtATimeRisesAndFallsInAHalfSine) {
    struct Case {
        int index, count;
        float time, speed, height, expected;
    };
    // By the expected values, time * speed wrapped by count gives a position: its whole part is
    // the jumping character, its fraction the progress along the arc. At 3.25 / 7 s the position
    // is 3.25, so character 3 is a quarter through and stands at 16 * sin(pi / 4), about 11.3. In
    // the wrapped case 12.5 becomes 2.5, the top of character 2's arc.
    const std::vector<Case> cases = {
        {0, 10, 0.f, 7.f, 16.f, 0.f},                            // the arc starts at rest
        {0, 10, 0.5f / 7.f, 7.f, 16.f, 16.f},                    // top of the first character's arc
        {1, 10, 0.5f / 7.f, 7.f, 16.f, 0.f},                     // the others rest meanwhile
        {3, 10, 3.25f / 7.f, 7.f, 16.f, 16.f * 0.70710678f},     // a quarter into the fourth one
        {2, 10, (10.f + 2.5f) / 7.f, 7.f, 16.f, 16.f},           // wrapped: starts over at the first
        {0, 0, 1.f, 7.f, 16.f, 0.f},                             // no characters
        {0, 10, 0.5f / 7.f, 0.f, 16.f, 0.f},                     // no speed
        {0, 10, 0.5f / 7.f, -1.f, 16.f, 0.f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(StartupLoadingScreen::CharacterJump(c.index, c.count, c.time, c.speed, c.height), c.expected, 1e-3f)
            << c.index << " of " << c.count << " at " << c.time;
}

TEST_F(BootstrapTest, TheLabelJumpsOneCharacterAtATimeAlsoWhilePaused) {
    Boot();
    Frames(1, kDt);
    auto* screen = FindObjectOfType<StartupLoadingScreen>();
    ASSERT_NE(screen, nullptr);
    Label* label = screen->loadingTextLabel.Get();
    ASSERT_NE(label, nullptr);
    Time::SetTimeScale(0.f);
    int moments = 0;
    for (int f = 0; f < 20; ++f) {
        Loop::RunFrame(0.03f, 0.03f);
        // The mesh as the screen left it, against the label's own layout.
        const UIMesh& mesh = label->mesh();
        int raised = 0;
        for (const LabelCharacter& ch : label->characters()) {
            // A character with no quad in the mesh has a negative firstVertex, which must not be
            // used as an index.
            if (ch.firstVertex < 0) continue;
            // The quad's bottom-left corner above the glyph's laid-out bottom.
            if (mesh.vertices[static_cast<size_t>(ch.firstVertex)].position.y > ch.box.y + 0.5f) ++raised;
        }
        // None raised is fine as well, since an arc begins and ends at rest.
        EXPECT_LE(raised, 1) << "frame " << f;
        // With at most one character up per frame, the sum is the number of frames in which
        // something was raised.
        moments += raised;
    }
    Time::SetTimeScale(1.f);
    EXPECT_GT(moments, 5) << "the text moves while the game's time is stopped";
    EXPECT_EQ(label->color(), Color::White());
}

TEST_F(BootstrapTest, VoskelStartsAnalyticsAndLoadsTheLaunchSceneDirectly) {
    struct Case {
        int firstOpen;
        const char* expected;
    };
    for (const Case& c : {Case{0, "Timeline"}, Case{1, "Cowboy"}}) {
        // Both launches share one test, so each pass resets the world, the analytics and the
        // settings. The first pass ends with the first-open key stored as 1, which must not decide
        // the second.
        World::Reset();
        Analytics::Use(MakeLocalAnalytics());
        Prefs::UseMemory();
        Prefs::SetInt(BootstrapManager::FirstOpenKey, c.firstOpen);
        Prefs::SetInt("Map", 1);
        Assets::AddScene("VoskelFirst", nlohmann::json::parse(R"({"objects": [{"id": 1, "name": "SDK", "components": [{"type": "VoskelSDK"}]}]})"));
        auto list = Scenes::BuildList();
        list.insert(list.begin(), "VoskelFirst");
        Scenes::SetBuildList(list);
        ASSERT_NE(Scenes::LoadSceneNow("VoskelFirst"), nullptr);
        // Checked before any frame has run, so analytics has to start during the scene load
        // itself.
        EXPECT_TRUE(Analytics::Get().IsInitialized());
        // Two frames are only 0.1 s: this start-up has no five-second minimum to wait out.
        Frames(2, kDt);
        EXPECT_EQ(Active(), c.expected);
        EXPECT_EQ(Prefs::GetInt(BootstrapManager::FirstOpenKey, 0), 1);
        EXPECT_NE(FindObjectOfType<VoskelSDK>(), nullptr) << "kept across the load";
    }
}
