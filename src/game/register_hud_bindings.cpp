/*
 * Registers the HUD subscribers for the currency balance, upgrade level and upgrade price under
 * the names that asset files use.
 */
#include "game/game.h"
#include "platform/assets.h"
#include "presentation/hud/currency_balance_subscriber.h"
#include "presentation/hud/upgrade_subscriber.h"

void RegisterHudBindingTypes() {
    Assets::RegisterComponent<CurrencyBalanceSubscriber>("CurrencyBalanceSubscriber");
    Assets::RegisterComponent<UpgradeLevelSubscriber>("UpgradeLevelSubscriber");
    Assets::RegisterComponent<UpgradePriceSubscriber>("UpgradePriceSubscriber");
}
