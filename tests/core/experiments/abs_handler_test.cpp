/*
 * Checks the handler's table of nine tests and its Setup, which draws or restores the buckets,
 * stores them and reports them to analytics. The table survives from one Setup to the next until
 * ResetForTests drops it, so a reset with Prefs left alone acts as a new process on the same
 * install. Prefs, SDK events, Analytics and the random engine are process-wide, and the fixture
 * puts each in a known state before a test. Tests of an existing install write its Prefs before
 * calling Setup.
 */
#include "core/experiments/abs_handler.h"

#include "platform/analytics.h"
#include "platform/files.h"
#include "platform/local/sdk_events.h"
#include "platform/base/random.h"
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {
// One expected test: its key and bucket names. A set is used because the order of the buckets is
// not compared.
struct TableRow {
    std::string key;
    std::set<std::string> buckets;
};
// The order of the rows matters, as they are matched by index with ABsHandler::Table().
const std::vector<TableRow> kTable = {
    {"EnemyDroppingCoin", {"EnemyDroppingCoin", "NO_EnemyDroppingCoin"}},
    {"MachineGunFireFix", {"MachineGunFireFix", "NO_MachineGunFireFix"}},
    {"AimLineAllMapsV2", {"AimLineAllMapsV2", "NO_AimLineAllMapsV2"}},
    {"UpgradePresentation", {"UpgradePresentation", "NO_UpgradePresentation"}},
    {"WeaponsVisualUpgradesAB", {"Off", "WeaponUpgrades", "WeaponUpgradesAndUnveilAnimation"}},
    {"HigherRewardIncentive", {"2x", "3x", "4x", "double_it"}},
    {"ShardDropOnboarding", {"default", "first_three_rounds_boost", "first_round_boost"}},
    {"CombatControls", {"default", "fire_button", "joystick_fire_button"}},
    {"UpgradeGateV1", {"control", "cooldown", "delayed"}},
};

class ABsHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // real path is read back from it afterwards.
        std::string tmpl = (fs::temp_directory_path() / "ragwalk-abs-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        _dir = tmpl;
        Prefs::UseMemory();
        SdkEvents::UseMemory();
        Analytics::Use(nullptr);
        ABsHandler::ResetForTests();
        Random::Seed(99);
    }
    void TearDown() override {
        ABsHandler::ResetForTests();
        Prefs::UseMemory();
        // The data folder setting is cleared before the folder is removed, so later tests do not
        // point at a deleted path.
        Files::SetDataDir({});
        Analytics::Use(nullptr);
        SdkEvents::UseMemory();
        // With an error code, a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(_dir, ec);
    }
    fs::path _dir;
};
}  // namespace

TEST_F(ABsHandlerTest, TableHoldsTheNineTestsInOrder) {
    const auto table = ABsHandler::Table();
    // Asserted first because one index runs over the table, kTable and the handler's list below.
    ASSERT_EQ(table.size(), kTable.size());
    for (size_t i = 0; i < kTable.size(); ++i) {
        EXPECT_EQ(table[i]->Key(), kTable[i].key);
        std::set<std::string> buckets;
        for (const auto& b : table[i]->BucketProbabilities()) buckets.insert(b.first);
        EXPECT_EQ(buckets, kTable[i].buckets) << kTable[i].key;
        EXPECT_FALSE(table[i]->DimensionNumber().has_value());
        EXPECT_FALSE(table[i]->AppliesToExistingPlayer());
        EXPECT_EQ(ABsHandler::absList()[i], table[i]) << "construction order";
    }
    EXPECT_EQ(ABsHandler::FindTest("CombatControls"), &ABsHandler::combatControlsAB());
    EXPECT_EQ(ABsHandler::FindTest("Nope"), nullptr);
    EXPECT_EQ(ABsHandler::aimLineAB().Key(), "AimLineAllMapsV2");
    EXPECT_EQ(ABsHandler::weaponsVisualUpgradesAB().GetDefaultBucket(), "Off");
    EXPECT_EQ(ABsHandler::higherRewardIncentiveAB().GetDefaultBucket(), "double_it");
}

TEST_F(ABsHandlerTest, NewInstallDrawsStoresFlushesAndReportsBeforeAnalyticsStarts) {
    // A first launch with an empty data folder, settings and SDK calls going to their files.
    Files::SetDataDir(_dir);
    Prefs::UseFile();
    SdkEvents::UseFile();
    ABsHandler::Setup();
    Analytics::Get().Initialize();

    EXPECT_EQ(Prefs::GetInt("absInitialized"), 1);
    // Flushed by Setup itself: the file already holds the draw.
    const fs::path settingsFile = _dir / "settings.json";
    ASSERT_TRUE(fs::exists(settingsFile));
    std::ifstream in(settingsFile);
    const nlohmann::json stored = nlohmann::json::parse(in);
    EXPECT_EQ(stored["ints"]["absInitialized"], 1);
    for (const TableRow& row : kTable) {
        ASSERT_TRUE(stored["strings"].contains(row.key)) << row.key;
        EXPECT_TRUE(row.buckets.count(stored["strings"][row.key].get<std::string>())) << row.key;
    }
    // AimLineAllMapsV2 and WeaponsVisualUpgradesAB get no check of their own here; they are held
    // only to the membership test above.
    EXPECT_EQ(stored["strings"]["EnemyDroppingCoin"], "NO_EnemyDroppingCoin");
    EXPECT_EQ(stored["strings"]["MachineGunFireFix"], "NO_MachineGunFireFix");
    EXPECT_EQ(stored["strings"]["UpgradePresentation"], "UpgradePresentation");
    EXPECT_NE(stored["strings"]["HigherRewardIncentive"], "double_it");
    EXPECT_EQ(stored["strings"]["ShardDropOnboarding"], "default");
    EXPECT_EQ(stored["strings"]["CombatControls"], "default");
    EXPECT_EQ(stored["strings"]["UpgradeGateV1"], "control");

    std::ifstream events(_dir / "sdk-events.jsonl");
    std::vector<nlohmann::json> calls;
    // The file has one JSON object per line in the order of the calls, so the index in calls shows
    // which came first.
    for (std::string line; std::getline(events, line);) calls.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]["call"], "setGlobalCustomEventFields");
    EXPECT_EQ(calls[1]["call"], "initialize") << "the fields are set before analytics starts";
    const nlohmann::json& fields = calls[0]["fields"];
    EXPECT_EQ(fields.size(), 9u);
    for (const TableRow& row : kTable) EXPECT_EQ(fields[row.key], stored["strings"][row.key]) << row.key;
}

TEST_F(ABsHandlerTest, AStoredInstallKeepsItsBuckets) {
    // Marks the install as an existing one. The four stored buckets are an ordinary one, one with
    // probability 0, an old name with an alias and a name no longer in the table; the last ends at
    // the default, control, and is written back.
    Prefs::SetInt("absInitialized", 1);
    Prefs::SetString("EnemyDroppingCoin", "EnemyDroppingCoin");
    Prefs::SetString("CombatControls", "fire_button");
    Prefs::SetString("WeaponsVisualUpgradesAB", "WeaponsVisualUpgradesAB");
    Prefs::SetString("UpgradeGateV1", "retired_bucket");
    ABsHandler::Setup();
    EXPECT_EQ(ABsHandler::combatControlsAB().GetAssignedBucket(), "fire_button") << "a zero-probability bucket stays";
    EXPECT_EQ(ABsHandler::weaponsVisualUpgradesAB().GetAssignedBucket(), "WeaponUpgradesAndUnveilAnimation");
    EXPECT_EQ(Prefs::GetString("WeaponsVisualUpgradesAB"), "WeaponUpgradesAndUnveilAnimation");
    EXPECT_EQ(ABsHandler::upgradeGateAB().GetAssignedBucket(), "control");
    EXPECT_EQ(Prefs::GetString("UpgradeGateV1"), "control");
    // Missing buckets of an existing install take the default, not a draw.
    EXPECT_EQ(ABsHandler::upgradePresentationAB().GetAssignedBucket(), "NO_UpgradePresentation");
    EXPECT_EQ(ABsHandler::enemyDroppingCoinAB().GetAssignedBucket(), "EnemyDroppingCoin");
    // The stored bucket is the test's own key, which switches other binary tests on, yet this one
    // stays off.
    EXPECT_FALSE(ABsHandler::enemyDroppingCoinAB().on) << "no feature follows this test";
    const auto fields = SdkEvents::Calls("analytics", "setGlobalCustomEventFields");
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0]["fields"]["CombatControls"], "fire_button");
    EXPECT_EQ(fields[0]["fields"]["EnemyDroppingCoin"], "EnemyDroppingCoin");
}

TEST_F(ABsHandlerTest, ASecondProcessReadsTheSameBuckets) {
    ABsHandler::Setup();
    std::map<std::string, std::string> first;
    for (AB* t : ABsHandler::Table()) first[t->Key()] = t->GetAssignedBucket();
    // Drops the table but not Prefs, so the second Setup has to build its tests from the stored
    // buckets.
    ABsHandler::ResetForTests();
    Random::Seed(4242);  // a different draw would show
    ABsHandler::Setup();
    for (AB* t : ABsHandler::Table()) EXPECT_EQ(t->GetAssignedBucket(), first[t->Key()]) << t->Key();
}

TEST_F(ABsHandlerTest, AnEmptyStoreLaterInTheSameProcessDrawsAsAFirstLaunchDoes) {
    ABsHandler::Setup();
    std::map<std::string, std::string> first;
    for (AB* t : ABsHandler::Table()) first[t->Key()] = t->GetAssignedBucket();
    // Takes the number that follows Setup's draws. After reseeding, the same number can be
    // expected at the end only if the second Setup used up as many draws as the first.
    const uint32_t next = Random::Engine()();
    // Another empty data folder with the same seed, the table kept from the first one.
    Prefs::UseMemory();
    // Must be the seed used in SetUp, or the buckets would not match those in first.
    Random::Seed(99);
    // The table still stands from the first store, but absInitialized is absent from the new one,
    // so the existing test objects must draw again.
    ABsHandler::Setup();
    for (AB* t : ABsHandler::Table()) {
        EXPECT_EQ(t->GetAssignedBucket(), first[t->Key()]) << t->Key() << ": drawn, not an existing player's default";
        EXPECT_EQ(Prefs::GetString(t->Key()), first[t->Key()]) << t->Key();
    }
    EXPECT_EQ(Random::Engine()(), next) << "the same draws as a first launch, so a seeded run repeats";
    EXPECT_NE(ABsHandler::higherRewardIncentiveAB().GetAssignedBucket(), "double_it");
    EXPECT_EQ(ABsHandler::upgradePresentationAB().on, true) << "a switch follows the new store's bucket";
    EXPECT_FALSE(ABsHandler::enemyDroppingCoinAB().on);
}

TEST_F(ABsHandlerTest, AStoreWithOtherBucketsLaterInTheSameProcessSwitchesTheFeatures) {
    ABsHandler::Setup();
    ASSERT_TRUE(ABsHandler::upgradePresentationAB().on);
    Prefs::UseMemory();
    // Written after UseMemory, which starts an empty store. The first Setup left
    // UpgradePresentation on, so finding it off below shows that Setup refreshes the on field of a
    // test already built.
    Prefs::SetInt("absInitialized", 1);
    Prefs::SetString("UpgradePresentation", "NO_UpgradePresentation");
    Prefs::SetString("AimLineAllMapsV2", "AimLineAllMapsV2");
    ABsHandler::Setup();
    EXPECT_FALSE(ABsHandler::upgradePresentationAB().on) << "the stored bucket, not the last folder's";
    EXPECT_TRUE(ABsHandler::aimLineAB().on);
}

TEST_F(ABsHandlerTest, CustomDimensionListsAreRegisteredOnlyBeforeAnalyticsStarts) {
    AnalyticsSettings settings;
    settings.customDimensions01 = {"a", "b"};
    settings.customDimensions03 = {"c"};
    // Only lists 01 and 03 are filled; the empty second list must not be registered, which leaves
    // two calls, for dimensions 1 and 3.
    Analytics::Use(MakeLocalAnalytics(settings));
    ABsHandler::Setup();
    const auto registered = SdkEvents::Calls("analytics", "configureAvailableCustomDimensions");
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[0]["dimension"], 1);
    EXPECT_EQ(registered[0]["values"], nlohmann::json({"a", "b"}));
    EXPECT_EQ(registered[1]["dimension"], 3);

    // Clears the recorded calls, so the final check sees only what the Setup after Initialize
    // does.
    SdkEvents::UseMemory();
    Analytics::Get().Initialize();
    ABsHandler::Setup();
    EXPECT_TRUE(SdkEvents::Calls("analytics", "configureAvailableCustomDimensions").empty());
}

TEST_F(ABsHandlerTest, ATestWithADimensionIsReportedAsThatDimensionOnly) {
    // Called only to build the nine tests first. The two extra ones then join the list and stay
    // alive through Setup, which reports them along with the table.
    ABsHandler::Table();
    // p is certain and q is the default, so the reported value p shows that the assigned bucket is
    // sent. Dimension number 1 is reported as dimension 2.
    MultiAB extra("Extra", {{"p", 1.f}, {"q", 0.f}}, "q", 1);
    MultiAB ignored("Ignored", {{"p", 1.f}, {"q", 0.f}}, "q", 7);
    ABsHandler::Setup();
    const auto dims = SdkEvents::Calls("analytics", "setCustomDimension");
    ASSERT_EQ(dims.size(), 1u) << "dimension numbers 0 to 2 map to dimensions 1 to 3; others report nothing";
    EXPECT_EQ(dims[0]["dimension"], 2);
    EXPECT_EQ(dims[0]["value"], "p");
    const auto fields = SdkEvents::Calls("analytics", "setGlobalCustomEventFields");
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_FALSE(fields[0]["fields"].contains("Extra"));
    EXPECT_FALSE(fields[0]["fields"].contains("Ignored"));
    // Still the nine tests of the table: a test with a dimension number is left out of the fields,
    // even when its number, like 7, maps to nothing.
    EXPECT_EQ(fields[0]["fields"].size(), 9u);
}
