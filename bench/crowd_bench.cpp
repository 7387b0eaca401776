// Crowd: the cost of one fixed step and of one frame for N walking humanoids, against the same
// bodies and joints stepped in a bare Box2D world (the floor).
#include "alloc_counter.h"
#include "bench_summary.h"
#include "crowd_scene.h"

#include "characters/body/character.h"
#include "platform/loop.h"
#include "platform/physics/physics.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

constexpr float kDt = 0.02f;
// Stand up, settle and blink once before timing: the first blink comes at most 5 s in, and its
// face, like every sprite, is realised when first drawn.
constexpr int kWarmUpFrames = 300;
constexpr int kFloorWarmUp = 10;    // recorded, replayed untimed: the floor's joints warm-start
constexpr int kTurnEvery = 100;     // frames between turns (2 s of walking)

// Set by the loop hooks: the fixed step runs from the start of the frame's input to the end of
// contact delivery (one fixed step per 0.02 s frame): every OnFixedStep, the physics step and the
// contact callbacks. Routines resumed after the fixed step, and the rest of the frame, count as
// frame cost. To see where a step allocates, run one size under gdb with a breakpoint on
// ragwalk_bench_alloc_hit (armed only inside the timed step); RAGWALK_CROWD_WATCH=frame arms it
// over the rest of the timed frame instead.
Clock::time_point g_frameStart, g_stepEnd;
uint64_t g_allocAtStart = 0, g_allocAtStepEnd = 0;

bool WatchFrame() {
    static const bool on = [] {
        const char* env = std::getenv("RAGWALK_CROWD_WATCH");
        return env && std::string_view(env) == "frame";
    }();
    return on;
}

// RAGWALK_BENCH_FRAMES overrides the timed frame count (shorter runs under a profiler).
int FramesFor(int n) {
    if (const char* env = std::getenv("RAGWALK_BENCH_FRAMES"); env && std::atoi(env) > 0) return std::atoi(env);
    if (n <= 10) return 1000;
    if (n <= 100) return 400;
    if (n <= 200) return 200;
    return 50;
}

void BM_Crowd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // Load the template and type tables once, so memory per character counts characters; one
    // walk each way turns a rig round (the mirroring's scratch space lives on).
    static const bool primed = [] {
        std::vector<Character*> one = BenchCrowd::Build(1);
        for (float dir : {-1.f, 1.f}) {
            BenchCrowd::Steer(one, dir);
            for (int i = 0; i < kTurnEvery; ++i) Loop::RunFrame(kDt);
        }
        BenchCrowd::TearDown();
        return true;
    }();
    (void)primed;
    const uint64_t rssBefore = BenchCrowd::ResidentBytes();
    std::vector<Character*> crowd = BenchCrowd::Build(n);
    if (static_cast<int>(crowd.size()) != n) {
        state.SkipWithError("could not spawn the crowd");
        BenchCrowd::TearDown();
        return;
    }
    float dir = 1.f;
    BenchCrowd::Steer(crowd, dir);
    std::vector<float> lastX;
    for (Character* c : crowd) lastX.push_back(c->LowerTorso.transform()->position().x);
    double walked = 0, torsoY = 0, upright = 0;
    for (int i = 0; i < kWarmUpFrames; ++i) Loop::RunFrame(kDt);
    const uint64_t rssAfter = BenchCrowd::ResidentBytes();

    // The floor starts from the game's pose and replays every following step of it.
    BenchCrowd::Floor floor;
    floor.Reserve(static_cast<int>(state.max_iterations) + kFloorWarmUp);
    bool recorded = true;
    // Keeps the aim point ahead as the crowd moves (what a game's AI would write).
    auto aimAhead = [&] {
        for (Character* c : crowd) {
            const Vec2 p = c->LowerTorso.transform()->position();
            c->AimWorldPoint = {p.x + 5.f * dir, p.y + 0.5f};
        }
    };
    for (int i = 0; i < kFloorWarmUp; ++i) {
        aimAhead();
        Loop::RunFrame(kDt);
        recorded = floor.Record() && recorded;
    }
    // Walking is measured over the timed frames only.
    for (size_t k = 0; k < crowd.size(); ++k) lastX[k] = crowd[k]->LowerTorso.transform()->position().x;

    const int hStart = Loop::AddHook(LoopHook::Input, [] {
        g_allocAtStart = BenchAlloc::Count();
        BenchAlloc::SetWatch(!WatchFrame());
        g_frameStart = Clock::now();
    });
    const int hStep = Loop::AddHook(LoopHook::Contacts, [] {
        g_stepEnd = Clock::now();
        BenchAlloc::SetWatch(WatchFrame());
        g_allocAtStepEnd = BenchAlloc::Count();
    });

    double stepSeconds = 0, frameSeconds = 0;
    uint64_t stepAllocs = 0, frameAllocs = 0;
    int frames = 0, frameInPhase = 0;
    for (auto _ : state) {
        if (++frameInPhase == kTurnEvery) {
            frameInPhase = 0;
            dir = -dir;
            BenchCrowd::Steer(crowd, dir);
        } else {
            aimAhead();
        }
        // Sanity: are they walking and standing? (outside the timed frame)
        for (size_t k = 0; k < crowd.size(); ++k) {
            const Vec2 p = crowd[k]->LowerTorso.transform()->position();
            walked += std::fabs(p.x - lastX[k]);
            lastX[k] = p.x;
            torsoY += p.y;
            upright += crowd[k]->Head.transform()->position().y > p.y ? 1.0 : 0.0;
        }
        const uint64_t a0 = BenchAlloc::Count();
        Loop::RunFrame(kDt);
        const auto end = Clock::now();
        BenchAlloc::SetWatch(false);
        const uint64_t a1 = BenchAlloc::Count();
        recorded = floor.Record() && recorded;
        const double step = std::chrono::duration<double>(g_stepEnd - g_frameStart).count();
        const double whole = std::chrono::duration<double>(end - g_frameStart).count();
        stepSeconds += step;
        frameSeconds += whole - step;
        stepAllocs += g_allocAtStepEnd - g_allocAtStart;
        frameAllocs += (a1 - a0) - (g_allocAtStepEnd - g_allocAtStart);
        ++frames;
    }
    Loop::RemoveHook(hStart);
    Loop::RemoveHook(hStep);
    if (!recorded) {
        state.SkipWithError("the game world gained or lost bodies: the floor cannot replay it");
        BenchCrowd::TearDown();
        return;
    }

    const int gameBodies = Physics2D::BodyCount();
    const int gameJoints = Physics2D::JointCount();
    const int gameContacts = Physics2D::ContactCount();

    // The floor: the same bodies driven through the same poses, stepped as often.
    const double floorSeconds = floor.Replay(kFloorWarmUp);
    const int floorBodies = floor.bodies(), floorJoints = floor.joints(), floorContacts = floor.contacts();
    const int skipped = floor.skippedJoints();
    const double floorErrorMm = 1000.0 * floor.trackingError();
    const int teleports = floor.teleports();
    BenchCrowd::TearDown();

    BenchSummary::CrowdRow row;
    row.n = n;
    row.frames = frames;
    row.stepUs = 1e6 * stepSeconds / frames;
    row.frameUs = 1e6 * frameSeconds / frames;
    row.floorUs = 1e6 * floorSeconds / frames;
    row.stepAllocs = static_cast<double>(stepAllocs) / frames;
    row.frameAllocs = static_cast<double>(frameAllocs) / frames;
    row.rssPerCharacterKb = rssAfter > rssBefore ? static_cast<double>(rssAfter - rssBefore) / 1024.0 / n : 0.0;
    row.gameBodies = gameBodies;
    row.gameJoints = gameJoints;
    row.gameContacts = gameContacts;
    row.floorBodies = floorBodies;
    row.floorJoints = floorJoints;
    row.floorContacts = floorContacts;
    row.skippedJoints = skipped;
    row.floorErrorMm = floorErrorMm;
    row.floorTeleports = teleports;
    BenchSummary::AddCrowd(row);

    state.counters["step_us"] = row.stepUs;
    state.counters["frame_us"] = row.frameUs;
    state.counters["floor_us"] = row.floorUs;
    state.counters["ratio"] = row.stepUs / row.floorUs;
    state.counters["allocs_per_step"] = row.stepAllocs;
    state.counters["bodies"] = gameBodies;
    const double samples = static_cast<double>(frames) * n;
    state.counters["walk_speed"] = walked / (samples * kDt);
    state.counters["torso_y"] = torsoY / samples;
    state.counters["upright"] = upright / samples;
    state.counters["contacts"] = gameContacts;
    state.counters["joints"] = gameJoints;
    state.counters["floor_err_mm"] = floorErrorMm;
}
}  // namespace

BENCHMARK(BM_Crowd)->Arg(1)->Iterations(FramesFor(1))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crowd)->Arg(10)->Iterations(FramesFor(10))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crowd)->Arg(50)->Iterations(FramesFor(50))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crowd)->Arg(100)->Iterations(FramesFor(100))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crowd)->Arg(200)->Iterations(FramesFor(200))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crowd)->Arg(1000)->Iterations(FramesFor(1000))->Unit(benchmark::kMicrosecond);
