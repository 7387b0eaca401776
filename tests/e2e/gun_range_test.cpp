// The gun range played end to end: the player takes each era gun off the rack and fires it at
// the targets and props, leaving flashes, tracers, casings, impacts and wounds.
// Set RAGWALK_RANGE_PNG to a folder to keep a screenshot sequence of every gun firing.
#include "characters/body/character.h"
#include "characters/body/character_health.h"
#include "characters/world/camera_manager.h"
#include "characters/world/casing.h"
#include "characters/world/fixed_horizontal_fov.h"
#include "characters/world/object_health.h"
#include "characters/world/object_pool_manager.h"
#include "characters/world/wound.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/input.h"
#include "platform/local/sdk_events.h"
#include "platform/loop.h"
#include "platform/render.h"
#include "platform/time.h"
#include "presentation/menus/vrelk_settings.h"
#include "temp_dir.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/gun_effect_config.h"
#include "weapons/guns/hitscan.h"
#include "weapons/guns/weapon_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {
constexpr float kDt = 0.02f;

// These are sprite names without their folder, the same form as the keys of RackGuns.
const char* const kEraGuns[] = {"knight_crossbow",     "cowboy_revolver",     "samurai_bow",
                                "farm_pump_shotgun",   "arctic_scoped_rifle", "soldier_machine_gun",
                                "dinopark_spear_gun",  "apocalypse_assault_rifle", "alien_energy_rifle"};

// Era guns lying on the rack, by sprite name.
std::map<std::string, Gun*> RackGuns() {
    std::map<std::string, Gun*> out;
    // Guns already held are left out. The prefix is 8 characters long, so
    // "weapons/cowboy_revolver" becomes "cowboy_revolver"; two guns with the same sprite would
    // share one entry.
    for (Gun* g : FindObjectsOfType<Gun>())
        if (g->IsDropped)
            if (const SpriteRenderer* sr = g->GetComponent<SpriteRenderer>()) out[sr->sprite.substr(sizeof("weapons/") - 1)] = g;
    return out;
}

std::vector<Character*> Targets() {
    std::vector<Character*> out;
    for (Character* c : FindObjectsOfType<Character>())
        if (!c->IsPlayer) out.push_back(c);
    return out;
}

// Asks for inactive objects as well and then counts those active in the hierarchy, so pooled
// objects at rest add nothing.
template <class T>
int ActiveCount() {
    int n = 0;
    for (T* t : FindObjectsOfType<T>(true)) n += t->gameObject().activeInHierarchy() ? 1 : 0;
    return n;
}

// Starts the range afresh for each test, with a fixed seed so that random choices repeat from run
// to run. Input and settings are process-wide, so they are reset both before and after.
class GunRangeTest : public ::testing::Test {
protected:
    TempDir dir{"ragwalk-range"};
    Character* player = nullptr;
    void SetUp() override {
        Input::Reset();
        Vrelk::Settings::RestoreDefaults();
        GameOptions o;
        o.headless = true;
        o.dataDir = dir.path().string();
        o.scene = "GunRange";
        o.seed = 3;
        o.seeded = true;
        std::string error;
        ASSERT_TRUE(StartGame(o, error)) << error;
        SdkEvents::UseMemory();
        // Aim to the right at chest height.
        Input::ScriptMouseMove({1180.f, 300.f});
        // Gives the scene a second to settle with the aim already set before the player is looked
        // up.
        Loop::RunSeconds(1.f, kDt);
        // The pointer belongs to the running scene and must not be used after StopGame.
        player = PlayerManager::Player();
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override {
        StopGame();
        Input::Reset();
        Vrelk::Settings::RestoreDefaults();
    }
    // Gives null both when the player has no weapon slot and when the slot is empty or holds
    // something other than a gun, so tests can compare the result directly.
    Gun* Held() const {
        WeaponManager* slot = player->WeaponManager.Get();
        return slot ? dynamic_cast<Gun*>(slot->Weapon.Get()) : nullptr;
    }
    // Keeps a frame when RAGWALK_RANGE_PNG names a folder.
    static void Keep(const std::string& name) {
        const char* folder = std::getenv("RAGWALK_RANGE_PNG");
        if (!folder) return;
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(Graphics::SaveScreenshot(std::filesystem::path(folder) / (name + ".png")));
    }
};
}  // namespace

TEST_F(GunRangeTest, TheRangeHoldsEveryEraGunTargetsAndBreakableProps) {
    const std::map<std::string, Gun*> rack = RackGuns();
    for (const char* name : kEraGuns) EXPECT_EQ(rack.count(name), 1u) << name << " lies on the rack";
    // Together with the loop above this means exactly the nine listed guns: none missing and no
    // other sprite on the rack.
    EXPECT_EQ(rack.size(), std::size(kEraGuns));
    ASSERT_NE(Held(), nullptr) << "the player starts with a gun in its hands";
    const std::vector<Character*> targets = Targets();
    ASSERT_EQ(targets.size(), 3u);
    for (const Character* t : targets) {
        EXPECT_TRUE(t->IsConscious) << "targets stand";
        EXPECT_GE(t->Health->GetHealth(), 1000.f) << "range targets take many shots";
        EXPECT_GT(t->LowerTorso.transform()->position().x, player->LowerTorso.transform()->position().x) << "ahead of the player";
    }
    EXPECT_GE(FindObjectsOfType<ObjectHealth>().size(), 3u);
    for (const ObjectHealth* h : FindObjectsOfType<ObjectHealth>()) EXPECT_GT(h->Health(), 0.f);
    EXPECT_TRUE(player->IsFacingRight) << "aims down the range";
    Keep("range");
}

// All guns are fired in one running game, one after another, so wounds and lost health carry over.
// Each gun is therefore measured against values taken just before its own shots.
TEST_F(GunRangeTest, EveryRackGunIsPickedUpHeldAndFiredIntoTheTargets) {
    std::map<std::string, Gun*> rack = RackGuns();
    // A closer camera shows the gun in the hands and what its shots leave.
    if (CameraManager* cm = CameraManager::TryInstance())
        if (Camera* cam = cm->cam())
            if (FixedHorizontalFOV* fov = cam->GetComponent<FixedHorizontalFOV>()) fov->SetEnabled(false);
    for (const char* name : kEraGuns) {
        // Adds the gun's name to every failure inside the loop.
        SCOPED_TRACE(name);
        // Indexing the map inserts a null for a missing name, which the next line catches.
        Gun* g = rack[name];
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(g->CanInteract());
        g->Interact(*player);
        Loop::RunSeconds(0.8f, kDt);
        ASSERT_EQ(Held(), g) << "picked up off the rack";
        EXPECT_FALSE(g->IsDropped);
        EXPECT_TRUE(player->IsFacingRight);
        // The gun points down the range from the hands.
        const Vec2 muzzle = g->ShootingPoint->right();
        // For a direction of length one, 0.8 allows about 37 degrees up or down from level.
        EXPECT_GT(muzzle.x, 0.8f) << "muzzle turned towards the targets";
        const Vec2 grip = g->transform().position();
        const Vec2 chest = player->UpperTorso.transform()->position();
        EXPECT_LT((grip - chest).Magnitude(), 1.6f) << "held at the body, not floating away";

        if (CameraManager* cm = CameraManager::TryInstance()) cm->ChangeCameraSize(3.2f);
        // Lets the new camera size reach the drawn frame before it is kept.
        Loop::RunFrames(2, kDt);
        Keep(std::string(name) + "_held");

        const int loaded = g->CurrentLoadedAmmo;
        // Summed over all targets, so it does not matter which of them a shot hits.
        const float healthBefore = [&] {
            float sum = 0.f;
            for (Character* t : Targets()) sum += t->Health ? t->Health->GetHealth() : 0.f;
            return sum;
        }();
        const int woundsBefore = ActiveCount<Wound>();
        // The flash's object is named as its template's root.
        std::string flashName;
        // The name stays empty when the gun has no flash effect or its template cannot be found,
        // and the flash check further down then passes without one.
        if (const GunEffectConfig* fx = g->effects(); fx && !fx->MuzzleFlash.name.empty())
            if (const Template* t = fx->MuzzleFlash.Get()) flashName = t->objects.at(0).value("name", std::string());
        SdkEvents::UseMemory();
        g->StartAttack();
        int tracers = 0, casings = 0;
        bool flash = false;
        // Watches 12 frames, about a quarter of a second. The trigger is held for the first three
        // and released after the frame with f = 2, which gives automatic guns time for a short
        // burst.
        for (int f = 0; f < 12; ++f) {
            Loop::RunFrame(kDt);
            if (f == 2) g->StopAttack();
            // Tracers and casings can vanish within a few frames, so the highest count of any
            // frame is kept; a count taken after the loop could miss them.
            tracers = std::max(tracers, ActiveCount<BulletVisual>());
            casings = std::max(casings, ActiveCount<Casing>());
            for (ReturnToPool* r : FindObjectsOfType<ReturnToPool>())
                flash = flash || (!flashName.empty() && r->gameObject().name == flashName);
            if (f < 6) Keep(std::string(name) + "_fire_" + std::to_string(f));
        }
        g->StopAttack();
        // Leaves slower projectiles time to arrive before health and wounds are compared.
        Loop::RunSeconds(1.f, kDt);
        Keep(std::string(name) + "_after");
        // Widens the view again before the next gun is picked up.
        if (CameraManager* cm = CameraManager::TryInstance()) cm->ChangeCameraSize(7.f);

        EXPECT_LT(g->CurrentLoadedAmmo, loaded) << "fired";
        EXPECT_GT(tracers, 0) << "a tracer flew";
        EXPECT_TRUE(flash || flashName.empty()) << "the muzzle flashed";
        // Casings are expected only from guns that cycle themselves and have an eject effect; for
        // the others nothing is checked.
        if (g->cycleType() == GunCycleType::SelfCycle && g->effects() && !g->effects()->EjectEffect.name.empty()) {
            EXPECT_GT(casings, 0) << "a casing came out";
        }
        float healthAfter = 0.f;
        for (Character* t : Targets()) healthAfter += t->Health ? t->Health->GetHealth() : 0.f;
        EXPECT_LT(healthAfter, healthBefore) << "the targets were hit";
        // Wounds from earlier guns may still be there, so only an increase counts.
        EXPECT_GT(ActiveCount<Wound>(), woundsBefore) << "the hits left wounds";
        EXPECT_FALSE(SdkEvents::Calls("haptics", "play").empty()) << "the shot was felt";
    }
}
