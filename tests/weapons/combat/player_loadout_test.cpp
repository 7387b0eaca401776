// The era player's arming, walk and aim, on the real era-player template.
#include "characters/body/character_fixture.h"
#include "characters/body/character_health.h"
#include "characters/body/character_movement.h"
#include "characters/body/legs_controller.h"
#include "core/experiments/abs_handler.h"
#include "core/flow/game_events.h"
#include "platform/scene.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/render_backend.h"
#include "platform/settings.h"
#include "platform/ui/pointer.h"
#include "platform/ui/ui.h"
#include "weapons/combat/aim_line.h"
#include "weapons/combat/auto_fire_controller.h"
#include "weapons/combat/machine_gun_auto_fire_controller.h"
#include "weapons/combat/mouse_aim.h"
#include "weapons/combat/player_auto_walk.h"
#include "weapons/combat/player_loadout_setup.h"
#include "weapons/combat/touch_aim_controller.h"
#include "progression/upgrades/upgrade.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/weapon_manager.h"
#include "weapons/input/player_info.h"

#include <array>
#include <cmath>

namespace {

constexpr std::array<const char*, 9> kEraWeapons{"Arbalest", "Peacemaker", "Yumi Launcher", "Barn Pump", "Polar Marksman",
                                                 "Trench Sweeper", "Raptor Harpoon", "Scrap Carbine", "Plasma Lance"};
constexpr std::array<const char*, 9> kEraKeys{"knight", "cowboy", "samurai", "farm", "arctic",
                                              "soldier", "dinopark", "apocalypse", "alien"};

class LoadoutTest : public CharacterTest {
protected:
    Camera* cam = nullptr;
    void SetUp() override {
        CharacterTest::SetUp();
        Prefs::UseMemory();
        Graphics::Init(MakeHeadlessRenderer(1280, 592));
        Pointer::Reset();
        Input::Reset();
        PlayerInfo::aimMode = AimMode::WorldPoint;
        PlayerInfo::mouseScreenPos = PlayerInfo::mousePos = {};
        GameObject* c = CreateGameObject("Main Camera");
        c->tag = "MainCamera";
        cam = c->AddComponent<Camera>();
        cam->orthographicSize = 7.f;
        c->transform().SetPosition({0.f, 3.f});
    }
    void TearDown() override {
        CharacterTest::TearDown();
        Pointer::Reset();
        Input::Reset();
        Screen::SetDpi(0.f);
        Graphics::Shutdown();
        Prefs::UseMemory();
    }
    // The era player on map `map`, as an era scene creates it (nobody aiming yet).
    Character* EraPlayer(int map, const char* tmpl = "characters/player_era", Vec2 at = {0.f, 0.3f}) {
        Prefs::SetInt("Map", map);
        const Template* t = Assets::GetTemplate(tmpl);
        EXPECT_NE(t, nullptr) << tmpl;
        GameObject* go = t ? Assets::Instantiate(*t, at) : nullptr;
        return go ? go->GetComponent<Character>() : nullptr;
    }
    // The fixture's camera and ground again, in the scene just loaded.
    void SetUpWorldAgain() {
        ground = CreateGameObject("Ground");
        ground->SetLayer(Assets::LayerFromName("Ground"));
        auto* box = ground->AddComponent<BoxCollider2D>();
        box->SetSize({200.f, 10.f});
        box->offset = {0.f, -5.f};
        box->SetEnabled(false);
        box->SetEnabled(true);
        GameObject* c = CreateGameObject("Main Camera");
        c->tag = "MainCamera";
        cam = c->AddComponent<Camera>();
        cam->orthographicSize = 7.f;
    }
    static Weapon* Held(Character* c) { return c->WeaponManager->Weapon.Get(); }
};

TEST_F(LoadoutTest, EveryEraGetsItsOwnGunSkinAndSchedulerAndHidesTheOtherGuns) {
    for (int map : {0, 1, 2, 3, 4, 5, 6, 7, 8, 12}) {
        SCOPED_TRACE(map);
        TearDown();
        SetUp();
        LogCapture log;
        Character* c = EraPlayer(map);
        ASSERT_NE(c, nullptr);
        Frames(2);
        const int era = map % 9;
        auto* loadout = c->GetComponent<PlayerLoadoutSetup>();
        ASSERT_NE(loadout, nullptr);
        EXPECT_EQ(loadout->eraIndex(), era);
        ASSERT_NE(Held(c), nullptr);
        EXPECT_EQ(Held(c)->WeaponName, kEraWeapons[static_cast<size_t>(era)]);
        EXPECT_EQ(&Held(c)->gameObject(), loadout->activeWeapon());
        int activeGuns = 0;
        for (Gun* g : c->gameObject().GetComponentsInChildren<Gun>(true)) activeGuns += g->gameObject().activeSelf();
        EXPECT_EQ(activeGuns, 1) << "only the era's gun is out";
        EXPECT_EQ(c->Skin.name, std::string("skins/player_") + kEraKeys[static_cast<size_t>(era)]);
        const bool machineGun = era == 5;
        EXPECT_EQ(c->GetComponent<MachineGunAutoFireController>()->enabled(), machineGun);
        EXPECT_EQ(c->GetComponent<AutoFireController>()->enabled(), !machineGun);
        EXPECT_EQ(loadout->ActiveFirerateUpgrade(), Assets::Get<Upgrade>("upgrades/firerate"));
        EXPECT_FLOAT_EQ(c->Health->MaxHealth, 400.f);
        EXPECT_EQ(log.Count(LogLevel::Error), 0);
        // A round fires a few hundred shots at most: the reserve outlasts it.
        auto* gun = dynamic_cast<Gun*>(Held(c));
        ASSERT_NE(gun, nullptr);
        EXPECT_GE(gun->CurrentReserveAmmo, 5000);
    }
}

TEST_F(LoadoutTest, MaximumHealthGrowsWithBothUpgradesPurchasesUpToTheCap) {
    struct Case { int gun, rate; float health; };
    for (const Case& k : {Case{0, 0, 400.f}, Case{10, 10, 800.f}, Case{5, 0, 500.f}, Case{40, 0, 1200.f}, Case{30, 30, 1200.f}}) {
        SCOPED_TRACE(testing::Message() << k.gun << " + " << k.rate);
        TearDown();
        SetUp();
        Prefs::SetInt("Gun Upgrade", k.gun);
        Prefs::SetInt("Firerate Upgrade", k.rate);
        Character* c = EraPlayer(0);
        ASSERT_NE(c, nullptr);
        Frames(1);
        EXPECT_FLOAT_EQ(c->Health->MaxHealth, k.health);
        EXPECT_FLOAT_EQ(c->Health->GetHealth(), k.health) << "starts full";
    }
}

// A table shorter than the eras, or an entry without a weapon, is logged and the first era's gun
// is used; a missing skin keeps the character's own.
TEST_F(LoadoutTest, AMissingEraEntryIsLoggedAndTheFirstErasGunIsUsed) {
    Assets::AddTemplate("characters/player_short_table", nlohmann::json::parse(R"({
        "extends": "characters/player_era",
        "objects": [{"id": 1, "components": [{"type": "PlayerLoadoutSetup",
            "weaponLoadouts": [{"weapon": {"ref": 200}}, {"weapon": {"ref": 201}}, {}],
            "skinConfigs": ["skins/player_knight"]}]}]})"));
    for (int map : {2, 5}) {
        SCOPED_TRACE(map);
        LogCapture log;
        Character* c = EraPlayer(map, "characters/player_short_table", {static_cast<float>(map) * 6.f, 0.3f});
        ASSERT_NE(c, nullptr);
        Frames(1);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "PlayerLoadoutSetup:"));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "no skin for era"));
        ASSERT_NE(Held(c), nullptr);
        EXPECT_EQ(Held(c)->WeaponName, "Arbalest");
        EXPECT_EQ(c->Skin.name, "skins/player");
    }
}

TEST_F(LoadoutTest, ATierWeaponIsTheClampedSlotOrTheBaseWeaponWhenThatSlotIsEmpty) {
    GameObject* base = CreateGameObject("Base");
    std::vector<GameObject*> tiers;
    for (int i = 0; i < 6; ++i) tiers.push_back(CreateGameObject("Tier " + std::to_string(i)));
    WeaponLoadout none;
    none.weapon = base;
    EXPECT_EQ(none.GetTierWeapon(3), base);
    EXPECT_TRUE(none.TierWeapons().empty());

    WeaponLoadout six;
    six.weapon = base;
    for (GameObject* t : tiers) six.tierWeapons.emplace_back(t);
    six.tierWeapons[2] = Ref<GameObject>{};
    struct Case { int tier; GameObject* expected; };
    for (const Case& k : {Case{23 / 5, tiers[4]}, Case{0, tiers[0]}, Case{-1, tiers[0]}, Case{9, tiers[5]}, Case{2, base}}) {
        SCOPED_TRACE(k.tier);
        EXPECT_EQ(six.GetTierWeapon(k.tier), k.expected);
    }
    WeaponLoadout three;
    three.weapon = base;
    for (int i = 0; i < 3; ++i) three.tierWeapons.emplace_back(tiers[static_cast<size_t>(i)]);
    EXPECT_EQ(three.GetTierWeapon(23 / 5), tiers[2]) << "fewer than five tiers: the last";
}

// Whatever the pointer did before this scene (at the origin on a cold start, on the right after
// the timeline's continue), the idle player faces the era's way.
TEST_F(LoadoutTest, TheIdlePlayerFacesTheErasWayWhateverThePointerDidBefore) {
    struct Case { const char* way; Vec2 staleScreen; bool mouseThere; };
    for (const Case& k : {Case{"cold start", {0.f, 0.f}, false}, Case{"after the timeline", {900.f, 226.f}, true},
                          Case{"pointer right of the player", {1200.f, 300.f}, true}}) {
        SCOPED_TRACE(k.way);
        TearDown();
        SetUp();
        PlayerInfo::mouseScreenPos = k.staleScreen;
        if (k.mouseThere) {
            Input::ScriptMouseMove(k.staleScreen);
            Frames(2);
        }
        Character* c = EraPlayer(0);
        ASSERT_NE(c, nullptr);
        Frames(30);
        EXPECT_FALSE(c->IsFacingRight);
        EXPECT_LT(c->AimWorldPoint.x, c->LowerTorso.transform()->position().x);
        EXPECT_FLOAT_EQ(c->GetComponent<PlayerLoadoutSetup>()->facing(), -1.f);
        // Real aim input turns it as before.
        Input::ScriptMouseMove(cam->WorldToScreenPoint(c->LowerTorso.transform()->position() + Vec2{5.f, 0.5f}));
        Frames(20);
        EXPECT_TRUE(c->IsFacingRight) << "the mouse, once moved, aims";
    }
}

TEST_F(LoadoutTest, AutoWalkWalksTheWayItIsSetFromTheRoundsStartAndStopsAtTheFinish) {
    for (float dir : {-1.f, 1.f}) {
        SCOPED_TRACE(dir);
        TearDown();
        SetUp();
        Character* c = Spawn("characters/player", {0.f, 0.3f});
        ASSERT_NE(c, nullptr);
        auto* walk = c->gameObject().AddComponent<PlayerAutoWalk>();
        walk->walkDirection = dir;
        Seconds(1.f);
        const float x0 = c->LowerTorso.transform()->position().x;
        EXPECT_FALSE(walk->started);
        Seconds(1.f);
        EXPECT_NEAR(c->LowerTorso.transform()->position().x, x0, 0.3f) << "idle before the round";
        GameEvents::RaiseGameStart();
        EXPECT_TRUE(walk->started);
        Seconds(3.f);
        const float x1 = c->LowerTorso.transform()->position().x;
        EXPECT_GT((x1 - x0) * dir, 3.f) << "walked the set way";
        GameEvents::RaiseLevelComplete();
        EXPECT_FLOAT_EQ(c->Movement->WalkSpeed, 0.f);
        EXPECT_FALSE(c->LegsController->enabled());
        EXPECT_TRUE(walk->started) << "still moving, at zero speed";
        Seconds(1.5f);
        const float x2 = c->LowerTorso.transform()->position().x;
        Seconds(1.f);
        EXPECT_NEAR(c->LowerTorso.transform()->position().x, x2, 0.1f) << "stopped";
    }
}

TEST_F(LoadoutTest, AnUnconsciousCharacterNoLongerWalks) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    ASSERT_NE(c, nullptr);
    c->gameObject().AddComponent<PlayerAutoWalk>();
    Seconds(1.f);
    GameEvents::RaiseGameStart();
    Seconds(1.f);
    c->Die(true);
    Seconds(2.f);
    const float x = c->LowerTorso.transform()->position().x;
    Seconds(1.f);
    EXPECT_NEAR(c->LowerTorso.transform()->position().x, x, 0.1f);
}

TEST_F(LoadoutTest, MouseAimPointsAtTheMouseWithinTheRadiusAndTurnsByTheOffset) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    ASSERT_NE(c, nullptr);
    auto* aim = c->gameObject().AddComponent<MouseAim>();
    Seconds(0.5f);
    const Vec2 torso = c->LowerTorso.transform()->position();
    struct Case { Vec2 offset; float angle; Vec2 expected; };
    for (const Case& k : {Case{{3.f, 1.f}, 0.f, {3.f, 1.f}}, Case{{12.f, 0.f}, 0.f, {8.f, 0.f}},
                          Case{{2.f, 0.f}, 90.f, {0.f, 2.f}}, Case{{-6.f, -8.f}, 0.f, {-4.8f, -6.4f}}}) {
        SCOPED_TRACE(testing::Message() << k.offset.x << "," << k.offset.y << " @" << k.angle);
        aim->aimAngleOffset = k.angle;
        Input::ScriptMouseMove(cam->WorldToScreenPoint(torso + k.offset));
        Frames(1);
        const Vec2 centre = c->LowerTorso.transform()->position();
        EXPECT_EQ(c->AimMode, AimMode::WorldPoint);
        EXPECT_NEAR(c->AimWorldPoint.x - centre.x, k.expected.x, 0.05f);
        EXPECT_NEAR(c->AimWorldPoint.y - centre.y, k.expected.y, 0.05f);
        EXPECT_LE(Vec2::Distance(c->AimWorldPoint, centre), 8.001f);
    }
}

TEST_F(LoadoutTest, TouchAimDragsThePointByTheFingersDeltaScaledForTheScreenAndDpi) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    ASSERT_NE(c, nullptr);
    auto* aim = c->gameObject().AddComponent<TouchAimController>();
    Seconds(0.5f);
    const float worldPerPixel = 2.f * 7.f / 592.f * 1.2f;
    for (float dpi : {0.f, 192.f}) {
        SCOPED_TRACE(dpi);
        Screen::SetDpi(dpi);
        const float factor = dpi > 0.f ? 96.f / dpi : 1.f;
        Input::ScriptTouchDown(0, {600.f, 300.f});
        Frames(1);
        const Vec2 start = aim->aimWorldPoint();
        EXPECT_EQ(aim->aimTouchId(), 0);
        Input::ScriptTouchMove(0, {640.f, 320.f});
        Frames(1);
        const Vec2 moved = aim->aimWorldPoint() - start;
        EXPECT_NEAR(moved.x, 40.f * worldPerPixel * factor, 1e-3f);
        EXPECT_NEAR(moved.y, 20.f * worldPerPixel * factor, 1e-3f);
        EXPECT_EQ(c->AimWorldPoint, aim->aimWorldPoint());
        // Lifting leaves the point where it is.
        const Vec2 kept = aim->aimWorldPoint();
        Input::ScriptTouchUp(0);
        Frames(2);
        EXPECT_EQ(aim->aimTouchId(), -1);
        EXPECT_NEAR(Vec2::Distance(aim->aimWorldPoint(), kept), 0.f, 0.05f);
    }
    // A finger that only just went down does not move the point; a long drag stays inside the radius.
    Input::ScriptTouchDown(0, {100.f, 100.f});
    Frames(1);
    const Vec2 before = aim->aimWorldPoint();
    for (int i = 1; i <= 10; ++i) {
        Input::ScriptTouchMove(0, {100.f + 100.f * static_cast<float>(i), 100.f});
        Frames(1);
    }
    EXPECT_GT(aim->aimWorldPoint().x, before.x);
    EXPECT_LE(Vec2::Distance(aim->aimWorldPoint(), c->LowerTorso.transform()->position()), 8.001f);
}

TEST_F(LoadoutTest, TheMouseDragsTheTouchAimOnlyWhileItsButtonIsHeld) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    ASSERT_NE(c, nullptr);
    auto* aim = c->gameObject().AddComponent<TouchAimController>();
    Seconds(0.5f);
    const Vec2 start = aim->aimWorldPoint();
    Input::ScriptMouseMove({500.f, 300.f});
    Frames(1);
    EXPECT_EQ(aim->aimWorldPoint(), start) << "no button: a hover does not drag";
    Input::ScriptMouseButton(PointerButton::Left, true, {500.f, 300.f});
    Frames(1);
    Input::ScriptMouseMove({530.f, 300.f});
    Frames(1);
    EXPECT_NEAR(aim->aimWorldPoint().x - start.x, 30.f * 2.f * 7.f / 592.f * 1.2f, 1e-3f);
}

TEST_F(LoadoutTest, TheAimLineRunsFromTheMuzzleAlongTheAimForItsRange) {
    Character* c = EraPlayer(1);
    ASSERT_NE(c, nullptr);
    GameObject* lineObject = Assets::Instantiate(*Assets::GetTemplate("weapons/aim_line"), &c->transform());
    ASSERT_NE(lineObject, nullptr);
    auto* line = lineObject->GetComponent<AimLine>();
    line->SetRange(2.f);
    Frames(10);
    Weapon* w = Held(c);
    ASSERT_NE(w, nullptr);
    const Transform* muzzle = w->AimPoint();
    ASSERT_NE(muzzle, nullptr);
    EXPECT_NEAR(Vec2::Distance(line->start(), muzzle->position()), 0.f, 1e-3f);
    EXPECT_NEAR(Vec2::Distance(line->start(), line->end()), 2.f, 1e-3f);
    const Vec2 dir = muzzle->right() * (c->IsFacingRight ? 1.f : -1.f);
    EXPECT_NEAR((line->end() - line->start()).x, dir.x * 2.f, 1e-3f);
    EXPECT_TRUE(line->rends->enabled());
    c->Die(true);
    Frames(1);
    EXPECT_FALSE(line->rends->enabled()) << "hidden once the owner dies";
}

// Tier weapons apply in the weapon-upgrade buckets on the era's own scene, follow a tier bought
// before the round and stop following once it has started.
TEST_F(LoadoutTest, TierWeaponsFollowTheGunUpgradesTierUntilTheRoundStarts) {
    MultiAB& test = ABsHandler::weaponsVisualUpgradesAB();
    const std::string saved = test.GetAssignedBucket();
    test.SetBucket("WeaponUpgrades");
    Assets::AddTemplate("characters/player_tiers", nlohmann::json::parse(R"({
        "extends": "characters/player_era",
        "objects": [{"id": 1, "components": [{"type": "PlayerLoadoutSetup",
            "weaponLoadouts": [{"weapon": {"ref": 200}, "tierWeapons": [{"ref": 201}, {"ref": 202}]}]}]}]})"));
    const std::vector<std::string> savedList = Scenes::BuildList();
    Assets::InstallSceneSource();
    Assets::AddScene("Knight", nlohmann::json::parse(R"({"objects": []})"));
    Scenes::SetBuildList({"Knight"});
    Scenes::LoadSceneNow("Knight");
    SetUpWorldAgain();
    Prefs::SetInt("Gun Upgrade", 7);  // tier 1
    Character* c = EraPlayer(0, "characters/player_tiers");
    ASSERT_NE(c, nullptr);
    Frames(2);
    auto* loadout = c->GetComponent<PlayerLoadoutSetup>();
    EXPECT_TRUE(loadout->usesWeaponTiers());
    ASSERT_NE(Held(c), nullptr);
    EXPECT_EQ(Held(c)->WeaponName, "Yumi Launcher") << "tier 1";

    Upgrade* gun = Assets::Get<Upgrade>("upgrades/gun");
    GameObject* before = loadout->activeWeapon();
    gun->onSpecialUpgrade.Invoke(0);
    Frames(2);
    EXPECT_EQ(Held(c)->WeaponName, "Peacemaker") << "swapped to the bought tier before the round";
    EXPECT_EQ(&Held(c)->gameObject(), loadout->activeWeapon());
    EXPECT_FALSE(before->activeSelf()) << "the previous tier is put away";
    EXPECT_EQ(before->transform().parent(), c->WeaponManager->WeaponHolder.Get());
    EXPECT_EQ(Held(c)->transform().parent()->GetChild(0), &Held(c)->transform()) << "first under the holder";

    GameEvents::RaiseGameStart();
    gun->onSpecialUpgrade.Invoke(1);
    Frames(2);
    EXPECT_EQ(Held(c)->WeaponName, "Peacemaker") << "no swap once the round runs";
    test.SetBucket(saved);
    Assets::ClearCaches();
    Scenes::SetBuildList(savedList);
}

TEST_F(LoadoutTest, OutsideItsEraSceneOrTheBucketTheBaseWeaponIsUsed) {
    Assets::AddTemplate("characters/player_tiers", nlohmann::json::parse(R"({
        "extends": "characters/player_era",
        "objects": [{"id": 1, "components": [{"type": "PlayerLoadoutSetup",
            "weaponLoadouts": [{"weapon": {"ref": 200}, "tierWeapons": [{"ref": 201}, {"ref": 202}]}]}]}]})"));
    Prefs::SetInt("Gun Upgrade", 7);
    Character* c = EraPlayer(0, "characters/player_tiers");
    ASSERT_NE(c, nullptr);
    Frames(2);
    EXPECT_FALSE(c->GetComponent<PlayerLoadoutSetup>()->usesWeaponTiers());
    EXPECT_EQ(Held(c)->WeaponName, "Arbalest");
    Assets::ClearCaches();
}

TEST_F(LoadoutTest, InTheAimLineBucketThePlayerGetsOneAimLineOfTheErasLengthExceptOnThrownMaps) {
    BinaryAB& test = ABsHandler::aimLineAB();
    const bool saved = test.on;
    test.on = true;
    Assets::AddTemplate("characters/player_thrown", nlohmann::json::parse(R"({
        "extends": "characters/player_era",
        "objects": [{"id": 1, "components": [{"type": "PlayerLoadoutSetup", "thrownMaps": [0]}]}]})"));
    struct Case { const char* tmpl; int lines; };
    for (const Case& k : {Case{"characters/player_era", 1}, Case{"characters/player_thrown", 0}}) {
        SCOPED_TRACE(k.tmpl);
        Character* c = EraPlayer(0, k.tmpl, {k.lines * 10.f, 0.3f});
        ASSERT_NE(c, nullptr);
        Frames(2);
        int active = 0;
        for (AimLine* l : c->gameObject().GetComponentsInChildren<AimLine>(true)) active += l->gameObject().activeInHierarchy();
        EXPECT_EQ(active, k.lines);
        AimLine* line = c->GetComponent<PlayerLoadoutSetup>()->aimLine();
        EXPECT_EQ(line != nullptr, k.lines == 1);
        if (line) {
            EXPECT_FLOAT_EQ(line->range, 2.f);
        }
    }
    test.on = saved;
    Assets::ClearCaches();
}

}  // namespace
