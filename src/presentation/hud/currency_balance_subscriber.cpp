/*
 * Keeps one label showing a gem or coin balance while the component is enabled. Enabling
 * subscribes to the chosen manager's display event and writes the current balance at once; later
 * events rewrite the label, and disabling replaces both subscriptions with empty ones.
 */
#include "presentation/hud/currency_balance_subscriber.h"

#include "core/util/utils.h"
#include "platform/ui/ui.h"
#include "progression/economy/coin_manager.h"
#include "progression/economy/gem_manager.h"

#include <string>

void CurrencyBalanceSubscriber::Inspect(Fields& f) {
    f("label", label);
    f("coinPresentation", coinPresentation);
    f("gemPresentation", gemPresentation);
}

void CurrencyBalanceSubscriber::Show(const std::string& text) {
    if (Label* l = label.Get()) l->SetText(text);
}

void CurrencyBalanceSubscriber::OnEnable() {
    // Gems win when both references are set; the coin branch is then not reached.
    if (Upgrades::GemManager* gems = gemPresentation.Get()) {
        _gems = gems->onDisplayBalanceChanged.Subscribe([this](int balance) { Show(std::to_string(balance)); });
        Show(std::to_string(Upgrades::GemManager::GetGems()));
    } else if (CoinManager* coins = coinPresentation.Get()) {
        _coins = coins->onDisplayBalanceChanged.Subscribe([this](const BigInteger& b) { Show(Utils::FormatNumber(b)); });
        Show(Utils::FormatNumber(CoinManager::GetCoins()));
    }
}

void CurrencyBalanceSubscriber::OnDisable() {
    _coins = {};
    _gems = {};
}
