#include "core/experiments/abs_handler.h"

#include "platform/analytics.h"
#include "platform/settings.h"

#include <initializer_list>
#include <memory>

namespace {
struct TestTable {
    // Built in this order: the order is the draw order and the order of absList.
    BinaryAB enemyDroppingCoin{"EnemyDroppingCoin", 0.f};
    BinaryAB machineGunFireFix{"MachineGunFireFix", 0.f};
    BinaryAB aimLine{"AimLineAllMapsV2", 0.3f};
    BinaryAB upgradePresentation{"UpgradePresentation", 1.f};
    MultiAB weaponsVisualUpgrades{"WeaponsVisualUpgradesAB",
                                  {{"Off", 0.4f}, {"WeaponUpgrades", 0.3f}, {"WeaponUpgradesAndUnveilAnimation", 0.3f}},
                                  "Off",
                                  std::nullopt,
                                  false,
                                  {{"NO_WeaponsVisualUpgradesAB", "Off"},
                                   {"WeaponsVisualUpgradesAB", "WeaponUpgradesAndUnveilAnimation"}}};
    MultiAB higherRewardIncentive{
        "HigherRewardIncentive", {{"2x", 0.5f}, {"3x", 0.25f}, {"4x", 0.25f}, {"double_it", 0.f}}, "double_it"};
    MultiAB shardDropOnboarding{
        "ShardDropOnboarding", {{"default", 1.f}, {"first_three_rounds_boost", 0.f}, {"first_round_boost", 0.f}}, "default"};
    MultiAB combatControls{
        "CombatControls", {{"default", 1.f}, {"fire_button", 0.f}, {"joystick_fire_button", 0.f}}, "default"};
    MultiAB upgradeGate{"UpgradeGateV1", {{"control", 1.f}, {"cooldown", 0.f}, {"delayed", 0.f}}, "control"};

    TestTable() {
        // Drawn, stored and reported like the others, but no feature follows it.
        enemyDroppingCoin.on = false;
    }

    // The steps the constructors took, again, for a store that changed since they ran.
    void Redo() {
        for (AB* test : std::initializer_list<AB*>{&enemyDroppingCoin, &machineGunFireFix, &aimLine, &upgradePresentation,
                                                   &weaponsVisualUpgrades, &higherRewardIncentive, &shardDropOnboarding,
                                                   &combatControls, &upgradeGate})
            test->EnsureStoredBucket();
        for (BinaryAB* test : {&machineGunFireFix, &aimLine, &upgradePresentation})
            test->on = test->GetAssignedBucket() == test->Key();
    }
};

std::unique_ptr<TestTable>& Built() {
    static std::unique_ptr<TestTable> table;
    return table;
}

TestTable& Tests() {
    auto& table = Built();
    if (!table) table = std::make_unique<TestTable>();
    return *table;
}
}  // namespace

std::vector<AB*>& ABsHandler::absList() {
    // Never destroyed: the tests leave it as they are destroyed at exit, whatever the order.
    static auto* list = new std::vector<AB*>();
    return *list;
}

BinaryAB& ABsHandler::enemyDroppingCoinAB() { return Tests().enemyDroppingCoin; }
BinaryAB& ABsHandler::machineGunFireFixAB() { return Tests().machineGunFireFix; }
BinaryAB& ABsHandler::aimLineAB() { return Tests().aimLine; }
BinaryAB& ABsHandler::upgradePresentationAB() { return Tests().upgradePresentation; }
MultiAB& ABsHandler::weaponsVisualUpgradesAB() { return Tests().weaponsVisualUpgrades; }
MultiAB& ABsHandler::higherRewardIncentiveAB() { return Tests().higherRewardIncentive; }
MultiAB& ABsHandler::shardDropOnboardingAB() { return Tests().shardDropOnboarding; }
MultiAB& ABsHandler::combatControlsAB() { return Tests().combatControls; }
MultiAB& ABsHandler::upgradeGateAB() { return Tests().upgradeGate; }

std::array<AB*, 9> ABsHandler::Table() {
    TestTable& t = Tests();
    return {&t.enemyDroppingCoin,     &t.machineGunFireFix,     &t.aimLine,
            &t.upgradePresentation,   &t.weaponsVisualUpgrades, &t.higherRewardIncentive,
            &t.shardDropOnboarding,   &t.combatControls,        &t.upgradeGate};
}

AB* ABsHandler::FindTest(std::string_view key) {
    for (AB* test : Table())
        if (test->Key() == key) return test;
    return nullptr;
}

bool ABsHandler::HasInitializedABs() { return Prefs::HasKey(ABS_INITIALIZED_KEY); }

void ABsHandler::ConfigureAnalyticsCustomDimensions() {
    Analytics& analytics = Analytics::Get();
    const AnalyticsSettings* settings = analytics.Settings();
    if (!settings) return;
    const std::vector<std::string>* lists[] = {&settings->customDimensions01, &settings->customDimensions02,
                                               &settings->customDimensions03};
    for (int i = 0; i < 3; ++i)
        if (!lists[i]->empty()) analytics.ConfigureAvailableCustomDimensions(i + 1, *lists[i]);
}

void ABsHandler::ConfigureAnalyticsGlobalCustomEventFields() {
    std::map<std::string, std::string> fields;
    for (AB* test : absList()) {
        if (test->DimensionNumber()) continue;
        for (auto& [k, v] : test->GetABCustomFields()) fields[k] = v;
    }
    Analytics::Get().SetGlobalCustomEventFields(fields);
}

void ABsHandler::Setup() {
    // Made once per process: the first build draws each test's bucket as it is made. The store
    // may have changed since (another data folder, a wiped save), so a table built before walks
    // the same steps again, in the same order, before the install is marked as set up: a fresh
    // store then gets fresh draws, not the defaults of an existing player.
    const bool builtBefore = Built() != nullptr;
    TestTable& table = Tests();
    if (builtBefore) table.Redo();
    Analytics& analytics = Analytics::Get();
    if (!analytics.IsInitialized()) ConfigureAnalyticsCustomDimensions();
    Prefs::SetInt(ABS_INITIALIZED_KEY, 1);
    // absList may grow while a test refreshes, so walk it by index.
    for (size_t i = 0; i < absList().size(); ++i) {
        AB* test = absList()[i];
        test->EnsureStoredBucket();
        if (auto dim = test->DimensionNumber(); dim && *dim >= 0 && *dim <= 2)
            analytics.SetCustomDimension(*dim + 1, test->GetAssignedBucket());
    }
    ConfigureAnalyticsGlobalCustomEventFields();
    Prefs::Flush();
}

void ABsHandler::ResetForTests() { Built().reset(); }
