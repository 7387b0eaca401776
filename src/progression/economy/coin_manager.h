#pragma once
// The coin balance: an arbitrary-precision integer held in the save file and saved on each change.
// The scene side (the payout and the counter) arrives with the round rewards.
#include "platform/base/bigint.h"
#include "platform/event.h"
#include "platform/object.h"

class Upgrade;

class CoinManager final : public Component {
public:
    static constexpr const char* COINS = "Coins";

    static BigInteger GetCoins();
    // Stores max(coins, 0); raises onBalanceChanged when the value changed.
    static void SetCoins(const BigInteger& coins);
    static void AddCoins(const BigInteger& amount);
    // False (and nothing changes) when the balance is below the cost.
    static bool TrySpendCoins(const BigInteger& cost);
    static Event<const BigInteger&>& onBalanceChanged();

    // 2^map x the income upgrade's value (1 without an upgrade), narrowed to a finite float.
    static float GetIncomeMultiplier(const Upgrade* incomeUpgrade);
    // A round's payout: score x the income multiplier, truncated; 0 for a product <= 0 or NaN.
    static BigInteger CalculateCoinsFromScore(float score, const Upgrade* incomeUpgrade);
};
