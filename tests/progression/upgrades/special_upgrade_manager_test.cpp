/*
 * Checks how bought upgrade levels turn into visible changes: the active car model, the slingshot
 * material and the rocket objects. Each test stores its starting levels first, because the manager
 * reads them when it comes up inside Make(). Make() builds the manager and all the objects it
 * drives, and returns them in a Rig for inspection. Tests then raise an upgrade and step frames to
 * follow the timed show, in which the camera takes over from the canvas, the burst plays and the
 * new look appears.
 */
#include "gate_fixture.h"

#include "platform/render.h"
#include "platform/ui/ui.h"
#include "progression/upgrades/special_upgrade_manager.h"

#include <gtest/gtest.h>

namespace {
// Plain pointers to the objects the manager was wired to, so a test can inspect them directly.
// They stay usable only as long as those scene objects exist.
struct Rig {
    SpecialUpgradeManager* manager = nullptr;
    std::vector<GameObject*> models;
    std::vector<SpriteRenderer*> slingshot;
    GameObject *rocketBtn = nullptr, *rocketsVisual = nullptr, *carPs = nullptr, *slingshotPs = nullptr, *cam = nullptr;
    Canvas* canvas = nullptr;
};
}  // namespace

class SpecialUpgradeTest : public GateTest {
protected:
    Upgrade *car = nullptr, *sling = nullptr, *rockets = nullptr;

    void SetUp() override {
        GateTest::SetUp();
        car = MakeUpgrade("special car", true, "Rockets");
        sling = MakeUpgrade("special slingshot", true, "Rockets");
        rockets = MakeUpgrade("special rockets", false, "Rockets");
        // Each material stores its own index in _Tier, so reading that value back from a renderer
        // tells which material it shows.
        for (int i = 0; i < 3; ++i) {
            Assets::AddAsset("test/sling_mat_" + std::to_string(i),
                             {{"type", "Material"}, {"shader", "Sprite"}, {"floats", {{{"name", "_Tier"}, {"value", i}}}}});
        }
    }

    Rig Make() {
        Rig r;
        GameObject* go = CreateGameObject("Special Upgrades");
        // Kept inactive until every reference below is filled in; activating it at the end lets
        // the manager start with a complete setup.
        go->SetActive(false);
        r.manager = go->AddComponent<SpecialUpgradeManager>();
        r.manager->car.name = "test/special car";
        r.manager->slingshot.name = "test/special slingshot";
        r.manager->rockets.name = "test/special rockets";
        for (int i = 0; i < 3; ++i) {
            r.models.push_back(CreateGameObject("Car " + std::to_string(i)));
            r.manager->carModels.emplace_back(r.models.back());
            r.manager->slingshotsMats.push_back({"test/sling_mat_" + std::to_string(i)});
        }
        for (int i = 0; i < 2; ++i) {
            r.slingshot.push_back(CreateGameObject("Sling " + std::to_string(i))->AddComponent<SpriteRenderer>());
            r.manager->slingshotsRends.emplace_back(r.slingshot.back());
        }
        // These start inactive, so finding one active later means the manager switched it on.
        auto hidden = [](const char* name) {
            GameObject* g = CreateGameObject(name);
            g->SetActive(false);
            return g;
        };
        r.rocketBtn = hidden("Rocket Button");
        r.rocketsVisual = hidden("Rockets Visual");
        r.carPs = hidden("Car Burst");
        r.slingshotPs = hidden("Sling Burst");
        r.cam = hidden("Upgrade Camera");
        r.canvas = CreateGameObject("Upgrade Canvas")->AddComponent<Canvas>();
        r.manager->rocketBtn = r.rocketBtn;
        r.manager->rocketsVisual = r.rocketsVisual;
        r.manager->carPs = r.carPs;
        r.manager->slingshotPs = r.slingshotPs;
        r.manager->upgradeCam = r.cam;
        r.manager->upgradeCanvas = r.canvas;
        go->SetActive(true);
        Frames(1);
        return r;
    }
    // Returns -1 when there is no material or no _Tier value, which cannot be confused with the
    // tiers 0 to 2.
    static float Tier(const SpriteRenderer* sr) { return sr->material ? sr->material->GetFloat("_Tier", -1.f) : -1.f; }
};

TEST_F(SpecialUpgradeTest, StartShowsTheBoughtModelMaterialAndRockets) {
    Prefs::SetInt("special car", 7);         // tier 1
    // The three materials have indices 0 to 2, so the tier for level 40 has to be held at 2.
    Prefs::SetInt("special slingshot", 40);  // beyond the last material
    Prefs::SetInt("special rockets", 1);
    Rig r = Make();
    EXPECT_FALSE(r.models[0]->activeSelf());
    EXPECT_TRUE(r.models[1]->activeSelf());
    EXPECT_FALSE(r.models[2]->activeSelf());
    for (SpriteRenderer* sr : r.slingshot) EXPECT_FLOAT_EQ(Tier(sr), 2.f) << "the last material for a higher tier";
    EXPECT_NE(r.slingshot[0]->material, r.slingshot[1]->material) << "each renderer has its own copy";
    EXPECT_TRUE(r.rocketBtn->activeSelf());
    EXPECT_TRUE(r.rocketsVisual->activeSelf());
}

TEST_F(SpecialUpgradeTest, RocketsAppearWhenTheFirstIsBought) {
    Rig r = Make();
    EXPECT_FALSE(r.rocketBtn->activeSelf());
    CoinManager::SetCoins(BigInteger(100'000));
    // No frame runs between the purchase and the checks, so the manager has to react during the
    // purchase itself.
    rockets->IncrementUpgrade(true);
    EXPECT_TRUE(r.rocketBtn->activeSelf());
    EXPECT_TRUE(r.rocketsVisual->activeSelf());
}

TEST_F(SpecialUpgradeTest, ACompletedCarTierPlaysTheShowThenRestoresTheScreen) {
    // One level short of a tier: the increment below takes it from 4 to 5, and the model moves
    // from index 0 to 1.
    Prefs::SetInt("special car", 4);
    Rig r = Make();
    ASSERT_TRUE(r.models[0]->activeSelf());
    car->IncrementUpgrade(false);  // completes tier 1
    EXPECT_TRUE(r.cam->activeSelf());
    EXPECT_FALSE(r.canvas->enabled()) << "the upgrade screen steps aside";
    EXPECT_TRUE(r.models[0]->activeSelf()) << "the new model waits for the lead-in";
    // At 60 frames a second, 55 frames are about 0.92 s and the 10 after them reach about 1.08 s,
    // so the lead-in must end between the two. The last 75 bring the total to 140 frames, about
    // 2.33 s, by when the show must be over.
    Frames(55);  // 0.92 s
    EXPECT_FALSE(r.carPs->activeSelf());
    Frames(10);
    EXPECT_TRUE(r.carPs->activeSelf());
    EXPECT_TRUE(r.models[1]->activeSelf());
    EXPECT_FALSE(r.models[0]->activeSelf());
    Frames(75);  // 1.25 s more
    EXPECT_FALSE(r.carPs->activeSelf());
    EXPECT_FALSE(r.cam->activeSelf());
    EXPECT_TRUE(r.canvas->enabled());

    Destroy(&r.manager->gameObject());
    Frames(1);
    car->IncrementUpgrade(false);
    EXPECT_FALSE(r.cam->activeSelf()) << "a destroyed manager no longer listens";
}

TEST_F(SpecialUpgradeTest, ACompletedSlingshotTierSwapsTheMaterialAfterTheLeadIn) {
    Prefs::SetInt("special slingshot", 4);
    Rig r = Make();
    EXPECT_FLOAT_EQ(Tier(r.slingshot[0]), 0.f);
    sling->IncrementUpgrade(false);
    // About 1.08 s, just past the lead-in, while the burst is still showing.
    Frames(65);
    EXPECT_TRUE(r.slingshotPs->activeSelf());
    EXPECT_FLOAT_EQ(Tier(r.slingshot[0]), 1.f);
    EXPECT_FLOAT_EQ(Tier(r.slingshot[1]), 1.f);
}
