/*
 * Holds one process-wide clock and the rules that advance it. A frame is one BeginFrame, then
 * ConsumeFixedStep until it returns false, with EndFixedStep after each step; between those two,
 * deltaTime and time answer from the fixed clock.
 */
#include "platform/time.h"

#include <algorithm>

namespace {
struct Clock {
    float deltaTime = 0.f;
    float unscaledDeltaTime = 0.f;
    float fixedDeltaTime = Time::kDefaultFixedDeltaTime;
    double time = 0.0;
    double fixedTime = 0.0;
    double unscaledTime = 0.0;
    double realtime = 0.0;
    float timeScale = 1.f;
    int64_t frameCount = 0;
    int64_t fixedStepCount = 0;
    bool inFixedStep = false;
};
Clock g;
}  // namespace

namespace Time {
float deltaTime() { return g.inFixedStep ? g.fixedDeltaTime : g.deltaTime; }
float unscaledDeltaTime() { return g.unscaledDeltaTime; }
float fixedDeltaTime() { return g.fixedDeltaTime; }
// The floor keeps the step above zero; with a zero step ConsumeFixedStep would not run out of
// steps.
void SetFixedDeltaTime(float dt) { g.fixedDeltaTime = std::max(0.0001f, dt); }
float time() { return static_cast<float>(g.inFixedStep ? g.fixedTime : g.time); }
float fixedTime() { return static_cast<float>(g.fixedTime); }
float unscaledTime() { return static_cast<float>(g.unscaledTime); }
float realtimeSinceStartup() { return static_cast<float>(g.realtime); }
float timeScale() { return g.timeScale; }
void SetTimeScale(float scale) { g.timeScale = std::max(0.f, scale); }
int64_t frameCount() { return g.frameCount; }
int64_t fixedStepCount() { return g.fixedStepCount; }
bool inFixedStep() { return g.inFixedStep; }
}  // namespace Time

namespace TimeControl {
void Reset() { g = Clock{}; }

void BeginFrame(float unscaledDt, float realDt) {
    ++g.frameCount;
    g.unscaledDeltaTime = std::max(0.f, unscaledDt);
    g.unscaledTime += g.unscaledDeltaTime;
    g.realtime += std::max(0.f, realDt);
    // Capped before scaling: at scale 2 a 1 s stall adds about 0.667 s of game time, while
    // unscaled time takes the whole second.
    g.deltaTime = std::min(g.unscaledDeltaTime, Time::kMaximumDeltaTime) * g.timeScale;
    g.time += g.deltaTime;
}

bool ConsumeFixedStep() {
    // Fixed steps catch the fixed clock up with game time; a small tolerance keeps a frame of
    // exactly one fixed delta from skipping its step to rounding.
    if (g.fixedTime + g.fixedDeltaTime > g.time + 1e-7) return false;
    // With steps of 0.02 and game time at 0.05, steps run at 0.02 and 0.04; the remaining 0.01
    // waits for a later frame.
    g.fixedTime += g.fixedDeltaTime;
    ++g.fixedStepCount;
    g.inFixedStep = true;
    return true;
}

void EndFixedStep() { g.inFixedStep = false; }
}  // namespace TimeControl
