/*
 * Checks the arithmetic of an upgrade without a shop item around it: prices, values between tiers,
 * events and the assets that ship with the game. The count is read from the preferences under the
 * save name, so the tests jump to a level by storing a number instead of buying their way up. Cost
 * and value tables hold one entry per tier of five purchases when sub-upgrades are used; counts in
 * between are interpolated, and counts past the table follow a rule for each kind of upgrade.
 */
#include "core/save/persistent_data_manager.h"
#include "engine_fixture.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "progression/economy/coin_manager.h"
#include "progression/upgrades/upgrade.h"
#include "game/game.h"
#include "platform/assets.h"

#include <filesystem>

// Gives each test in-memory preferences and a data directory of its own, so counts and files do
// not carry over from one test to the next.
class UpgradeTest : public EngineTest {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::UseMemory();
        // Process id and test name together keep runs that share the temp directory apart.
        dir = std::filesystem::temp_directory_path() / ("ragwalk-upgrade-" + std::to_string(::getpid()) + "-" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Files::SetDataDir(dir);
    }
    // The base class shuts down first, while the directory still exists, and the files go after
    // that.
    void TearDown() override {
        EngineTest::TearDown();
        std::filesystem::remove_all(dir);
        Files::SetDataDir({});
    }
    // All upgrades share one save name, the one SetCount writes to, so two upgrades in the same
    // test also share their count.
    static void Init(Upgrade& u, Upgrade::UpgradeUse use, bool sub) {
        u.saveName = "test upgrade";
        u.upgradeUse = use;
        u.usesSubUpgrades = sub;
    }
    static void SetCount(int n) { Prefs::SetInt("test upgrade", n); }
};

TEST_F(UpgradeTest, IncomePricesDoubleExactly) {
    Upgrade u;
    Init(u, Upgrade::UpgradeUse::Income, true);
    // The price is 20 * 2^n. The case of 70 is far beyond 64 bits, so it fails if any step falls
    // back to a built-in integer.
    const struct { int n; const char* price; } cases[] = {{0, "20"}, {1, "40"}, {2, "80"}, {10, "20480"}, {70, "23611832414348226068480"}};
    for (auto c : cases) {
        SetCount(c.n);
        EXPECT_EQ(u.GetCost().ToString(), c.price) << c.n;
    }
    LogCapture log;
    SetCount(2000000000);
    EXPECT_LT(u.GetCost().ToString().size(), 700u) << "a corrupt count cannot build a gigantic price";
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "out of range"));
}

TEST_F(UpgradeTest, GunPricesFollowTheTableTheMapAndTheExtension) {
    Upgrade u;
    Init(u, Upgrade::UpgradeUse::Gun, true);
    u.costs = {10, 40, 100, 200, 400, 800, 1600};
    // Count 5 lands on the second entry, 40, and 30 on the last, 1600. Between entries the price
    // covers part of the gap: it climbs by 4 a purchase from 10 to 26, then jumps to 40. Past the
    // table it keeps growing, 1600 * 1.05 = 1680 at count 31. The prices on map 1 fit a factor of
    // 2.95 cut to a whole number: 10 gives 29 and 40 gives 118.
    const struct { int map, n; int64_t price; } cases[] = {
        {0, 0, 10}, {0, 1, 14}, {0, 2, 18}, {0, 3, 22}, {0, 4, 26}, {0, 5, 40},
        {0, 30, 1600}, {0, 31, 1680}, {0, 35, 2016}, {0, 40, 2463}, {1, 0, 29}, {1, 5, 118},
    };
    for (auto c : cases) {
        Prefs::SetInt("Map", c.map);
        SetCount(c.n);
        EXPECT_EQ(u.GetCost(), BigInteger(c.price)) << "map " << c.map << " count " << c.n;
    }
}

TEST_F(UpgradeTest, GunValuesInterpolateInsideTiersAndExtendPastTheTable) {
    Upgrade u;
    Init(u, Upgrade::UpgradeUse::Gun, true);
    u.floats = {1, 2, 3, 4, 5, 6, 7};
    u.floats2 = {1, 2, 3, 4, 5, 6, 7};
    // Inside a tier the primary value gains little, and the tier brings the jump: count 4 gives 1
    // + 0.8 / 2.3 = 1.348, count 5 gives 2. Past the table, count 31 adds 2.5 percent and 35 a
    // quarter.
    const struct { int n; float primary; } cases[] = {
        {1, 1.0869565f}, {4, 1.3478261f}, {5, 2.f}, {30, 7.f}, {31, 7.175f}, {35, 8.75f},
    };
    for (auto c : cases) EXPECT_FLOAT_EQ(u.EvaluateFloat(c.n), c.primary) << c.n;
    // The secondary value takes even steps instead, a fifth of the gap for each purchase.
    EXPECT_FLOAT_EQ(u.EvaluateFloat2(1), 1.2f);
    EXPECT_FLOAT_EQ(u.EvaluateFloat2(30), 7.f);
    EXPECT_FLOAT_EQ(u.EvaluateFloat2(45), 7.f) << "a gun's secondary value stops at the table";

    Upgrade income;
    Init(income, Upgrade::UpgradeUse::Income, true);
    income.floats = u.floats;
    // Income doubles with each tier past the table, 7 to 14 to 28, and the first purchase after a
    // tier adds a tenth: 14 * 1.1 = 15.4 at count 36.
    const struct { int n; float v; } incomeCases[] = {{31, 7.7f}, {35, 14.f}, {36, 15.4f}, {40, 28.f}};
    for (auto c : incomeCases) EXPECT_FLOAT_EQ(income.EvaluateFloat(c.n), c.v) << c.n;

    Upgrade rate;
    Init(rate, Upgrade::UpgradeUse::Firerate, true);
    rate.floats = u.floats;
    // The fire rate value shrinks past the table: 7 / 1.015 = 6.897.
    EXPECT_FLOAT_EQ(rate.EvaluateFloat(31), 6.8965516f);
}

TEST_F(UpgradeTest, AFixedUpgradeRunsOutAndItsLastPriceHolds) {
    Upgrade r;
    Init(r, Upgrade::UpgradeUse::Rockets, false);
    r.costs = {100, 200, 300, 400};
    int bought = 0;
    // The bound of 30 ends the loop even if CanPurchase stays true. Passing false buys without
    // paying.
    for (int i = 0; i < 30 && r.CanPurchase(); ++i) {
        r.IncrementUpgrade(false);
        ++bought;
    }
    EXPECT_EQ(bought, 15);
    SetCount(3);
    EXPECT_EQ(r.GetCost(), BigInteger(400));
    // Four prices serve fifteen purchases: count 3 reads the fourth entry, and later counts stay
    // on it instead of reading past the end.
    SetCount(12);
    EXPECT_EQ(r.GetCost(), BigInteger(400));
}

TEST_F(UpgradeTest, PurchasesRaiseTheirEventsAndARefusedPaymentChangesNothing) {
    Upgrade u;
    Init(u, Upgrade::UpgradeUse::Income, true);
    std::vector<std::string> events;
    auto a = u.onUpgradeChanged.Subscribe([&] { events.push_back("changed"); });
    auto b = u.onSpecialUpgrade.Subscribe([&](int tiers) { events.push_back("tier " + std::to_string(tiers)); });
    SetCount(4);
    u.IncrementUpgrade(false);
    EXPECT_EQ(u.GetIndex(), 5);
    // The order matters to listeners: the general change comes first, then the tier event with the
    // number of completed tiers, 5 / 5 = 1.
    EXPECT_EQ(events, (std::vector<std::string>{"changed", "tier 1"}));
    SetCount(9);
    events.clear();
    u.IncrementUpgrade(false);
    EXPECT_EQ(events, (std::vector<std::string>{"changed", "tier 2"}));

    events.clear();
    CoinManager::SetCoins(BigInteger(100));
    SetCount(10);  // costs 20480
    // Passing true takes the price from the coins. 100 do not cover it, so count, balance and
    // events all stay as they were.
    u.IncrementUpgrade(true);
    EXPECT_EQ(u.GetIndex(), 10);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(CoinManager::GetCoins(), BigInteger(100));
    SetCount(2);  // costs 80
    u.IncrementUpgrade(true);
    EXPECT_EQ(u.GetIndex(), 3);
    EXPECT_EQ(CoinManager::GetCoins(), BigInteger(20));
    u.ResetUpgrade();
    EXPECT_EQ(u.GetIndex(), 0);
}

TEST_F(UpgradeTest, IntegerValuesInterpolateByTruncation) {
    Upgrade u;
    Init(u, Upgrade::UpgradeUse::Rockets, true);
    u.ints = {10, 20};
    SetCount(3);  // 10 + 10 * 0.6 = 16
    EXPECT_EQ(u.GetInt(), 16);
    // Count 7 is beyond the last entry, so the value holds at 20.
    SetCount(7);
    EXPECT_EQ(u.GetInt(), 20);
}

TEST_F(UpgradeTest, TheShippedUpgradeAssetsLoad) {
    // The types have to be registered before the first asset is loaded, as loading creates objects
    // by their type.
    RegisterGameTypes();
    // Set up ahead of the loads, so that warnings raised while reading an asset are counted below.
    LogCapture log;
    for (const char* name : {"upgrades/income", "upgrades/firerate", "upgrades/gun", "upgrades/rockets"}) {
        Upgrade* u = Assets::Get<Upgrade>(name);
        ASSERT_NE(u, nullptr) << name;
        EXPECT_FALSE(u->saveName.empty());
        EXPECT_GE(u->GetCost(), BigInteger(1)) << name;
    }
    EXPECT_EQ(Assets::Get<Upgrade>("upgrades/income")->upgradeUse, Upgrade::UpgradeUse::Income);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}
