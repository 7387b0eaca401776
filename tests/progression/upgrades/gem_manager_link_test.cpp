// Gem payments of the purchase items and gates through a stand-in gem manager, registered under
// the manager's type name while the real one is not part of this build.
#include "gate_fixture.h"

#include "progression/upgrades/gem_manager_link.h"
#include "progression/upgrades/upgrade_gate.h"

#include <gtest/gtest.h>

namespace {
// Named like the real one: the manager is found by its type's own name.
class GemManager final : public Component {
public:
    int gems = 0;
    int gemCost = 1;
    int shopOpened = 0;
    const Upgrade* owner = nullptr;
    // All or nothing: the full amount leaves the balance, or nothing does and the shortage counts
    // as one shop opening. A balance equal to the amount is enough, so 2 gems pay a price of 2.
    bool Spend(int amount) {
        if (gems < amount) {
            ++shopOpened;
            return false;
        }
        gems -= amount;
        return true;
    }
};
// The cast is unchecked, so a hook may only be handed the component type registered here under the
// manager's type name.
GemManager& As(Component& c) { return static_cast<GemManager&>(c); }
}  // namespace

class GemLinkTest : public GateTest {
protected:
    decltype(GemManagerLink::trySpendGems) spend = nullptr;
    decltype(GemManagerLink::tryUseGem) use = nullptr;
    decltype(GemManagerLink::tryClaimGemOffer) claim = nullptr;
    decltype(GemManagerLink::gemOfferOwner) owner = nullptr;
    // Set once the hooks have been saved. A skipped SetUp leaves the saved pointers null, and
    // TearDown still runs after a skip, so without this flag it would overwrite the installed
    // hooks with nulls.
    bool replaced = false;

    void SetUp() override {
        GateTest::SetUp();
        static bool standIn = false;
        if (!standIn && Assets::IsComponentRegistered(GemManagerLink::TypeName)) GTEST_SKIP() << "the real gem manager is registered";
        if (!standIn) Assets::RegisterComponent<GemManager>(GemManagerLink::TypeName);
        standIn = true;
        spend = GemManagerLink::trySpendGems;
        use = GemManagerLink::tryUseGem;
        claim = GemManagerLink::tryClaimGemOffer;
        owner = GemManagerLink::gemOfferOwner;
        replaced = true;
        GemManagerLink::trySpendGems = [](Component& m, int amount) { return As(m).Spend(amount); };
        GemManagerLink::tryUseGem = [](Component& m) {
            // The price rises only after a successful payment; a refused one leaves both the gems
            // and the price as they were.
            if (!As(m).Spend(As(m).gemCost)) return false;
            ++As(m).gemCost;
            return true;
        };
        GemManagerLink::tryClaimGemOffer = [](Component& m, const Upgrade& u) {
            // The first claimant keeps the offer. Its repeated claims succeed, while any other
            // upgrade is refused until the owner is cleared, which no hook here does.
            if (As(m).owner) return As(m).owner == &u;
            As(m).owner = &u;
            return true;
        };
        GemManagerLink::gemOfferOwner = [](const Component& m) { return static_cast<const GemManager&>(m).owner; };
    }
    void TearDown() override {
        if (replaced) {
            GemManagerLink::trySpendGems = spend;
            GemManagerLink::tryUseGem = use;
            GemManagerLink::tryClaimGemOffer = claim;
            GemManagerLink::gemOfferOwner = owner;
        }
        GateTest::TearDown();
    }
    GemManager* MakeManager(int gems) {
        auto* m = CreateGameObject("Gem Manager")->AddComponent<GemManager>();
        m->gems = gems;
        return m;
    }
};

TEST_F(GemLinkTest, TheManagerIsFoundByItsTypeNameAndGoneWithItsObject) {
    EXPECT_EQ(GemManagerLink::Find(), nullptr);
    GemManager* m = MakeManager(0);
    EXPECT_EQ(GemManagerLink::Find(), m);
    // No frame runs between Destroy and the lookup, so Find must stop returning the manager at
    // once, not at the end of the frame.
    Destroy(&m->gameObject());
    EXPECT_EQ(GemManagerLink::Find(), nullptr);
}

TEST_F(GemLinkTest, APaidSkipSpendsItsGemsOrOpensTheShopAndKeepsTheTimer) {
    Bucket("cooldown");
    Upgrade* u = MakeUpgrade("gem skip");
    UpgradeGate::StartGate(*u, 6);  // 30 gems for five hours
    // Of the 18000 seconds 6000 remain, a third of the wait, which matches a third of the 30 gems:
    // the 10 asked below.
    clock.Advance(18000 - 6000);
    GemManager* m = MakeManager(9);
    EXPECT_FALSE(UpgradeGate::TrySkip(*u)) << "10 gems asked, 9 held";
    EXPECT_EQ(m->shopOpened, 1);
    EXPECT_EQ(m->gems, 9);
    EXPECT_GT(UpgradeGate::Remaining(*u).count(), 0);
    // Topping up the same manager shows that the refused skip left the gate usable: 12 held less
    // 10 asked leaves 2.
    m->gems = 12;
    EXPECT_TRUE(UpgradeGate::TrySkip(*u));
    EXPECT_EQ(m->gems, 2);
    EXPECT_FALSE(UpgradeGate::IsGated(*u));
}

TEST_F(GemLinkTest, TheFirstItemTheBalanceCannotPayTakesTheGemOfferAndBuysWithGems) {
    GemManager* m = MakeManager(3);
    Upgrade* a = MakeUpgrade("offer a");
    Upgrade* b = MakeUpgrade("offer b");
    UpgradePurchaseItem* itemA = MakeItem(*a);
    UpgradePurchaseItem* itemB = MakeItem(*b);
    Frames(1);
    CoinManager::SetCoins(a->GetCost());
    itemA->Upgrade();  // the balance is spent: a cannot be paid again
    ASSERT_EQ(a->GetIndex(), 1);
    EXPECT_EQ(m->owner, a);
    EXPECT_TRUE(itemA->CanUseGemOffer());
    EXPECT_FALSE(itemB->CanUseGemOffer());

    itemA->Upgrade();  // no coins: the offer pays one gem
    EXPECT_EQ(a->GetIndex(), 2);
    EXPECT_EQ(m->gems, 2);
    // The next gem purchase by either item costs 2, since the price belongs to the manager and not
    // to an item. Item b's gem button therefore takes the last 2 gems and raises the price to 3,
    // which item a then cannot pay.
    EXPECT_EQ(m->gemCost, 2);
    itemB->Upgrade();  // b has no offer: refused
    EXPECT_EQ(b->GetIndex(), 0);
    EXPECT_EQ(m->gems, 2);
    itemB->GemUpgrade();  // the gem button pays the gem price directly
    EXPECT_EQ(b->GetIndex(), 1);
    EXPECT_EQ(m->gems, 0);
    itemA->GemUpgrade();
    EXPECT_EQ(a->GetIndex(), 2) << "no gems left";
    EXPECT_TRUE(itemA->rotationTween.IsActive()) << "the refused gem purchase shakes";
    itemA->gameObject().SetActive(false);
    EXPECT_FALSE(itemA->CanUseGemOffer()) << "an inactive item cannot use the offer";
}
