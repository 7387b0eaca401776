/*
 * Keeps upgrade widgets in step with the level, price and affordability of the upgrade behind a
 * purchase item. Enabling a widget subscribes it to the upgrade's change event and draws it once;
 * later changes redraw it through the same Refresh. The price widget also listens to the coin
 * balance and the gem offer, since either can change which button is shown while the upgrade
 * itself stays the same.
 */
#include "presentation/hud/upgrade_subscriber.h"

#include "core/util/utils.h"
#include "platform/ui/ui.h"
#include "progression/economy/coin_manager.h"
#include "progression/economy/gem_manager.h"
#include "progression/upgrades/upgrade.h"
#include "progression/upgrades/upgrade_purchase_item.h"

#include <string>

void UpgradeSubscriber::Inspect(Fields& f) { f("item", item); }

UpgradePurchaseItem* UpgradeSubscriber::Item() const { return item.Get(); }

::Upgrade* UpgradeSubscriber::GetUpgrade() const {
    const UpgradePurchaseItem* i = item.Get();
    return i ? i->GetUpgrade() : nullptr;
}

void UpgradeSubscriber::OnEnable() {
    ::Upgrade* u = GetUpgrade();
    if (!u) return;
    _changed = u->onUpgradeChanged.Subscribe([this] { OnUpgradeChanged(); });
    Refresh();
}

void UpgradeSubscriber::OnDisable() { _changed = {}; }

void UpgradeLevelSubscriber::Inspect(Fields& f) {
    UpgradeSubscriber::Inspect(f);
    f("label", label);
    f("prefix", prefix);
}

void UpgradeLevelSubscriber::Refresh() {
    const ::Upgrade* u = GetUpgrade();
    Label* l = label.Get();
    if (u && l) l->SetText(prefix + std::to_string(u->GetIndex()));
}

void UpgradePriceSubscriber::Inspect(Fields& f) {
    UpgradeSubscriber::Inspect(f);
    f("coinCostText", coinCostText);
    f("gemCostText", gemCostText);
    f("coinPurchaseImage", coinPurchaseImage);
    f("unaffordableOpacity", unaffordableOpacity);
    f("gemPurchaseButton", gemPurchaseButton);
    f("coinPurchaseButton", coinPurchaseButton);
}

void UpgradePriceSubscriber::OnEnable() {
    // The base call runs this class's Refresh before a gem manager is attached, so its
    // ShowGemOffer returns early; AttachGemManager then draws the offer.
    UpgradeSubscriber::OnEnable();
    _coins = CoinManager::onBalanceChanged().Subscribe([this](const BigInteger&) {
        ShowAffordability();
        ShowGemOffer();
    });
    AttachGemManager();
}

void UpgradePriceSubscriber::OnStart() {
    // Second try for a gem manager that did not exist yet at enable; does nothing when one is
    // already attached.
    AttachGemManager();
    ShowAffordability();
}

void UpgradePriceSubscriber::OnDisable() {
    _coins = {};
    _offer = {};
    // Must be cleared with the subscription: AttachGemManager returns early on a set manager, so
    // the next enable would otherwise not listen to offers.
    _gemManager = nullptr;
    UpgradeSubscriber::OnDisable();
}

void UpgradePriceSubscriber::AttachGemManager() {
    if (_gemManager) return;
    Upgrades::GemManager* m = Upgrades::GemManager::instance();
    if (!m) return;
    _gemManager = m;
    _offer = m->onGemOfferChanged.Subscribe([this] { ShowGemOffer(); });
    ShowGemOffer();
}

void UpgradePriceSubscriber::Refresh() {
    const ::Upgrade* u = GetUpgrade();
    if (!u) return;
    if (Label* l = coinCostText.Get()) l->SetText(u->CanPurchase() ? Utils::FormatNumber(u->GetCost()) : "MAX");
    ShowAffordability();
    ShowGemOffer();
}

void UpgradePriceSubscriber::ShowAffordability() {
    const ::Upgrade* u = GetUpgrade();
    Image* image = coinPurchaseImage.Get();
    if (!u || !image) return;
    // Equal counts as enough: at cost 100, 100 coins give alpha 1 and 99 give unaffordableOpacity.
    const bool affordable = u->CanPurchase() && CoinManager::GetCoins() >= u->GetCost();
    Color c = image->color();
    c.a = affordable ? 1.f : unaffordableOpacity;
    image->SetColor(c);
}

void UpgradePriceSubscriber::ShowGemOffer() {
    Upgrades::GemManager* m = _gemManager.Get();
    GameObject* gemButton = gemPurchaseButton.Get();
    if (!m || !gemButton) return;
    if (Label* l = gemCostText.Get()) l->SetText(std::to_string(m->GetGemCost()));
    const ::Upgrade* u = GetUpgrade();
    const bool ours = u && m->GemOfferOwner() == u;
    GameObject* coinButton = coinPurchaseButton.Get();
    // Without a coin button the gem button depends on the offer's owner alone.
    if (!coinButton) {
        gemButton->SetActive(ours);
        return;
    }
    // Exactly one of the two buttons is shown. For an offer on this upgrade at cost 100, 99 coins
    // show the gem button and 100 bring the coin button back; a maxed upgrade keeps the coin
    // button.
    const bool gem = ours && u->CanPurchase() && CoinManager::GetCoins() < u->GetCost();
    gemButton->SetActive(gem);
    coinButton->SetActive(!gem);
}
