#include "characters/enemies/enemy_spawn_follow.h"
#include "characters/enemies/enemy_dropping_shard.h"

#include "spawn_fixture.h"

#include "core/flow/game_events.h"
#include "platform/assets.h"

TEST_F(SpawnTest, TheSpawnPointKeepsItsOffsetToThePlayerOnTheGround) {
    GameObject* target = CreateGameObject("Player Stand-in");
    target->transform().SetPosition({0.f, 1.f});
    // A raised block under part of the route: the point stands on it there.
    GameObject* step = CreateGameObject("Step");
    step->SetLayer(Assets::LayerFromName("Ground"));
    auto* box = step->AddComponent<BoxCollider2D>();
    box->SetSize({4.f, 2.f});
    // The block spans x = -18 to -14 with its top at 2, under the point's later place at -6 - 10 =
    // -16.
    step->transform().SetPosition({-16.f, 1.f});

    GameObject* go = CreateGameObject("Spawn Point");
    // Kept inactive until target and mask are set, so that the component starts with both and
    // takes its offset as -10 - 0.
    go->SetActive(false);
    go->transform().SetPosition({-10.f, 0.5f});
    auto* follow = go->AddComponent<EnemySpawnFollow>();
    follow->player = &target->transform();
    follow->groundMask = LayerMask::GetMask({"Ground"});
    go->SetActive(true);
    Frames(2);
    EXPECT_FLOAT_EQ(follow->offset, -10.f);
    EXPECT_FLOAT_EQ(go->transform().position().x, -10.f) << "nothing moves before the round starts";

    GameEvents::RaiseGameStart();
    target->transform().SetPosition({-6.f, 1.f});
    Frames(1);  // the ray goes down at the position taken last frame, then the target moves on
    Frames(1);
    EXPECT_NEAR(go->transform().position().x, -16.f, 1e-4f);
    EXPECT_NEAR(go->transform().position().y, 2.f, 1e-4f) << "on top of the step";
    target->transform().SetPosition({-30.f, 1.f});
    Frames(2);
    EXPECT_NEAR(go->transform().position().x, -40.f, 1e-4f);
    EXPECT_NEAR(go->transform().position().y, 0.f, 1e-4f) << "back on the flat ground";
}

TEST_F(SpawnTest, ADeathHandsOnToTheShardSystemOnlyWhenThereIsOne) {
    Character* e = Spawn("characters/enemy", {-10.f, 0.3f});
    ASSERT_NE(e, nullptr);
    auto* drop = e->gameObject().AddComponent<EnemyDroppingShard>();
    EXPECT_EQ(drop->character.Get(), e);
    // Static because the hook's lambda captures nothing, and cleared because its contents would
    // otherwise survive into a repeated run.
    static std::vector<Character*> dropped;
    dropped.clear();
    EnemyDroppingShard::tryDropFromEnemy = nullptr;
    Character* other = Spawn("characters/enemy", {-20.f, 0.3f});
    other->gameObject().AddComponent<EnemyDroppingShard>();
    other->Die(true);  // no shard system: nothing happens, nothing fails
    EnemyDroppingShard::tryDropFromEnemy = [](Character& c) { dropped.push_back(&c); };
    drop->SetEnabled(false);
    e->Die(true);
    EXPECT_TRUE(dropped.empty()) << "a disabled component does not listen";
    Character* third = Spawn("characters/enemy", {-30.f, 0.3f});
    third->gameObject().AddComponent<EnemyDroppingShard>();
    third->Die(true);
    EnemyDroppingShard::tryDropFromEnemy = nullptr;
    EXPECT_EQ(dropped, (std::vector<Character*>{third}));
}
