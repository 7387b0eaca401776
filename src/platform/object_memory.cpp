#include "platform/object_memory.h"

#include "platform/base/block_pool.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {
// Blocks in 16-byte classes up to 4 KiB; bigger objects go straight to the heap. Never destroyed:
// objects still alive when the process exits give their blocks back on the way out.
constexpr std::size_t kClasses = 257;
using Pool = BlockPool<16, kClasses, 32 * 1024>;
static_assert(16 >= alignof(std::max_align_t), "every block must suit any object's alignment");
Pool& Blocks() {
    static auto* pool = new Pool();
    return *pool;
}
std::uint64_t g_keepingRound = 0;
bool g_loading = false;
// Blocks asked for in the current round, by size: what one scene's spawners ask adds up.
struct BlocksAsked {
    std::uint64_t round = 0;
    std::size_t count[kClasses] = {};
};
BlocksAsked& Asked() {
    static auto* asked = new BlocksAsked();
    return *asked;
}
}  // namespace

namespace ObjectMemory {
void* Allocate(std::size_t size) { return Blocks().Allocate(size); }
void Release(void* p, std::size_t size) noexcept { Blocks().Release(p, size); }
std::size_t Made() { return Blocks().Made(); }
std::size_t Idle() { return Blocks().Idle(); }
std::size_t LargestPooled() { return Pool::LargestPooled(); }
void BeginKeeping(std::uint64_t round) { g_keepingRound = round; }
std::uint64_t KeepingRound() { return g_keepingRound; }
void SetLoading(bool loading) { g_loading = loading; }
bool Loading() { return g_loading; }
void KeepBlocks(std::size_t size, std::size_t count) {
    if (count == 0 || size == 0 || size > Pool::LargestPooled()) return;
    BlocksAsked& asked = Asked();
    if (asked.round != g_keepingRound) {
        asked.round = g_keepingRound;
        std::fill(std::begin(asked.count), std::end(asked.count), std::size_t{0});
    }
    std::size_t& total = asked.count[(size + 15) / 16];
    total += count;
    // With slack: what nobody asked for is made in play from the same blocks too (listeners and
    // their handlers, components of other types of the size), most of it in the small sizes.
    Blocks().KeepIdle(size, 2 * total + 16);
}
std::size_t IdleFor(std::size_t size) { return Blocks().IdleFor(size); }
}  // namespace ObjectMemory

namespace ObjectMemory {
SpareBuffers<std::vector<void*>>& SpareHandleLists() {
    static auto* spare = new SpareBuffers<std::vector<void*>>();
    return *spare;
}
}  // namespace ObjectMemory
