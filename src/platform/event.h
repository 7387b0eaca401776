#pragma once
// Multicast events with RAII subscriptions: dropping the Subscription unsubscribes, so a listener
// that stores its handles as members can never be called after it is gone.
#include "platform/log.h"
#include "platform/object_memory.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Events live on components that are made and dropped all through a round, and every listener
// added holds its handler: their memory comes from the object pool, so a spawn subscribes without
// the heap once the pool is warm.
template <class T>
struct EventAllocator {
    using value_type = T;
    EventAllocator() = default;
    template <class U>
    EventAllocator(const EventAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(ObjectMemory::Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { ObjectMemory::Release(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const EventAllocator<U>&) const noexcept { return true; }
};

class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<void> state, void (*remove)(void*, uint64_t), uint64_t id)
        : _state(std::move(state)), _remove(remove), _id(id) {}
    Subscription(Subscription&& o) noexcept { *this = std::move(o); }
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            Reset();
            _state = std::move(o._state);
            _remove = o._remove;
            _id = o._id;
            o._remove = nullptr;
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    void Reset() {
        if (_remove) {
            if (auto s = _state.lock()) _remove(s.get(), _id);
        }
        _remove = nullptr;
        _state.reset();
    }
    bool Active() const { return _remove && !_state.expired(); }

private:
    std::weak_ptr<void> _state;
    void (*_remove)(void*, uint64_t) = nullptr;
    uint64_t _id = 0;
};

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() : _state(std::allocate_shared<State>(EventAllocator<State>())) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    Subscription Subscribe(Handler handler) {
        State& st = *_state;
        // A listener of the loading scene's own takes none of the room its spawners kept for play.
        if (st.keptAsked > 0 && ObjectMemory::Loading() && st.keptRound == ObjectMemory::KeepingRound())
            st.slots.reserve(st.slots.size() + 1 + st.keptAsked);
        uint64_t id = ++st.nextId;
        st.slots.push_back({id, std::allocate_shared<Handler>(EventAllocator<Handler>(), std::move(handler)), false});
        return Subscription(std::weak_ptr<void>(_state), &Event::Remove, id);
    }

    // Calls every listener present when the call began; one removed meanwhile is skipped.
    // An exception thrown by a listener propagates to the caller.
    void Invoke(Args... args) const { Dispatch(false, args...); }
    // As Invoke, but each listener runs on its own: one that throws is logged and the rest still run.
    void InvokeEach(Args... args) const { Dispatch(true, args...); }

    // Makes room for `more` listeners beyond those there are, so a listener known to come in
    // play (a spawner's first switch on) subscribes without growing the list then; listeners that
    // subscribe while the asking scene still loads do not use it up. Asks made while one scene
    // loads (one round of ObjectMemory::BeginKeeping) add up; a later load asks afresh, so an
    // event that outlives scenes does not gain room at every load. Listeners keep the order they
    // subscribe in.
    void KeepRoomFor(size_t more) {
        State& st = *_state;
        if (st.keptRound != ObjectMemory::KeepingRound()) {
            st.keptRound = ObjectMemory::KeepingRound();
            st.keptAsked = 0;
        }
        st.keptAsked += more;
        st.slots.reserve(st.slots.size() + st.keptAsked);
    }
    // Listeners the list holds without growing.
    size_t Room() const { return _state->slots.capacity(); }

    int ListenerCount() const {
        int n = 0;
        for (const auto& s : _state->slots) n += s.removed ? 0 : 1;
        return n;
    }
    bool HasListeners() const { return ListenerCount() > 0; }
    void Clear() {
        for (auto& s : _state->slots) s.removed = true;
        Compact(*_state);
    }

private:
    struct Slot {
        uint64_t id;
        // Shared, so a dispatch holds the handler it runs (the slot vector may grow or be
        // compacted while it runs) without copying what the handler captured.
        std::shared_ptr<const Handler> fn;
        bool removed;
    };
    struct State {
        std::vector<Slot, EventAllocator<Slot>> slots;
        int dispatching = 0;
        uint64_t nextId = 0;
        uint64_t keptRound = 0;
        size_t keptAsked = 0;
    };

    static void Compact(State& st) {
        if (st.dispatching > 0) return;
        std::erase_if(st.slots, [](const Slot& s) { return s.removed; });
    }
    static void Remove(void* p, uint64_t id) {
        auto* st = static_cast<State*>(p);
        for (auto& s : st->slots)
            if (s.id == id) s.removed = true;
        Compact(*st);
    }

    void Dispatch(bool isolate, Args... args) const {
        std::shared_ptr<State> keep = _state;  // a listener may destroy the event's owner
        State& st = *keep;
        const size_t count = st.slots.size();
        ++st.dispatching;
        struct Guard {
            State& st;
            ~Guard() {
                --st.dispatching;
                Compact(st);
            }
        } guard{st};
        for (size_t i = 0; i < count && i < st.slots.size(); ++i) {
            if (st.slots[i].removed) continue;
            const std::shared_ptr<const Handler> fn = st.slots[i].fn;
            if (!isolate) {
                (*fn)(args...);
                continue;
            }
            try {
                (*fn)(args...);
            } catch (const std::exception& e) {
                Log::Exception("Event: {}", e.what());
            } catch (...) {
                Log::Exception("Event: unknown exception in an event listener");
            }
        }
    }

    std::shared_ptr<State> _state;
};
