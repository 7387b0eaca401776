#pragma once
// Fixed-size blocks binned by size, for memory the game makes and drops at a high rate (routine
// frames, scene objects). A class that runs dry takes a chunk of blocks at once, handed out from
// the chunk's start so a new chunk's blocks sit in the order they are made. Blocks go back to their
// class's free list, never to the heap: the pool keeps its high-water mark for the run. One thread.
#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// An idle block is poisoned, so the address sanitizer still reports a use of what it held until
// it serves again.
#define RAGWALK_BLOCK_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define RAGWALK_BLOCK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define RAGWALK_BLOCK_POISON(p, n) ((void)(p), (void)(n))
#define RAGWALK_BLOCK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

template <std::size_t ClassBytes, std::size_t Classes, std::size_t ChunkBytes, std::size_t MostPerChunk = 64>
class BlockPool {
    static_assert(ClassBytes >= sizeof(void*), "an idle block holds the free list's link");

public:
    static constexpr std::size_t LargestPooled() { return ClassBytes * (Classes - 1); }

    // A block of at least `size` bytes, or from the heap when `size` is above every class.
    void* Allocate(std::size_t size) {
        const std::size_t c = ClassOf(size);
        if (c == 0 || c >= Classes) return ::operator new(size);
        if (!_free[c]) Refill(c);
        Free* f = _free[c];
        RAGWALK_BLOCK_UNPOISON(f, c * ClassBytes);
        _free[c] = f->next;
        --_idle;
        --_idleIn[c];
        return f;
    }

    // `size` must be what the block was asked for with.
    void Release(void* p, std::size_t size) noexcept {
        if (!p) return;
        const std::size_t c = ClassOf(size);
        if (c == 0 || c >= Classes) {
            ::operator delete(p);
            return;
        }
        Push(c, p);
        ++_idle;
        ++_idleIn[c];
    }

    // Makes chunks for `size` until at least `count` blocks of its class wait to serve, so objects
    // about to be made take no chunk of their own; idle blocks already there count.
    void KeepIdle(std::size_t size, std::size_t count) {
        const std::size_t c = ClassOf(size);
        if (c == 0 || c >= Classes) return;
        while (_idleIn[c] < count) Refill(c);
    }

    std::size_t Made() const { return _made; }  // pooled blocks made so far, in use or idle
    std::size_t Idle() const { return _idle; }  // of those, waiting to serve
    // Idle blocks that would serve an ask of `size` (0 above every class).
    std::size_t IdleFor(std::size_t size) const {
        const std::size_t c = ClassOf(size);
        return c == 0 || c >= Classes ? 0 : _idleIn[c];
    }

private:
    struct Free {
        Free* next;
    };
    static std::size_t ClassOf(std::size_t size) { return (size + ClassBytes - 1) / ClassBytes; }

    void Push(std::size_t c, void* p) {
        auto* f = static_cast<Free*>(p);
        f->next = _free[c];
        _free[c] = f;
        RAGWALK_BLOCK_POISON(p, c * ClassBytes);
    }

    void Refill(std::size_t c) {
        const std::size_t bytes = c * ClassBytes;
        const std::size_t count = std::clamp<std::size_t>(ChunkBytes / bytes, 1, MostPerChunk);
        auto* chunk = static_cast<unsigned char*>(::operator new(bytes * count));
        // The free lists live inside poisoned blocks and point into chunks' middles: holding each
        // chunk's start lets the leak checker see idle blocks as the pool's rather than lost.
        _chunks.push_back(chunk);
        for (std::size_t i = count; i-- > 0;) Push(c, chunk + i * bytes);
        _made += count;
        _idle += count;
        _idleIn[c] += count;
    }

    Free* _free[Classes] = {};
    std::vector<void*> _chunks;
    std::size_t _made = 0;
    std::size_t _idle = 0;
    std::size_t _idleIn[Classes] = {};
};
