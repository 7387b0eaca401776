#pragma once
// A fresh world for the upgrade purchase and gate tests: memory settings, a temporary data folder
// for the save file, a fake UTC clock, and the upgrade-gate bucket chosen per test.
#include "core/experiments/abs_handler.h"
#include "engine_fixture.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/base/clock.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "progression/economy/coin_manager.h"
#include "progression/upgrades/upgrade.h"
#include "progression/upgrades/upgrade_purchase_item.h"
#include "temp_dir.h"

#include <optional>
#include <string>

class GateTest : public EngineTest {
protected:
    TempDir dir{"ragwalk-gates"};
    Clock::FakeClock clock;
    std::optional<Clock::ScopedClock> scoped;

    void SetUp() override {
        EngineTest::SetUp();
        Files::SetDataDir(dir.path());
        Prefs::UseMemory();
        ABsHandler::ResetForTests();
        RegisterGameTypes();
        clock.SetDate(2026, 3, 1, 12);
        scoped.emplace(clock);
    }
    void TearDown() override {
        scoped.reset();
        ABsHandler::ResetForTests();
        EngineTest::TearDown();
        Prefs::UseMemory();
        Files::SetDataDir({});
    }

    // The install as if an earlier session had stored this upgrade-gate bucket.
    static void Bucket(const char* bucket) {
        ABsHandler::ResetForTests();
        Prefs::SetInt("absInitialized", 1);
        Prefs::SetString("UpgradeGateV1", bucket);
    }

    // An endless gun upgrade (sub-upgrades, so gated in the gated buckets) under a fresh name.
    Upgrade* MakeUpgrade(const std::string& saveName, bool subUpgrades = true, const char* use = "Gun") {
        const std::string asset = "test/" + saveName;
        Assets::AddAsset(asset, {{"type", "Upgrade"},
                                 {"saveName", saveName},
                                 {"upgradeUse", use},
                                 {"usesSubUpgrades", subUpgrades},
                                 {"costs", {10, 40, 100, 200, 400, 800, 1600}},
                                 {"floats", {1, 1.3, 1.7, 2.2, 2.8, 3.5, 4.4}}});
        return Assets::Get<Upgrade>(asset);
    }

    UpgradePurchaseItem* MakeItem(const Upgrade& u, Transform* parent = nullptr) {
        GameObject* go = CreateGameObject("Item " + u.saveName, parent);
        auto* item = go->AddComponent<UpgradePurchaseItem>();
        item->upgrade.name = "test/" + u.saveName;
        return item;
    }

    static void Rich() { CoinManager::SetCoins(BigInteger::Pow(BigInteger(10), 12)); }

    // Buys with coins until the count reaches `count` (each purchase must succeed).
    static void BuyTo(UpgradePurchaseItem& item, int count) {
        Upgrade& u = *item.GetUpgrade();
        while (u.GetIndex() < count) {
            const int before = u.GetIndex();
            item.Upgrade();
            ASSERT_EQ(u.GetIndex(), before + 1) << "purchase " << before + 1 << " was refused";
        }
    }

    static int64_t Ticks(double seconds) { return static_cast<int64_t>(seconds * Clock::TicksPerSecond); }
};
