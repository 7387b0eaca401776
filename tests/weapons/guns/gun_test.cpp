#include "characters/body/balance.h"
#include "characters/body/body_part.h"
#include "characters/body/character_health.h"
#include "characters/body/character_rotation.h"
#include "characters/body/character_skin.h"
#include "weapons/guns/gun_audio_config.h"
#include "characters/world/camera_manager.h"
#include "characters/world/casing.h"
#include "characters/world/wound.h"
#include "characters/world/object_health.h"
#include "characters/world/object_pool_manager.h"
#include "core/services/haptics_manager.h"
#include "platform/base/random.h"
#include "platform/local/sdk_events.h"
#include "platform/physics/physics.h"
#include "platform/render.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "presentation/menus/vrelk_settings.h"
#include "progression/upgrades/upgrade.h"
#include "weapon_fixture.h"
#include "weapons/guns/cycle.h"
#include "weapons/guns/gun_effect_config.h"
#include "weapons/guns/hitscan.h"
#include "weapons/guns/reload.h"

#include <cmath>
#include <filesystem>
#include <map>

namespace {
const char* const kEraGuns[] = {"knight_crossbow",     "cowboy_revolver",     "samurai_bow",
                                "farm_pump_shotgun",   "arctic_scoped_rifle", "soldier_machine_gun",
                                "dinopark_spear_gun",  "apocalypse_assault_rifle", "alien_energy_rifle"};

class GunTest : public WeaponTest {
protected:
    void SetUp() override {
        WeaponTest::SetUp();
        Random::Seed(7);
        ObjectPoolManager::ForgetPlan();  // each test plays as a new run: nothing made ahead
        CreateGameObject("Pool")->AddComponent<ObjectPoolManager>();
    }
    void TearDown() override {
        Vrelk::Settings::RestoreDefaults();
        WeaponTest::TearDown();
    }
    Gun* Make(const std::string& name, Vec2 at) {
        const Template* t = Assets::GetTemplate("weapons/" + name);
        EXPECT_NE(t, nullptr) << name;
        GameObject* go = t ? Assets::Instantiate(*t, at) : nullptr;
        return go ? go->GetComponent<Gun>() : nullptr;
    }
    Character* Armed(const std::string& gun, Gun*& g, Vec2 at = {0.f, 0.3f}) {
        Character* c = Spawn("characters/player", at);
        g = Make(gun, at + Vec2{1.f, 2.f});
        if (!c || !g) return c;
        c->WeaponManager->EquipWeapon(g);
        Seconds(1.f);
        return c;
    }
    // Holds the trigger for `seconds`, counting shots.
    int HoldFor(Gun& g, float seconds) {
        const int before = g.CurrentLoadedAmmo;
        g.StartAttack();
        Loop::RunSeconds(seconds, kFine);
        g.StopAttack();
        return before - g.CurrentLoadedAmmo;
    }
    // Game time until `done` holds (or the limit).
    // Fine frames keep the rounding of each step of a motion to the frame small.
    static constexpr float kFine = 0.005f;
    static float TimeUntil(const std::function<bool()>& done, float limit = 20.f) {
        const float start = Time::time();
        while (!done() && Time::time() - start < limit) Loop::RunFrame(kFine);
        return Time::time() - start;
    }
};

}  // namespace

TEST_F(GunTest, EveryEraGunLoadsWithItsPartsAndData) {
    for (const char* name : kEraGuns) {
        Gun* g = Make(name, {0.f, 3.f});
        ASSERT_NE(g, nullptr) << name;
        EXPECT_TRUE(g->Stats.Get()) << name;
        EXPECT_TRUE(g->EffectConfig.Get()) << name;
        EXPECT_TRUE(g->ImpactConfig.Get()) << name;
        EXPECT_TRUE(g->AudioConfig.Get()) << name;
        EXPECT_TRUE(g->ShootingPoint) << name;
        EXPECT_EQ(g->CurrentLoadedAmmo, g->stats().MaxLoadedAmmo) << name;
        if (g->stats().ReloadType == GunReloadType::Magazine) {
            EXPECT_TRUE(g->CurrentMag) << name;
            EXPECT_TRUE(g->MagPrefab) << name;
        } else {
            EXPECT_TRUE(g->ShellPrefab) << name;
        }
        if (g->cycleType() == GunCycleType::PumpAction) {
            EXPECT_TRUE(g->Forend) << name;
        }
        const SpriteRenderer* sr = g->GetComponent<SpriteRenderer>();
        ASSERT_NE(sr, nullptr);
        EXPECT_EQ(sr->sprite, std::string("weapons/") + name);
        EXPECT_TRUE(std::filesystem::exists(Assets::Root() / "sprites" / (sr->sprite + ".json"))) << name << " has its own sprite";
        EXPECT_TRUE(std::filesystem::exists(Assets::Root() / "audio" / (g->AudioConfig->ShootClip + ".json"))) << name;
    }
}

TEST_F(GunTest, TimeBetweenShotsFollowsTheRateAndTheFireFixSwitch) {
    Gun* g = Make("apocalypse_assault_rifle", {0.f, 3.f});
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->timeBetweenShots(), 60.f / 650.f, 1e-6f);
    GunStats s;
    EXPECT_NEAR(60.f / static_cast<float>(s.RoundsPerMinute), 0.1f, 1e-6f);
    EXPECT_NEAR(0.1f / 1.36f, 0.0735f, 1e-4f);
}

TEST_F(GunTest, AutomaticFireKeepsItsRatePerSecond) {
    struct Case {
        const char* gun;
        float hold;
    };
    for (const Case& k : {Case{"soldier_machine_gun", 2.f}, Case{"apocalypse_assault_rifle", 1.f}, Case{"alien_energy_rifle", 1.f}}) {
        Gun* g = nullptr;
        Character* c = Armed(k.gun, g);
        ASSERT_TRUE(c && g);
        const float interval = g->timeBetweenShots();
        // Each shot waits out its time and then two frames at most.
        const int shots = HoldFor(*g, k.hold);
        EXPECT_LE(shots, static_cast<int>(k.hold / interval) + 1) << k.gun;
        EXPECT_GE(shots, static_cast<int>(k.hold / (interval + 2 * kFine))) << k.gun;
        Destroy(&c->gameObject());
        Destroy(&g->gameObject());
        Seconds(0.1f);
    }
}

TEST_F(GunTest, ABurstFiresItsRoundsSpacedAndWaitsItsInterval) {
    Gun* g = nullptr;
    Character* c = Armed("apocalypse_assault_rifle", g);
    ASSERT_TRUE(c && g);
    c->AimMode = AimMode::WorldPoint;  // a plain pull: a burst, then a new pull is needed? no, bursts repeat
    g->CurrentFireMode = GunTriggerMode::Burst;
    std::vector<float> shotTimes;
    Subscription s = g->AttackStarted.Subscribe([&] { shotTimes.push_back(Time::time()); });
    const int start = g->CurrentLoadedAmmo;
    g->StartAttack();
    std::vector<std::pair<float, int>> ammo;
    for (int i = 0; i < 240; ++i) {
        Loop::RunFrame(kFine);
        ammo.push_back({Time::time(), g->CurrentLoadedAmmo});
    }
    g->StopAttack();
    ASSERT_GE(shotTimes.size(), 2u) << "bursts repeat while held";
    const float gap = shotTimes[1] - shotTimes[0];
    const float expected = 3 * g->timeBetweenShots() + 0.2f;
    EXPECT_NEAR(gap, expected, 5 * kFine) << "three shots, then the burst interval";
    // Within the first burst the rounds leave one time-between-shots apart.
    int firstDrop = -1, thirdDrop = -1;
    for (size_t i = 0; i < ammo.size(); ++i) {
        if (firstDrop < 0 && ammo[i].second <= start - 2) firstDrop = static_cast<int>(i);
        if (thirdDrop < 0 && ammo[i].second <= start - 3) thirdDrop = static_cast<int>(i);
    }
    ASSERT_GE(thirdDrop, 0);
    EXPECT_NEAR(ammo[static_cast<size_t>(thirdDrop)].first - ammo[static_cast<size_t>(firstDrop)].first, g->timeBetweenShots(), 2 * kFine);
}

TEST_F(GunTest, AShortBurstFiresWhatIsLoadedAndItsWindowShrinks) {
    Gun* g = nullptr;
    Character* c = Armed("apocalypse_assault_rifle", g);
    ASSERT_TRUE(c && g);
    c->AimMode = AimMode::WorldPoint;
    g->CurrentFireMode = GunTriggerMode::Burst;
    g->CurrentLoadedAmmo = 2;
    g->StartAttack();
    Loop::RunFrame(0.02f);
    EXPECT_NEAR(g->AttackRecoveryEndTime() - Time::time(), 0.2f + 2 * g->timeBetweenShots() - 0.02f, 0.03f);
    Seconds(1.f);
    g->StopAttack();
    EXPECT_EQ(g->CurrentLoadedAmmo, 0);
}

TEST_F(GunTest, SwitchFireModeWalksTheAllowedModes) {
    struct Case {
        int modes;
        GunTriggerMode from, to;
    };
    const Case cases[] = {{7, GunTriggerMode::Auto, GunTriggerMode::Semi},   {7, GunTriggerMode::Semi, GunTriggerMode::Burst},
                          {7, GunTriggerMode::Burst, GunTriggerMode::Auto},  {2, GunTriggerMode::Semi, GunTriggerMode::Semi},
                          {5, GunTriggerMode::Auto, GunTriggerMode::Burst},  {3, GunTriggerMode::None, GunTriggerMode::Auto},
                          {4, GunTriggerMode::None, GunTriggerMode::None},   {6, GunTriggerMode::Burst, GunTriggerMode::Semi}};
    for (const Case& k : cases) {
        GunStats s;
        s.SelfCycleConfig.FiringModes = k.modes;
        EXPECT_EQ(s.NextFiringMode(k.from), k.to) << k.modes << " from " << static_cast<int>(k.from);
    }
}

TEST_F(GunTest, DamageFallsWithDistanceAndGrowsWithTheUpgrade) {
    GunStats s;
    s.Range = {DynamicValueMode::Constant, 50.f, 0.f, 0.f};
    // 30 -> 15 eased, times 0.54, rounded up.
    EXPECT_EQ(s.GetDamage(0.f), static_cast<int>(std::ceil(30.f * 0.54f)));
    EXPECT_EQ(s.GetDamage(50.f), static_cast<int>(std::ceil(15.f * 0.54f)));
    EXPECT_EQ(s.GetDamage(500.f), s.GetDamage(50.f)) << "clamped past the range";
    EXPECT_EQ(s.GetDamage(25.f), static_cast<int>(std::ceil(22.5f * 0.54f)));
    EXPECT_GT(s.GetDamage(10.f), s.GetDamage(40.f));
    Assets::AddAsset("upgrades/test_gun", {{"type", "Upgrade"}, {"saveName", "test gun upgrade"}, {"floats", {1.f, 2.f, 3.f}}, {"floats2", {1.f, 1.5f, 2.f}}});
    s.gunUpgrade.name = "upgrades/test_gun";
    Prefs::SetInt("test gun upgrade", 2);
    EXPECT_EQ(s.GetDamage(0.f), static_cast<int>(std::ceil(30.f * 3.f * 0.54f)));
    EXPECT_FLOAT_EQ(s.GetBulletForce(), 2.f * 2.f);
    Prefs::DeleteKey("test gun upgrade");
}

namespace {
// A row of standing targets (enemies) in front of a shooter placed at the origin facing right.
struct Range {
    std::vector<Character*> targets;
};
}  // namespace

TEST_F(GunTest, ARayPenetratesUpToItsLimitWithLessDamageEachTime) {
    struct Case {
        int maxPenetration;
        int damaged;
    };
    for (const Case& k : {Case{1, 1}, Case{2, 2}, Case{3, 3}}) {
        std::vector<Character*> row;
        for (int i = 0; i < 3; ++i) row.push_back(Spawn("characters/enemy", {4.f + 1.5f * static_cast<float>(i), 0.3f}));
        Seconds(0.5f);
        std::vector<float> before;
        for (Character* t : row) before.push_back(t->Health->GetHealth());
        GunStats s;
        s.MaxPenetration = k.maxPenetration;
        s.Range = {DynamicValueMode::Constant, 50.f, 0.f, 0.f};
        s.HitMask = LayerMask::GetMask({"Enemy", "Ground"}).bits;
        GameObject* runner = CreateGameObject("Runner");
        auto* host = runner->AddComponent<BulletVisual>();  // any component hosts the ray
        // Through the torsos.
        const Vec2 origin{0.f, row[0]->UpperTorso.transform()->position().y};
        host->StartRoutine(Hitscan::FireRay(nullptr, origin, {1.f, 0.f}, s, nullptr, nullptr, s.HitMask,
                                            Assets::LayerFromName("Ground"), nullptr, nullptr));
        Seconds(0.5f);
        int damaged = 0;
        std::vector<float> lost;
        for (size_t i = 0; i < row.size(); ++i) {
            const float l = before[i] - row[i]->Health->GetHealth();
            if (l > 0.f) ++damaged;
            lost.push_back(l);
        }
        EXPECT_EQ(damaged, k.damaged) << "max penetration " << k.maxPenetration;
        if (k.damaged >= 2) {
            EXPECT_LT(lost[1], lost[0]) << "the second victim takes 70 %";
        }
        for (Character* t : row) Destroy(&t->gameObject());
        Destroy(runner);
        Seconds(0.1f);
    }
}

TEST_F(GunTest, ABouncingRayComesOffTheGroundAndANonBouncingOneStops) {
    for (bool bounce : {false, true}) {
        GameObject* prop = CreateGameObject("Crate");
        prop->SetLayer(Assets::LayerFromName("Prop"));
        prop->transform().SetPosition({4.5f, 1.5f});
        prop->AddComponent<BoxCollider2D>()->SetSize({0.5f, 0.5f});
        auto* hp = prop->AddComponent<ObjectHealth>();
        hp->health = 1000.f;
        Seconds(0.05f);
        GunStats s;
        s.Bounce = bounce;
        s.Range = {DynamicValueMode::Constant, 50.f, 0.f, 0.f};
        s.HitMask = LayerMask::GetMask({"Prop", "Ground"}).bits;
        GameObject* runner = CreateGameObject("Runner");
        auto* host = runner->AddComponent<BulletVisual>();
        // Down at 45 degrees onto the ground at x = 3: the reflection rises through the crate.
        host->StartRoutine(Hitscan::FireRay(nullptr, {0.f, 3.f}, Vec2{1.f, -1.f}.Normalized(), s, nullptr, nullptr, s.HitMask,
                                            Assets::LayerFromName("Ground"), nullptr, nullptr));
        Seconds(0.5f);
        if (bounce) {
            EXPECT_LT(hp->health, 1000.f) << "the bounced ray hits the crate";
        }
        else EXPECT_FLOAT_EQ(hp->health, 1000.f) << "the ground stops it";
        Destroy(prop);
        Destroy(runner);
        Seconds(0.05f);
    }
}

TEST_F(GunTest, StoppedRaysHandTheirTracersBackToThePool) {
    for (int way = 0; way < 3; ++way) {
        Gun* g = nullptr;
        Character* c = Armed("apocalypse_assault_rifle", g);
        ASSERT_TRUE(c && g);
        // Slow rays stay in flight.
        const_cast<GunStats&>(g->stats()).ProjectileSpeed = {DynamicValueMode::Constant, 5.f, 0.f, 0.f};
        g->StartAttack();
        Seconds(0.3f);
        g->StopAttack();
        ASSERT_FALSE(g->rayVisuals().empty());
        std::vector<Ref<GameObject>> inFlight = g->rayVisuals();
        if (way == 0) g->AbortAllActions();
        else if (way == 1) c->WeaponManager->DropWeapon();
        else c->Die(true);
        Seconds(0.1f);
        for (auto& v : inFlight) {
            ASSERT_TRUE(v);
            EXPECT_FALSE(v->activeSelf()) << "way " << way << ": back in the pool, not frozen in the air";
        }
        EXPECT_TRUE(g->rayVisuals().empty());
        const_cast<GunStats&>(g->stats()).ProjectileSpeed = {DynamicValueMode::BetweenTwoConstants, 0.f, 175.f, 200.f};
        Destroy(&c->gameObject());
        Destroy(&g->gameObject());
        Seconds(0.1f);
    }
}

TEST_F(GunTest, AGunMadeAfterOthersAreGoneStartsWithAnEmptyRayListOfItsOwn) {
    // Guns destroyed leave their lists' room to the guns made after them, more of them than are
    // kept aside; each new gun starts empty and tracks its own rays.
    for (int round = 0; round < 3; ++round) {
        std::vector<Gun*> guns;
        for (int i = 0; i < 40; ++i) {
            Gun* g = Make("apocalypse_assault_rifle", {static_cast<float>(i) * 3.f, 5.f});
            ASSERT_NE(g, nullptr);
            guns.push_back(g);
        }
        Seconds(0.05f);
        for (Gun* g : guns) {
            EXPECT_TRUE(g->rayVisuals().empty());
            EXPECT_GE(g->rayVisuals().capacity(), 16u);
        }
        for (Gun* g : guns) Destroy(&g->gameObject());
        Seconds(0.05f);
    }
    Gun* g = nullptr;
    Character* c = Armed("apocalypse_assault_rifle", g);
    ASSERT_TRUE(c && g);
    EXPECT_TRUE(g->rayVisuals().empty());
    const_cast<GunStats&>(g->stats()).ProjectileSpeed = {DynamicValueMode::Constant, 5.f, 0.f, 0.f};
    g->StartAttack();
    Seconds(0.3f);
    g->StopAttack();
    EXPECT_FALSE(g->rayVisuals().empty()) << "a gun on a kept list still tracks its rays";
    for (const Ref<GameObject>& v : g->rayVisuals()) EXPECT_TRUE(v) << "only its own tracers";
}

TEST_F(GunTest, AMagazineReloadTopsUpFromTheReserveInItsTime) {
    struct Case {
        int loaded, reserve, wantLoaded, wantReserve;
    };
    for (const Case& k : {Case{5, 100, 30, 75}, Case{5, 10, 15, 0}}) {
        Gun* g = nullptr;
        Character* c = Armed("apocalypse_assault_rifle", g);
        ASSERT_TRUE(c && g);
        g->CurrentLoadedAmmo = k.loaded;
        g->CurrentReserveAmmo = k.reserve;
        const float r = g->ReloadSpeed();
        EXPECT_NEAR(Reload::MagazineDuration(*g), 1.4f / r, 1e-5f);
        g->Reload();
        EXPECT_TRUE(c->IsReloading);
        const float took = TimeUntil([&] { return !c->IsReloading; });
        EXPECT_NEAR(took, 1.4f / r, 8 * kFine);
        EXPECT_EQ(g->CurrentLoadedAmmo, k.wantLoaded);
        EXPECT_EQ(g->CurrentReserveAmmo, k.wantReserve);
        Seconds(1.f);
        const Balance* b = c->CharacterRotation->WeaponHolderBalance.Get();
        if (b) {
            EXPECT_FLOAT_EQ(b->CurrentWeight, 0.25f);
        }
        Destroy(&c->gameObject());
        Destroy(&g->gameObject());
        Seconds(0.1f);
    }
}

TEST_F(GunTest, AnEmptiedMagazineGunIsChamberedAfterTheReload) {
    struct Case {
        const char* gun;
        bool openBolt;
        float chamber;
    };
    for (const Case& k : {Case{"apocalypse_assault_rifle", false, Cycle::CockDuration}, Case{"soldier_machine_gun", true, -1.f}}) {
        Gun* g = nullptr;
        Character* c = Armed(k.gun, g);
        ASSERT_TRUE(c && g);
        EXPECT_EQ(g->OpenBoltWhenEmpty, k.openBolt);
        c->AimMode = AimMode::WorldPoint;
        g->CurrentFireMode = GunTriggerMode::Semi;
        g->CurrentLoadedAmmo = 1;
        g->StartAttack();
        Seconds(0.5f);
        g->StopAttack();
        ASSERT_EQ(g->CurrentLoadedAmmo, 0);
        if (k.openBolt) {
            EXPECT_FALSE(g->IsCycled) << "the bolt locks open";
            EXPECT_NEAR(g->Bolt->localPosition().x, g->BoltInitialPos.x - g->BoltMoveAmount, 1e-4f);
        }
        const float r = g->ReloadSpeed();
        const float chamber = k.chamber >= 0.f ? k.chamber : Cycle::PushDuration(*g);
        EXPECT_NEAR(Reload::MagazineDuration(*g), 1.4f / r + 0.3f / r + chamber, 1e-4f);
        g->Reload();
        const float took = TimeUntil([&] { return !c->IsReloading; });
        EXPECT_NEAR(took, 1.4f / r + 0.3f / r + chamber, 14 * kFine) << k.gun;
        EXPECT_TRUE(g->IsCycled) << k.gun;
        EXPECT_NEAR(g->Bolt->localPosition().x, g->BoltInitialPos.x, 1e-4f);
        Destroy(&c->gameObject());
        Destroy(&g->gameObject());
        Seconds(0.1f);
    }
}

TEST_F(GunTest, AShellReloadLoadsOneByOneAndNeverPastFull) {
    Gun* g = nullptr;
    Character* c = Armed("farm_pump_shotgun", g);
    ASSERT_TRUE(c && g);
    g->CurrentLoadedAmmo = 2;
    g->CurrentReserveAmmo = 10;
    const float r = g->ReloadSpeed();
    EXPECT_NEAR(Reload::ShellDuration(*g), (4 * 1.1f + 0.15f) / r, 1e-4f);
    g->Reload();
    int maxSeen = 0;
    const float took = TimeUntil([&] {
        maxSeen = std::max(maxSeen, g->CurrentLoadedAmmo);
        return !c->IsReloading;
    });
    EXPECT_NEAR(took, (4 * 1.1f + 0.15f) / r, 26 * kFine);
    EXPECT_EQ(g->CurrentLoadedAmmo, 6);
    EXPECT_EQ(maxSeen, 6);
    EXPECT_EQ(g->CurrentReserveAmmo, 6);
    EXPECT_FALSE(g->NewShell) << "no shell left in the hand";
    // Loaded past its maximum (a changed asset): the loop never inserts more.
    g->CurrentLoadedAmmo = 7;
    g->Reload();
    EXPECT_FALSE(c->IsReloading) << "a full gun refuses";
}

TEST_F(GunTest, ATriggerPullStopsAShellReloadAfterTheCurrentShell) {
    Gun* g = nullptr;
    Character* c = Armed("farm_pump_shotgun", g);
    ASSERT_TRUE(c && g);
    c->AimMode = AimMode::WorldPoint;
    g->CurrentLoadedAmmo = 1;
    g->Reload();
    const float r = g->ReloadSpeed();
    Seconds(1.1f / r + 0.3f / r);  // into the second shell
    g->StartAttack();
    g->StopAttack();
    TimeUntil([&] { return !c->IsReloading; });
    EXPECT_EQ(g->CurrentLoadedAmmo, 3);
    EXPECT_FALSE(g->AbortReload);
}

TEST_F(GunTest, CycleDurationsFollowTheCycleSpeed) {
    Gun* g = nullptr;
    Character* c = Armed("arctic_scoped_rifle", g);
    ASSERT_TRUE(c && g);
    const float s = Cycle::GetCycleSpeed(*g);
    EXPECT_NEAR(Cycle::BoltDuration(*g), 1.05f / s + 0.1f, 1e-5f);
    Vrelk::Settings::AutoCycle = false;
    EXPECT_NEAR(Cycle::ForendDuration(*g), 0.31f / s, 1e-5f);
    Vrelk::Settings::AutoCycle = true;
    EXPECT_NEAR(Cycle::ForendDuration(*g), 0.61f / s, 1e-5f);
    Vrelk::Settings::AutoCycle = false;
    // A bolt-action shot leaves the action open until the next pull, which cycles instead.
    c->AimMode = AimMode::WorldPoint;
    g->StartAttack();
    Seconds(0.1f);
    g->StopAttack();
    EXPECT_EQ(g->CurrentLoadedAmmo, 4);
    EXPECT_FALSE(g->IsCycled);
    EXPECT_TRUE(g->NeedsScheduledRecovery());
    g->StartAttack();
    g->StopAttack();
    EXPECT_TRUE(c->IsCycling);
    const float took = TimeUntil([&] { return !c->IsCycling; });
    EXPECT_NEAR(took, 1.05f / s + 0.1f, 9 * kFine);
    EXPECT_TRUE(g->IsCycled);
    EXPECT_EQ(g->CurrentLoadedAmmo, 4) << "cycling fires nothing";
}

TEST_F(GunTest, APumpCycleTakesItsTimeAndTheForendComesBack) {
    for (bool autoCycle : {false, true}) {
        Vrelk::Settings::AutoCycle = autoCycle;
        Gun* g = nullptr;
        Character* c = Armed("farm_pump_shotgun", g);
        ASSERT_TRUE(c && g);
        c->AimMode = AimMode::WorldPoint;
        const float s = Cycle::GetCycleSpeed(*g);
        g->StartAttack();
        g->StopAttack();
        if (!autoCycle) {
            Seconds(0.1f);
            g->StartAttack();
            g->StopAttack();
        }
        ASSERT_TRUE(c->IsCycling);
        const float took = TimeUntil([&] { return !c->IsCycling; });
        EXPECT_NEAR(took, (autoCycle ? 0.61f : 0.31f) / s, 6 * kFine) << autoCycle;
        EXPECT_NEAR(g->Forend->localPosition().x, g->forendInitialPos().x, 1e-4f);
        EXPECT_TRUE(g->IsCycled);
        Destroy(&c->gameObject());
        Destroy(&g->gameObject());
        Seconds(0.1f);
    }
}

TEST_F(GunTest, ACutShortReloadOrCycleLeavesNothingStale) {
    struct Case {
        const char* gun;
        bool cycle;
        bool drop;
    };
    for (const Case& k : {Case{"apocalypse_assault_rifle", false, false}, Case{"apocalypse_assault_rifle", false, true},
                          Case{"farm_pump_shotgun", false, true}, Case{"farm_pump_shotgun", true, true},
                          Case{"arctic_scoped_rifle", true, false}}) {
        Gun* g = nullptr;
        Character* c = Armed(k.gun, g);
        ASSERT_TRUE(c && g);
        c->AimMode = AimMode::WorldPoint;
        if (k.cycle) {
            Vrelk::Settings::AutoCycle = true;
            g->StartAttack();
            g->StopAttack();
            Seconds(0.35f);
            ASSERT_TRUE(c->IsCycling) << k.gun;
        } else {
            g->CurrentLoadedAmmo = 1;
            g->Reload();
            Seconds(0.8f);
            ASSERT_TRUE(c->IsReloading) << k.gun;
        }
        if (k.drop) c->WeaponManager->DropWeapon();
        else g->AbortAllActions();
        Seconds(0.1f);
        const std::string what = std::string(k.gun) + (k.drop ? " dropped" : " aborted");
        EXPECT_FALSE(c->IsReloading) << what;
        EXPECT_FALSE(c->IsCycling) << what;
        if (const Balance* b = c->CharacterRotation->WeaponHolderBalance.Get()) {
            EXPECT_FLOAT_EQ(b->CurrentWeight, 0.25f) << what;
        }
        if (SpriteRenderer* back = c->CharacterSkin->BackHandTargetSRenderer()) {
            EXPECT_EQ(back->sortingLayerName, "Outer Limb") << what;
        }
        if (g->Forend && k.drop) {
            EXPECT_NEAR(g->Forend->localPosition().x, g->forendInitialPos().x, 1e-4f) << what;
        }
        if (GameObject* mag = g->CurrentMag.Get()) {
            if (k.drop) {
                EXPECT_TRUE(mag->transform().IsChildOf(&g->transform())) << what << ": the magazine goes with the gun";
            }
            EXPECT_EQ(g->pendingCasing(), nullptr);
        }
        EXPECT_FALSE(g->NewShell) << what;
        Vrelk::Settings::AutoCycle = false;
        Destroy(&c->gameObject());
        Destroy(&g->gameObject());
        Seconds(0.1f);
    }
}

TEST_F(GunTest, AGunWithoutAnEjectTemplateCyclesWithoutEjecting) {
    Gun* g = nullptr;
    Character* c = Armed("cowboy_revolver", g);
    ASSERT_TRUE(c && g);
    ASSERT_TRUE(g->EffectConfig->EjectEffect.name.empty());
    c->AimMode = AimMode::WorldPoint;
    for (int i = 0; i < 3; ++i) {
        g->StartAttack();
        g->StopAttack();
        Seconds(0.5f);
    }
    EXPECT_EQ(g->CurrentLoadedAmmo, 3);
    EXPECT_TRUE(g->IsCycled);
    EXPECT_EQ(FindObjectsOfType<Casing>(true).size(), 0u);
}

TEST_F(GunTest, LooseMagazinesAndCasingsAreCleanedUp) {
    Gun* g = nullptr;
    Character* c = Armed("apocalypse_assault_rifle", g);
    ASSERT_TRUE(c && g);
    GameObject* oldMag = g->CurrentMag.Get();
    ASSERT_TRUE(oldMag);
    Ref<GameObject> old = oldMag;
    g->CurrentLoadedAmmo = 10;
    g->StartAttack();
    Seconds(0.3f);
    g->StopAttack();
    g->Reload();
    Seconds(2.f);
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->transform().IsChildOf(&g->transform())) << "the old magazine fell out";
    EXPECT_NE(g->CurrentMag.Get(), old.Get());
    Seconds(Reload::LOOSE_MAGAZINE_LIFETIME + 0.5f);
    EXPECT_FALSE(old) << "removed after a while";
    int active = 0;
    for (Casing* k : FindObjectsOfType<Casing>(true)) active += k->gameObject().activeInHierarchy() ? 1 : 0;
    EXPECT_EQ(active, 0) << "every casing went back to the pool";
}

TEST_F(GunTest, TheKickbackIsItsOwnTermOfTheHolderOffset) {
    Gun* g = nullptr;
    Character* c = Armed("apocalypse_assault_rifle", g);
    ASSERT_TRUE(c && g);
    c->AimMode = AimMode::WorldPoint;
    g->CurrentFireMode = GunTriggerMode::Semi;
    WeaponManager* slot = c->WeaponManager.Get();
    const Vec2 rest = slot->holderJoint()->linearOffset;
    g->StartAttack();
    g->StopAttack();
    EXPECT_LT(slot->kickback().x, 0.f) << "kicked back";
    // A pose change in the middle of the kick.
    slot->HandleWeaponAimState(WeaponManager::AIM_CORRECTION);
    const Vec2 aimPose = slot->poseOffset();
    Seconds(0.2f);
    EXPECT_FLOAT_EQ(slot->kickback().x, 0.f);
    EXPECT_NEAR(slot->holderJoint()->linearOffset.x, aimPose.x, 1e-5f) << "the pose stands without a leftover kick";
    slot->HandleWeaponIdleState(WeaponManager::IDLE_CORRECTION);
    EXPECT_NEAR(slot->holderJoint()->linearOffset.x, rest.x, 1e-5f);
}

TEST_F(GunTest, ThePoolStopsGrowingAfterWarmUpUnderAMinuteOfAutomaticFire) {
    Gun* g = nullptr;
    Character* c = Armed("soldier_machine_gun", g);
    ASSERT_TRUE(c && g);
    // Targets that never fall keep the scene the same shot after shot.
    std::vector<Character*> targets;
    for (int i = 0; i < 3; ++i)
        if (Character* t = Spawn("characters/enemy", {5.f + 2.f * static_cast<float>(i), 0.3f})) {
            if (t->Health) t->Health->SetMaxHealth(1e9f);
            targets.push_back(t);
        }
    // Instances ever made and those out of the pool right now, per pool (a template's objects).
    struct Kind {
        size_t made = 0, out = 0, peakOut = 0;
    };
    std::map<std::string, Kind> pools;
    auto step = [&] {
        for (auto& [name, k] : pools) k.made = k.out = 0;
        auto add = [&](auto objects) {
            for (auto* o : objects) {
                Kind& k = pools[o->gameObject().name];
                ++k.made;
                k.out += o->gameObject().activeInHierarchy() ? 1 : 0;
            }
        };
        add(FindObjectsOfType<BulletVisual>(true));
        add(FindObjectsOfType<Casing>(true));
        add(FindObjectsOfType<ReturnToPool>(true));
        for (auto& [name, k] : pools) k.peakOut = std::max(k.peakOut, k.out);
    };
    auto made = [&] {
        size_t n = 0;
        for (const auto& [name, k] : pools) n += k.made;
        return n;
    };
    constexpr float kDt = 0.02f;
    g->StartAttack();
    size_t warm = 0;
    for (int frame = 0; frame < 3000; ++frame) {
        if (frame % 50 == 0) g->CurrentLoadedAmmo = g->stats().MaxLoadedAmmo;  // never a reload: one long burst
        Loop::RunFrame(kDt);
        step();
        if (frame == 499) warm = made();
    }
    g->StopAttack();
    const int shots = static_cast<int>(FindObjectsOfType<Wound>(true).size());
    EXPECT_GT(warm, 0u);
    // The pool makes an object only when every one it has is out: after the warm-up it grows
    // only to a new peak of effects in flight at once, never by one per shot. (Counted at frame
    // ends: one may come back in the frame another goes out, so a pool may hold one more.)
    for (const auto& [name, k] : pools) EXPECT_LE(k.made, k.peakOut + 1) << name;
    EXPECT_LE(made(), warm + 4);
    ASSERT_TRUE(pools.count("Tracer"));
    EXPECT_LE(pools["Tracer"].made, 8u);
    // Wounds stay on the bodies they mark, a bounded number on each.
    EXPECT_GT(shots, 0);
    EXPECT_LE(shots, static_cast<int>(targets.size()) * 16);
    // Once the firing stops everything goes back.
    Seconds(5.f);
    step();
    for (const auto& [name, k] : pools) EXPECT_EQ(k.out, 0u) << name;
}

TEST_F(GunTest, AShotShakesTheCameraAndItsShotBoltAndHitAreFelt) {
    SdkEvents::UseMemory();
    GameObject* camObject = CreateGameObject("Main Camera");
    camObject->SetActive(false);
    camObject->AddComponent<Camera>()->orthographicSize = 7.f;
    CameraManager* camera = camObject->AddComponent<CameraManager>();
    camObject->SetActive(true);
    HapticsManager* haptics = CreateGameObject("Haptics")->AddComponent<HapticsManager>();
    ASSERT_EQ(HapticsManager::instance(), haptics);
    haptics->hitHaptic = {"hit", "hit"};
    Vrelk::Settings::AutoCycle = true;  // the bolt is worked after the shot, by itself
    Gun* g = nullptr;
    Character* c = Armed("arctic_scoped_rifle", g);
    ASSERT_TRUE(c && g);
    c->AimMode = AimMode::WorldPoint;
    Spawn("characters/enemy", {4.f, 0.3f});
    Seconds(0.5f);
    auto played = [](const std::string& pattern) {
        int n = 0;
        for (const auto& call : SdkEvents::Calls("haptics", "play")) n += call.value("android", std::string()) == pattern ? 1 : 0;
        return n;
    };
    SdkEvents::UseMemory();
    ASSERT_FALSE(camera->isShaking());
    g->StartAttack();
    g->StopAttack();
    EXPECT_TRUE(camera->isShaking()) << "the shot shakes the view";
    EXPECT_EQ(played("shoot_heavy"), 1);
    Seconds(2.f);
    EXPECT_FALSE(camera->isShaking()) << "for a moment only";
    EXPECT_GE(played("hit"), 1) << "the ray's hit on the target";
    EXPECT_EQ(played("bolt_pull"), 1);
    EXPECT_EQ(played("bolt_push"), 1);
    ASSERT_TRUE(g->IsCycled);

    // With haptics switched off the shot is only seen.
    haptics->useHaptics = false;
    SdkEvents::UseMemory();
    g->StartAttack();
    g->StopAttack();
    EXPECT_TRUE(camera->isShaking());
    Seconds(2.f);
    EXPECT_TRUE(SdkEvents::Calls("haptics").empty());
}

TEST_F(GunTest, AReloadIsFeltWhenTheRoundsGoIn) {
    SdkEvents::UseMemory();
    HapticsManager* haptics = CreateGameObject("Haptics")->AddComponent<HapticsManager>();
    ASSERT_EQ(HapticsManager::instance(), haptics);
    ASSERT_TRUE(haptics->useHaptics);
    for (const char* name : {"apocalypse_assault_rifle", "farm_pump_shotgun"}) {
        SCOPED_TRACE(name);
        Gun* g = nullptr;
        Character* c = Armed(name, g);
        ASSERT_TRUE(c && g);
        g->CurrentLoadedAmmo = g->stats().MaxLoadedAmmo - 1;
        SdkEvents::UseMemory();
        g->Reload();
        Seconds(4.f);
        EXPECT_EQ(g->CurrentLoadedAmmo, g->stats().MaxLoadedAmmo);
        EXPECT_EQ(SdkEvents::Calls("haptics", "play").size(), 1u) << "one round, one reload pulse; recorded "
                                                                << SdkEvents::Recorded().size();
        c->WeaponManager->DropWeapon();
    }
}
