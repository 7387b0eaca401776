// The era fights through the game's own start-up: the waiting enemies wake at the round's start,
// the timeline sends armed enemies from ahead, they hurt the player, and the run's summary counts
// the round.
#include "characters/body/character.h"
#include "characters/body/character_health.h"
#include "characters/enemies/ai_brain.h"
#include "characters/enemies/enemy_spawner.h"
#include "characters/enemies/mob_spawn_manager.h"
#include "core/flow/game_manager.h"
#include "game/game.h"
#include "platform/files.h"
#include "platform/loop.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "temp_dir.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/weapon_manager.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {
constexpr float kDt = 0.02f;

struct FightCase {
    const char* scene;
    const char* gun;  // the era gun's name as its template gives it
};

class EraFight : public ::testing::TestWithParam<FightCase> {
protected:
    TempDir dir{"ragwalk-fight"};
    void SetUp() override {
        GameOptions o;
        o.headless = true;
        o.dataDir = dir.path().string();
        o.scene = GetParam().scene;
        o.seeded = true;
        o.seed = 5;
        std::string error;
        ASSERT_TRUE(StartGame(o, error)) << error;
        Loop::RunSeconds(1.2f, kDt);  // the opening wipe
    }
    void TearDown() override {
        StopGame();
        Files::SetDataDir({});
    }
    static std::vector<Character*> Enemies() {
        std::vector<Character*> out;
        for (Character* c : FindObjectsOfType<Character>())
            if (!c->IsPlayer) out.push_back(c);
        return out;
    }
};
}  // namespace

TEST_P(EraFight, TheRoundWakesTheWaitingAndSendsArmedEnemiesFromAhead) {
    GameManager* gm = GameManager::instance();
    ASSERT_NE(gm, nullptr);
    Character* player = PlayerManager::Player();
    ASSERT_NE(player, nullptr);
    const std::vector<Character*> waiting = Enemies();
    ASSERT_EQ(waiting.size(), 2u);
    for (Character* e : waiting) EXPECT_FALSE(e->AIBrain->enabled()) << "asleep until the round starts";
    Loop::RunSeconds(3.f, kDt);
    EXPECT_EQ(Enemies().size(), 2u) << "nothing spawns before the round starts";

    gm->Begin();
    for (Character* e : waiting) EXPECT_TRUE(e->AIBrain->enabled());
    MobSpawnManager* mobs = MobSpawnManager::Instance();
    ASSERT_NE(mobs, nullptr);
    EXPECT_TRUE(mobs->isSpawning);

    Loop::RunSeconds(6.f, kDt);
    const float px = player->LowerTorso.transform()->position().x;
    std::vector<Character*> sent;
    for (Character* e : Enemies())
        if (std::find(waiting.begin(), waiting.end(), e) == waiting.end()) sent.push_back(e);
    ASSERT_FALSE(sent.empty()) << "the first spawner has sent someone";
    for (Character* e : Enemies()) {
        const WeaponManager* slot = e->WeaponManager.Get();
        const Gun* gun = slot ? dynamic_cast<const Gun*>(slot->Weapon.Get()) : nullptr;
        ASSERT_NE(gun, nullptr) << e->gameObject().name;
        EXPECT_EQ(gun->WeaponName, GetParam().gun);
        EXPECT_FALSE(gun->IsDropped);
    }
    if (const char* shot = std::getenv("RAGWALK_E2E_SHOT")) Graphics::SaveScreenshot(shot);
    for (Character* e : sent) EXPECT_LT(e->LowerTorso.transform()->position().x, px - 8.f) << "they come from ahead";
    EXPECT_EQ(mobs->GetAliveEnemies().size(), Enemies().size());

    const nlohmann::json log = GameSummary()["roundLog"];
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back()["ended"], "running");
    EXPECT_EQ(log.back()["shots"], 0) << "the unarmed player has not fired";
}

TEST_P(EraFight, AnUnarmedPlayerStandingStillIsShotDown) {
    GameManager* gm = GameManager::instance();
    Character* player = PlayerManager::Player();
    ASSERT_TRUE(gm && player);
    gm->Begin();
    bool died = false;
    for (int i = 0; i < static_cast<int>(90.f / kDt) && !died; ++i) {
        Loop::RunFrame(kDt);
        died = !player->IsConscious;
    }
    ASSERT_TRUE(died) << "the era's enemies reach and hurt a player who does nothing";
    const nlohmann::json round = GameSummary()["roundLog"].back();
    EXPECT_EQ(round["ended"], "died");
    EXPECT_LE(round["playerHealth"].get<float>(), 0.f);
}

INSTANTIATE_TEST_SUITE_P(Eras, EraFight,
                         ::testing::Values(FightCase{"Knight", "Arbalest"}, FightCase{"Alien", "Plasma Lance"}),
                         [](const auto& info) { return std::string(info.param.scene); });
