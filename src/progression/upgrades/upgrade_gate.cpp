/*
 * Keeps one timed gate per upgrade in the stored settings, under four keys spelled from the
 * upgrade's saveName: the end tick, the length, a pending flag and the full skip price. StartGate
 * writes them after a purchase, and the readers work out the rest from those values and the clock
 * on each call, so no timer object runs here. A paid skip moves the end to now; a claim, or a
 * change of gate mode, settles a pending tier. TryClaim and ReleasePendingForMode only settle the
 * stored gate: when they return true, the caller has to apply the level.
 */
#include "progression/upgrades/upgrade_gate.h"

#include "core/experiments/upgrade_gate_config.h"
#include "platform/base/clock.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "progression/upgrades/gem_manager_link.h"
#include "progression/upgrades/upgrade.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace {
// The key spelled into kept text, as gates are read and cleared in play. Each use is done with it
// before the next one spells another key.
const std::string& Key(const Upgrade& u, const char* suffix) {
    thread_local std::string key;
    key.assign(u.saveName).append(suffix);
    return key;
}

// The stored end as ticks, or false for an absent or unreadable value (said once per value).
bool ReadEnd(const Upgrade& u, int64_t& ticks) {
    const std::string& key = Key(u, UpgradeGate::END_SUFFIX);
    if (!Prefs::HasKey(key)) return false;
    const std::string text = Prefs::GetString(key);
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, ticks);
    // The whole text has to be digits: "12x" stops the parse before the end and is refused. By
    // then ticks already holds 12, so callers may use it only after a true result.
    if (ec == std::errc() && ptr == end && !text.empty()) return true;
    static std::set<std::string> said;
    if (said.insert(key + "=" + text).second)
        Log::Warning("UpgradeGate: {}: stored gate end \"{}\" is not a tick count; read as no timer.", u.saveName, text);
    return false;
}

void Store(const Upgrade& u, int64_t endTicks) { Prefs::SetString(Key(u, UpgradeGate::END_SUFFIX), std::to_string(endTicks)); }

double Seconds(TimeSpan t) { return static_cast<double>(t.count()) / static_cast<double>(Clock::TicksPerSecond); }
}  // namespace

Event<const std::string&>& UpgradeGate::onChanged() {
    static Event<const std::string&> e;
    return e;
}

bool UpgradeGate::HasPending(const Upgrade& u) { return Prefs::GetInt(Key(u, PENDING_SUFFIX), 0) == 1; }

TimeSpan UpgradeGate::Duration(const Upgrade& u) {
    const int seconds = std::max(0, Prefs::GetInt(Key(u, DURATION_SUFFIX), 0));
    // Widened to 64 bits before multiplying: 300 seconds are 3,000,000,000 ticks, more than a
    // 32-bit int holds.
    return TimeSpan(int64_t{seconds} * Clock::TicksPerSecond);
}

TimeSpan UpgradeGate::Remaining(const Upgrade& u) {
    int64_t end = 0;
    if (!ReadEnd(u, end)) return TimeSpan(0);
    int64_t left = 0;
    // A stored end at the far limits could overflow the subtraction; it then reads as endless or
    // as over, and the clamp below cuts endless down to the stored length.
    if (__builtin_sub_overflow(end, Clock::UtcNowTicks(), &left)) left = end > 0 ? INT64_MAX : 0;
    // A clock set back must not stretch the timer past its full length.
    return TimeSpan(std::clamp<int64_t>(left, 0, Duration(u).count()));
}

bool UpgradeGate::IsGated(const Upgrade& u) {
    if (HasPending(u)) return true;
    // Control mode ignores a timer another mode left running, though Remaining still reports it.
    if (UpgradeGateConfig::Mode() == GateMode::Control) return false;
    return Remaining(u).count() > 0;
}

bool UpgradeGate::DefersApply(const Upgrade& u) {
    return UpgradeGateConfig::Mode() == GateMode::Delayed && UpgradeGateConfig::Gates(u);
}

int UpgradeGate::SkipGemCost(const Upgrade& u) {
    const int full = Prefs::GetInt(Key(u, SKIP_GEMS_SUFFIX), 1);
    if (full <= 0) return 0;
    const double r = Seconds(Remaining(u));
    const double d = Seconds(Duration(u));
    // The price falls with the time left and is rounded up: a full price of 10 with 100 of 300
    // seconds left gives 3.33, so 4 gems. Narrowing to float first drops tiny double errors that
    // ceil would turn into an extra gem.
    const float share = static_cast<float>(r / std::max(1.0, d) * static_cast<double>(full));
    return std::max(1, static_cast<int>(std::ceil(share)));
}

void UpgradeGate::StartGate(const Upgrade& u, int enteredTier) {
    if (!UpgradeGateConfig::Gates(u)) return;
    const GateMode mode = UpgradeGateConfig::Mode();
    // Outside delayed mode the level is already applied, so an upgrade that can't be bought again
    // needs no cooldown. In delayed mode the paid level still has to wait behind a gate.
    if (mode != GateMode::Delayed && !u.CanPurchase()) return;
    const int d = UpgradeGateConfig::DurationSeconds(enteredTier, u);
    Store(u, Clock::UtcNowTicks() + int64_t{d} * Clock::TicksPerSecond);
    Prefs::SetInt(Key(u, DURATION_SUFFIX), d);
    Prefs::SetInt(Key(u, PENDING_SUFFIX), mode == GateMode::Delayed ? 1 : 0);
    Prefs::SetInt(Key(u, SKIP_GEMS_SUFFIX), UpgradeGateConfig::SkipGemsAtFull(enteredTier));
    Prefs::Flush();
    onChanged().InvokeEach(u.saveName);
}

bool UpgradeGate::TrySkip(const Upgrade& u) {
    if (Remaining(u).count() == 0) return false;
    const int cost = SkipGemCost(u);
    if (cost > 0) {
        // Gems are the only way to pay a skip: a scene without a gem manager cannot take them.
        if (!GemManagerLink::Find()) {
            Log::Warning("UpgradeGate: {}: no gem manager in the scene; the {} gem skip is refused.", u.saveName, cost);
            return false;
        }
        if (!GemManagerLink::TrySpendGems(cost)) return false;
    }
    // Only the end moves; the pending flag stays, so a delayed tier becomes ready to claim instead
    // of being lost.
    Store(u, Clock::UtcNowTicks());
    Prefs::Flush();
    onChanged().InvokeEach(u.saveName);
    return true;
}

bool UpgradeGate::TryClaim(const Upgrade& u) {
    if (!HasPending(u) || Remaining(u).count() != 0) return false;
    // Cleared before the event, so listeners that read the gate back find it gone.
    Clear(u);
    onChanged().InvokeEach(u.saveName);
    return true;
}

bool UpgradeGate::ReleasePendingForMode(const Upgrade& u) {
    if (!HasPending(u) || DefersApply(u)) return false;
    if (UpgradeGateConfig::Mode() == GateMode::Cooldown && UpgradeGateConfig::Gates(u)) {
        // Dropping just the flag leaves the end and length in place, so the timer runs on as a
        // cooldown.
        Prefs::SetInt(Key(u, PENDING_SUFFIX), 0);
    } else {
        Clear(u);
    }
    Prefs::Flush();
    Log::Info("UpgradeGate: {}: a tier left waiting by another gate mode is applied now.", u.saveName);
    onChanged().InvokeEach(u.saveName);
    return true;
}

void UpgradeGate::Clear(const Upgrade& u) {
    for (const char* suffix : {END_SUFFIX, DURATION_SUFFIX, PENDING_SUFFIX, SKIP_GEMS_SUFFIX}) Prefs::DeleteKey(Key(u, suffix));
}

void UpgradeGate::Install() {
    Upgrade::clearGate = [](const Upgrade& u) { UpgradeGate::Clear(u); };
}
