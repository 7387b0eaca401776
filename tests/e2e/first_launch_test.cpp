// The first launch on an empty data folder, through the game's own start-up.
#include "core/experiments/abs_handler.h"
#include "game/game.h"
#include "platform/analytics.h"
#include "platform/local/local_analytics.h"
#include "platform/local/sdk_events.h"
#include "platform/files.h"
#include "platform/scene.h"
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
// A file that cannot be opened gives an empty string, which the JSON parser then rejects, so a
// missing settings file still fails the test.
std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

TEST(FirstLaunch, WritesTheSaveFileDrawsTheBucketsAndReportsThemBeforeAnalyticsStarts) {
    // The process id keeps test processes running side by side out of each other's folders.
    auto dir = std::filesystem::temp_directory_path() / ("ragwalk-first-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // A fresh process's state: start-up hooks not yet run, no buckets drawn, analytics not started.
    Scenes::ResetStartupForTests();
    ABsHandler::ResetForTests();
    Analytics::Use(MakeLocalAnalytics());
    // Sends the SDK calls to a file, which is read back below to check their order.
    SdkEvents::UseFile();
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.scene = "TestLevel";
    o.frames = 5;
    ASSERT_EQ(RunGame(o), 0);

    EXPECT_TRUE(std::filesystem::exists(dir / "PersistentData.data"));
    EXPECT_FALSE(std::filesystem::exists(dir / "PersistentData.data.tmp"));

    auto settings = nlohmann::json::parse(Slurp(dir / "settings.json"));
    EXPECT_EQ(settings["ints"]["absInitialized"], 1);
    // Only the presence of each key is checked; which bucket was drawn is left open.
    for (const char* key : {"EnemyDroppingCoin", "MachineGunFireFix", "AimLineAllMapsV2", "UpgradePresentation",
                            "WeaponsVisualUpgradesAB", "HigherRewardIncentive", "ShardDropOnboarding", "CombatControls",
                            "UpgradeGateV1"})
        EXPECT_TRUE(settings["strings"].contains(key)) << key;

    // One JSON object per line; the global fields come before the initialisation.
    std::istringstream lines(Slurp(dir / "sdk-events.jsonl"));
    std::string line;
    // Line numbers of the first matching calls, with -1 for not seen yet.
    int fieldsAt = -1, initAt = -1, n = 0;
    while (std::getline(lines, line)) {
        auto j = nlohmann::json::parse(line);
        if (j["sdk"] == "analytics") {
            const std::string call = j["call"];
            if (call.find("GlobalCustomEventFields") != std::string::npos && fieldsAt < 0) fieldsAt = n;
            // Leaving out the first letter and the ending matches either case and both spellings
            // of the word.
            if (call.find("nitiali") != std::string::npos && initAt < 0) initAt = n;
        }
        // Lines of other SDKs are counted too, so both positions are on the same scale.
        ++n;
    }
    // Without this check a missing fields call would stay at -1 and pass as the earlier one.
    ASSERT_GE(fieldsAt, 0);
    ASSERT_GE(initAt, 0);
    EXPECT_LT(fieldsAt, initAt);
    std::filesystem::remove_all(dir);
    Files::SetDataDir({});
}
