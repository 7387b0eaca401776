/*
 * Checks when an enemy spawner creates, clears or leaves its enemies, one at a time or on an
 * interval, and what becomes of the guns, wounds and bolts they leave. A test sets the spawner's
 * fields first and then calls SetEnabled(true), which starts its routine and, in one-at-a-time
 * mode, creates the first enemy at once. Time moves on with Seconds. Enemies() lists the dead
 * along with the living, so a corpse counts until it is cleared. The last tests cover the log line
 * for dropping mobs, the reuse of pooled objects and what is loaded ahead with a template.
 */
#include "spawn_fixture.h"
#include "temp_dir.h"

#include "characters/body/character_health.h"
#include "characters/enemies/ai_brain.h"
#include "characters/world/object_pool_manager.h"
#include "characters/world/wound.h"
#include "core/flow/game_events.h"
#include "platform/assets.h"
#include "platform/log.h"
#include "platform/time.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/gun_effect_config.h"
#include "weapons/guns/hitscan.h"
#include "weapons/guns/weapon_manager.h"

#include <nlohmann/json.hpp>

#include <set>

namespace {
// An enemy holding the test rifle, the way the era enemies hold theirs.
const char* ArmedEnemy() {
    // The flag lasts for the whole run, so the template is added once however many tests ask for
    // it. This relies on templates staying registered from one test to the next.
    static bool added = false;
    if (!added) {
        added = true;
        Assets::AddTemplate("test/armed_enemy", nlohmann::json::parse(R"({
            "extends": "characters/enemy",
            "objects": [{"id": 100, "template": "weapons/test_rifle", "parent": 10, "position": [0.25, -0.05]}]})"));
    }
    return "test/armed_enemy";
}
}  // namespace

TEST_F(SpawnTest, OneAtATimeSpawnsTheNextAfterTheCorpseIsCleared) {
    EnemySpawner* s = MakeSpawner(-20.f);
    s->_respawnDelay = 2.f;
    s->SetEnabled(true);
    ASSERT_EQ(Enemies().size(), 1u) << "the first enemy appears when the spawner is switched on";
    Character* first = Enemies()[0];
    EXPECT_FLOAT_EQ(first->transform().position().x, -20.f);

    // Longer than the respawn delay, to show that the delay does not run while the enemy lives.
    Seconds(3.f);
    ASSERT_EQ(Enemies().size(), 1u) << "no second enemy while the first lives";
    first->Die(true);
    // 1.9 s is just short of the delay of 2, and the 0.2 s that follow bring it to 2.1, just past
    // it.
    Seconds(1.9f);
    ASSERT_EQ(Enemies().size(), 1u) << "the corpse lies for the respawn delay";
    EXPECT_EQ(Enemies()[0], first);
    Seconds(0.2f);
    std::vector<Character*> now = Enemies();
    ASSERT_EQ(now.size(), 1u) << "the corpse is cleared and the next one created at once";
    EXPECT_NE(now[0], first);
    EXPECT_TRUE(now[0]->IsConscious);
}

TEST_F(SpawnTest, ADestroyedEnemyCountsAsNotConscious) {
    EnemySpawner* s = MakeSpawner(-20.f);
    s->_respawnDelay = 1.f;
    s->SetEnabled(true);
    ASSERT_EQ(Enemies().size(), 1u);
    // Destroyed without Die, so the spawner has to notice that its enemy is gone. The delay of 1 s
    // still applies: nothing stands there at 0.5 s, and at 1.2 s the next enemy does.
    Destroy(&Enemies()[0]->gameObject());
    Seconds(0.5f);
    EXPECT_TRUE(Enemies().empty());
    Seconds(0.7f);
    ASSERT_EQ(Enemies().size(), 1u) << "an enemy destroyed without dying still lets the loop go on";
    EXPECT_TRUE(Enemies()[0]->IsConscious);
}

TEST_F(SpawnTest, CorpsesNearThePlayerStayUntilThePlayerIsAway) {
    Spawn("characters/player", {0.f, 0.3f});
    EnemySpawner* s = MakeSpawner(-20.f);
    s->_respawnDelay = 1.f;
    s->SetEnabled(true);
    Character* first = Enemies().at(0);
    first->Die(true);
    // The spawner is within reach of the player now (the distance is the spawner's own).
    s->transform().SetPosition({-2.f, 0.3f});
    // Three times the respawn delay, so only the distance to the player can be holding the corpse
    // back.
    Seconds(3.f);
    ASSERT_EQ(Enemies().size(), 1u);
    EXPECT_EQ(Enemies()[0], first) << "the corpse stays while the player is within the minimum distance";
    s->transform().SetPosition({-20.f, 0.3f});
    // The delay ran out long ago, so the corpse is cleared almost as soon as the spawner is far
    // enough away.
    Seconds(0.1f);
    ASSERT_EQ(Enemies().size(), 1u);
    EXPECT_NE(Enemies()[0], first);
}

TEST_F(SpawnTest, IntervalModeSpawnsOnItsPeriodOnlyWhileThePlayerIsAway) {
    Character* player = Spawn("characters/player", {0.f, 0.3f});
    ASSERT_NE(player, nullptr);
    EnemySpawner* s = MakeSpawner(-20.f);
    s->_onlySpawnOneAtATime = false;
    s->_spawnInterval = 1.f;
    s->SetEnabled(true);
    // The checks fall at 0.9, 1.1, 2.1 and 3.1 s, around the spawns at 1, 2 and 3. The first enemy
    // comes after a full interval, not when the spawner is switched on.
    const struct { float run; size_t expected; } steps[] = {{0.9f, 0}, {0.2f, 1}, {1.0f, 2}, {1.0f, 3}};
    for (auto st : steps) {
        Seconds(st.run);
        EXPECT_EQ(Enemies().size(), st.expected) << "at " << Time::time();
    }
    // Standing within the minimum distance: nothing new appears.
    s->transform().SetPosition({-1.5f, 0.3f});
    // Four intervals go by without a spawn.
    Seconds(4.f);
    EXPECT_EQ(Enemies().size(), 3u);
    s->transform().SetPosition({-20.f, 0.3f});
    Seconds(1.f);
    // One more, not five: the intervals skipped near the player are not made up for.
    EXPECT_EQ(Enemies().size(), 4u);
}

TEST_F(SpawnTest, ASpawnerSwitchedOffLeavesItsEnemyAndCorpse) {
    EnemySpawner* s = MakeSpawner(-20.f);
    s->_respawnDelay = 0.5f;
    s->SetEnabled(true);
    Character* e = Enemies().at(0);
    // Switched off before the death, so the routine that would clear the corpse is already stopped
    // when the delay of 0.5 s would begin.
    s->SetEnabled(false);
    e->Die(true);
    Seconds(2.f);
    ASSERT_EQ(Enemies().size(), 1u);
    EXPECT_EQ(Enemies()[0], e) << "nobody clears the corpse of a stopped spawner";
}

TEST_F(SpawnTest, PlayerDiedStopsTheRoutinesButLeavesTheSpawnerOn) {
    EnemySpawner* s = MakeSpawner(-20.f);
    s->_respawnDelay = 0.5f;
    s->SetEnabled(true);
    Seconds(0.1f);  // started: it listens to the round's end
    Character* e = Enemies().at(0);
    GameEvents::RaisePlayerDied();
    EXPECT_TRUE(s->enabled());
    e->Die(true);
    Seconds(2.f);
    ASSERT_EQ(Enemies().size(), 1u);
    EXPECT_EQ(Enemies()[0], e);
    // Switched on again (a later timeline entry), it spawns as usual.
    s->SetEnabled(false);
    // The spawner was still enabled after the player's death, so it is switched off first to make
    // this a real switching on.
    s->SetEnabled(true);
    // The old corpse and the new enemy: a restarted routine does not take charge of the corpse
    // from before.
    EXPECT_EQ(Enemies().size(), 2u);
}

TEST_F(SpawnTest, ADroppedEnemyGunIsDestroyedAfterItsTime) {
    EnemySpawner* s = MakeSpawner(-20.f, ArmedEnemy());
    // Long enough that no corpse is cleared during the test, so the gun can only go by its own
    // timer.
    s->_respawnDelay = 100.f;
    s->SetEnabled(true);
    Character* e = Enemies().at(0);
    // A Ref turns false when its object is destroyed, which a raw pointer would not show.
    Ref<Gun> gun = dynamic_cast<Gun*>(e->WeaponManager->Weapon.Get());
    ASSERT_TRUE(gun) << "the enemy holds its gun";
    Seconds(1.f);
    ASSERT_TRUE(gun);
    e->Die(true);
    EXPECT_TRUE(gun->IsDropped);
    // The time is 30 s and runs from the drop, not from the spawn: the gun is still there 29.9 s
    // after the death and gone at 30.1, although it had already existed for a second before.
    Seconds(29.9f);
    EXPECT_TRUE(gun) << "the gun lies for its time";
    Seconds(0.2f);
    EXPECT_FALSE(gun) << "and is then destroyed";
}

TEST_F(SpawnTest, AnEnemyGunThePlayerPickedUpStays) {
    Character* player = Spawn("characters/player", {-30.f, 0.3f});
    EnemySpawner* s = MakeSpawner(-20.f, ArmedEnemy());
    s->_respawnDelay = 100.f;
    s->SetEnabled(true);
    Character* e = Enemies().at(0);
    Ref<Gun> gun = dynamic_cast<Gun*>(e->WeaponManager->Weapon.Get());
    ASSERT_TRUE(gun);
    Seconds(0.5f);
    e->Die(true);
    // The pickup comes 10 s after the drop, within the gun's 30 s. The 40 s that follow bring it
    // to 50, well past the moment it would have been destroyed.
    Seconds(10.f);
    player->WeaponManager->EquipWeapon(gun.Get());
    ASSERT_TRUE(gun->IsEquippedByPlayer());
    Seconds(40.f);
    EXPECT_TRUE(gun) << "a gun the player holds is never despawned";
}

TEST_F(SpawnTest, ASpawnerWithoutATemplateSaysSoOnce) {
    LogCapture log;
    EnemySpawner* s = MakeSpawner(-20.f, "");
    s->SetEnabled(true);
    Seconds(1.f);
    EXPECT_TRUE(Enemies().empty());
    // One message for a whole second of running, so the complaint is not repeated while the
    // spawner stays on.
    EXPECT_EQ(log.Count(LogLevel::Error, "has no enemy template"), 1);
}

namespace spawn_test {
// Stands in for the special mobs where they are not built: the spawner looks for the name alone.
class DroppingMob final : public Component {};
}  // namespace spawn_test

TEST_F(SpawnTest, ASpawnedDroppingMobIsLoggedWithEachFragmentsOwnValues) {
    static bool added = false;
    if (!added) {
        added = true;
        if (!Assets::IsComponentRegistered("DroppingMob"))
            Assets::RegisterComponent<spawn_test::DroppingMob>("DroppingMob");
        Assets::AddTemplate("test/dropping_enemy", nlohmann::json::parse(R"({
            "extends": "characters/enemy",
            "objects": [{"id": 1, "components": [{"type": "DroppingMob"}]}]})"));
    }
    LogCapture log;
    // This spawner stays on beside the next one, so the count of 1 further down also shows that
    // its ordinary enemy added no line.
    EnemySpawner* plain = MakeSpawner(-30.f);
    plain->SetEnabled(true);
    EXPECT_EQ(log.Count(LogLevel::Info, "[DroppingMobDebug]"), 0) << "an ordinary enemy is not logged";
    EnemySpawner* s = MakeSpawner(-20.f, "test/dropping_enemy");
    s->gameObject().name = "Drop Spawner";
    s->SetEnabled(true);
    ASSERT_EQ(log.Count(LogLevel::Info, "[DroppingMobDebug]"), 1);
    std::string line;
    for (auto& e : log.Entries())
        if (e.text.find("[DroppingMobDebug]") != std::string::npos) line = e.text;
    // No time has been stepped, so the clock reads 0.00 and the enemy is exactly where its spawner
    // is. The torso's coordinates depend on the enemy's build and are left out of the comparison.
    EXPECT_NE(line.find("Time=0.00s Spawner=Drop Spawner SpawnerPosition=(-20.00, 0.30, 0.00) EnemyPosition=(-20.00, 0.30, 0.00) LowerTorso=("),
              std::string::npos)
        << line;
    // Searching backwards from position 0 can only match at the very start, so this checks how the
    // line begins.
    EXPECT_EQ(line.rfind("[DroppingMobDebug] Spawned ", 0), 0u) << line;
}

namespace {
// Bolts that stop in the first body part they meet, each leaving a wound and staying stuck there.
struct StickingBolts {
    GunStats stats;
    GunEffectConfig effects;
    GunImpactConfig impacts;
    StickingBolts() {
        stats.MaxPenetration = 1;
        stats.Range = {DynamicValueMode::Constant, 50.f, 0.f, 0.f};
        stats.HitMask = LayerMask::GetMask({"Enemy", "Ground"}).bits;
        effects.BulletPrefab.name = "effects/tracer_bolt";
        effects.StickBullet = true;
        impacts.Wound.name = "effects/wound";
        // With a chance of 1 every hit leaves a wound, which makes the counts of three in the test
        // below exact.
        impacts.WoundSpawnChance = 1.f;
    }
    // One bolt at each of head, upper and lower torso height, from the left.
    void Volley(Component& host, const Character& target) {
        for (const BodyPartRef* part : {&target.Head, &target.UpperTorso, &target.LowerTorso}) {
            const Vec2 at = part->transform()->position();
            // The routine is handed pointers to `effects` and `impacts`, so this struct has to
            // outlive the bolts in flight. Each ray starts 4 units to the left of its part and
            // flies level at that part's height.
            host.StartRoutine(Hitscan::FireRay(nullptr, {at.x - 4.f, at.y}, {1.f, 0.f}, stats, &effects, &impacts,
                                               stats.HitMask, Assets::LayerFromName("Ground"), nullptr, nullptr));
        }
    }
};

// The wounds and bolts hanging on a character.
std::set<GameObject*> MarksOn(Character& c) {
    std::set<GameObject*> out;
    // Passing true takes in inactive objects too, so a mark that is only switched off would still
    // be found on the character.
    for (Wound* w : c.gameObject().GetComponentsInChildren<Wound>(true)) out.insert(&w->gameObject());
    for (BulletVisual* b : c.gameObject().GetComponentsInChildren<BulletVisual>(true)) out.insert(&b->gameObject());
    return out;
}
}  // namespace

// A corpse's wounds and the bolts stuck in it go back to the pool as the spawner clears it, and
// the hits on the next enemy reuse them: no new instance, and nothing of the corpse refers to them.
TEST_F(SpawnTest, AClearedCorpseHandsItsWoundsAndStuckBoltsBackForTheNextHits) {
    ObjectPoolManager::ForgetPlan();
    CreateGameObject("Pool")->AddComponent<ObjectPoolManager>();
    GameObject* shooter = CreateGameObject("Shooter");
    Component* host = shooter->AddComponent<BulletVisual>();  // any component hosts the rays
    StickingBolts bolts;
    EnemySpawner* s = MakeSpawner(6.f);
    s->_respawnDelay = 0.5f;
    s->SetEnabled(true);
    Seconds(0.5f);
    Character* first = Enemies().at(0);
    // So much health that three bolts cannot kill it, as an early death would start the respawn
    // delay before the marks are counted.
    first->Health->SetMaxHealth(1e9f);
    bolts.Volley(*host, *first);
    Seconds(0.3f);
    const std::set<GameObject*> marks = MarksOn(*first);
    size_t wounds = 0;
    for (GameObject* m : marks) wounds += m->GetComponent<Wound>() ? 1 : 0;
    ASSERT_EQ(wounds, 3u) << "a wound for every bolt";
    ASSERT_EQ(marks.size(), 6u) << "and every bolt stuck";
    // The Refs show whether the marks survive the corpse, while the set of plain pointers is kept
    // to compare identities after the second volley.
    std::vector<Ref<GameObject>> kept(marks.begin(), marks.end());
    // Idle and active objects are counted alike, and the host's own BulletVisual is in both
    // totals, so a difference later can only come from instances made or destroyed in between.
    const size_t instances = FindObjectsOfType<Wound>(true).size() + FindObjectsOfType<BulletVisual>(true).size();

    first->Die(true);
    // Past the delay of 0.5 s, so the first corpse has been cleared and the next enemy already
    // stands in its place.
    Seconds(0.8f);
    std::vector<Character*> now = Enemies();
    ASSERT_EQ(now.size(), 1u);
    Character* second = now[0];
    ASSERT_NE(second, first) << "the corpse was cleared";
    for (const Ref<GameObject>& m : kept) {
        ASSERT_TRUE(m) << "outlived the corpse";
        EXPECT_FALSE(m->activeSelf());
        const PoolType type = m->GetComponent<Wound>() ? PoolType::Effect : PoolType::Projectile;
        EXPECT_EQ(m->transform().parent(), ObjectPoolManager::GetPoolParent(type)) << m->name;
        // A mark that kept the corpse's layer would carry it along to the next enemy it is used
        // on.
        EXPECT_NE(m->layer(), Assets::LayerFromName("Dead Enemy")) << "its own layer again";
    }
    EXPECT_EQ(ObjectPoolManager::IdleCount("Wound"), 3u);
    EXPECT_EQ(ObjectPoolManager::IdleCount("Crossbow Bolt"), 3u);

    second->Health->SetMaxHealth(1e9f);
    bolts.Volley(*host, *second);
    Seconds(0.3f);
    // The sets compare addresses, so the order in which the pool hands the objects out does not
    // matter.
    EXPECT_EQ(MarksOn(*second), marks) << "the next hits reuse them";
    EXPECT_EQ(FindObjectsOfType<Wound>(true).size() + FindObjectsOfType<BulletVisual>(true).size(), instances);
    // Three wounds and three bolts were idle and six were needed, so the pool is exactly used up.
    EXPECT_EQ(ObjectPoolManager::IdleCount("Wound"), 0u);
    EXPECT_EQ(ObjectPoolManager::IdleCount("Crossbow Bolt"), 0u);

    // Cleared in turn, the second corpse gives back the same ones, and only once.
    second->Die(true);
    Seconds(0.8f);
    // Three again and not more: an object handed back twice would be counted twice among the idle
    // ones.
    EXPECT_EQ(ObjectPoolManager::IdleCount("Wound"), 3u);
    EXPECT_EQ(ObjectPoolManager::IdleCount("Crossbow Bolt"), 3u);
    for (const Ref<GameObject>& m : kept) EXPECT_TRUE(m);
}

// What an enemy reads at its start, its brain's first decision and its first shot is read with the
// spawner's template while the scene loads: here those files are gone by the time it spawns.
TEST_F(SpawnTest, ASpawnersSceneLoadReadsWhatItsEnemiesBrainAndGunReadFirst) {
    // The references form a chain: the enemy names a behaviour and a gun, the gun names stats and
    // effects, and the effects name a tracer. Reading ahead has to follow it to the end, not just
    // load what the enemy's own template names.
    Assets::AddTemplate("test/read_ahead_gun", nlohmann::json::parse(R"({"extends": "weapons/test_rifle",
        "objects": [{"id": 1, "components": [{"type": "Gun", "Stats": "test/read_ahead_stats",
                                              "EffectConfig": "test/read_ahead_effects"}]}]})"));
    Assets::AddTemplate("test/read_ahead_enemy", nlohmann::json::parse(R"({"extends": "characters/enemy",
        "objects": [{"id": 1, "components": [{"type": "Character", "AIBehavior": "test/read_ahead_brain"},
                                             {"type": "AIBrain", "Behavior": "test/read_ahead_brain"}]},
                    {"id": 100, "template": "test/read_ahead_gun", "parent": 10, "position": [0.25, -0.05]}]})"));
    const std::filesystem::path shipped = Assets::Root();
    MakeSpawner(-40.f);  // what every enemy reads comes from the shipped files
    EnemySpawner* s = nullptr;
    {
        // The behaviour, stats, effects and tracer exist as files only in this directory, which is
        // the asset root just while MakeSpawner runs. The directory goes at the end of this block,
        // so whatever was not read by then cannot be loaded when the enemy spawns.
        TempDir dir;
        dir.Write("data/test/read_ahead_brain.json", R"({"type": "AIBehavior", "TickInterval": 0.25})");
        dir.Write("data/test/read_ahead_stats.json", R"({"type": "GunStats", "RoundsPerMinute": 321})");
        dir.Write("data/test/read_ahead_effects.json",
                  R"({"type": "GunEffectConfig", "BulletPrefab": "test/read_ahead_tracer"})");
        dir.Write("templates/test/read_ahead_tracer.json", R"({"objects": [{"id": 1, "name": "Read Ahead Tracer"}]})");
        Assets::SetRoot(dir.path());
        s = MakeSpawner(-20.f, "test/read_ahead_enemy");
        // Put back before the directory goes, so that later loads find the shipped files again.
        Assets::SetRoot(shipped);
    }
    LogCapture log;
    // The enemy is created only here, after the files are gone.
    s->SetEnabled(true);
    Seconds(0.5f);
    ASSERT_EQ(Enemies().size(), 1u);
    Character* enemy = Enemies()[0];
    const AIBrain* brain = enemy->gameObject().GetComponent<AIBrain>();
    ASSERT_NE(brain, nullptr);
    ASSERT_NE(brain->Behavior.Get(), nullptr) << "the brain's behaviour was read with the template";
    // The 0.25 here and the 321 below are the values written to the files above, so they show that
    // those very files were read.
    EXPECT_FLOAT_EQ(brain->Behavior->TickInterval, 0.25f);
    EXPECT_TRUE(brain->behaviorRunning());
    const Gun* gun = dynamic_cast<const Gun*>(enemy->WeaponManager->Weapon.Get());
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->stats().RoundsPerMinute, 321) << "and the stats of the gun it holds";
    ASSERT_NE(gun->effects(), nullptr);
    EXPECT_NE(gun->effects()->BulletPrefab.Get(), nullptr) << "and the templates its effects name";
    // Catches a failed load that the checks above do not look at.
    EXPECT_EQ(log.Count(LogLevel::Error, "Assets:"), 0);
}
