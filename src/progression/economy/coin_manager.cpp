#include "progression/economy/coin_manager.h"

#include "core/flow/game_manager.h"
#include "core/save/persistent_data_manager.h"
#include "core/util/utils.h"
#include "progression/upgrades/upgrade.h"

#include <cmath>

namespace {
BigIntegerObservedValue* Balance() {
    PersistentDataManager* m = PersistentDataManager::EnsureInstance();
    if (!m) return nullptr;
    m->persistentData.InitializeNullValues();
    return m->persistentData.coinsAmountBigIntegerObservedValue.get();
}
}  // namespace

Event<const BigInteger&>& CoinManager::onBalanceChanged() {
    static Event<const BigInteger&> e;
    return e;
}

BigInteger CoinManager::GetCoins() {
    BigIntegerObservedValue* b = Balance();
    return b ? b->GetValue() : BigInteger(0);
}

void CoinManager::SetCoins(const BigInteger& coins) {
    BigIntegerObservedValue* b = Balance();
    if (!b) return;
    const BigInteger next = coins.Sign() < 0 ? BigInteger(0) : coins;
    if (next == b->GetValue()) return;
    b->SetValue(next);
    onBalanceChanged().InvokeEach(next);
}

void CoinManager::AddCoins(const BigInteger& amount) { SetCoins(GetCoins() + amount); }

bool CoinManager::TrySpendCoins(const BigInteger& cost) {
    if (GetCoins() < cost) return false;
    AddCoins(-cost);
    return true;
}

float CoinManager::GetIncomeMultiplier(const Upgrade* incomeUpgrade) {
    const double value = incomeUpgrade ? static_cast<double>(incomeUpgrade->GetFloat()) : 1.0;
    return Utils::ToFiniteFloat(std::pow(2.0, GameManager::GetCurrentMapIndex()) * value);
}

BigInteger CoinManager::CalculateCoinsFromScore(float score, const Upgrade* incomeUpgrade) {
    const double product = static_cast<double>(score) * static_cast<double>(GetIncomeMultiplier(incomeUpgrade));
    if (!(product > 0.0)) return BigInteger(0);
    return BigInteger::FromDouble(std::trunc(product));
}
