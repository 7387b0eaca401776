/*
 * Looks a name up under a mutex and adds it on a miss, so equal names share one address for good.
 */
#include "platform/base/pooled_name.h"

#include <functional>
#include <mutex>
#include <unordered_set>

const std::string& EmptyPooledName() {
    static const std::string empty;
    return empty;
}

const std::string& InternPooledName(std::string_view name) {
    if (name.empty()) return EmptyPooledName();
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    static std::mutex guard;
    // Nodes never move, and the pool is never destroyed.
    static auto* pool = new std::unordered_set<std::string, Hash, std::equal_to<>>();
    std::lock_guard lock(guard);
    // is_transparent lets find take the view itself, so a std::string is built only on a miss.
    if (auto it = pool->find(name); it != pool->end()) return *it;
    return *pool->emplace(name).first;
}
