/*
 * Declares the data asset behind one upgrade and the formulas that carry its values on past the
 * tables. The getters read the count under saveName at each call, so nothing needs refreshing when
 * it changes; the two events tell listeners when a purchase has moved it.
 */
#pragma once
// One purchasable improvement: a data asset with price and value tables; the only stored state
// is its purchase count. Prices and values are computed on demand from that count.
#include "platform/base/bigint.h"
#include "platform/event.h"
#include "platform/fields.h"
#include "platform/base/maths.h"

#include <cstdint>
#include <string>
#include <vector>

// Flags naming the kinds of value an asset fills (informational).
enum class UpgradeType : int32_t {
    None = 0, Float = 1, Int = 2, Vector = 4, ObjectTemplate = 8, Glider = 16, Particles = 32, SecondFloat = 64,
    String = 128, PhysicsMaterial = 256,
};

class Upgrade final : public DataAsset {
public:
    enum class UpgradeUse : int32_t { Income = 0, Firerate = 1, Gun = 2, Rockets = 3 };

    // Multiplies the price on top of the growth power: map 3 gives a factor of 1.3.
    static constexpr float CombatCostIncreasePerMap = 0.1f;
    // Holds prices down inside a tier: the last step covers only 0.8 / 1.5, about 53%, of the way
    // to the next entry.
    static constexpr float CostInterpolationDivisor = 1.5f;

    // Settings key of the count; assets with the same key would share their purchases.
    std::string saveName;
    UpgradeUse upgradeUse = UpgradeUse::Income;
    std::vector<int32_t> costs;
    int32_t upgradeType = 0;
    // When set, a table entry spans five purchases instead of one.
    bool usesSubUpgrades = false;
    bool changeIntermediaryValues = true;
    // Divides the primary step fraction, so it must not be 0; larger values hold the steps nearer
    // the tier's start.
    float subUpgradeNerf = 2.3f;
    std::vector<float> floats;
    std::vector<float> floats2;
    std::vector<TemplateRef> objectTemplates;
    std::vector<int32_t> ints;
    std::vector<Vec3> vectors;
    std::vector<std::string> strings;
    std::vector<std::string> physicMats;

    Event<> onUpgradeChanged;
    // Carries the number of the tier just completed, from 1 up.
    Event<int> onSpecialUpgrade;

    int GetIndex() const;
    int GetSpecialIndex() const { return GetIndex() / 5; }
    bool UsesProgressionCurve() const;
    bool CanPurchase() const;
    void IncrementUpgrade(bool deductCoins);
    void ResetUpgrade();
    BigInteger GetCost() const;
    double EvaluateCost(const std::vector<int32_t>& values, int index) const;
    static BigInteger ToBigIntegerCost(double value);
    float GetFloat() const { return EvaluateCurve(GetIndex(), false); }
    float EvaluateFloat(int index) const { return EvaluateCurve(index, false); }
    float GetFloat2() const { return EvaluateCurve(GetIndex(), true); }
    float EvaluateFloat2(int index) const { return EvaluateCurve(index, true); }
    float EvaluateCurve(int index, bool secondary) const;
    const TemplateRef* GetObjectTemplate() const;
    const std::string* GetString() const;
    Vec3 GetVector() const;
    const std::string* GetPhysicsMaterial() const;
    int GetInt() const;
    void Inspect(Fields& f) override;

    // Clears the upgrade's timed-gate keys on reset; the gates install it when they land.
    static inline void (*clearGate)(const Upgrade&) = nullptr;
};

struct UpgradeCurves {
    static constexpr int32_t PurchasesPerTier = 5;
    // A multiple of 5, so the anchor falls on a table entry (30 / 5 = 6) with no step fraction.
    // EvaluateCurve tests for 31 as a literal, so the two must change together.
    static constexpr int32_t CurveSplitIndex = 30;
    static constexpr double DamageGainPerPurchase = 0.025;
    static constexpr double DamageGainPerTier = 0.125;
    static constexpr double RateGainPerPurchase = 0.015;
    static constexpr double RateGainPerTier = 0.04;
    static constexpr double IncomeTierGrowth = 2.0;
    static constexpr double IncomeGainPerIntermediatePurchase = 0.1;

    static float Evaluate(Upgrade::UpgradeUse use, int index, float anchor, bool secondary);
    static BigInteger ExtendCombatCost(const BigInteger& anchor, int purchaseIndex);
};
