#include "characters/body/balance_system.h"

#include "characters/body/balance.h"
#include "platform/base/maths.h"
#include "platform/loop.h"
#include "platform/physics/physics.h"
#include "platform/time.h"

#include <algorithm>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define RAGWALK_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define RAGWALK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define RAGWALK_POISON(p, n) ((void)(p), (void)(n))
#define RAGWALK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {
// How many balances ahead the pass asks for a balance's memory: far enough for the fetch to land
// before its pull, near enough that what it fetched is still there.
constexpr size_t kAhead = 12;

// Every cache line of [p, p + bytes). A prefetch never faults, so a null or stale p is harmless
// (and a test for null here would cost the compiler's keeping the prefetches at all).
void PrefetchSpan(const void* p, size_t bytes) {
    const char* c = static_cast<const char*>(p);
    for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(c + at);
    __builtin_prefetch(c + bytes - 1);
}

// A body's fields that a pull reads and writes run from its type to its move target.
constexpr size_t kBodyStepFields = 68;
// A dynamic body's pose sits within the engine body's first 64 bytes.
constexpr size_t kEngineBodyPose = 64;

// Blocks of balances, handed out front to back; a freed one is handed out again first. Blocks are
// never given back (a crowd that went comes again). A freed balance's memory is poisoned for the
// address sanitizer, so a stale pointer into the pool is caught as on the heap.
class BalancePool {
public:
    static BalancePool& Get() {
        static auto* pool = new BalancePool();
        return *pool;
    }
    void* Take() {
        if (_free) {
            void* p = _free;
            RAGWALK_UNPOISON(p, kStride);
            _free = *static_cast<void**>(p);
            return p;
        }
        if (_next == _end) {
            _next = static_cast<char*>(::operator new(kStride * kPerBlock, std::align_val_t{64}));
            _end = _next + kStride * kPerBlock;
        }
        void* p = _next;
        _next += kStride;
        return p;
    }
    void Give(void* p) {
        *static_cast<void**>(p) = _free;
        _free = p;
        RAGWALK_POISON(p, kStride);
    }

private:
    static constexpr size_t kStride = (sizeof(Balance) + 15) / 16 * 16;
    static constexpr size_t kPerBlock = 512;
    void* _free = nullptr;
    char* _next = nullptr;
    char* _end = nullptr;
};
}  // namespace

void* Balance::operator new(size_t size) {
    if (size != sizeof(Balance)) return ::operator new(size);
    return BalancePool::Get().Take();
}

void Balance::operator delete(void* p, size_t size) {
    if (!p) return;
    if (size != sizeof(Balance)) return ::operator delete(p);
    BalancePool::Get().Give(p);
}

inline void Balance::Pull(float dt, std::array<const void*, 3>& reached) {
    if (!Active || CurrentWeight <= 0.f) return;
    // The body's handle slot is read (and next step prefetched) only when something died since
    // the last lookup.
    const void* slotReached = nullptr;
    if (__builtin_expect(_rbDeaths != detail::g_deaths, 0)) slotReached = LookUpBody();
    Rigidbody2D* rb = _rbKnown;
    if (!rb) return;
    // What the next step prefetches besides: the body's step fields (from its type on; never its
    // first cache line, which the pull does not need), and the engine body, which only a dynamic
    // body's pull reads (none: the pull stops at the body's type).
    const bool dynamic = rb->type() == BodyType::Dynamic;
    reached = {slotReached, &rb->bodyType, dynamic ? rb->native() : nullptr};
    if (!dynamic) return;
    const float current = rb->rotation();
    const float delta = ShortestDelta(current, TargetRotation);
    const float fraction = Mathf::Clamp(_force * CurrentWeight * dt, 0.f, 1.f);
    rb->MoveRotation(current + delta * fraction);
}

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
    if (_holes > 64 && _holes * 2 > _entries.size()) Sweep();  // many gone without a pass since
    const uint64_t sequence = b.creationSequence();
    // Mostly the newest balance, which goes at the end.
    const size_t at = _entries.empty() || _entries.back().sequence < sequence ? _entries.size() : Find(sequence);
    if (at < _entries.size() && _entries[at].sequence == sequence && !_entries[at].balance) {
        // Back before its old place was swept up: it takes that place again.
        _entries[at].balance = &b;
        --_holes;
        return;
    }
    _entries.insert(_entries.begin() + static_cast<std::ptrdiff_t>(at), Entry{&b, sequence, {}});
}

void BalanceSystem::Remove(Balance& b) {
    if (!b._listed) return;
    b._listed = false;
    // Its place is left empty, holding its order, and swept up by the next pass: a crowd going
    // away would otherwise shift the rest of the list once per balance.
    const uint64_t sequence = b.creationSequence();
    for (size_t at = Find(sequence); at < _entries.size() && _entries[at].sequence == sequence; ++at)
        if (_entries[at].balance == &b) {
            _entries[at].balance = nullptr;
            ++_holes;
            return;
        }
}

void BalanceSystem::Sweep() {
    std::erase_if(_entries, [](const Entry& e) { return e.balance == nullptr; });
    _holes = 0;
}

void BalanceSystem::Step() {
    if (_holes > 0) Sweep();
    const float dt = Time::fixedDeltaTime();
    // By index, and a hole checked for: nothing a pull does adds or removes balances, but the
    // list is read afresh anyway.
    for (size_t i = 0; i < _entries.size(); ++i) {
        if (i + kAhead < _entries.size()) {
            const Entry& next = _entries[i + kAhead];
            PrefetchSpan(next.balance, sizeof(Balance));
            if (next.hints[0]) __builtin_prefetch(next.hints[0]);  // set only after a death
            if (next.hints[2]) {
                PrefetchSpan(next.hints[1], kBodyStepFields);
                PrefetchSpan(next.hints[2], kEngineBodyPose);
            } else {
                __builtin_prefetch(next.hints[1]);  // a pull that stops at the body's type
            }
        }
        Entry& e = _entries[i];
        Balance* b = e.balance;
        if (!b || !b->_started || b->IsQueuedForDestruction()) continue;
        b->Pull(dt, e.hints);
    }
}
