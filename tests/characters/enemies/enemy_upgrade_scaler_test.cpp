/*
 * Works out by hand what an opponent's damage, reload and fire interval should be for given player
 * upgrade levels, and checks the scaler against it. The player's gun and fire-rate levels, an
 * offset and a random change add up to a budget, which a weight splits into a damage level and a
 * fire-rate level. Those levels index the same tables the player's upgrades use. Damage and reload
 * become ratios to the player's own entries, while the fire interval is taken over as it stands.
 */
#include "characters/enemies/enemy_upgrade_scaler.h"

#include "characters/body/character.h"
#include "core/flow/animate_timeline.h"
#include "core/experiments/abs_handler.h"
#include "engine_fixture.h"
#include "platform/assets.h"

#include <nlohmann/json.hpp>
#include <set>
#include "game/game.h"
#include "platform/base/random.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "progression/upgrades/upgrade.h"
#include "weapons/combat/player_loadout_setup.h"

// In the fire-rate tables the first list holds the fire interval and the second the reload value;
// the gun's first list holds the damage value.
class ScalerTest : public EngineTest {
protected:
    Upgrade *gun = nullptr, *fire = nullptr, *defaultFire = nullptr;
    Character* enemy = nullptr;
    EnemyUpgradeScaler* scaler = nullptr;
    PlayerLoadoutSetup* setup = nullptr;

    // Each object is switched off before its component is added, so names and references are
    // filled in before activation can use them. The scaler stays off, and most tests call
    // ApplyUpgrades on it directly.
    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
        Prefs::UseMemory();
        Random::Seed(3);
        gun = Make("scaler gun", {1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f}, {});
        fire = Make("scaler fire", {0.5f, 0.4f, 0.3f, 0.25f, 0.2f, 0.15f}, {1.f, 1.5f, 2.f, 2.5f, 3.f, 3.5f});
        defaultFire = Make("scaler default fire", {0.6f}, {1.f, 10.f, 20.f, 30.f, 40.f, 50.f});
        ASSERT_TRUE(gun && fire && defaultFire);
        // The player's loadout on a map that uses the second fire-rate upgrade: that one is in use,
        // the default one stands by.
        GameObject* player = CreateGameObject("Loadout");
        player->SetActive(false);
        setup = player->AddComponent<PlayerLoadoutSetup>();
        setup->defaultFirerate.name = "test/scaler default fire";
        setup->thrownFirerate.name = "test/scaler fire";
        // Listing the current map here is what makes the loadout choose the thrown upgrade; the
        // assertion below confirms it before a test relies on it.
        setup->thrownMaps = {AnimateTimeline::GetMapIndex()};
        {
            LogCapture quiet;  // an unarmed loadout says so; not what this tests
            player->SetActive(true);
        }
        ASSERT_EQ(setup->ActiveFirerateUpgrade(), fire);
        // Only its tuning fields are read and written: the body never comes to life.
        GameObject* body = CreateGameObject("Opponent");
        body->SetActive(false);
        enemy = body->AddComponent<Character>();
        GameObject* go = CreateGameObject("Scaler");
        go->SetActive(false);
        scaler = go->AddComponent<EnemyUpgradeScaler>();
        scaler->playerSetup = setup;
        scaler->enemy = enemy;
        scaler->playerGun.name = "test/scaler gun";
    }
    void TearDown() override {
        // The switch is global and one test turns it on, so it is put back here or later tests
        // would take their reload from the default upgrade.
        ABsHandler::machineGunFireFixAB().on = false;
        EngineTest::TearDown();
    }
    // Plain tables: the value at level i is the i-th entry (clamped at the last).
    static Upgrade* Make(const std::string& key, std::vector<float> a, std::vector<float> b) {
        // The clamp matters for the default fire upgrade: its single interval of 0.6 answers for
        // level 0 and for level 1 alike.
        nlohmann::json j = {{"type", "Upgrade"}, {"saveName", key}, {"usesSubUpgrades", false},
                            {"floats", a}, {"floats2", b}};
        return dynamic_cast<Upgrade*>(Assets::AddAsset("test/" + key, j));
    }
    // The keys are the save names given to Make, without the "test/" prefix of the asset names.
    static void Levels(int gunLevel, int fireLevel) {
        Prefs::SetInt("scaler gun", gunLevel);
        Prefs::SetInt("scaler fire", fireLevel);
    }
};

// The damage share is budget times weight, rounded; fire rate gets the rest, and neither level
// exceeds 30. An exact half goes to the even neighbour: 5 x 0.5 = 2.5 gives 2 and leaves 3, while
// 7 x 0.5 = 3.5 gives 4 and leaves 3. With 70 both shares pass the cap, so 10 levels are lost.
TEST(EnemyUpgradeScalerSplit, SplitsTheBudgetByTheWeightWithHalvesToEven) {
    const struct { int budget; float w; int damage, fire; } cases[] = {
        {8, 0.5f, 4, 4},   {5, 0.5f, 2, 3},   {7, 0.5f, 4, 3},  {0, 0.75f, 0, 0}, {10, 0.25f, 2, 8},
        {11, 0.25f, 3, 8}, {70, 0.5f, 30, 30}, {40, 0.25f, 10, 30}, {31, 0.75f, 23, 8}, {30, 0.75f, 22, 8}};
    for (auto c : cases) {
        const auto s = EnemyUpgradeScaler::SplitBudget(c.budget, c.w);
        EXPECT_EQ(s.damageLevel, c.damage) << c.budget << " x " << c.w;
        EXPECT_EQ(s.fireRateLevel, c.fire) << c.budget << " x " << c.w;
    }
}

TEST_F(ScalerTest, AppliesTheWorkedExampleToTheOpponentsTuning) {
    Levels(3, 2);
    // A zero difference and a weight range of zero width take the randomness out, so the result
    // follows from the levels alone.
    scaler->maxDifference = 0;
    scaler->totalOffset = 3;  // player 5 + 3 = budget 8, as a change of -1 on the default offset gives
    scaler->damageWeightRange = {0.5f, 0.5f};
    scaler->logResult = true;
    LogCapture log;
    // The one test that lets activation do the scaling instead of calling ApplyUpgrades; the
    // single info line below also shows that it ran just once.
    scaler->gameObject().SetActive(true);
    Frames(1);
    EXPECT_EQ(scaler->EnemyDamageLevel(), 4);
    EXPECT_EQ(scaler->EnemyFireRateLevel(), 4);
    EXPECT_FLOAT_EQ(enemy->DamageScale, 5.f / 4.f) << "gun value at level 4 over the player's own at 3";
    EXPECT_FLOAT_EQ(enemy->ReloadScale, 3.f / 2.f) << "second value of the fire upgrade at 4 over the player's at 2";
    EXPECT_FLOAT_EQ(enemy->FireIntervalOverride, 0.2f);
    ASSERT_EQ(log.Count(LogLevel::Info), 1);
    EXPECT_EQ(log.Entries().back().text,
              "[EnemyUpgradeScaler] player 5 -> enemy budget 8 (weight 0.50) = damage 4 (x1.25), "
              "fire rate 4 (0.20s, reload x1.50)");
}

// Replays the scaler's draws from the same seed. The order counts: drawing the weight before the
// change would use up the sequence differently and give other levels.
TEST_F(ScalerTest, DrawsTheChangeThenTheWeightFromTheSeededGenerator) {
    Levels(1, 1);
    Random::Seed(99);
    // The upper bound of the integer range is exclusive, so 4 lets the change reach +3. These
    // bounds, the weight range and the offset of 4 below are the scaler's defaults, which this
    // test leaves untouched.
    const int change = Random::Range(-3, 4);
    const float w = Random::Range(0.25f, 0.75f);
    const int budget = std::max(0, 2 + 4 + change);
    const auto expected = EnemyUpgradeScaler::SplitBudget(budget, w);
    Random::Seed(99);
    scaler->ApplyUpgrades();
    EXPECT_EQ(scaler->EnemyDamageLevel(), expected.damageLevel);
    EXPECT_EQ(scaler->EnemyFireRateLevel(), expected.fireRateLevel);
    // The largest budget possible here is 2 + 4 + 3 = 9, so the cap of 30 cannot swallow a level.
    EXPECT_EQ(scaler->EnemyDamageLevel() + scaler->EnemyFireRateLevel(), budget) << "below 30 the levels add up";
}

TEST_F(ScalerTest, TheChangeCoversBothEndsAndTheBudgetNeverGoesNegative) {
    Levels(0, 0);
    scaler->totalOffset = 0;
    scaler->maxDifference = 2;
    std::set<int> budgets;
    // Each call computes the levels afresh from the player's, so repeated calls do not pile up.
    // With five possible changes, 400 draws are ample to meet both ends.
    for (int i = 0; i < 400; ++i) {
        scaler->ApplyUpgrades();
        budgets.insert(scaler->EnemyDamageLevel() + scaler->EnemyFireRateLevel());
    }
    EXPECT_EQ(budgets, (std::set<int>{0, 1, 2})) << "changes -2..2 on a budget of 0, negatives clamped to 0";
}

TEST_F(ScalerTest, TheMachineGunFixTakesTheReloadFromTheDefaultFireRate) {
    Levels(0, 1);
    scaler->maxDifference = 0;
    scaler->totalOffset = 1;  // budget 2, weight 0.5: fire-rate level 1
    scaler->damageWeightRange = {0.5f, 0.5f};
    ABsHandler::machineGunFireFixAB().on = true;
    scaler->ApplyUpgrades();
    ASSERT_EQ(scaler->EnemyFireRateLevel(), 1);
    // The default upgrade's second list gives 10 at level 1 over 1 at the player's level 0. The
    // active upgrade would give 1.5 / 1.5 = 1, so the two sources cannot be confused.
    EXPECT_FLOAT_EQ(enemy->ReloadScale, 10.f / 1.f);
    EXPECT_FLOAT_EQ(enemy->FireIntervalOverride, 0.4f) << "the interval still comes from the active upgrade";
}

TEST_F(ScalerTest, ReadsTheFireRateUpgradeTheLoadoutPicksForTheMap) {
    Levels(2, 3);
    Prefs::SetInt("scaler default fire", 0);
    scaler->maxDifference = 0;
    scaler->totalOffset = 1;  // player 5 + 1 = budget 6, weight 0.5: fire-rate level 3
    scaler->damageWeightRange = {0.5f, 0.5f};
    scaler->ApplyUpgrades();
    ASSERT_EQ(scaler->EnemyFireRateLevel(), 3);
    EXPECT_FLOAT_EQ(enemy->FireIntervalOverride, 0.25f) << "the loadout's upgrade in use";

    // On a map that uses the default upgrade, the player's level of that one counts instead.
    GameObject* plain = CreateGameObject("Plain Loadout");
    plain->SetActive(false);
    // No thrown maps are set on this loadout, so it falls back to the default upgrade.
    auto* other = plain->AddComponent<PlayerLoadoutSetup>();
    other->defaultFirerate.name = "test/scaler default fire";
    other->thrownFirerate.name = "test/scaler fire";
    {
        LogCapture quiet;
        plain->SetActive(true);
    }
    ASSERT_EQ(other->ActiveFirerateUpgrade(), defaultFire);
    scaler->playerSetup = other;
    scaler->ApplyUpgrades();
    EXPECT_EQ(scaler->EnemyFireRateLevel(), 1) << "player 2 + 0 + 1 = budget 3, the damage share 1.5 rounds to 2";
    EXPECT_FLOAT_EQ(enemy->FireIntervalOverride, 0.6f) << "the default upgrade's only value";
    EXPECT_FLOAT_EQ(enemy->ReloadScale, 10.f / 1.f) << "its second value at level 1 over the player's at 0";
}

// Takes away one reference at a time. The checks read the fixture's own enemy pointer, so they
// also work in the case where the scaler has none.
TEST_F(ScalerTest, AMissingReferenceLeavesTheEnemyUnscaled) {
    Levels(5, 5);
    const struct { bool gun, loadout, enemy; } cases[] = {{false, true, true}, {true, false, true}, {true, true, false}};
    for (auto c : cases) {
        // A fresh capture for each case keeps the expected count at one.
        LogCapture log;
        scaler->playerGun.name = c.gun ? "test/scaler gun" : "";
        scaler->playerSetup = c.loadout ? setup : nullptr;
        scaler->enemy = c.enemy ? enemy : nullptr;
        scaler->ApplyUpgrades();
        EXPECT_EQ(log.Count(LogLevel::Error, "EnemyUpgradeScaler is missing a reference, enemy left unscaled."), 1);
        EXPECT_FLOAT_EQ(enemy->DamageScale, 1.f);
        EXPECT_FLOAT_EQ(enemy->ReloadScale, 1.f);
        EXPECT_FLOAT_EQ(enemy->FireIntervalOverride, -1.f);
        EXPECT_EQ(scaler->EnemyDamageLevel(), 0);
    }
}

// A player value of 0 would make the ratio a division by zero, so MIN_PLAYER_MULT takes its place
// as divisor. Budget 0 + 0 + 2 splits into 1 and 1, and the gun's entry at level 1 is 0.5.
TEST_F(ScalerTest, APlayerValueBelowTheFloorDividesByTheFloor) {
    Prefs::SetInt("scaler zero gun", 0);
    Upgrade* zero = Make("scaler zero gun", {0.f, 0.5f}, {});
    scaler->playerGun.name = "test/scaler zero gun";
    Levels(0, 0);
    scaler->maxDifference = 0;
    scaler->totalOffset = 2;
    scaler->damageWeightRange = {0.5f, 0.5f};
    scaler->ApplyUpgrades();
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(scaler->EnemyDamageLevel(), 1);
    EXPECT_FLOAT_EQ(enemy->DamageScale, 0.5f / EnemyUpgradeScaler::MIN_PLAYER_MULT);
}
