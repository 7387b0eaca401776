/*
 * Drives a frame by alternating the world's own phases with hooks, which sit in one list shared by
 * all kinds and are filtered by kind at each point.
 */
#include "platform/loop.h"

#include "platform/time.h"
#include "platform/world.h"

#include <vector>

namespace {
struct Hook {
    int id;
    LoopHook kind;
    std::function<void()> fn;
};
std::vector<Hook>& Hooks() {
    static std::vector<Hook> hooks;
    return hooks;
}
int g_nextHook = 1;

void Run(LoopHook kind) {
    auto& hooks = Hooks();
    // Indexes and rereads the size each time, because a hook that adds another may reallocate the
    // list; the added one runs in this same pass if its kind matches.
    for (size_t i = 0; i < hooks.size(); ++i)
        if (hooks[i].kind == kind) {
            auto fn = hooks[i].fn;  // a hook may add or remove hooks
            fn();
        }
}
}  // namespace

namespace Loop {
int AddHook(LoopHook hook, std::function<void()> fn) {
    // Ids count up from 1 and are not reused after removal.
    int id = g_nextHook++;
    Hooks().push_back({id, hook, std::move(fn)});
    return id;
}

void RemoveHook(int id) { std::erase_if(Hooks(), [id](const Hook& h) { return h.id == id; }); }

void RunFrame(float unscaledDt, float realDt) {
    World& w = World::Get();
    TimeControl::BeginFrame(unscaledDt, realDt);
    Run(LoopHook::Input);
    w.RunPendingStarts();
    while (TimeControl::ConsumeFixedStep()) {
        w.FixedStepPhase();
        Run(LoopHook::LateFixedStep);
        Run(LoopHook::PhysicsStep);
        Run(LoopHook::Contacts);
        w.AfterFixedStepRoutines();
        TimeControl::EndFixedStep();
    }
    w.FramePhase();
    w.FrameRoutines();
    Run(LoopHook::Animation);
    w.LateFramePhase();
    Run(LoopHook::Render);
    w.EndOfFrame();
    Run(LoopHook::EndOfFrame);
}

void RunFrames(int frames, float dt) {
    for (int i = 0; i < frames; ++i) RunFrame(dt);
}

void RunSeconds(float seconds, float dt) {
    // Stopping half a frame early absorbs rounding: for 1 second at 1/60 the limit is about 0.992,
    // so frame 60 runs (0.983 so far) and frame 61 does not, even if the sum falls just short of
    // 1.
    const float end = Time::unscaledTime() + seconds - dt * 0.5f;
    while (Time::unscaledTime() < end) RunFrame(dt);
}
}  // namespace Loop
