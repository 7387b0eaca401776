#pragma once
// Passes over a crowd's objects are bound by cache misses once the crowd outgrows the cache:
// the objects lie scattered on the heap and each one's fields are a dependent load. Asking for
// the objects a few iterations ahead lets those misses overlap.
#include "platform/object.h"

#include <cstddef>
#include <vector>

// The first two cache lines of the object `ahead` places after `i` (the header and the hot
// fields of every component and body we walk).
template <class T>
inline void PrefetchAhead(const std::vector<T*>& items, size_t i, size_t ahead = 8) {
    if (i + ahead < items.size()) {
        const char* p = reinterpret_cast<const char*>(items[i + ahead]);
        __builtin_prefetch(p);
        __builtin_prefetch(p + 64);
    }
}

// The object (with its transform) a component sits on, for a second prefetch stage once the
// component itself has arrived.
inline void PrefetchObjectOf(const Component& c) {
    const char* go = reinterpret_cast<const char*>(&c.gameObject());
    __builtin_prefetch(go);
    __builtin_prefetch(go + 64);
    __builtin_prefetch(go + 128);
}
