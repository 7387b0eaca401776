#include "characters/body/balance_system.h"

#include "characters/body/balance.h"
#include "platform/loop.h"
#include "platform/time.h"

#include <algorithm>

namespace {
// How many balances ahead the pass asks for a balance's memory: far enough for the fetch to land
// before its pull, near enough that what it fetched is still there.
constexpr size_t kAhead = 4;

// Every cache line of [p, p + bytes).
void PrefetchSpan(const void* p, size_t bytes) {
    if (!p) return;
    const char* c = static_cast<const char*>(p);
    for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(c + at);
    __builtin_prefetch(c + bytes - 1);
}
}  // namespace

BalanceSystem& BalanceSystem::Get() {
    // Never destroyed: balances still alive when the process exits leave the list on the way out.
    static auto* system = new BalanceSystem();
    return *system;
}

BalanceSystem::BalanceSystem() {
    _entries.reserve(4096);  // a large crowd's worth: a growing one seldom reallocates
    Loop::AddHook(LoopHook::LateFixedStep, [] { Get().Step(); });
}

size_t BalanceSystem::Find(uint64_t sequence) const {
    const auto at = std::lower_bound(_entries.begin(), _entries.end(), sequence,
                                     [](const Entry& e, uint64_t s) { return e.sequence < s; });
    return static_cast<size_t>(at - _entries.begin());
}

void BalanceSystem::Add(Balance& b) {
    if (b._listed) return;
    b._listed = true;
    const uint64_t sequence = b.creationSequence();
    // Mostly the newest balance, which goes at the end.
    const size_t at = _entries.empty() || _entries.back().sequence < sequence ? _entries.size() : Find(sequence);
    _entries.insert(_entries.begin() + static_cast<std::ptrdiff_t>(at), Entry{&b, sequence, {}});
}

void BalanceSystem::Remove(Balance& b) {
    if (!b._listed) return;
    b._listed = false;
    const size_t at = Find(b.creationSequence());
    if (at < _entries.size() && _entries[at].balance == &b)
        _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(at));
}

void BalanceSystem::Step() {
    const float dt = Time::fixedDeltaTime();
    // By index: nothing a pull does adds or removes balances, but the list is read afresh anyway.
    for (size_t i = 0; i < _entries.size(); ++i) {
        if (i + kAhead < _entries.size()) {
            const Entry& next = _entries[i + kAhead];
            PrefetchSpan(next.balance, sizeof(Balance));
            __builtin_prefetch(next.hints[0]);
            PrefetchSpan(next.hints[1], 68);
            PrefetchSpan(next.hints[2], 128);
        }
        Entry& e = _entries[i];
        Balance& b = *e.balance;
        if (!b._started || b.IsQueuedForDestruction()) continue;
        b.Pull(dt, e.hints);
    }
}
