// The --autoplay bot in the first era, through the game's own start-up: it taps the start control,
// the player walks forward from the start and its scheduler fires while the bot aims.
#include "characters/body/character.h"
#include "core/flow/game_manager.h"
#include "game/autoplay.h"
#include "game/game.h"
#include "platform/analytics.h"
#include "platform/assets.h"
#include "platform/files.h"
#include "platform/local/local_analytics.h"
#include "platform/local/sdk_events.h"
#include "platform/loop.h"
#include "platform/scene.h"
#include "platform/ui/pointer.h"
#include "temp_dir.h"
#include "weapons/combat/auto_fire_controller.h"
#include "weapons/combat/player_loadout_setup.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/weapon_manager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace {

// Serves both as the game's fixed step and as the frame length in the loops, which turn seconds
// into frames with it: 60 seconds are 3000 frames.
constexpr float kDt = 0.02f;

// The era scene with the era player in it (what the era generator places as the player).
void UseEraPlayerIn(const std::string& scene) {
    std::ifstream in(Assets::Root() / "scenes" / (scene + ".json"));
    // Parsing without exceptions gives a discarded value on bad input, which the object check
    // below catches.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(doc.is_object());
    for (auto& o : doc["objects"])
        if (o.value("template", "") == "characters/player") o["template"] = "characters/player_era";
    // Hands the edited copy to Assets under the scene's own name; the file on disk is not touched.
    Assets::AddScene(scene, std::move(doc));
}

class Autoplay : public ::testing::Test {
protected:
    TempDir dir{"ragwalk-autoplay"};
    void SetUp() override {
        Analytics::Use(MakeLocalAnalytics());
        SdkEvents::UseFile();
        Pointer::Reset();
    }
    void TearDown() override {
        // The game stops while its data directory is still set. The temporary directory itself
        // outlives this call, being a member of the fixture.
        StopGame();
        Assets::ClearCaches();
        Files::SetDataDir({});
        Pointer::Reset();
    }
    void Start(uint32_t seed, const std::filesystem::path& data) {
        // Must come before StartGame, which loads the scene by this name.
        UseEraPlayerIn("Knight");
        GameOptions o;
        o.headless = true;
        o.dataDir = data.string();
        o.scene = "Knight";
        o.autoplay = true;
        o.seed = seed;
        o.seeded = true;
        o.fixedDt = kDt;
        std::string error;
        ASSERT_TRUE(StartGame(o, error)) << error;
    }
};

TEST_F(Autoplay, InTheFirstEraTheBotStartsTheRoundAndThePlayerWalksForwardAndFires) {
    Start(7, dir.path());
    Character* p = PlayerManager::Player();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->GetComponent<PlayerLoadoutSetup>(), nullptr) << "the era player";
    ASSERT_NE(p->WeaponManager->Weapon.Get(), nullptr);
    EXPECT_EQ(p->WeaponManager->Weapon->WeaponName, "Arbalest") << "the first era's crossbow";
    // Remembered so the loop can stop when another scene takes over, where positions could no
    // longer be compared with startX.
    const uint64_t knight = Scenes::GetActiveScene()->handle();
    const float startX = p->LowerTorso.transform()->position().x;
    float furthest = startX;
    int pulses = 0;
    for (int i = 0; i < static_cast<int>(60.f / kDt); ++i) {
        Loop::RunFrame(kDt);
        if (Scenes::GetActiveScene()->handle() != knight) break;  // the round ended and play moved on
        // Looked up afresh each frame, because the player may be missing or replaced during the
        // round.
        Character* now = PlayerManager::Player();
        if (!now) continue;
        // Forward is toward negative x, so the furthest point is the smallest x seen.
        furthest = std::min(furthest, now->LowerTorso.transform()->position().x);
        if (auto* s = now->GetComponent<AutoFireController>()) pulses = std::max(pulses, s->pulseCount());
    }
    // The leading colons reach the game's Autoplay; without them the name would mean this fixture.
    EXPECT_GE(::Autoplay::stats().taps, 1) << "the bot tapped the start control";
    EXPECT_LT(furthest, startX - 10.f) << "walked forward (toward negative x) from the start";
    EXPECT_GT(pulses, 0) << "the scheduler pulled the trigger";
    EXPECT_GT(::Autoplay::stats().aimMoves, 0) << "the bot aimed with the mouse";
    EXPECT_GE(::Autoplay::stats().targets, 1) << "the bot picked an enemy to aim at";
}

TEST_F(Autoplay, WholeRunsPlayOnThroughTheRatingPromptIntoTheNextEra) {
    Start(3, dir.path());
    // The wins are judged as a difference from this starting value.
    const int wins = GameSummary()["round"]["wins"].get<int>();
    bool rated = false;
    for (int i = 0; i < static_cast<int>(150.f / kDt); ++i) {
        Loop::RunFrame(kDt);
        // Noted in whichever frame it shows, since an answered prompt is gone again by the end of
        // the run.
        if (GameObject* prompt = FindGameObject("No Button"); prompt && prompt->activeInHierarchy()) rated = true;
    }
    const nlohmann::json round = GameSummary()["round"];
    EXPECT_GE(round["wins"].get<int>() - wins, 2) << "the bot won the first era and went on to win the next";
    EXPECT_GE(round["map"].get<int>(), 2);
    EXPECT_TRUE(rated) << "the rating prompt came up on the second map and was answered";
}

}  // namespace
