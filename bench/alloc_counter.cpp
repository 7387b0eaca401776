/*
 * Replaces the global operator new and delete so that an allocation made through them adds one to
 * a shared atomic counter before the C library serves it. Subtracting two readings of the counter
 * gives the allocations made between them, on whatever thread. A separate flag arms a call to an
 * empty function where a debugger can stop.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The empty asm and noinline keep the compiler from dropping the call, and C linkage keeps the
// symbol name plain.
extern "C" __attribute__((noinline)) void ragwalk_bench_alloc_hit() { asm volatile(""); }

namespace {
std::atomic<uint64_t> g_allocations{0};
std::atomic<bool> g_watch{false};

inline void Counted() {
    // Relaxed order is enough: only the total matters, and no other data is published through it.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (g_watch.load(std::memory_order_relaxed)) ragwalk_bench_alloc_hit();
}

void* Allocate(std::size_t size) {
    Counted();
    // malloc(0) may return null, which would look like running out of memory, so a zero size asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(align);
    // Rounds up to a multiple of the alignment: size 40 with alignment 32 gives 71 / 32 * 32 = 64.
    const std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded ? rounded : a)) return p;
    throw std::bad_alloc();
}
}  // namespace

uint64_t BenchAlloc::Count() { return g_allocations.load(std::memory_order_relaxed); }
void BenchAlloc::SetWatch(bool on) { g_watch.store(on, std::memory_order_relaxed); }

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Counted();
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    Counted();
    return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
