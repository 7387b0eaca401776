// Crowd: the cost of one fixed step and of one frame for N walking humanoids, against the same
// bodies and joints stepped in a bare Box2D world (the floor), and against a second floor that
// steps every body, fixture and joint of the crowd the way the game drove Box2D before it kept
// animated limbs out of it. The game and both floors run interleaved, frame by frame, in one
// process, so a loaded machine slows them alike; figures are medians over short blocks.
#include "alloc_counter.h"
#include "bench_summary.h"
#include "crowd_scene.h"

#include "characters/body/character.h"
#include "platform/loop.h"
#include "platform/physics/physics.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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
constexpr int kBlock = 5;           // frames per timing block (medians are taken over blocks)

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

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

    // The floors start from the game's pose and replay every following step of it, each right
    // after the game frame that made it (alternating which floor goes first).
    BenchCrowd::Floor floor(BenchCrowd::Floor::Kind::Current);
    BenchCrowd::Floor before(BenchCrowd::Floor::Kind::AsBefore);
    const int reserve = static_cast<int>(state.max_iterations) + kFloorWarmUp;
    floor.Reserve(reserve);
    before.Reserve(reserve);
    bool recorded = true;
    double floorSeconds = 0, beforeSeconds = 0;
    int stepped = 0;
    auto stepFloors = [&] {
        const bool ok = floor.Record() && before.Record();
        recorded = ok && recorded;
        if (!ok) return;
        if (++stepped % 2) {
            floorSeconds = floor.StepNext();
            beforeSeconds = before.StepNext();
        } else {
            beforeSeconds = before.StepNext();
            floorSeconds = floor.StepNext();
        }
    };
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
        stepFloors();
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

    double stepSeconds = 0, frameSeconds = 0, floorTotal = 0, beforeTotal = 0;
    uint64_t stepAllocs = 0, frameAllocs = 0;
    int frames = 0, frameInPhase = 0;
    // Per block of kBlock frames: mean step, frame and floor times, and the ratios.
    struct Block {
        double step = 0, frame = 0, floor = 0, before = 0;
        int frames = 0;
    } block;
    std::vector<double> bStep, bFrame, bFloor, bBefore, bRatio, bRatioBefore;
    const size_t blocks = static_cast<size_t>(state.max_iterations) / kBlock + 1;
    for (auto* v : {&bStep, &bFrame, &bFloor, &bBefore, &bRatio, &bRatioBefore}) v->reserve(blocks);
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
        stepFloors();
        const double step = std::chrono::duration<double>(g_stepEnd - g_frameStart).count();
        const double whole = std::chrono::duration<double>(end - g_frameStart).count();
        stepSeconds += step;
        frameSeconds += whole - step;
        floorTotal += floorSeconds;
        beforeTotal += beforeSeconds;
        stepAllocs += g_allocAtStepEnd - g_allocAtStart;
        frameAllocs += (a1 - a0) - (g_allocAtStepEnd - g_allocAtStart);
        ++frames;
        block.step += step;
        block.frame += whole - step;
        block.floor += floorSeconds;
        block.before += beforeSeconds;
        if (++block.frames == kBlock) {
            const double f = 1e6 / block.frames;
            bStep.push_back(block.step * f);
            bFrame.push_back(block.frame * f);
            bFloor.push_back(block.floor * f);
            bBefore.push_back(block.before * f);
            bRatio.push_back(block.floor > 0 ? block.step / block.floor : 0.0);
            bRatioBefore.push_back(block.before > 0 ? block.step / block.before : 0.0);
            block = Block{};
        }
    }
    Loop::RemoveHook(hStart);
    Loop::RemoveHook(hStep);
    if (!recorded) {
        state.SkipWithError("the game world gained or lost bodies: the floor cannot replay it");
        BenchCrowd::TearDown();
        return;
    }
    if (bStep.empty()) {
        // Fewer frames than one block: the whole run is the block.
        bStep.push_back(1e6 * stepSeconds / frames);
        bFrame.push_back(1e6 * frameSeconds / frames);
        bFloor.push_back(1e6 * floorTotal / frames);
        bBefore.push_back(1e6 * beforeTotal / frames);
        bRatio.push_back(floorTotal > 0 ? stepSeconds / floorTotal : 0.0);
        bRatioBefore.push_back(beforeTotal > 0 ? stepSeconds / beforeTotal : 0.0);
    }

    const int gameBodies = Physics2D::BodyCount();
    const int gameJoints = Physics2D::JointCount();
    const int gameContacts = Physics2D::ContactCount();

    const int floorBodies = floor.bodies(), floorJoints = floor.joints(), floorContacts = floor.contacts();
    const int skipped = floor.skippedJoints();
    const int beforeJoints = before.joints();
    const double floorErrorMm = 1000.0 * floor.trackingError();
    const int teleports = floor.teleports();
    BenchCrowd::TearDown();

    BenchSummary::CrowdRow row;
    row.n = n;
    row.frames = frames;
    row.stepUs = Median(bStep);
    row.frameUs = Median(bFrame);
    row.floorUs = Median(bFloor);
    row.floorBeforeUs = Median(bBefore);
    row.ratio = Median(bRatio);
    row.ratioBefore = Median(bRatioBefore);
    row.ratioWorst = *std::max_element(bRatio.begin(), bRatio.end());
    row.gameBodiesStepped = floor.enabledBodies() - 1;  // less the ground
    row.beforeJoints = beforeJoints;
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
    state.counters["floor_before_us"] = row.floorBeforeUs;
    state.counters["ratio"] = row.ratio;
    state.counters["ratio_before"] = row.ratioBefore;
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
