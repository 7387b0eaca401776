#pragma once
// Memory for scene objects: game objects, transforms and components come from per-size free
// lists, so an object destroyed in play lends its memory to the next one of its size and a template
// created again and again (an enemy, a shell, an effect) allocates nothing once warm.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ObjectMemory {
void* Allocate(std::size_t size);
void Release(void* p, std::size_t size) noexcept;

std::size_t Made();           // pooled blocks made so far, in use or idle
std::size_t Idle();           // of those, waiting for an object
std::size_t LargestPooled();  // bigger objects come from the heap

// Heap buffers kept from destroyed objects for the next ones: a member a new object fills at
// once (its name, its component list) takes a buffer that already has room. Buffers only grow, so
// after a few rounds every buffer fits the longest content it is given and filling allocates nothing.
template <class Buffer>
class SpareBuffers {
public:
    // `b` is emptied first; a buffer without a heap part is not worth keeping.
    void Put(Buffer&& b) {
        b.clear();
        if (b.capacity() <= Empty().capacity()) return;
        _spare.push_back(std::move(b));
    }
    // A buffer with room to spare if one is kept; else an empty one.
    Buffer Take() {
        if (_spare.empty()) return Buffer();
        Buffer b = std::move(_spare.back());
        _spare.pop_back();
        return b;
    }
    // A kept buffer with room for `n` if there is one (the one put back last), so a kept
    // small buffer does not go to an object that would outgrow it at once; else Take().
    Buffer TakeAtLeast(std::size_t n) {
        for (std::size_t i = _spare.size(); i-- > 0;) {
            if (_spare[i].capacity() < n) continue;
            Buffer b = std::move(_spare[i]);
            if (i + 1 != _spare.size()) _spare[i] = std::move(_spare.back());
            _spare.pop_back();
            return b;
        }
        return Take();
    }
    std::size_t size() const { return _spare.size(); }

private:
    static const Buffer& Empty() {
        static const Buffer empty;
        return empty;
    }
    std::vector<Buffer> _spare;
};
}  // namespace ObjectMemory
