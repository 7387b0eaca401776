// The coin and gem counters' labels: the stored balance when they come up, then whatever the
// manager says the counter shows.
#include "../../engine_fixture.h"
#include "core/util/utils.h"
#include "game/game.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "presentation/hud/currency_balance_subscriber.h"
#include "progression/economy/coin_manager.h"
#include "progression/economy/gem_manager.h"
#include "temp_dir.h"

namespace {

class BalanceLabelTest : public EngineTest {
protected:
    // Built before SetUp and destroyed after TearDown, so the directory exists for as long as
    // Files points at it.
    TempDir dir{"ragwalk-balance-label"};
    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
        Prefs::UseMemory();
        Files::SetDataDir(dir.path());
        // Zeroed after Prefs and Files are redirected, so the reset does not act on storage
        // outside the test.
        CoinManager::SetCoins(0);
    }
    // The world goes first, while the data directory is still set; the path is cleared before the
    // directory itself goes away.
    void TearDown() override {
        EngineTest::TearDown();
        Files::SetDataDir({});
    }
    // An inactive object with a label and a subscriber, so fields are set before it enables.
    std::pair<GameObject*, CurrencyBalanceSubscriber*> Counter() {
        GameObject* canvas = UI::CreateCanvas("Canvas");
        GameObject* go = UI::CreateObject("Balance", &canvas->transform());
        go->SetActive(false);
        auto* l = go->AddComponent<Label>();
        // A placeholder that no balance would produce, so a label nobody wrote to can be
        // recognised.
        l->SetText("?");
        auto* s = go->AddComponent<CurrencyBalanceSubscriber>();
        s->label = l;
        return {go, s};
    }
    static std::string Text(GameObject* go) { return go->GetComponent<Label>()->text(); }
};

TEST_F(BalanceLabelTest, ACoinLabelShowsTheBalanceThenFollowsTheDisplayedValue) {
    // Stored before the label is enabled, because the first text must come from the balance and
    // not from an event.
    CoinManager::SetCoins(BigInteger(48'250));
    auto* coins = CreateGameObject("Coins")->AddComponent<CoinManager>();
    auto [go, sub] = Counter();
    sub->coinPresentation = coins;
    go->SetActive(true);
    EXPECT_EQ(Text(go), Utils::FormatNumber(BigInteger(48'250)));
    // The event is raised by hand and the stored balance stays at 48,250, so a label that read the
    // store again would not show 7.
    coins->onDisplayBalanceChanged.InvokeEach(BigInteger(7));
    EXPECT_EQ(Text(go), "7") << "the counter shows what the manager displays, not the stored value";
    go->SetActive(false);
    coins->onDisplayBalanceChanged.InvokeEach(BigInteger(9));
    EXPECT_EQ(Text(go), "7") << "a hidden label stops following";
}

TEST_F(BalanceLabelTest, AGemLabelWinsOverACoinOneAndShowsPlainDigits) {
    // The count is stored before the manager is created, and both managers are then assigned to
    // test which one wins.
    Prefs::SetInt(Upgrades::GemManager::GemsKey, 12);
    auto* coins = CreateGameObject("Coins")->AddComponent<CoinManager>();
    auto* gems = CreateGameObject("Gems")->AddComponent<Upgrades::GemManager>();
    auto [go, sub] = Counter();
    sub->coinPresentation = coins;
    sub->gemPresentation = gems;
    go->SetActive(true);
    EXPECT_EQ(Text(go), "12");
    coins->onDisplayBalanceChanged.InvokeEach(BigInteger(5000));
    EXPECT_EQ(Text(go), "12") << "the gem label ignores coins";
    // Spends through the manager instead of raising an event by hand, so 12 - 2 = 10 must reach
    // the label by the manager's own notification.
    EXPECT_TRUE(gems->TrySpendGems(2));
    EXPECT_EQ(Text(go), "10");
}

// Both manager fields stay unset, and enabling must neither fail nor replace the placeholder.
TEST_F(BalanceLabelTest, WithoutAManagerTheLabelIsLeftAlone) {
    auto [go, sub] = Counter();
    go->SetActive(true);
    EXPECT_EQ(Text(go), "?");
}

}  // namespace
