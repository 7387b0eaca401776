#pragma once
// Memory for scene objects: game objects, transforms and components come from per-size free
// lists, so an object destroyed in play lends its memory to the next one of its size and a template
// created again and again (an enemy, a shell, an effect) allocates nothing once warm.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ObjectMemory {
void* Allocate(std::size_t size);
void Release(void* p, std::size_t size) noexcept;

std::size_t Made();           // pooled blocks made so far, in use or idle
std::size_t Idle();           // of those, waiting for an object
std::size_t LargestPooled();  // bigger objects come from the heap

// Room kept ahead (KeepRoom) is counted per round of asking: what the spawners of one scene ask
// for adds up, and a later scene asks afresh. A scene starts a round with its own number.
void BeginKeeping(std::uint64_t round);
std::uint64_t KeepingRound();
// Whether a scene is loading now: what its own objects take while it loads is not the room its
// spawners asked to keep for play.
void SetLoading(bool loading);
bool Loading();
// Keeps `count` idle blocks for objects of `size` bytes on top of what was asked for that size
// earlier in the round, with slack for what play makes of that size unasked; idle blocks already
// there count toward it.
void KeepBlocks(std::size_t size, std::size_t count);
std::size_t IdleFor(std::size_t size);  // idle blocks an object of `size` bytes would take

// Heap buffers kept from destroyed objects for the next ones: a member a new object fills at
// once (its name, its component list) takes a buffer that already has room. Buffers only grow, so
// after a few rounds every buffer fits the longest content it is given and filling allocates nothing.
// Kept by capacity, so a buffer asked for with a size is the smallest one that fits.
template <class Buffer>
class SpareBuffers {
public:
    // Each shelf has room for a few buffers from the start, so the first buffers of a size given
    // back in play are shelved without growing their shelf.
    SpareBuffers() {
        for (auto& shelf : _shelves) shelf.reserve(kShelfRoom);
        _large.reserve(kShelfRoom);
    }
    // `b` is emptied first; a buffer without a heap part is not worth keeping.
    void Put(Buffer&& b) {
        b.clear();
        if (b.capacity() <= Empty().capacity()) return;
        Shelf(b.capacity()).push_back(std::move(b));
        ++_count;
    }
    // A kept buffer if there is one (the smallest); else an empty one.
    Buffer Take() { return TakeAtLeast(0); }
    // The smallest kept buffer with room for `n` if there is one, so a kept small buffer does not
    // go to an object that would outgrow it at once, nor a large one to a small object; else an
    // empty one.
    // Asked with a size, only one near that room is handed out: a bigger one is left for an object
    // that needs it (an enemy's list kept ahead does not go to a small effect that would hold it
    // for good). A string grown past its inline room has at least twice that, so up to there any fits.
    Buffer TakeAtLeast(std::size_t n) {
        if (_count == 0) return Buffer();
        const std::size_t most = n == 0 ? SIZE_MAX : std::max(n + n / 2 + 1, 2 * Empty().capacity());
        for (std::size_t c = n; c < kShelves && c <= most; ++c)
            if (!_shelves[c].empty()) return From(_shelves[c], _shelves[c].size() - 1);
        std::size_t best = _large.size();
        for (std::size_t i = 0; i < _large.size(); ++i)
            if (_large[i].capacity() >= n && _large[i].capacity() <= most &&
                (best == _large.size() || _large[i].capacity() < _large[best].capacity()))
                best = i;
        if (best != _large.size()) return From(_large, best);
        // None fits: growing a kept one would drop its room, so it stays for an object it fits.
        return Buffer();
    }
    // Keeps `count` buffers with room for `n` ready for objects about to be made, on top of what
    // was asked earlier in the same round for sizes given that same room; buffers of that room kept
    // already count toward it. A buffer reserved for `n` may get more room (a string rounds up), so
    // asks for different sizes can share one room and are added up together.
    void KeepRoom(std::size_t n, std::size_t count) {
        if (n <= Empty().capacity() || count == 0) return;
        if (_round != KeepingRound()) {
            _round = KeepingRound();
            for (Asked& a : _asked) a.count = 0;
        }
        Buffer first;
        std::size_t room = 0;
        for (const Room& r : _rooms)
            if (r.n == n) room = r.room;
        if (room == 0) {
            first.reserve(n);
            room = first.capacity();
            _rooms.push_back(Room{n, room});
        }
        Asked* asked = nullptr;
        for (Asked& a : _asked)
            if (a.room == room) asked = &a;
        if (!asked) asked = &_asked.emplace_back(Asked{room, 0});
        asked->count += count;
        for (std::size_t have = Exactly(room); have < asked->count; ++have) {
            Buffer b = std::move(first);
            b.reserve(n);
            Put(std::move(b));
        }
    }
    std::size_t size() const { return _count; }

private:
    static constexpr std::size_t kShelves = 64;
    static constexpr std::size_t kShelfRoom = 4;
    static const Buffer& Empty() {
        static const Buffer empty;
        return empty;
    }
    std::vector<Buffer>& Shelf(std::size_t capacity) { return capacity < kShelves ? _shelves[capacity] : _large; }
    Buffer From(std::vector<Buffer>& shelf, std::size_t i) {
        Buffer b = std::move(shelf[i]);
        if (i + 1 != shelf.size()) shelf[i] = std::move(shelf.back());
        shelf.pop_back();
        --_count;
        return b;
    }
    std::size_t Exactly(std::size_t n) const {
        if (n < kShelves) return _shelves[n].size();
        std::size_t k = 0;
        for (const Buffer& b : _large) k += b.capacity() == n;
        return k;
    }
    std::vector<Buffer> _shelves[kShelves];
    std::vector<Buffer> _large;
    std::size_t _count = 0;
    struct Room {
        std::size_t n, room;  // a buffer reserved for n gets room
    };
    struct Asked {
        std::size_t room, count;
    };
    std::uint64_t _round = 0;
    std::vector<Room> _rooms;
    std::vector<Asked> _asked;
};

// Lists of backend handles an engine component holds (a collider's fixtures), kept the same way.
// Never destroyed: components alive when the process exits give theirs back on the way out.
SpareBuffers<std::vector<void*>>& SpareHandleLists();
}  // namespace ObjectMemory
