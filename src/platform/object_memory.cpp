#include "platform/object_memory.h"

#include <algorithm>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// An idle block is poisoned, so the address sanitizer still reports a use of a destroyed object
// until its memory serves a new one.
#define RAGWALK_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define RAGWALK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define RAGWALK_POISON(p, n) ((void)(p), (void)(n))
#define RAGWALK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {
// Blocks are binned by size in 16-byte classes up to 4 KiB; bigger objects go straight to the heap.
// A class that runs dry takes a chunk of blocks at once. Blocks go back to their class's free list,
// never to the heap: the pool keeps its high-water mark for the run (objects live on one thread).
constexpr std::size_t kClass = 16;
constexpr std::size_t kClasses = 257;
constexpr std::size_t kChunkBytes = 32 * 1024;
constexpr std::size_t kMostPerChunk = 64;
static_assert(kClass >= alignof(std::max_align_t), "every block must suit any object's alignment");

struct FreeBlock {
    FreeBlock* next;
};
FreeBlock* g_free[kClasses] = {};
std::size_t g_made = 0;
std::size_t g_idle = 0;
std::size_t ClassOf(std::size_t size) { return (size + kClass - 1) / kClass; }

void Push(std::size_t c, void* p) {
    auto* f = static_cast<FreeBlock*>(p);
    f->next = g_free[c];
    g_free[c] = f;
    RAGWALK_POISON(p, c * kClass);
}

// Every chunk's start, held for the run. The free lists live inside poisoned blocks and point into
// chunks' middles, so without this the leak checker would take the pool's memory for lost at exit.
std::vector<void*>& Chunks() {
    static auto* chunks = new std::vector<void*>();
    return *chunks;
}

void Refill(std::size_t c) {
    const std::size_t bytes = c * kClass;
    const std::size_t count = std::clamp<std::size_t>(kChunkBytes / bytes, 1, kMostPerChunk);
    auto* chunk = static_cast<unsigned char*>(::operator new(bytes * count));
    Chunks().push_back(chunk);
    // Handed out from the chunk's start, so a new chunk's objects sit in creation order.
    for (std::size_t i = count; i-- > 0;) Push(c, chunk + i * bytes);
    g_made += count;
    g_idle += count;
}
}  // namespace

namespace ObjectMemory {
void* Allocate(std::size_t size) {
    const std::size_t c = ClassOf(size);
    if (c == 0 || c >= kClasses) return ::operator new(size);
    if (!g_free[c]) Refill(c);
    FreeBlock* f = g_free[c];
    RAGWALK_UNPOISON(f, c * kClass);
    g_free[c] = f->next;
    --g_idle;
    return f;
}

void Release(void* p, std::size_t size) noexcept {
    if (!p) return;
    const std::size_t c = ClassOf(size);
    if (c == 0 || c >= kClasses) {
        ::operator delete(p);
        return;
    }
    Push(c, p);
    ++g_idle;
}

std::size_t Made() { return g_made; }
std::size_t Idle() { return g_idle; }
std::size_t LargestPooled() { return kClass * (kClasses - 1); }
}  // namespace ObjectMemory
