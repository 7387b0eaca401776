/*
 * Plays out rounds by raising game events and reads the resulting log back through GameSummary. A
 * start event opens an entry, shots, hits and kills are tallied into it while it runs, and a death
 * or a completed level closes it as "died" or "won". The test walks one round past its end to show
 * that the entry is frozen, then opens a second one to show that counting restarts.
 */
#include "characters/body/character_health.h"
#include "characters/enemies/mob_spawn_manager.h"
#include "characters/world/object_pool_manager.h"
#include "core/flow/game_events.h"
#include "game/game.h"
#include "platform/base/random.h"
#include "platform/settings.h"
#include "weapons/guns/combat_tally.h"

#include "../weapons/guns/weapon_fixture.h"

class RoundLogTest : public WeaponTest {
protected:
    void SetUp() override {
        WeaponTest::SetUp();
        // In-memory settings and a fixed random seed make each run start from the same state.
        Prefs::UseMemory();
        Random::Seed(2);
        CreateGameObject("Pool")->AddComponent<ObjectPoolManager>();
        CreateGameObject("Mobs")->AddComponent<MobSpawnManager>();
    }
    // Needs at least one round in the log, as back() on an empty one is invalid. It returns a
    // copy, so a value fetched earlier does not follow later events.
    static nlohmann::json LastRound() { return GameSummary()["roundLog"].back(); }
};

TEST_F(RoundLogTest, CountsThePlayersShotsHitsAndKillsPerRound) {
    Gun* rifle = nullptr;
    Character* player = ArmedPlayer(rifle);
    ASSERT_NE(rifle, nullptr);
    Character* enemy = Spawn("characters/enemy", {3.f, 0.3f});
    // Placed on the far side of the player, out of the line of fire, so its death below is not
    // caused by the two shots.
    Character* other = Spawn("characters/enemy", {-6.f, 0.3f});
    ASSERT_TRUE(enemy && other);
    GameEvents::RaiseGameStart();
    // Taken after the start event, so it already counts the running round: the first round gives
    // 1, and that is also the number the entry carries.
    const size_t index = GameSummary()["roundLog"].size();
    EXPECT_EQ(LastRound()["ended"], "running");
    EXPECT_EQ(LastRound()["shots"], 0);

    // Two shots straight at the enemy's chest (the player's rays always hit), one the enemy
    // fires back that is not the player's.
    player->AimMode = AimMode::Direction;
    rifle->AlignAimDirection(0.f);
    for (int i = 0; i < 2; ++i) {
        rifle->Shoot();
        Seconds(0.3f);
    }
    // Were this shot credited to the player, the count below would be 3 rather than 2.
    CombatTally::NoteShot(enemy);
    // This death is the one kill expected below.
    other->Die(true);
    nlohmann::json r = LastRound();
    EXPECT_EQ(r["round"], index);
    EXPECT_EQ(r["shots"], 2);
    EXPECT_GE(r["hits"].get<int>(), 1) << "the rifle points at the enemy";
    EXPECT_LE(r["hits"].get<int>(), 2);
    EXPECT_EQ(r["kills"], 1);
    EXPECT_EQ(r["ended"], "running");

    GameEvents::RaisePlayerDied();
    r = LastRound();
    EXPECT_EQ(r["ended"], "died");
    EXPECT_FLOAT_EQ(r["playerHealth"].get<float>(), player->Health->GetHealth());
    // What happens after the round ended is not its own.
    rifle->Shoot();
    EXPECT_EQ(LastRound()["shots"], 2);
    GameEvents::RaiseLevelComplete();
    EXPECT_EQ(LastRound()["ended"], "died") << "a round ends once";

    GameEvents::RaiseGameStart();
    // The late completion event added no entry; only the new start did.
    EXPECT_EQ(GameSummary()["roundLog"].size(), index + 1);
    EXPECT_EQ(LastRound()["shots"], 0) << "each round counts from zero";
    GameEvents::RaiseLevelComplete();
    EXPECT_EQ(LastRound()["ended"], "won");
}
