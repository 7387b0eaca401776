#pragma once
// Memory hints for a controller that every character of a crowd runs once per physics step, one
// after another, in the same order each step. Each run reaches through handles into memory
// scattered wide (bodies, engine bodies, sibling controllers), and every hop waits for the one
// before. A run records where its hops landed; the next step, a run asks for what the run a few
// places after it touched, so that memory has arrived when that run comes. Hints are only ever
// prefetched, never dereferenced: a stale one costs a wasted fetch, never a wrong result.
#include "platform/object.h"
#include "platform/time.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct NoStepMemo {};

// `Memo`: what a run keeps between steps besides its hints (kept per place here rather than in the
// component, whose size the object pools key on). A place may pass to another component when the
// crowd changes, so a memo must check what it was found for.
template <size_t N, class Memo = NoStepMemo>
class StepHints {
public:
    using Entry = std::array<const void*, N>;

    StepHints() {
        // A large crowd's worth: a growing one seldom reallocates.
        _entries.reserve(4096);
        _memos.reserve(4096);
    }

    // Starts a run: asks for what the run `ahead` places later touched last step and returns this
    // run's place, for Record.
    size_t Begin(size_t ahead) {
        const int64_t step = Time::fixedStepCount();
        if (__builtin_expect(_step != step, 0)) {
            _step = step;
            _next = 0;
        }
        const size_t k = _next++;
        const size_t n = _entries.size();
        if (k + ahead < n) {
            for (const void* p : _entries[k + ahead]) __builtin_prefetch(p);  // a null one is ignored
        } else if (k >= n) {
            _entries.resize(k + 1);
            _memos.resize(k + 1);
        }
        return k;
    }
    void Record(size_t k, const Entry& touched) {
        if (k < _entries.size()) _entries[k] = touched;
    }
    // The memo of the place Begin returned.
    Memo& memo(size_t k) { return _memos[k]; }

private:
    std::vector<Entry> _entries;
    std::vector<Memo> _memos;
    int64_t _step = -1;
    size_t _next = 0;
};

// A component's pose slot, remembered: a transform keeps its slot for life and a component
// never changes objects, so while the same component lives (same slot and generation, which a
// new one at the same address would not share) the slot holds, and finding it again need not
// visit the object.
struct CachedPoseSlot {
    const Component* of = nullptr;
    uint32_t slot = 0, generation = 0;
    uint32_t pose = 0;
    uint32_t Get(const Component& c) {
        if (__builtin_expect(of != &c || slot != c.SlotIndex() || generation != c.SlotGeneration(), 0)) {
            of = &c;
            slot = c.SlotIndex();
            generation = c.SlotGeneration();
            pose = c.transform().poseSlot();
        }
        return pose;
    }
};

// Where a handle's target sits in the slot table, remembered per handle: an equal handle names
// the same slot, so finding the entry again need not visit the target (whose first line the run
// may not otherwise read).
template <class T>
struct CachedSlotEntry {
    Ref<T> of;
    uint32_t slot = 0;
    const void* Get(const Ref<T>& handle, const T* target) {
        if (!target) return nullptr;
        if (__builtin_expect(!of.SameHandle(handle), 0)) {
            of = handle;
            slot = target->SlotIndex();
        }
        const std::vector<detail::SlotEntry>& slots = detail::Slots();
        return slot < slots.size() ? &slots[slot] : nullptr;
    }
};

namespace step_hints {
// Where a handle to `o` looks it up.
inline const void* SlotOf(const Object* o) {
    if (!o) return nullptr;
    const std::vector<detail::SlotEntry>& slots = detail::Slots();
    return o->SlotIndex() < slots.size() ? &slots[o->SlotIndex()] : nullptr;
}
// Where a transform's pose sits.
inline const void* PoseOf(const Transform* t) {
    if (!t) return nullptr;
    const detail::PoseTable& table = detail::Poses();
    return t->poseSlot() < table.poses.size() ? &table.poses[t->poseSlot()] : nullptr;
}
}  // namespace step_hints
