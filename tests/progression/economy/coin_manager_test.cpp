// The coin balance, the gem balance and offer, side currencies, and the show after a lost round.
#include "../../engine_fixture.h"
#include "core/experiments/abs_handler.h"
#include "core/flow/game_manager.h"
#include "core/save/persistent_data_manager.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/render.h"
#include "presentation/menus/setting_panel.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "progression/economy/coin_manager.h"
#include "progression/economy/currency_manager.h"
#include "progression/economy/gem_manager.h"
#include "progression/economy/rewarded_ad.h"
#include "progression/upgrades/upgrade.h"
#include "temp_dir.h"

#include <climits>
#include <set>

namespace {
// One step is 1/50 s, so a moment in the show can be pinned down only to within 0.02 s.
constexpr float kDt = 0.02f;

// Gives each economy test in-memory settings, a temporary data folder, an empty coin balance and
// no ad service. Several tests call SetUp and TearDown themselves to get a fresh world for each
// case, so both have to bear being repeated.
class EconomyTest : public EngineTest {
protected:
    TempDir dir{"ragwalk-coins"};
    // The game's own ad route, installed once per process, is put back for whatever runs next.
    // Some tests set up again within themselves: the first setup's saved route is kept.
    RewardedAd::Provider gameAds;
    // True from the first SetUp until TearDown. Without it, a nested SetUp would save the empty
    // provider installed by the one before, and the game's own route would be lost.
    bool holdsGameAds = false;
    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
        Prefs::UseMemory();
        Files::SetDataDir(dir.path());
        CoinManager::SetCoins(0);
        if (!holdsGameAds) {
            gameAds = RewardedAd::CurrentProvider();
            holdsGameAds = true;
        }
        // With an empty provider a rewarded ad is answered at once as not earned; tests that need
        // a watched ad install their own.
        RewardedAd::SetProvider({});
    }
    void TearDown() override {
        if (holdsGameAds) RewardedAd::SetProvider(gameAds);
        holdsGameAds = false;
        CurrencyManager::SetRunRewardSource({});
        ABsHandler::ResetForTests();
        // The data folder is released only after the engine is down, so a save made during
        // shutdown would still land in the temporary folder.
        EngineTest::TearDown();
        Files::SetDataDir({});
    }
    static void Seconds(float s) {
        // The small tolerance keeps rounding in the repeated additions from causing an extra step:
        // 0.5 s is 25 steps. A duration that is not a multiple of the step is rounded up.
        for (float t = 0.f; t < s - 1e-4f; t += kDt) Frames(1, kDt);
    }
};

TEST_F(EconomyTest, BalanceChangesRaiseTheNewValueAndNeverGoBelowZero) {
    std::vector<std::string> seen;
    Subscription sub = CoinManager::onBalanceChanged().Subscribe([&](const BigInteger& b) { seen.push_back(b.ToString()); });
    CoinManager::SetCoins(50);
    CoinManager::SetCoins(50);  // unchanged: nothing raised
    // 50 - 80 would be -30. The balance stops at 0, and subscribers receive that value, not the
    // raw sum.
    CoinManager::AddCoins(-80);
    CoinManager::AddCoins(-5);  // already 0
    EXPECT_EQ(seen, (std::vector<std::string>{"50", "0"}));
    EXPECT_EQ(CoinManager::GetCoins(), 0);

    CoinManager::SetCoins(30);
    EXPECT_FALSE(CoinManager::TrySpendCoins(31));
    EXPECT_EQ(CoinManager::GetCoins(), 30) << "a failed spend changes nothing";
    EXPECT_TRUE(CoinManager::TrySpendCoins(30));
    EXPECT_EQ(CoinManager::GetCoins(), 0);
}

TEST_F(EconomyTest, IncomeOnMapThreePaysTheTruncatedProduct) {
    Prefs::SetInt("Map", 3);
    Upgrade* income = Assets::Get<Upgrade>("upgrades/income");
    ASSERT_NE(income, nullptr);
    EXPECT_FLOAT_EQ(CoinManager::GetIncomeMultiplier(nullptr), 8.f);
    // 10.7 x 8 = 85.6, cut to 85 where rounding would give 86. The negative score below pays 0,
    // not -24.
    EXPECT_EQ(CoinManager::CalculateCoinsFromScore(10.7f, nullptr), 85);
    EXPECT_EQ(CoinManager::CalculateCoinsFromScore(-3.f, nullptr), 0);
}

TEST_F(EconomyTest, TheGemOfferPriceRisesWithEachUseAndAShortBalanceOpensTheShop) {
    GameObject* go = CreateGameObject("Gems");
    auto* gems = go->AddComponent<Upgrades::GemManager>();
    gems->SetGems(3);
    int offerChanges = 0;
    Subscription sub = gems->onGemOfferChanged.Subscribe([&] { ++offerChanges; });
    struct Step {
        bool ok;
        int gemsAfter, priceAfter;
    };
    int shopOpened = 0;
    Subscription shown = ShopSettingPanel::onShown().Subscribe([&] { ++shopOpened; });
    gems->shopPanel = CreateGameObject("Shop")->AddComponent<ShopSettingPanel>();
    // The price starts at 1 and rises by one per use. From 3 gems the first use leaves 2, the
    // second costs 2 and leaves 0, and the third would cost 3, so it is refused with balance and
    // price unchanged.
    for (Step s : {Step{true, 2, 2}, Step{true, 0, 3}, Step{false, 0, 3}}) {
        EXPECT_EQ(gems->TryUseGem(), s.ok);
        EXPECT_EQ(Upgrades::GemManager::GetGems(), s.gemsAfter);
        EXPECT_EQ(gems->GetGemCost(), s.priceAfter);
    }
    EXPECT_EQ(offerChanges, 2) << "only the successful uses move the price";
    // The refused use must not open the shop at once: it is still closed after 0.5 s and open by
    // 0.7 s.
    Seconds(0.5f);
    EXPECT_EQ(shopOpened, 0) << "the shop waits a moment";
    Seconds(0.2f);
    EXPECT_EQ(shopOpened, 1);
    gems->ResetGemCost();
    EXPECT_EQ(gems->GetGemCost(), 1);
}

TEST_F(EconomyTest, TheFirstUpgradeToClaimTheGemOfferKeepsIt) {
    auto* gems = CreateGameObject("Gems")->AddComponent<Upgrades::GemManager>();
    Upgrade* a = Assets::Get<Upgrade>("upgrades/income");
    Upgrade* b = Assets::Get<Upgrade>("upgrades/gun");
    ASSERT_TRUE(a && b);
    int changes = 0;
    Subscription sub = gems->onGemOfferChanged.Subscribe([&] { ++changes; });
    EXPECT_FALSE(gems->TryClaimGemOffer(nullptr));
    EXPECT_TRUE(gems->TryClaimGemOffer(a));
    EXPECT_FALSE(gems->TryClaimGemOffer(b));
    // The owner may claim again and still gets true, but as nothing changes no event is raised. A
    // null upgrade or a second claimant is refused.
    EXPECT_TRUE(gems->TryClaimGemOffer(a));
    EXPECT_EQ(gems->GemOfferOwner(), a);
    EXPECT_EQ(changes, 1) << "only the first claim raises the change";
}

TEST_F(EconomyTest, GemAdPaysOneGemOnlyWhenEarned) {
    auto* gems = CreateGameObject("Gems")->AddComponent<Upgrades::GemManager>();
    gems->GemRV();  // no ad service: declined at once
    EXPECT_EQ(Upgrades::GemManager::GetGems(), 0);
    // This provider answers inside the call, so the gem is already there when GemRV returns. A
    // real ad would answer later.
    RewardedAd::SetProvider([](RewardedAd::Answer a) { a(true); });
    gems->GemRV();
    EXPECT_EQ(Upgrades::GemManager::GetGems(), 1);
}

TEST_F(EconomyTest, SideCurrenciesSaturateInsteadOfWrapping) {
    struct Case {
        int start;
        int64_t add;
        int expected;
    };
    // The balance is stored as an int while the added amount can be larger. The first two sums
    // pass the limits by 5 and must stop at them with one warning each; the plain 7 + 50 must not
    // warn.
    for (Case c : {Case{INT_MAX - 5, 10, INT_MAX}, Case{INT_MIN + 5, -10, INT_MIN}, Case{7, 50, 57}}) {
        Prefs::SetInt("Skill Points", c.start);
        LogCapture log;
        CurrencyManager::AddToBalance("Skill Points", BigInteger(c.add));
        EXPECT_EQ(Prefs::GetInt("Skill Points"), c.expected) << c.start << " + " << c.add;
        EXPECT_EQ(log.Count(LogLevel::Warning, "CurrencyManager:"), c.expected == 57 ? 0 : 1);
    }
}

TEST_F(EconomyTest, CoinsAsASideCurrencyGoToTheCoinBalance) {
    CoinManager::SetCoins(5);
    CurrencyManager::AddToBalance(CoinManager::COINS, BigInteger(100));
    EXPECT_EQ(CoinManager::GetCoins(), 105);
    EXPECT_EQ(CurrencyManager::GetBalance(CoinManager::COINS), 105);
}

TEST_F(EconomyTest, ADungeonRewardCollectedTwicePaysOnce) {
    // Installed before the component exists, because the currency is already taken from it after
    // the first frame. The source is shared by the whole process, so TearDown clears it.
    CurrencyManager::SetRunRewardSource([] {
        return std::optional<CurrencyManager::RunReward>({"Skill Points", "ui/star", 50});
    });
    GameObject* go = CreateGameObject("Reward");
    auto* button = CreateGameObject("Collect")->AddComponent<Button>();
    auto* cm = go->AddComponent<CurrencyManager>();
    cm->collectButton = button;
    Frames(1);
    EXPECT_EQ(cm->currency, "Skill Points");
    // Called directly instead of through the button, so the method itself has to refuse the second
    // collection; a disabled button alone would not stop it. Paying twice would give 100.
    cm->CollectReward();
    cm->CollectReward();
    EXPECT_EQ(Prefs::GetInt("Skill Points"), 50);
    EXPECT_FALSE(button->interactable()) << "the collect control is off after the first press";
}

// ---- the show after a lost round ----------------------------------------------------------------

class RewardShowTest : public EconomyTest {
protected:
    CoinManager* coins = nullptr;
    CanvasGroup* endUi = nullptr;
    CanvasGroup* counter = nullptr;
    GameObject* panel = nullptr;
    int replays = 0;
    // The values sent to the on-screen counter, in order; the last is what the player is left
    // looking at. A repeated SetUp does not clear it.
    std::vector<std::string> displayed;
    Subscription sub;

    void SetUp() override {
        EconomyTest::SetUp();
        // A bare physics body without a sprite is enough, since the tests count coins and never
        // look at them.
        Assets::AddTemplate("test/coin", {{"objects",
                                          {{{"id", 1},
                                            {"name", "Coin"},
                                            {"layer", "Phasing"},
                                            {"components",
                                             {{{"type", "Rigidbody2D"}}, {{"type", "CircleCollider2D"}, {"radius", 0.2}}}}}}}});
        GameObject* ui = UI::CreateCanvas("HUD");
        GameObject* c = UI::CreateObject("Counter", &ui->transform());
        counter = c->AddComponent<CanvasGroup>();
        GameObject* e = UI::CreateObject("End UI", &ui->transform());
        endUi = e->AddComponent<CanvasGroup>();
        endUi->alpha = 0.f;
        GameObject* icon = UI::CreateObject("Coin Icon", &ui->transform());
        CreateGameObject("Main Camera")->AddComponent<Camera>();
        panel = UI::CreateObject("Panel", &ui->transform());
        // Starts hidden, so that a test can tell when the show opens it.
        panel->SetActive(false);
        GameObject* p = CreateGameObject("Player");
        p->transform().SetPosition({0.f, 1.f});
        GameObject* go = CreateGameObject("Coins");
        coins = go->AddComponent<CoinManager>();
        coins->coinUI = counter;
        coins->endUi = endUi;
        coins->gop = panel;
        coins->player = &p->transform();
        coins->coinPrefab.name = "test/coin";
        coins->coinIcon = UI::RectOf(*icon);
        sub = coins->onDisplayBalanceChanged.Subscribe([this](const BigInteger& b) { displayed.push_back(b.ToString()); });
        // Gives the manager a frame to start up with its references in place before the round
        // begins.
        Frames(1, kDt);
        coins->BeginRound();
    }
    // The round manager's part: the payout is in the balance before the show starts.
    void LoseRound(int payout) {
        CoinManager::AddCoins(payout);
        // The show runs as a routine on the manager, so it moves on only as the test steps frames.
        coins->StartRoutine(coins->SpawnPhysicalCoins(BigInteger(payout)));
    }
    int LiveCoins() const {
        int n = 0;
        // The list keeps an entry for every coin popped, and an entry tests false once its coin is
        // gone. Its size therefore gives the coins popped in all, and this count those still in
        // the world.
        for (const Ref<Transform>& c : coins->coins()) n += c ? 1 : 0;
        return n;
    }
};

TEST_F(RewardShowTest, ThePanelOpensAfterThePopsWhateverThePayout) {
    struct Case {
        int payout, popped;
        float panelAt;
    };
    // The panel is due 2.2 s after the loss plus 0.08 s per popped coin: 10 coins give 3.0 s, and
    // 1000 are capped at 25 pops, giving 4.2 s.
    for (Case c : {Case{0, 0, 2.2f}, Case{10, 10, 3.0f}, Case{1000, 25, 4.2f}}) {
        SetUp();
        LoseRound(c.payout);
        // Stops 0.06 s early; the 0.08 s further down then ends 0.02 s late, so the opening is
        // caught between the two checks.
        Seconds(c.panelAt - 0.06f);
        EXPECT_FALSE(panel->activeSelf()) << c.payout << ": not before " << c.panelAt << " s";
        EXPECT_EQ(static_cast<int>(coins->coins().size()), c.popped) << c.payout;
        Seconds(0.08f);
        EXPECT_TRUE(panel->activeSelf()) << c.payout << ": shown at " << c.panelAt << " s";
        EXPECT_TRUE(endUi->interactable);
        EXPECT_EQ(coins->lastRoundCoins(), c.payout);
        TearDown();
    }
    // The framework calls TearDown once more after the body, so the loop's last TearDown has to be
    // followed by a setup to match it.
    SetUp();
}

TEST_F(RewardShowTest, WithoutAChoiceTheCoinsAreCollectedTenSecondsAfterTheRound) {
    LoseRound(10);
    // The ten seconds run from the loss, not from the panel opening at 3.0 s. 9.9 + 0.12 = 10.02 s
    // lies just past the mark.
    Seconds(9.9f);
    EXPECT_FALSE(coins->rewardFlowClaimed());
    Seconds(0.12f);
    EXPECT_TRUE(coins->rewardFlowClaimed()) << "collected automatically at 10 s";
    EXPECT_FALSE(endUi->interactable);
    Seconds(0.6f);
    EXPECT_EQ(LiveCoins(), 0) << "every coin flew home";
    EXPECT_EQ(displayed.back(), "10");
    // The payout was added before the show, so collecting only moves coins on screen; paying again
    // would make this 20.
    EXPECT_EQ(CoinManager::GetCoins(), 10);
}

TEST_F(RewardShowTest, ASecondPressDoesNothing) {
    LoseRound(10);
    // The panel for ten coins opens at 3.0 s, so the choice is available by now.
    Seconds(3.1f);
    coins->CollectCoins();
    coins->CollectCoins();
    coins->DoubleReward();
    // Runs past the ten-second mark as well, so a leftover automatic collection would also show up
    // as a wrong balance.
    Seconds(12.f);
    EXPECT_EQ(CoinManager::GetCoins(), 10);
}

TEST_F(RewardShowTest, AWatchedAdAddsThePayoutTimesTheMultiplierLessOne) {
    struct Case {
        const char* bucket;
        int payout, total, tracked;
    };
    // The payout is already in the balance, so the ad adds only the rest: at 3x, 1000 + 2 x 1000 =
    // 3000. The tracked coins are two bursts, each capped at 25: 10 + 10 = 20 for the small
    // payout, 25 + 25 = 50 for the large ones.
    for (Case c : {Case{"2x", 10, 20, 20}, Case{"double_it", 0, 0, 0}, Case{"3x", 1000, 3000, 50}, Case{"4x", 1000, 4000, 50}}) {
        SetUp();
        ABsHandler::higherRewardIncentiveAB().SetBucket(c.bucket);
        RewardedAd::SetProvider([](RewardedAd::Answer a) { a(true); });
        LoseRound(c.payout);
        // Late enough for the slowest panel, which opens at 4.2 s.
        Seconds(4.3f);
        coins->DoubleReward();
        EXPECT_EQ(CoinManager::GetCoins(), c.total) << c.bucket;
        Seconds(3.1f);
        EXPECT_EQ(static_cast<int>(coins->coins().size()), c.tracked) << c.bucket << ": more coins popped, capped at 25";
        EXPECT_EQ(LiveCoins(), 0) << c.bucket << ": all of them flew home";
        TearDown();
    }
    SetUp();
}

TEST_F(RewardShowTest, AnAdNotEarnedReopensTheChoiceAndCollectsTenSecondsLater) {
    LoseRound(10);
    Seconds(3.1f);
    coins->DoubleReward();  // no ad service: not earned
    EXPECT_FALSE(coins->rewardFlowClaimed());
    EXPECT_TRUE(endUi->interactable) << "the panel stays usable";
    EXPECT_TRUE(coins->autoCollectPending());
    // 3.1 + 9.9 = 13 s after the loss is well past the first deadline, so a flow still unclaimed
    // here shows that the failed ad started a new ten-second wait.
    Seconds(9.9f);
    EXPECT_FALSE(coins->rewardFlowClaimed());
    Seconds(0.12f);
    EXPECT_TRUE(coins->rewardFlowClaimed());
    EXPECT_EQ(CoinManager::GetCoins(), 10);
}
}  // namespace

namespace {
TEST_F(RewardShowTest, ALostRoundRunsTheShowAndEndsInTheReplay) {
    auto* gm = CreateGameObject("Game Manager")->AddComponent<GameManager>();
    Frames(1, kDt);
    gm->Begin();
    EXPECT_FLOAT_EQ(counter->alpha, 0.f) << "the round hides the counter";
    LogCapture log;
    gm->GameOver(false);
    EXPECT_TRUE(coins->autoCollectPending()) << "the coin manager took over the end of the round";
    // With no coins to pop the panel is due at 2.2 s.
    Seconds(2.3f);
    EXPECT_TRUE(panel->activeSelf());
    // 12.3 s in all, past the automatic collection at 10 s and the replay that follows. The replay
    // is recognised by its warning, and a count of one means it ran once.
    Seconds(10.f);
    EXPECT_EQ(log.Count(LogLevel::Warning, "replaying without the wipe"), 1) << "collected, then replayed once";
}
}  // namespace

namespace {
TEST_F(EconomyTest, FiftySkillPointsFlyInAsTwentyIconsThenTheLabelShowsTheBalance) {
    Assets::AddTemplate("test/icon", nlohmann::json::parse(
                                         R"({"objects": [{"id": 1, "name": "Flying Icon", "components": [{"type": "RectTransform"}]}]})"));
    GameObject* ui = UI::CreateCanvas("HUD");
    auto* cm = CreateGameObject("Currency")->AddComponent<CurrencyManager>();
    cm->canvas = UI::RectOf(*ui);
    cm->spawnCentre = UI::RectOf(*UI::CreateObject("Centre", &ui->transform()));
    GameObject* iconObject = UI::CreateObject("Icon", &ui->transform());
    cm->icon = iconObject->AddComponent<Image>();
    cm->currencyTxt = UI::CreateObject("Balance", &ui->transform())->AddComponent<Label>();
    cm->currencyPrefab.name = "test/icon";
    int updates = 0;
    Subscription sub = cm->onCurreencyUpdated.Subscribe([&] { ++updates; });
    cm->AddCurrency(50, "Skill Points", "ui/star");
    // The whole amount is stored at once, before any icon has arrived; the flight is only for
    // show.
    EXPECT_EQ(Prefs::GetInt("Skill Points"), 50);
    EXPECT_EQ(updates, 1);
    // Keyed by slot and generation, because a slot freed by one icon may be reused by another. The
    // slot alone could count two icons as one.
    std::set<std::pair<uint32_t, uint32_t>> flown;
    // 80 steps are 1.6 s, enough for all the icons to appear and land. They come and go in that
    // time, so the children are scanned after every step.
    for (int i = 0; i < 80; ++i) {
        Frames(1, kDt);
        for (Transform* c : ui->transform().children())
            if (c->gameObject().name == "Flying Icon") flown.insert({c->SlotIndex(), c->SlotGeneration()});
    }
    EXPECT_EQ(flown.size(), static_cast<size_t>(CurrencyManager::MaxFlyingIcons)) << "capped at 20 icons";
    for (Transform* c : ui->transform().children()) EXPECT_NE(c->gameObject().name, "Flying Icon") << "all arrived";
    EXPECT_EQ(cm->currencyTxt->text(), "50");
}

TEST_F(EconomyTest, TheShopHidesTheCoinCounterAndClosingItShowsItAgain) {
    GameObject* ui = UI::CreateCanvas("HUD");
    auto* counter = UI::CreateObject("Counter", &ui->transform())->AddComponent<CanvasGroup>();
    auto* coins = CreateGameObject("Coins")->AddComponent<CoinManager>();
    coins->coinUI = counter;
    Frames(1, kDt);
    EXPECT_FLOAT_EQ(counter->alpha, 1.f) << "shown when the scene starts";
    // Raises the shop's events directly, so no panel has to be built; the counter reacts to the
    // events alone.
    ShopSettingPanel::onShown().InvokeEach();
    EXPECT_FLOAT_EQ(counter->alpha, 0.f);
    ShopSettingPanel::onClosed().InvokeEach();
    EXPECT_FLOAT_EQ(counter->alpha, 1.f);
    ABsHandler::upgradePresentationAB().on = false;
    coins->SetTutorialUiVisible(false);  // the presentation test is off: no effect
    EXPECT_FLOAT_EQ(counter->alpha, 1.f);
    // The same call now takes effect, so the switch is read each time and not remembered from the
    // start.
    ABsHandler::upgradePresentationAB().on = true;
    coins->SetTutorialUiVisible(false);
    EXPECT_FLOAT_EQ(counter->alpha, 0.f) << "a tutorial hides it";
}
}  // namespace
