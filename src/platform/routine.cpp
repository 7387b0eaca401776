/*
 * Connects coroutines to the RoutineState that describes their current wait. A wait goes through
 * await_transform, which records its kind, stamp and target, and then WaitAwaiter stores the
 * suspended handle as the leaf. Nested routines share one state and pass control directly between
 * parent and child. The state pointer must be set before a routine first waits, because every wait
 * writes through it.
 */
#include "platform/routine.h"

#include "platform/base/block_pool.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/world.h"

#include <algorithm>
#include <exception>

namespace {
// Frames in 64-byte classes up to 2 KiB; bigger ones go straight to the heap. A new high of
// routines at once seldom allocates. Never destroyed: frames still alive at exit come back to it.
using FramePool = BlockPool<64, 32, 16 * 1024>;
FramePool& Frames() {
    static auto* pool = new FramePool();
    return *pool;
}
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) { return Frames().Allocate(size); }

void Routine::promise_type::operator delete(void* p, std::size_t size) noexcept { Frames().Release(p, size); }

std::size_t RoutineFrames::Made() { return Frames().Made(); }
std::size_t RoutineFrames::Idle() { return Frames().Idle(); }
std::size_t RoutineFrames::LargestPooled() { return FramePool::LargestPooled(); }

// A finished child hands control straight to its parent and moves the leaf back to it. Without a
// parent the whole routine is done. If `stopped` is set, the parent is not resumed and control
// returns to whoever resumed the leaf.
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
    // The coroutine still reaches its final suspend after this, where `stopped` keeps a waiting
    // parent from going on.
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
    // Counts below 1 wait one frame: at frame 100, counts 0 and 1 both give 101, and 3 gives 103.
    state->target = static_cast<double>(Time::frameCount() + (w.count < 1 ? 1 : w.count));
    return {state};
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(wait::fixed_step) {
    Begin(state, WaitKind::FixedStep);
    // Replaces the frame count stored by Begin, as this wait is measured in fixed steps.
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
    // The condition is not tested here, so one that already holds still suspends the routine.
    state->condition = std::move(w.condition);
    return {state};
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(wait::routine w) {
    Begin(state, WaitKind::Routine);
    state->awaited = w.handle.id;
    return {state};
}

// Reached only for a child that exists and has not ended (see await_ready). Returning its handle
// starts it at once, and its own waits then land in the parent's state.
std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
    promise_type& child = _h.promise();
    child.state = parent.promise().state;
    child.continuation = parent;
    child.state->leaf = _h;
    return _h;
}
