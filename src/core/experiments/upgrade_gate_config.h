#pragma once
// The upgrade-gate test: the gate mode, which upgrades are gated, gate lengths and skip prices.
#include <array>
#include <cstdint>
#include <string_view>

enum class GateMode : int32_t { Control = 0, Cooldown = 1, Delayed = 2 };

class UpgradeGateConfig {
public:
    static constexpr std::string_view ControlBucket = "control";
    static constexpr std::string_view CooldownBucket = "cooldown";
    static constexpr std::string_view DelayedBucket = "delayed";
    // Gate length after tiers 1 to 6, in seconds.
    static constexpr std::array<int, 6> TierDurationSeconds = {30, 300, 1800, 5400, 10800, 18000};
    // Gems to skip a full gate after tiers 1 to 6.
    static constexpr std::array<int, 6> TierSkipGems = {0, 2, 4, 12, 20, 30};
    static constexpr bool GateIncome = true;
    static constexpr int IncomeMaxSeconds = 3600;
    static constexpr float TimeScale = 1.f;

    // Cooldown in "cooldown", Delayed in "delayed", else Control.
    static GateMode Mode();

    // Whether an upgrade with this sub-upgrade flag is gated.
    static bool Gates(bool usesSubUpgrades);
    // Any upgrade record with a `usesSubUpgrades` flag.
    template <class Upgrade>
        requires requires(const Upgrade& u) { bool(u.usesSubUpgrades); }
    static bool Gates(const Upgrade& upgrade) {
        return Gates(static_cast<bool>(upgrade.usesSubUpgrades));
    }
    template <class P>
    static bool Gates(const P*) = delete;  // pass the upgrade, not a pointer

    // Gate length after `tier` (clamped to 1..6), capped at IncomeMaxSeconds for the income
    // upgrade, scaled by TimeScale and rounded (ties to even); at least 1.
    static int DurationSeconds(int tier, bool isIncomeUpgrade);
    // Any upgrade record whose `upgradeUse` enumeration has an `Income` value.
    template <class Upgrade>
        requires requires(const Upgrade& u) { u.upgradeUse == decltype(u.upgradeUse)::Income; }
    static int DurationSeconds(int tier, const Upgrade& upgrade) {
        return DurationSeconds(tier, upgrade.upgradeUse == decltype(upgrade.upgradeUse)::Income);
    }

    // TierSkipGems[clamp(tier - 1, 0, 5)].
    static int SkipGemsAtFull(int tier);

private:
    static int TierIndex(int tier);
};
