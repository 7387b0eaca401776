// The era fights through the game's own start-up: the waiting enemies wake at the round's start,
// the timeline sends armed enemies from ahead, the armed player fires on its schedule, an unarmed
// one is shot down, and the run's summary counts the round.
#include "characters/body/character.h"
#include "characters/body/character_health.h"
#include "characters/body/character_movement.h"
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
#include "weapons/combat/player_auto_walk.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/weapon_manager.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {
// Every wait in these tests steps game time by this much per frame, so the 1.2 s opening is about
// 60 frames and the 90 s limit in the second test about 4500.
constexpr float kDt = 0.02f;

// The scene doubles as the suffix of the test's name, so it must be unique among the cases and
// hold only letters, digits or underscores. The gun is compared for equality with the WeaponName
// of the gun each enemy holds.
struct FightCase {
    const char* scene;
    const char* gun;  // the era gun's name as its template gives it
};

class EraFight : public ::testing::TestWithParam<FightCase> {
protected:
    TempDir dir{"ragwalk-fight"};
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can take a started
    // game for granted. TearDown still runs.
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
    // The game stops first and the data folder setting is cleared next, both while the fixture's
    // TempDir still exists, since members are destroyed only after TearDown.
    void TearDown() override {
        StopGame();
        Files::SetDataDir({});
    }
    // Scans the scene anew on each call, so two results can be compared to tell who has joined
    // since.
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
    // Kept for the whole test: the pointers later separate the two original enemies from those the
    // spawners sent.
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
    // Read after the six seconds, because the player has been walking meanwhile and its starting
    // position would no longer be a fair reference.
    const float px = player->LowerTorso.transform()->position().x;
    std::vector<Character*> sent;
    for (Character* e : Enemies())
        if (std::find(waiting.begin(), waiting.end(), e) == waiting.end()) sent.push_back(e);
    ASSERT_FALSE(sent.empty()) << "the first spawner has sent someone";
    for (Character* e : Enemies()) {
        const WeaponManager* slot = e->WeaponManager.Get();
        // The cast gives null for an empty weapon slot as well as for a weapon that is not a Gun,
        // so the one assertion below covers a missing manager, bare hands and the wrong kind of
        // weapon.
        const Gun* gun = slot ? dynamic_cast<const Gun*>(slot->Weapon.Get()) : nullptr;
        ASSERT_NE(gun, nullptr) << e->gameObject().name;
        EXPECT_EQ(gun->WeaponName, GetParam().gun);
        EXPECT_FALSE(gun->IsDropped);
    }
    if (const char* shot = std::getenv("RAGWALK_E2E_SHOT")) Graphics::SaveScreenshot(shot);
    // The player walks toward them on its own, so "ahead" is all that holds after a while.
    for (Character* e : sent) EXPECT_LT(e->LowerTorso.transform()->position().x, px) << "they come from ahead";
    // The manager's list has to count the woken enemies too, not just the sent ones: with one
    // sent, both sides are 3.
    EXPECT_EQ(mobs->GetAliveEnemies().size(), Enemies().size());

    const nlohmann::json log = GameSummary()["roundLog"];
    // Must be fatal, since back() on an empty array is undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back()["ended"], "running");
    EXPECT_GT(log.back()["shots"].get<int>(), 0) << "the armed player fires on its schedule";
}

TEST_P(EraFight, APlayerWhoLetsGoOfItsGunIsShotDown) {
    GameManager* gm = GameManager::instance();
    Character* player = PlayerManager::Player();
    ASSERT_TRUE(gm && player);
    gm->Begin();
    // One frame runs between the start of the round and the check that the player is armed.
    Loop::RunFrame(kDt);
    ASSERT_TRUE(player->WeaponManager->IsHoldingWeapon()) << "the loadout arms the player";
    player->WeaponManager->DropWeapon();
    // It stands still, with the hit points of an unupgraded body, so the fight stays short.
    if (PlayerAutoWalk* walk = player->GetComponent<PlayerAutoWalk>()) walk->SetEnabled(false);
    if (player->Movement) player->Movement->Move(0.f);
    // The damage is whatever exceeds 100 hit points: a player with 250 is dealt 150 and keeps 100.
    player->Health->TakeDamage(player->Health->GetHealth() - 100.f, false);
    bool died = false;
    // Ends on the first frame that finds the player unconscious, so the 90 s are only an upper
    // limit.
    for (int i = 0; i < static_cast<int>(90.f / kDt) && !died; ++i) {
        Loop::RunFrame(kDt);
        died = !player->IsConscious;
    }
    ASSERT_TRUE(died) << "the era's enemies reach and hurt a player who cannot shoot back";
    // The same entry reads "running" while a round is on, as the test above checks; the death has
    // to have closed it.
    const nlohmann::json round = GameSummary()["roundLog"].back();
    EXPECT_EQ(round["ended"], "died");
    EXPECT_LE(round["playerHealth"].get<float>(), 0.f);
}

INSTANTIATE_TEST_SUITE_P(Eras, EraFight,
                         ::testing::Values(FightCase{"Knight", "Arbalest"}, FightCase{"Alien", "Plasma Lance"}),
                         [](const auto& info) { return std::string(info.param.scene); });
