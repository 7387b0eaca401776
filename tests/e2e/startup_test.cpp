// The game as launched without --scene: the first scene, its loading screen, the hand-over.
#include "core/experiments/abs_handler.h"
#include "core/services/startup_loading_screen.h"
#include "core/services/tavrol_kit.h"
#include "game/game.h"
#include "platform/analytics.h"
#include "platform/attribution.h"
#include "platform/files.h"
#include "platform/local/local_analytics.h"
#include "platform/local/sdk_events.h"
#include "platform/log.h"
#include "platform/loop.h"
#include "platform/object.h"
#include "platform/scene.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace {
// Reads in binary, so the text comes back byte for byte. A file that can't be opened gives an
// empty string, which the callers' JSON parsing then rejects by throwing.
std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A fresh process's state: start-up hooks not yet run, no buckets drawn, no SDK started.
void FreshProcess() {
    // The tests of one executable share its static state, so each test calls this before it starts
    // the game; otherwise hooks or buckets left by an earlier start would carry over.
    Scenes::ResetStartupForTests();
    ABsHandler::ResetForTests();
    Analytics::Use(MakeLocalAnalytics());
    Attribution::Use(nullptr);
    // Events go to a file here because the first test reads them back from sdk-events.jsonl in its
    // data folder.
    SdkEvents::UseFile();
}

// The summary is on by default since RunWithSummary parses it; a test that steps the loop by hand
// can turn it off.
GameOptions Headless(const TempDir& dir, int frames) {
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.path().string();
    o.frames = frames;
    o.summary = true;
    return o;
}

// Runs the executable's loop; returns the --summary object it printed.
nlohmann::json RunWithSummary(const GameOptions& o) {
    // The summary arrives on standard output, so the capture has to begin before the run and end
    // before parsing.
    testing::internal::CaptureStdout();
    const int status = RunGame(o);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    // With exceptions off, output that isn't JSON gives a discarded value; the caller's is_object
    // check catches it.
    return nlohmann::json::parse(out, nullptr, false);
}
}  // namespace

TEST(StartUp, TheFirstLaunchShowsTheLoadingScreenStoresFirstOpenAndLandsOnTheTimeline) {
    TempDir dir("ragwalk-startup");
    FreshProcess();
    GameOptions o = Headless(dir, 360);
    std::string error;
    LogCapture log;
    ASSERT_TRUE(StartGame(o, error)) << error;
    ASSERT_NE(Scenes::GetActiveScene(), nullptr);
    EXPECT_EQ(Scenes::GetActiveScene()->name(), Scenes::BuildList().front()) << "build index 0";
    Loop::RunFrames(10);
    auto* screen = FindObjectOfType<StartupLoadingScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->visible());
    // Together with the ten frames above this makes 360, by which time the loading screen must
    // have handed over.
    Loop::RunFrames(350);
    EXPECT_EQ(GameSummary()["scene"], "Timeline");
    ASSERT_NE(TavrolKit::Instance(), nullptr);
    EXPECT_TRUE(TavrolKit::Instance()->ready);
    StopGame();

    const auto settings = nlohmann::json::parse(Slurp(dir / "settings.json"));
    EXPECT_EQ(settings["ints"]["FirstOpen"], 1);
    EXPECT_EQ(settings["ints"]["absInitialized"], 1);
    // The long analytics lines go to the SDK file and the debug log, not the player's terminal.
    EXPECT_EQ(log.Count(LogLevel::Info, "setGlobalCustomEventFields"), 0);
    EXPECT_EQ(log.Count(LogLevel::Debug, "setGlobalCustomEventFields"), 1);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    std::istringstream lines(Slurp(dir / "sdk-events.jsonl"));
    std::string line;
    std::vector<std::string> calls;
    // Each line is a JSON object of its own, reduced to a name such as "ads.initialize"; the order
    // in the file is the order of the calls.
    while (std::getline(lines, line)) {
        const auto j = nlohmann::json::parse(line);
        calls.push_back(j["sdk"].get<std::string>() + "." + j["call"].get<std::string>());
    }
    // Gives the index of the first such call. A call that was not made gets calls.size(), one past
    // the last index, which is what the assertion below compares against.
    auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    ASSERT_LT(at("ads.onInitialized"), static_cast<long>(calls.size()));
    EXPECT_LT(at("analytics.setGlobalCustomEventFields"), at("attribution.start"));
    EXPECT_LT(at("attribution.start"), at("analytics.initialize"));
    EXPECT_LT(at("analytics.initialize"), at("ads.initialize"));
    EXPECT_LT(at("ads.onInitialized"), at("ads.loadRewardedAd"));
    // The data folder is shared by the whole process, so it is reset before this test's folder
    // goes out of scope.
    Files::SetDataDir({});
}

TEST(StartUp, ALaterLaunchWithMapTenLandsOnTheCowboyEra) {
    TempDir dir("ragwalk-startup2");
    // Written before the start, so the game finds FirstOpen already stored and takes map 10 from
    // the settings instead of beginning as a first launch.
    dir.Write("settings.json", R"({"ints": {"FirstOpen": 1, "Map": 10}, "floats": {}, "strings": {}})");
    FreshProcess();
    const auto summary = RunWithSummary(Headless(dir, 360));
    ASSERT_TRUE(summary.is_object());
    EXPECT_EQ(summary["scene"], "Cowboy");
    EXPECT_EQ(summary["round"]["map"], 10);
    Files::SetDataDir({});
}

TEST(StartUp, AStartAtANamedSceneStillHasTheService) {
    TempDir dir("ragwalk-startup3");
    FreshProcess();
    GameOptions o = Headless(dir, 60);
    // Naming a scene bypasses the usual first scene, so this shows that the service does not
    // depend on passing through it.
    o.scene = "TestLevel";
    o.ads = "unfilled";
    o.summary = false;
    std::string error;
    ASSERT_TRUE(StartGame(o, error)) << error;
    Loop::RunFrames(90);
    TavrolKit* kit = TavrolKit::Instance();
    ASSERT_NE(kit, nullptr);
    EXPECT_TRUE(kit->ready);
    EXPECT_FALSE(kit->IsRewardedAdReady()) << "--ads unfilled: no ad fills";
    // At least one load has failed and been counted within the 90 frames; the exact number is left
    // open because it depends on the retry timing.
    EXPECT_GE(kit->retryAttempt, 1);
    StopGame();
    Files::SetDataDir({});
}
