/*
 * Turns one stored purchase count into prices and values. With usesSubUpgrades, five purchases
 * make a tier: count / 5 picks the table entry and count % 5 the step towards the next. Past count
 * 30, the formulas in UpgradeCurves carry combat prices and the main values of Income, Firerate
 * and Gun on from their level at 30. IncrementUpgrade is the buying path: it checks the limit,
 * takes the coins, stores the count, then raises the events.
 */
#include "progression/upgrades/upgrade.h"

#include "core/save/stored_count.h"

#include "core/experiments/persistence_mode_config.h"
#include "core/flow/game_manager.h"
#include "core/util/utils.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "progression/economy/coin_manager.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// The list must not be empty, or the upper bound drops below the lower one. The result refers into
// the list, so it lasts only while the list is unchanged.
template <class T>
const T& Clamped(const std::vector<T>& v, int i) {
    return v[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(v.size()) - 1))];
}
}  // namespace

void Upgrade::Inspect(Fields& f) {
    f("saveName", saveName);
    f.Enum("upgradeUse", upgradeUse,
           {{"Income", UpgradeUse::Income}, {"Firerate", UpgradeUse::Firerate}, {"Gun", UpgradeUse::Gun}, {"Rockets", UpgradeUse::Rockets}});
    f("costs", costs);
    f("upgradeType", upgradeType);
    f("usesSubUpgrades", usesSubUpgrades);
    f("changeIntermediaryValues", changeIntermediaryValues);
    f("subUpgradeNerf", subUpgradeNerf);
    f("floats", floats);
    f("floats2", floats2);
    f("objectTemplates", objectTemplates);
    f("ints", ints);
    f("vectors", vectors);
    f("strings", strings);
    f("physicMats", physicMats);
}

int Upgrade::GetIndex() const { return ReadStoredCount(saveName); }

bool Upgrade::UsesProgressionCurve() const {
    return usesSubUpgrades && (upgradeUse == UpgradeUse::Income || upgradeUse == UpgradeUse::Firerate || upgradeUse == UpgradeUse::Gun);
}

bool Upgrade::CanPurchase() const {
    const int n = GetIndex();
    if (UsesProgressionCurve()) return n < INT_MAX;
    // Cast before subtracting, as an empty list would wrap around in size_t. Four costs set the
    // limit at 15, so the purchase made at count 14 is the last; one cost or none allows no
    // purchase.
    return n < std::max(static_cast<int>(costs.size()) - 1, 0) * 5;
}

void Upgrade::IncrementUpgrade(bool deductCoins) {
    if (!CanPurchase()) return;
    const int n = GetIndex();
    if (deductCoins && !CoinManager::TrySpendCoins(GetCost())) return;
    // Stored before the events, so listeners that read the count see the new one. A failed payment
    // has already returned, with nothing changed.
    Prefs::SetInt(saveName, n + 1);
    onUpgradeChanged.InvokeEach();
    // The fifth purchase completes a tier: n = 4 stores 5 and reports tier 1, the same number
    // GetSpecialIndex now returns.
    if (n % 5 == 4) onSpecialUpgrade.InvokeEach(n / 5 + 1);
}

void Upgrade::ResetUpgrade() {
    Prefs::SetInt(saveName, 0);
    if (clearGate) clearGate(*this);
}

BigInteger Upgrade::ToBigIntegerCost(double value) {
    if (std::isnan(value) || value <= 0.0) return BigInteger(0);
    // An infinite price becomes 10 to the power 300 instead of reaching the conversion below,
    // which cuts fractions.
    if (std::isinf(value)) return BigInteger::Pow(BigInteger(10), 300);
    return BigInteger::FromDouble(std::trunc(value));
}

double Upgrade::EvaluateCost(const std::vector<int32_t>& values, int index) const {
    if (values.empty()) return 0.0;
    if (!usesSubUpgrades) return static_cast<double>(Clamped(values, index));
    // With costs 10 and 40, index 2 gives t = 0.4 / 1.5, about 0.27, and a price near 18. Index 4
    // reaches only about 26, and index 5 then jumps to 40.
    const int k = index / 5;
    const float lo = static_cast<float>(Clamped(values, k));
    const float hi = static_cast<float>(Clamped(values, k + 1));
    float t = static_cast<float>(index % 5) / 5.f;
    t = t / CostInterpolationDivisor;
    t = Mathf::Clamp01(t);
    const float v = (hi - lo) * t + lo;
    return static_cast<double>(v);
}

BigInteger Upgrade::GetCost() const {
    const int n = GetIndex();
    switch (upgradeUse) {
        case UpgradeUse::Income: {
            // An absurd stored count must not build a gigantic integer: no real player buys more
            // than this many income upgrades.
            constexpr int kMaxIncomeExponent = 2000;
            const int e = std::clamp(n, 0, kMaxIncomeExponent);
            if (e != n) Log::Warning("Upgrade: {}: purchase count {} is out of range; the price uses {}.", saveName, n, e);
            return BigInteger(PersistenceModeConfig::DefaultIncomeBaseCost) *
                   BigInteger::Pow(BigInteger(static_cast<int64_t>(PersistenceModeConfig::IncomeCostGrowthBase)), e);
        }
        case UpgradeUse::Firerate:
        case UpgradeUse::Gun: {
            const int m = GameManager::GetCurrentMapIndex();
            // Past 30 the table price is held at index 30, and ExtendCombatCost raises it from
            // there once the map factor is in.
            const int i = usesSubUpgrades ? std::min(n, UpgradeCurves::CurveSplitIndex) : n;
            const double base = EvaluateCost(PersistenceModeConfig::GetCombatBaseCosts(costs), i);
            const double g = static_cast<double>(PersistenceModeConfig::GetCombatSceneCostGrowthBase());
            const float f32 = static_cast<float>(m) * CombatCostIncreasePerMap + 1.f;
            const double c = base * std::pow(g, static_cast<double>(m)) * static_cast<double>(f32);
            const BigInteger p = ToBigIntegerCost(c);
            return usesSubUpgrades ? UpgradeCurves::ExtendCombatCost(p, n) : p;
        }
        default:
            if (usesSubUpgrades) return ToBigIntegerCost(EvaluateCost(costs, n));
            if (costs.empty()) return BigInteger(0);
            return BigInteger(Clamped(costs, n));
    }
}

float Upgrade::EvaluateCurve(int index, bool secondary) const {
    const std::vector<float>& T = secondary ? floats2 : floats;
    if (T.empty()) return 0.f;
    const int L = static_cast<int>(T.size());
    if (!usesSubUpgrades) return Clamped(T, index);
    const bool progression = upgradeUse == UpgradeUse::Income || upgradeUse == UpgradeUse::Firerate || upgradeUse == UpgradeUse::Gun;
    int j = progression ? std::min(index, UpgradeCurves::CurveSplitIndex) : index;
    // Keeps j / 5 inside the table: 3 entries cap j at 14. On the last entry the next one clamps
    // to the same value, so the result stays flat.
    j = std::clamp(j, 0, 5 * L - 1);
    const float a = T[static_cast<size_t>(j / 5)];
    float v = a;
    if (secondary || changeIntermediaryValues) {
        float t = static_cast<float>(j % 5) / 5.f;
        // Only the primary table is slowed. Between entries 1 and 2 at step 3, t is 0.6 / 2.3 and
        // gives about 1.26, while the secondary gives 1.6.
        if (!secondary) t = t / subUpgradeNerf;
        t = Mathf::Clamp01(t);
        v = a + (Clamped(T, j / 5 + 1) - a) * t;
        if (secondary && upgradeUse != UpgradeUse::Firerate) return v;
    }
    // At index 30 the formulas would give a factor of 1, so they start at 31. Of the secondary
    // values only Firerate's get this far.
    if (index >= 31 && progression) return UpgradeCurves::Evaluate(upgradeUse, index, v, secondary);
    return v;
}

const TemplateRef* Upgrade::GetObjectTemplate() const {
    if (objectTemplates.empty()) return nullptr;
    const int n = GetIndex();
    return &Clamped(objectTemplates, usesSubUpgrades ? n / 5 : n);
}

const std::string* Upgrade::GetString() const {
    if (strings.empty()) return nullptr;
    const int n = GetIndex();
    return &Clamped(strings, usesSubUpgrades ? n / 5 : n);
}

Vec3 Upgrade::GetVector() const {
    if (vectors.empty()) return {};
    const int n = GetIndex();
    return Clamped(vectors, usesSubUpgrades ? n / 5 : n);
}

const std::string* Upgrade::GetPhysicsMaterial() const {
    if (physicMats.empty()) return nullptr;
    return &Clamped(physicMats, GetIndex() / 5);
}

int Upgrade::GetInt() const {
    if (ints.empty()) return 0;
    const int n = GetIndex();
    if (!usesSubUpgrades) return Clamped(ints, n);
    const float a = static_cast<float>(Clamped(ints, n / 5));
    const float b = static_cast<float>(Clamped(ints, n / 5 + 1));
    const float t = Mathf::Clamp01(static_cast<float>(n % 5) / 5.f);
    // The fraction is cut: from 10 to 13 at step 2 gives 11.2, returned as 11.
    return static_cast<int>(a + (b - a) * t);
}

float UpgradeCurves::Evaluate(Upgrade::UpgradeUse use, int index, float anchor, bool secondary) {
    const int k = index - CurveSplitIndex;
    const int q = k / 5;
    const double a = static_cast<double>(anchor);
    switch (use) {
        case Upgrade::UpgradeUse::Gun:
            // Index 36 gives k = 6 and q = 1, so the factor is 1 + 0.15 + 0.125 = 1.275.
            return Utils::ToFiniteFloat((1.0 + DamageGainPerPurchase * k + DamageGainPerTier * q) * a);
        case Upgrade::UpgradeUse::Firerate: {
            const double b = 1.0 + RateGainPerPurchase * k + RateGainPerTier * q;
            // The primary value is divided and so shrinks with further purchases, while the
            // secondary grows by the same factor, 1.13 at index 36.
            if (!secondary) return static_cast<float>(a / b);
            return Utils::ToFiniteFloat(b * a);
        }
        case Upgrade::UpgradeUse::Income:
            // Each full tier doubles the value and each step within it adds a tenth: index 37
            // gives 1.2 * 2 = 2.4 times the anchor.
            return Utils::ToFiniteFloat((1.0 + IncomeGainPerIntermediatePurchase * (k % 5)) * std::pow(IncomeTierGrowth, q) * a);
        default: return anchor;
    }
}

BigInteger UpgradeCurves::ExtendCombatCost(const BigInteger& anchor, int purchaseIndex) {
    if (purchaseIndex <= CurveSplitIndex) return anchor;
    const BigInteger n(purchaseIndex);
    const BigInteger split(CurveSplitIndex);
    // Computes anchor * (n / 30)^1.5 in whole numbers by taking the root last, so big prices lose
    // no digits to floating point. An anchor of 100 at n = 120 gives the root of 640000, which is
    // 800.
    return Utils::FloorSquareRoot(anchor * anchor * n * n * n / (split * split * split));
}
