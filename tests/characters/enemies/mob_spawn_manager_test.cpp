/*
 * Checks the two things MobSpawnManager does: it switches spawners on and off along a timeline,
 * and it keeps the list of living enemies. Timeline tests add entries first, start the round
 * through Spawn or the game start event, then advance frames and read which spawners are enabled.
 * The list tests create characters from templates and compare GetAliveEnemies after registering,
 * killing or destroying them. Several checks follow an event with no frame between, so those
 * effects must be immediate.
 */
#include "spawn_fixture.h"

#include "core/flow/game_events.h"
#include "platform/time.h"

class TimelineTest : public SpawnTest {
protected:
    MobSpawnManager* manager = nullptr;
    void SetUp() override {
        SpawnTest::SetUp();
        manager = CreateGameObject("Mob Spawn Manager")->AddComponent<MobSpawnManager>();
    }
    EnemySpawner* Entry(float start, float stop) {
        // The count is read before the push, so the spawners stand at -40, -50, -60 and so on,
        // clear of each other.
        EnemySpawner* s = MakeSpawner(-40.f - 10.f * static_cast<float>(manager->spawners.size()));
        manager->spawners.push_back({s, start, stop});
        return s;
    }
};

TEST_F(TimelineTest, EntriesRunStrictlyBetweenTheirTimes) {
    constexpr float dt = 0.125f;  // exact in binary: elapsed lands on the entry times exactly
    EnemySpawner* atZero = Entry(0.f, 10.f);
    EnemySpawner* later = Entry(0.25f, 0.5f);
    EnemySpawner* never = Entry(0.5f, 0.5f);
    // Start after stop: the loop runs to 0.875, past both times, so neither order of crossing them
    // may switch it on.
    EnemySpawner* inverted = Entry(0.75f, 0.25f);
    manager->spawners.push_back({nullptr, 0.f, 10.f});  // skipped
    Frames(1, dt);
    // The starting frame already counts: elapsed is 0.25 after one further frame, hence the i + 2
    // below.
    manager->Spawn();
    EXPECT_TRUE(atZero->enabled()) << "start time 0 is on in the frame of the round start";
    EXPECT_FALSE(later->enabled());
    // elapsed after each further frame: 0.25, 0.375, 0.5, 0.625, 0.75, 0.875
    const struct { bool later; } expect[] = {{false}, {true}, {true}, {false}, {false}, {false}};
    for (size_t i = 0; i < std::size(expect); ++i) {
        Frames(1, dt);
        EXPECT_FLOAT_EQ(manager->elapsed(), dt * static_cast<float>(i + 2));
        // A change waits until elapsed has passed the entry's time. At exactly 0.25 the spawner is
        // still off, at exactly 0.5 still on, and at 0.625 it is off.
        EXPECT_EQ(later->enabled(), expect[i].later) << "elapsed " << manager->elapsed();
        EXPECT_FALSE(never->enabled()) << "a stop time not after the start time never runs";
        EXPECT_FALSE(inverted->enabled());
        EXPECT_TRUE(atZero->enabled());
    }
}

TEST_F(TimelineTest, GameStartRestartsAndLevelCompleteStopsEverything) {
    EnemySpawner* a = Entry(0.f, 100.f);
    EnemySpawner* b = Entry(2.f, 100.f);
    Frames(1);  // the manager starts and listens
    GameEvents::RaiseGameStart();
    EXPECT_TRUE(manager->isSpawning);
    // Past the second entry's start at 2 s, so both spawners run before the restart.
    Seconds(2.5f);
    EXPECT_TRUE(a->enabled());
    EXPECT_TRUE(b->enabled());
    GameEvents::RaiseGameStart();
    // Not compared with 0, because the starting frame may already be counted.
    EXPECT_LT(manager->elapsed(), 0.1f) << "a new round starts the timeline from 0";
    EXPECT_TRUE(a->enabled());
    EXPECT_FALSE(b->enabled()) << "restarting switches every spawner off first";
    GameEvents::RaiseLevelComplete();
    EXPECT_FALSE(manager->isSpawning);
    EXPECT_FALSE(a->enabled());
    // Longer than the 2 s start of b, which would come on here if the timeline were still running.
    Seconds(3.f);
    EXPECT_FALSE(a->enabled());
    EXPECT_FALSE(b->enabled());
}

TEST_F(TimelineTest, PlayerDiedKeepsTheTimelineRunning) {
    EnemySpawner* a = Entry(0.f, 100.f);
    EnemySpawner* b = Entry(1.f, 100.f);
    Frames(1);
    GameEvents::RaiseGameStart();
    Seconds(0.5f);
    GameEvents::RaisePlayerDied();
    EXPECT_TRUE(a->enabled());
    // 1.5 s into the round, beyond the start of b at 1 s.
    Seconds(1.f);
    EXPECT_TRUE(b->enabled()) << "a later entry still switches on";
    EXPECT_FALSE(Enemies().empty());
}

TEST_F(TimelineTest, MobsRegisterOnceAndLeaveWhenTheyDie) {
    int spawned = 0;
    Subscription sub = manager->onMobSpawned.Subscribe([&](Character*) { ++spawned; });
    Character* a = Spawn("characters/enemy", {-10.f, 0.3f});
    Character* b = Spawn("characters/enemy", {-15.f, 0.3f});
    Spawn("characters/player", {0.f, 0.3f});
    // A repeated or null registration must not raise onMobSpawned, so the count below stays at 2.
    manager->RegisterMob(a);
    manager->RegisterMob(nullptr);
    EXPECT_EQ(spawned, 2) << "each enemy registers itself once when created; the player never";
    EXPECT_EQ(manager->GetAliveEnemies(), (std::vector<Character*>{a, b}));
    a->Die(false);
    EXPECT_EQ(manager->GetAliveEnemies(), (std::vector<Character*>{b})) << "a dead mob leaves at once";
    Destroy(&b->gameObject());
    EXPECT_TRUE(manager->GetAliveEnemies().empty()) << "a destroyed mob is dropped too";
}

TEST_F(TimelineTest, KillingWhileWalkingTheLivingLeavesTheListWhole) {
    std::vector<Character*> made;
    for (int i = 0; i < 4; ++i) made.push_back(Spawn("characters/enemy", {-10.f - 4.f * static_cast<float>(i), 0.3f}));
    // A separate vector is needed: each Die in the loop shrinks the manager's list, and walking
    // that list directly would break the iteration.
    std::vector<Character*> alive = manager->GetAliveEnemies();
    ASSERT_EQ(alive, made);
    int visited = 0;
    for (Character* c : alive) {
        ++visited;
        c->Die(true);  // removes it from the registry meanwhile
    }
    EXPECT_EQ(visited, 4) << "every enemy of the snapshot is visited once";
    EXPECT_TRUE(manager->GetAliveEnemies().empty());
}

// Built on SpawnTest because TimelineTest creates its manager in SetUp, before a test could spawn
// anything.
TEST_F(SpawnTest, EnemiesCreatedBeforeTheManagerJoinItWhenItArrives) {
    Character* early = Spawn("characters/enemy", {-10.f, 0.3f});
    Character* fallen = Spawn("characters/enemy", {-14.f, 0.3f});
    // Dies before there is a manager to hear of it, so the manager has to look at its state when
    // it collects the enemies.
    fallen->Die(true);
    Spawn("characters/player", {0.f, 0.3f});
    auto* manager = CreateGameObject("Mob Spawn Manager")->AddComponent<MobSpawnManager>();
    EXPECT_EQ(manager->GetAliveEnemies(), (std::vector<Character*>{early})) << "the living ones, not the player";
    early->Die(true);
    EXPECT_TRUE(manager->GetAliveEnemies().empty()) << "and they leave it when they die";
}
