#pragma once
// The timed gates between upgrade tiers, kept in the stored settings per upgrade so a timer runs
// on (in UTC wall-clock time) while the game is closed.
#include "platform/event.h"

#include <chrono>
#include <cstdint>
#include <string>

class Upgrade;

// 100-ns ticks, the unit the gate end is stored in.
using TimeSpan = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;

class UpgradeGate {
public:
    static constexpr const char* END_SUFFIX = "_GateEnd";
    static constexpr const char* DURATION_SUFFIX = "_GateDuration";
    static constexpr const char* PENDING_SUFFIX = "_GatePending";
    static constexpr const char* SKIP_GEMS_SUFFIX = "_GateSkipGems";

    // Raised with the saveName of the upgrade whose gate changed.
    static Event<const std::string&>& onChanged();

    static bool HasPending(const Upgrade& u);
    static TimeSpan Duration(const Upgrade& u);
    // Stored end minus UTC now, within [0, Duration]; 0 without a readable end.
    static TimeSpan Remaining(const Upgrade& u);
    // A pending tier gates its upgrade in every mode, so it can be neither lost nor bought twice.
    static bool IsGated(const Upgrade& u);
    static bool DefersApply(const Upgrade& u);
    static int SkipGemCost(const Upgrade& u);
    static void StartGate(const Upgrade& u, int enteredTier);
    static bool TrySkip(const Upgrade& u);
    static bool TryClaim(const Upgrade& u);
    // A tier left pending by a mode that deferred it, when the current mode no longer does: the
    // cooldown mode keeps the running timer as a cooldown, the ungated mode drops the gate. True
    // when the caller must now apply the tier.
    static bool ReleasePendingForMode(const Upgrade& u);
    static void Clear(const Upgrade& u);

    // Lets Upgrade::ResetUpgrade clear the gate keys.
    static void Install();
};
