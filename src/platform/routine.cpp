#include "platform/routine.h"

#include "platform/log.h"
#include "platform/time.h"
#include "platform/world.h"

#include <algorithm>
#include <exception>

namespace {
// Frames are binned by size in 64-byte classes; bigger ones go straight to the heap. A class that
// runs dry takes a chunk of frames at once, so a new high of routines at once seldom allocates.
// Frames go back to their class's free list, never to the heap: the pool keeps its high-water
// mark for the run (the game runs routines on one thread).
constexpr std::size_t kClass = 64;
constexpr std::size_t kClasses = 32;
constexpr std::size_t kChunkBytes = 16 * 1024;
constexpr std::size_t kMostPerChunk = 64;
struct FreeFrame {
    FreeFrame* next;
};
FreeFrame* g_free[kClasses] = {};
std::size_t g_made = 0;
std::size_t g_idle = 0;
std::size_t ClassOf(std::size_t size) { return (size + kClass - 1) / kClass; }

void Refill(std::size_t c) {
    const std::size_t bytes = c * kClass;
    const std::size_t count = std::clamp<std::size_t>(kChunkBytes / bytes, 1, kMostPerChunk);
    auto* chunk = static_cast<unsigned char*>(::operator new(bytes * count));
    for (std::size_t i = count; i-- > 0;) {
        auto* f = reinterpret_cast<FreeFrame*>(chunk + i * bytes);
        f->next = g_free[c];
        g_free[c] = f;
    }
    g_made += count;
    g_idle += count;
}
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    const std::size_t c = ClassOf(size);
    if (c >= kClasses) return ::operator new(size);
    if (!g_free[c]) Refill(c);
    FreeFrame* f = g_free[c];
    g_free[c] = f->next;
    --g_idle;
    return f;
}

void Routine::promise_type::operator delete(void* p, std::size_t size) noexcept {
    const std::size_t c = ClassOf(size);
    if (c >= kClasses) {
        ::operator delete(p);
        return;
    }
    auto* f = static_cast<FreeFrame*>(p);
    f->next = g_free[c];
    g_free[c] = f;
    ++g_idle;
}

std::size_t RoutineFrames::Made() { return g_made; }
std::size_t RoutineFrames::Idle() { return g_idle; }
std::size_t RoutineFrames::LargestPooled() { return kClass * (kClasses - 1); }

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
    promise_type& p = h.promise();
    RoutineState* s = p.state;
    if (p.continuation && s && !s->stopped) {
        s->leaf = p.continuation;
        return p.continuation;
    }
    if (s && !p.continuation) s->done = true;
    return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Exception("Routine: Stopped by an exception: {}", e.what());
    } catch (...) {
        Log::Exception("Routine: Stopped by an unknown exception");
    }
    if (state) state->stopped = true;
}

void Routine::promise_type::WaitAwaiter::await_suspend(Handle h) noexcept { state->leaf = h; }

namespace {
RoutineState* Begin(RoutineState* s, WaitKind kind) {
    s->kind = kind;
    s->stamp = Time::frameCount();
    return s;
}
}  // namespace

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(wait::frames w) {
    Begin(state, WaitKind::Frames);
    state->target = static_cast<double>(Time::frameCount() + (w.count < 1 ? 1 : w.count));
    return {state};
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(wait::fixed_step) {
    Begin(state, WaitKind::FixedStep);
    state->stamp = Time::fixedStepCount();
    return {state};
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(wait::seconds w) {
    Begin(state, WaitKind::Seconds);
    state->target = static_cast<double>(Time::time()) + w.value;
    return {state};
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(wait::unscaled_seconds w) {
    Begin(state, WaitKind::UnscaledSeconds);
    state->target = static_cast<double>(Time::unscaledTime()) + w.value;
    return {state};
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(wait::real_seconds w) {
    Begin(state, WaitKind::RealSeconds);
    state->target = static_cast<double>(Time::realtimeSinceStartup()) + w.value;
    return {state};
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(wait::until w) {
    Begin(state, WaitKind::Until);
    state->condition = std::move(w.condition);
    return {state};
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(wait::routine w) {
    Begin(state, WaitKind::Routine);
    state->awaited = w.handle.id;
    return {state};
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
    promise_type& child = _h.promise();
    child.state = parent.promise().state;
    child.continuation = parent;
    child.state->leaf = _h;
    return _h;
}
