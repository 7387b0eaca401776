#include "platform/object_memory.h"

#include "platform/base/block_pool.h"

#include <cstddef>

namespace {
// Blocks in 16-byte classes up to 4 KiB; bigger objects go straight to the heap. Never destroyed:
// objects still alive when the process exits give their blocks back on the way out.
using Pool = BlockPool<16, 257, 32 * 1024>;
static_assert(16 >= alignof(std::max_align_t), "every block must suit any object's alignment");
Pool& Blocks() {
    static auto* pool = new Pool();
    return *pool;
}
std::uint64_t g_keepingRound = 0;
}  // namespace

namespace ObjectMemory {
void* Allocate(std::size_t size) { return Blocks().Allocate(size); }
void Release(void* p, std::size_t size) noexcept { Blocks().Release(p, size); }
std::size_t Made() { return Blocks().Made(); }
std::size_t Idle() { return Blocks().Idle(); }
std::size_t LargestPooled() { return Pool::LargestPooled(); }
void BeginKeeping(std::uint64_t round) { g_keepingRound = round; }
std::uint64_t KeepingRound() { return g_keepingRound; }
}  // namespace ObjectMemory

namespace ObjectMemory {
SpareBuffers<std::vector<void*>>& SpareHandleLists() {
    static auto* spare = new SpareBuffers<std::vector<void*>>();
    return *spare;
}
}  // namespace ObjectMemory
