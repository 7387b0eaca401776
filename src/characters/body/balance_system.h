#pragma once
// Runs every live balance of the scene from one pass, once per physics step: after every other
// component's OnFixedStep and before the physics step. A crowd has eleven balances a character;
// one walk down a list is cheaper than a hook each, and the list asks for each balance's memory a
// few places ahead.
//
// The list keeps the order the component order would give them (balances share one execution
// order, so creation order) and holds exactly the live ones: a balance joins when it is enabled
// on an active object and leaves when it is disabled, switched off with its object, destroyed or
// torn down. One that has not started yet, or whose destruction is queued, is passed over, as the
// component order would pass it over.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class Balance;

class BalanceSystem {
public:
    static BalanceSystem& Get();

    void Add(Balance& b);
    void Remove(Balance& b);
    // One pull of every balance on the list, in order.
    void Step();

    // Balances on the list.
    size_t size() const { return _entries.size() - _holes; }

private:
    struct Entry {
        Balance* balance = nullptr;
        uint64_t sequence = 0;
        // Where its last pull reached: the body's handle slot (when it looked the body up), the body's step fields (its type
        // and move target, from its editor values on), the engine body's pose. Only ever
        // prefetched, never dereferenced: a stale one costs a wasted fetch.
        std::array<const void*, 3> hints{};
    };
    BalanceSystem();
    size_t Find(uint64_t sequence) const;
    void Sweep();

    std::vector<Entry> _entries;  // in creation order; a removed balance leaves a hole (null)
    size_t _holes = 0;
};
