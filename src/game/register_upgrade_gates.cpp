/*
 * Registers the upgrade purchase and gate components, then the five button-like actions that can
 * be called by type and method name: three on UpgradePurchaseItem and two on UpgradeGateUI. The
 * Install steps of UpgradeGate and UpgradePurchaseItem run last, once the types and calls are in
 * their tables. UpgradeGate has an Install step but is not registered as a component here.
 */
#include "game/game.h"
#include "platform/assets.h"
#include "platform/persistent_call.h"
#include "progression/upgrades/special_upgrade_manager.h"
#include "progression/upgrades/upgrade_gate.h"
#include "progression/upgrades/upgrade_gate_ui.h"
#include "progression/upgrades/upgrade_general_ui.h"
#include "progression/upgrades/upgrade_purchase_item.h"

void RegisterUpgradeGateTypes() {
    Assets::RegisterComponent<UpgradePurchaseItem>("UpgradePurchaseItem");
    Assets::RegisterComponent<UpgradeGateUI>("UpgradeGateUI");
    Assets::RegisterComponent<UpgradeGeneralUi>("UpgradeGeneralUi");
    Assets::RegisterComponent<SpecialUpgradeManager>("SpecialUpgradeManager");
    PersistentCalls::Register<UpgradePurchaseItem>("UpgradePurchaseItem", "Upgrade", &UpgradePurchaseItem::Upgrade);
    PersistentCalls::Register<UpgradePurchaseItem>("UpgradePurchaseItem", "GemUpgrade", &UpgradePurchaseItem::GemUpgrade);
    PersistentCalls::Register<UpgradePurchaseItem>("UpgradePurchaseItem", "Unlock", &UpgradePurchaseItem::Unlock);
    PersistentCalls::Register<UpgradeGateUI>("UpgradeGateUI", "Skip", &UpgradeGateUI::Skip);
    PersistentCalls::Register<UpgradeGateUI>("UpgradeGateUI", "Claim", &UpgradeGateUI::Claim);
    UpgradeGate::Install();
    UpgradePurchaseItem::Install();
}
