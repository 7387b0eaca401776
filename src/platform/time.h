#pragma once
// Game time. Driven by the frame loop; tests drive it through the same loop with a fixed delta.
#include <cstdint>

namespace Time {
inline constexpr float kDefaultFixedDeltaTime = 0.02f;

// Delta of the current phase: the fixed step inside fixed steps, else the scaled frame delta.
float deltaTime();
float unscaledDeltaTime();
float fixedDeltaTime();
void SetFixedDeltaTime(float dt);
// Scaled game time in seconds (the fixed-step clock inside fixed steps).
float time();
float fixedTime();
float unscaledTime();
// Seconds since start-up; in fixed-delta runs it advances with the simulated frames.
float realtimeSinceStartup();
float timeScale();
void SetTimeScale(float scale);
int64_t frameCount();
int64_t fixedStepCount();
bool inFixedStep();
// Longest scaled delta one frame may advance, so a stall cannot trigger a burst of fixed steps.
inline constexpr float kMaximumDeltaTime = 0.3333333f;
}  // namespace Time

// The loop's write access to the clock; nothing else changes time.
namespace TimeControl {
void Reset();
// Starts a frame of `unscaledDt` seconds of unscaled time and `realDt` of real time.
void BeginFrame(float unscaledDt, float realDt);
// Fixed steps owed for the time that passed this frame, consumed one by one.
bool ConsumeFixedStep();
void EndFixedStep();
}  // namespace TimeControl
