#pragma once
// Step routines as C++20 coroutines. A routine belongs to the component that started it and
// stops when that component is disabled or destroyed; it never resumes into a dead object.
//
//   Routine Door::Open() {
//       co_await wait::seconds(0.5f);
//       co_await Slide();          // runs another routine to its end
//   }
//   StartRoutine(Open());
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/object.h"

// The things a routine can wait for. A struct rather than a namespace, so it can share its name
// with the C library's wait() function.
struct wait {
// Resumes n frames later (at least one).
struct frames {
    int count = 1;
};
// Resumes after the next fixed step.
struct fixed_step {};
// Game time (scaled, stops while the time scale is 0).
struct seconds {
    float value;
};
struct unscaled_seconds {
    float value;
};
struct real_seconds {
    float value;
};
// Resumes on the first frame, after the current one, on which the condition holds.
struct until {
    std::function<bool()> condition;
};
// Waits for a routine started elsewhere to end.
struct routine {
    RoutineHandle handle;
};
};

enum class WaitKind : uint8_t { None, Frames, FixedStep, Seconds, UnscaledSeconds, RealSeconds, Until, Routine };

class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        RoutineState* state = nullptr;
        std::coroutine_handle<> continuation;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        // Coroutine frames come from per-size free lists (RoutineFrames): a routine started
        // every few steps allocates nothing once warm.
        static void* operator new(std::size_t size);
        static void operator delete(void* p, std::size_t size) noexcept;
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        struct WaitAwaiter {
            RoutineState* state;
            bool await_ready() noexcept { return false; }
            void await_suspend(Handle h) noexcept;
            void await_resume() noexcept {}
        };
        WaitAwaiter await_transform(wait::frames w);
        WaitAwaiter await_transform(wait::fixed_step w);
        WaitAwaiter await_transform(wait::seconds w);
        WaitAwaiter await_transform(wait::unscaled_seconds w);
        WaitAwaiter await_transform(wait::real_seconds w);
        WaitAwaiter await_transform(wait::until w);
        WaitAwaiter await_transform(wait::routine w);
        Routine&& await_transform(Routine&& child) { return std::move(child); }
    };

    Routine(Routine&& o) noexcept : _h(std::exchange(o._h, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (_h) _h.destroy();
            _h = std::exchange(o._h, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (_h) _h.destroy();
    }

    // Awaiting a routine runs it inside the caller's routine, to its end.
    bool await_ready() const noexcept { return !_h || _h.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}

    Handle Release() { return std::exchange(_h, {}); }

private:
    explicit Routine(Handle h) : _h(h) {}
    Handle _h;
};

// The scheduler's record of one running routine (the outermost coroutine and what it waits for).
struct RoutineState {
    uint64_t id = 0;
    Component* owner = nullptr;
    uint32_t ownerSlot = 0;
    uint32_t ownerGeneration = 0;
    Routine::Handle top;
    std::coroutine_handle<> leaf;
    WaitKind kind = WaitKind::None;
    int64_t stamp = 0;      // frame or fixed-step count when the wait began
    double target = 0.0;    // frame count or time the wait ends at
    std::function<bool()> condition;
    uint64_t awaited = 0;
    bool running = false;
    bool done = false;
    bool stopped = false;
};

// The pool routine frames come from: frames of up to LargestPooled() bytes, made in chunks per
// size class and reused by any routine of that class; larger frames use the heap.
namespace RoutineFrames {
std::size_t Made();  // pooled frames made so far, in use or idle
std::size_t Idle();  // of those, waiting for a routine
std::size_t LargestPooled();
}  // namespace RoutineFrames
