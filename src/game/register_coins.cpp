/*
 * Makes the coin, gem, currency and round reward components known to the asset system under the
 * type names that asset files use. It then enters four of their methods in the persistent call
 * table under a type name and a method name. A component type uses the same type name in both
 * tables, prefix included.
 */
#include "game/game.h"
#include "platform/assets.h"
#include "platform/persistent_call.h"
#include "presentation/screens/round_reward_panel.h"
#include "progression/economy/coin_manager.h"
#include "progression/economy/currency_manager.h"
#include "progression/economy/gem_manager.h"

void RegisterCoinTypes() {
    Assets::RegisterComponent<CoinManager>("CoinManager");
    Assets::RegisterComponent<Upgrades::GemManager>("Upgrades.GemManager");
    Assets::RegisterComponent<CurrencyManager>("CurrencyManager");
    Assets::RegisterComponent<RoundRewardPanel>("RoundRewardPanel");

    PersistentCalls::Register<CoinManager>("CoinManager", "CollectCoins", &CoinManager::CollectCoins);
    PersistentCalls::Register<CoinManager>("CoinManager", "DoubleReward", &CoinManager::DoubleReward);
    PersistentCalls::Register<Upgrades::GemManager>("Upgrades.GemManager", "GemRV", &Upgrades::GemManager::GemRV);
    PersistentCalls::Register<CurrencyManager>("CurrencyManager", "CollectReward", &CurrencyManager::CollectReward);
}
