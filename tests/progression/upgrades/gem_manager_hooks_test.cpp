// The scene's own gem manager pays the purchase items' gem offer and the gates' skips: it hooks
// itself in when it comes up and out when it goes; without one the gem step is skipped, said once.
#include "gate_fixture.h"

#include "platform/log.h"
#include "progression/economy/gem_manager.h"
#include "progression/upgrades/gem_manager_link.h"
#include "progression/upgrades/upgrade_gate.h"

#include <gtest/gtest.h>

namespace {
using Upgrades::GemManager;

class GemHooksTest : public GateTest {
protected:
    static int Gems() { return GemManager::GetGems(); }
    static GemManager* MakeManager(int gems) {
        Prefs::SetInt(GemManager::GemsKey, gems);
        return CreateGameObject("Gem Counter")->AddComponent<GemManager>();
    }
};

TEST_F(GemHooksTest, TheSceneManagerInstallsItsHooksAndTakesThemAwayWhenItGoes) {
    EXPECT_EQ(GemManagerLink::Find(), nullptr);
    EXPECT_EQ(GemManagerLink::trySpendGems, nullptr);
    GemManager* m = MakeManager(5);
    EXPECT_EQ(GemManagerLink::Find(), m);
    EXPECT_NE(GemManagerLink::trySpendGems, nullptr);
    EXPECT_NE(GemManagerLink::tryUseGem, nullptr);
    EXPECT_NE(GemManagerLink::tryClaimGemOffer, nullptr);
    EXPECT_NE(GemManagerLink::gemOfferOwner, nullptr);
    EXPECT_TRUE(GemManagerLink::TrySpendGems(2));
    EXPECT_EQ(Gems(), 3);

    // A second manager is not the scene's: it neither replaces the hooks nor clears them.
    GemManager* other = MakeManager(3);
    EXPECT_EQ(GemManagerLink::Find(), m);
    Destroy(&other->gameObject());
    Frames(1);
    EXPECT_EQ(GemManagerLink::Find(), m);
    EXPECT_NE(GemManagerLink::tryUseGem, nullptr);

    Destroy(&m->gameObject());
    Frames(1);
    EXPECT_EQ(GemManagerLink::Find(), nullptr);
    EXPECT_EQ(GemManagerLink::trySpendGems, nullptr);
    EXPECT_EQ(GemManagerLink::tryUseGem, nullptr);
    EXPECT_EQ(GemManagerLink::tryClaimGemOffer, nullptr);
    EXPECT_EQ(GemManagerLink::gemOfferOwner, nullptr);
    EXPECT_FALSE(GemManagerLink::TrySpendGems(1));
    EXPECT_EQ(Gems(), 3) << "nothing spent without a manager";
}

TEST_F(GemHooksTest, ItemsTakeTheOfferAndGatesSkipThroughTheSceneManager) {
    Bucket("cooldown");
    GemManager* m = MakeManager(12);
    Upgrade* a = MakeUpgrade("hook offer a");
    Upgrade* b = MakeUpgrade("hook offer b");
    UpgradePurchaseItem* itemA = MakeItem(*a);
    UpgradePurchaseItem* itemB = MakeItem(*b);
    Frames(1);
    CoinManager::SetCoins(a->GetCost());
    itemA->Upgrade();
    ASSERT_EQ(a->GetIndex(), 1);
    EXPECT_EQ(m->GemOfferOwner(), a) << "the first item the balance cannot pay takes the offer";
    EXPECT_TRUE(itemA->CanUseGemOffer());
    EXPECT_FALSE(itemB->CanUseGemOffer());
    itemA->Upgrade();  // no coins left: the offer pays one gem, and its price rises
    EXPECT_EQ(a->GetIndex(), 2);
    EXPECT_EQ(Gems(), 11);
    EXPECT_EQ(m->GetGemCost(), 2);

    UpgradeGate::StartGate(*b, 6);  // 30 gems for five hours
    clock.Advance(18000 - 6000);
    EXPECT_TRUE(UpgradeGate::TrySkip(*b)) << "10 gems of the manager's 11";
    EXPECT_EQ(Gems(), 1);
    EXPECT_FALSE(UpgradeGate::IsGated(*b));
}

TEST_F(GemHooksTest, WithoutAManagerTheGemStepIsSkippedAndSaidOnce) {
    Bucket("cooldown");
    Upgrade* u = MakeUpgrade("hookless");
    UpgradePurchaseItem* item = MakeItem(*u);
    Frames(1);
    LogCapture log;
    CoinManager::SetCoins(u->GetCost());
    item->Upgrade();
    item->Upgrade();  // unaffordable: no offer to fall back on
    item->GemUpgrade();
    item->GemUpgrade();
    EXPECT_EQ(u->GetIndex(), 1);
    EXPECT_FALSE(item->CanUseGemOffer());
    EXPECT_TRUE(item->rotationTween.IsActive()) << "the refused purchase shakes";
    EXPECT_EQ(log.Count(LogLevel::Info, "no gem manager in the scene; the gem step of TryUseGem"), 1);
    EXPECT_EQ(log.Count(LogLevel::Info, "no gem manager in the scene; the gem step of TryClaimGemOffer"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);

    UpgradeGate::StartGate(*u, 6);
    EXPECT_FALSE(UpgradeGate::TrySkip(*u));
    EXPECT_TRUE(UpgradeGate::IsGated(*u)) << "a paid skip needs gems";

    // A manager coming up ends the quiet: once it is gone again the skip is said anew.
    GemManager* m = MakeManager(0);
    Destroy(&m->gameObject());
    Frames(1);
    EXPECT_FALSE(GemManagerLink::TryUseGem());
    EXPECT_EQ(log.Count(LogLevel::Info, "the gem step of TryUseGem"), 2);
}

TEST_F(GemHooksTest, AShortBalanceWithoutAShopPanelLeavesTheShopClosed) {
    GemManager* m = MakeManager(0);
    LogCapture log;
    EXPECT_FALSE(m->TryUseGem());
    EXPECT_FALSE(m->TrySpendGems(3));
    for (int i = 0; i < 40; ++i) Frames(1, 0.02f);  // past the 0.6 s before the shop would open
    EXPECT_EQ(log.Count(LogLevel::Info, "no shop panel in the scene"), 2);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(m->GetGemCost(), 1);
}

}  // namespace
