/*
 * Sells the levels of one upgrade and ties payment, level and gate together. Both buttons go
 * through TryBuy, which settles a leftover tier, checks that a sale is allowed, takes the payment
 * and only then applies the level. Each fifth level completes a tier and may start a gate. When
 * the mode defers it, the level waits until ClaimPending applies it.
 */
#include "progression/upgrades/upgrade_purchase_item.h"

#include "core/experiments/game_object_condition_enabler.h"
#include "platform/log.h"
#include "progression/economy/coin_manager.h"
#include "progression/upgrades/gem_manager_link.h"
#include "progression/upgrades/upgrade.h"
#include "progression/upgrades/upgrade_gate.h"
#include "progression/upgrades/upgrade_general_ui.h"

void UpgradePurchaseItem::Inspect(Fields& f) {
    f("upgrade", upgrade);
}

void UpgradePurchaseItem::Install() {
    GameObjectConditionEnabler::findParentUpgradeCost = [](const Component& c) -> std::optional<BigInteger> {
        const auto* item = c.gameObject().GetComponentInParent<UpgradePurchaseItem>();
        if (!item || !item->GetUpgrade()) return std::nullopt;
        return item->GetUpgradeCost();
    };
}

// Remembered so that each shake can return to the resting angle.
void UpgradePurchaseItem::OnCreate() { baseRotation = transform().localRotation(); }

void UpgradePurchaseItem::OnStart() {
    RefreshConditions();
    if (::Upgrade* u = upgrade.Get(); u && UpgradeGate::ReleasePendingForMode(*u)) ApplyLevel(true, true);
}

void UpgradePurchaseItem::OnDisable() { rotationTween.Kill(); }

bool UpgradePurchaseItem::TryBuy(const std::function<bool()>& pay) {
    ::Upgrade* u = upgrade.Get();
    if (!u) return false;
    // A tier paid under another gate mode is settled before anything new is sold.
    if (UpgradeGate::ReleasePendingForMode(*u)) ApplyLevel(true, true);
    if (!u->CanPurchase() || UpgradeGate::IsGated(*u)) return false;
    // Read before ApplyLevel advances the upgrade, as the tier is worked out from the level being
    // bought: index 4 gives 4 % 5 == 4 and enters tier 4 / 5 + 1 = 1, index 9 enters tier 2.
    const int n = u->GetIndex();
    if (!pay()) return false;
    if (n % 5 == 4) {
        ApplyLevel(!UpgradeGate::DefersApply(*u), true);
        // Started after the level is applied, because outside delayed mode StartGate asks whether
        // the upgrade can still be bought.
        UpgradeGate::StartGate(*u, n / 5 + 1);
    } else {
        ApplyLevel(true, false);
    }
    return true;
}

void UpgradePurchaseItem::Upgrade() {
    ::Upgrade* u = upgrade.Get();
    if (!u || !u->CanPurchase()) return;
    if (TryBuy([u] { return CoinManager::TrySpendCoins(u->GetCost()); })) return;
    // Also reached when the first try failed on a gate; TryBuy then refuses again before calling
    // pay, so no gem is used.
    if (CanUseGemOffer() && TryBuy([] { return GemManagerLink::TryUseGem(); })) return;
    Shake();
}

void UpgradePurchaseItem::GemUpgrade() {
    ::Upgrade* u = upgrade.Get();
    if (!u || !u->CanPurchase()) return;
    if (!TryBuy([] { return GemManagerLink::TryUseGem(); })) Shake();
}

void UpgradePurchaseItem::ApplyLevel(bool applyNow, bool bigUpgrade) {
    ::Upgrade* u = upgrade.Get();
    if (!u) return;
    if (applyNow) u->IncrementUpgrade(false);
    RefreshConditions();
    // The first item the player can no longer afford takes the scene's gem offer (when it has one).
    if (CoinManager::GetCoins() < u->GetCost()) GemManagerLink::TryClaimGemOffer(*u);
    // A deferred tier gives only the small feedback when it is paid; the big one comes when the
    // claim applies it.
    if (UpgradeGeneralUi* ui = UpgradeGeneralUi::instance()) ui->Upgraded(bigUpgrade && applyNow, u);
}

void UpgradePurchaseItem::ClaimPending() {
    ::Upgrade* u = upgrade.Get();
    // TryClaim removes the pending flag before the level is applied, so a second press finds
    // nothing to claim.
    if (u && UpgradeGate::TryClaim(*u)) ApplyLevel(true, true);
}

bool UpgradePurchaseItem::CanUseGemOffer() const {
    const ::Upgrade* u = upgrade.Get();
    return u && gameObject().activeInHierarchy() && GemManagerLink::GemOfferOwner() == u;
}

BigInteger UpgradePurchaseItem::GetUpgradeCost() const {
    const ::Upgrade* u = upgrade.Get();
    return u ? u->GetCost() : BigInteger(0);
}

void UpgradePurchaseItem::Unlock(int index) {
    ::Upgrade* u = upgrade.Get();
    // An index other than the current one is ignored, so a stale or early unlock changes nothing.
    if (u && index == u->GetIndex() && u->CanPurchase()) u->IncrementUpgrade(true);
}

void UpgradePurchaseItem::RefreshConditions() {
    for (GameObjectConditionEnabler* e : gameObject().GetComponentsInChildren<GameObjectConditionEnabler>(true)) e->Apply();
}

Tween UpgradePurchaseItem::PunchFailure(Transform& target) {
    return Tweens::PunchRotation(target, ShakeDegrees, ShakeDuration, ShakeVibrato, ShakeElasticity);
}

void UpgradePurchaseItem::Shake() {
    if (!isActiveAndEnabled()) return;
    rotationTween.Kill();
    // Starting from the resting angle keeps quick repeated shakes from adding up to a lasting
    // tilt.
    transform().SetLocalRotation(baseRotation);
    Ref<UpgradePurchaseItem> self = this;
    auto restore = [self] {
        if (!self) return;
        self->transform().SetLocalRotation(self->baseRotation);
        self->rotationTween = Tween();
    };
    // The angle is restored both on completion and on a kill, so OnDisable can't leave the item
    // crooked.
    rotationTween = PunchFailure(transform()).SetOwner(this).OnComplete(restore).OnKill(restore);
}

::Upgrade* UpgradePurchaseItem::GetUpgrade() const { return upgrade.Get(); }
