#pragma once
// The frame: input; fixed steps for the scaled time that passed (each: OnFixedStep in execution
// order, the passes hooked after it, the physics step, contact callbacks, routines waiting for a
// fixed step); OnFrame, then routines waiting for frames, seconds or conditions; tweens and
// animators; OnLateFrame; render; end of frame (deferred destroys, scene activation and unloads).
#include <functional>

enum class LoopHook {
    Input,          // before anything else in the frame
    LateFixedStep,  // inside each fixed step, after OnFixedStep, before the physics step
    PhysicsStep,    // inside each fixed step, after OnFixedStep
    Contacts,       // inside each fixed step, after the physics step
    Animation,      // after the frame's routines: tweens and animators
    Render,         // after OnLateFrame
    EndOfFrame,     // after deferred destruction and scene changes
};

namespace Loop {
// Hooks run in the order they were added. Returns an id for RemoveHook.
int AddHook(LoopHook hook, std::function<void()> fn);
void RemoveHook(int id);
// One whole frame of `unscaledDt` seconds (real time advances by `realDt`).
void RunFrame(float unscaledDt, float realDt);
inline void RunFrame(float dt) { RunFrame(dt, dt); }
// Runs `frames` frames of `dt` each.
void RunFrames(int frames, float dt = 1.f / 60.f);
// Runs frames of `dt` until `seconds` of unscaled time have passed.
void RunSeconds(float seconds, float dt = 1.f / 60.f);
}  // namespace Loop
