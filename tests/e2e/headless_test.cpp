// The executable's headless path on the shipped scenes: no display, real assets.
#include "game/game.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/loop.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/scene.h"

#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {
// Makes an empty folder named after the test and the process id. Leftovers are cleared first, and
// removing a folder that does not exist is no error. The caller deletes it when done.
std::filesystem::path TempDir(const char* name) {
    auto d = std::filesystem::temp_directory_path() / (std::string("ragwalk-e2e-") + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}
}  // namespace

// Goes through RunGame, which starts the game, runs the requested frames and returns an exit code.
TEST(HeadlessRun, TestLevelRendersAScreenshotWithTheScene) {
    auto dir = TempDir("shot");
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.scene = "TestLevel";
    o.frames = 30;
    o.screenshot = (dir / "out.png").string();
    o.summary = false;
    ASSERT_EQ(RunGame(o), 0);
    ASSERT_TRUE(std::filesystem::exists(o.screenshot));
    // Decoding the file proves that it is a real image, not just that something was written.
    SDL_Surface* s = IMG_Load(o.screenshot.c_str());
    ASSERT_NE(s, nullptr);
    // No size is set in the options above, so this also pins the default of 1280 by 592.
    EXPECT_EQ(s->w, 1280);
    EXPECT_EQ(s->h, 592);
    SDL_FreeSurface(s);
    std::filesystem::remove_all(dir);
    Files::SetDataDir({});
}

TEST(HeadlessRun, StartGameLoadsTheSceneAndSummaryNamesIt) {
    auto dir = TempDir("summary");
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.scene = "TestLevel";
    std::string error;
    // Capturing begins before the start, so warnings raised while the scene loads are counted too.
    LogCapture log;
    ASSERT_TRUE(StartGame(o, error)) << error;
    Loop::RunFrames(10);
    auto j = GameSummary();
    EXPECT_EQ(j["scene"], "TestLevel");
    // Exactly the ten frames run above, so starting the game must not add any to the count.
    EXPECT_EQ(j["frames"], 10);
    EXPECT_NE(FindGameObject("Main Camera"), nullptr);
    EXPECT_FALSE(Graphics::Backend()->LastFrame().empty());
    EXPECT_EQ(log.Count(LogLevel::Warning), 0) << "the shipped scene loads cleanly";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    // The game is stopped before its data folder is deleted.
    StopGame();
    std::filesystem::remove_all(dir);
    Files::SetDataDir({});
}

TEST(HeadlessRun, UnknownSceneIsAClearError) {
    auto dir = TempDir("unknown");
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.scene = "Nowhere";
    std::string error;
    EXPECT_FALSE(StartGame(o, error));
    // The message must quote the name as it was given, so a typing mistake can be spotted.
    EXPECT_NE(error.find("unknown scene 'Nowhere'"), std::string::npos);
    EXPECT_NE(error.find("Knight"), std::string::npos) << "the valid names are listed: " << error;
    // Called even though the start failed, to clear whatever had already been set up.
    StopGame();
    std::filesystem::remove_all(dir);
    Files::SetDataDir({});
}

TEST(HeadlessRun, ASceneNameInAnotherCaseIsTakenWhenOnlyOneMatches) {
    auto dir = TempDir("case");
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.scene = "knIGHT";
    std::string error;
    ASSERT_TRUE(StartGame(o, error)) << error;
    ASSERT_NE(Scenes::GetActiveScene(), nullptr);
    // The active scene carries its own spelling, not the one typed in the options.
    EXPECT_EQ(Scenes::GetActiveScene()->name(), "Knight");
    StopGame();
    std::filesystem::remove_all(dir);
    Files::SetDataDir({});
}
