// A whole round: the autoplayed "Soldier" era with its full spawner timeline, headless on one
// core, measured as game seconds per wall-clock second and allocations per fixed step. Every step
// of play counts as steady (round start, the fight, deaths, round end and its reward show) except
// a scene load itself: the frame in which a scene loaded (a win or a death moving play on) and the
// new scene's first frame, in which its objects start and fill their pools.
#include "alloc_counter.h"
#include "bench_summary.h"

#include "game/game.h"
#include "platform/audio/audio.h"
#include "platform/files.h"
#include "platform/loop.h"
#include "platform/scene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {
using Clock = std::chrono::steady_clock;

constexpr float kDt = 0.02f;  // one fixed step per frame
constexpr int kWarmUpFrames = 1500;
constexpr int kTimedFrames = 6000;
// After a scene load the new scene's objects start (and fill their pools) in its first frame.
constexpr int kSettleFramesAfterLoad = 1;

// Called after every watched frame, so a gdb log can tell the frames that count from the ones
// that loaded a scene.
extern "C" __attribute__((noipa)) void ragwalk_round_frame_end(int frame, int counted) {
    asm volatile("" ::"r"(frame), "r"(counted));
}

// RAGWALK_ROUND_WATCH arms the allocation breakpoint (ragwalk_bench_alloc_hit) over the steady
// timed frames, to find under gdb what still allocates. A number N arms it from the N-th steady
// frame on only.
int WatchFrom() {
    static const char* const env = std::getenv("RAGWALK_ROUND_WATCH");
    if (!env) return -1;
    const int from = std::atoi(env);
    return from > 0 ? from : 0;
}

void BM_AutoplayRound(benchmark::State& state) {
    char folder[] = "/tmp/ragwalk-round-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary data folder");
        return;
    }
    GameOptions o;
    o.headless = true;
    o.dataDir = folder;
    o.scene = "Soldier";
    o.autoplay = true;
    o.seeded = true;
    o.seed = 3;
    o.fixedDt = kDt;
    std::string error;
    if (!StartGame(o, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Nothing here reads back the plays the headless audio would remember.
    if (auto* audio = dynamic_cast<HeadlessAudio*>(&AudioService::Get())) audio->SetRecording(false);
    for (int i = 0; i < kWarmUpFrames; ++i) Loop::RunFrame(kDt);

    BenchSummary::RoundRow row;
    for (auto _ : state) {
        uint64_t steadyAllocs = 0;
        int steadyFrames = 0, sinceLoad = kSettleFramesAfterLoad;
        uint64_t scene = Scenes::GetActiveScene() ? Scenes::GetActiveScene()->handle() : 0;
        const auto start = Clock::now();
        for (int i = 0; i < kTimedFrames; ++i) {
            const bool steadySoFar = sinceLoad >= kSettleFramesAfterLoad;
            const bool watching = steadySoFar && WatchFrom() >= 0 && steadyFrames >= WatchFrom();
            BenchAlloc::SetWatch(watching);
            const uint64_t before = BenchAlloc::Count();
            Loop::RunFrame(kDt);
            const uint64_t allocs = BenchAlloc::Count() - before;
            BenchAlloc::SetWatch(false);
            const uint64_t now = Scenes::GetActiveScene() ? Scenes::GetActiveScene()->handle() : 0;
            if (now != scene) {
                scene = now;
                sinceLoad = 0;
                ++row.sceneLoads;
            } else if (++sinceLoad > kSettleFramesAfterLoad) {
                steadyAllocs += allocs;
                ++steadyFrames;
                if (watching) ragwalk_round_frame_end(i, 1);
                continue;
            }
            if (watching) ragwalk_round_frame_end(i, 0);
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        row.simPerWall = wall > 0 ? kTimedFrames * kDt / wall : 0.0;
        row.steadyFrames = steadyFrames;
        row.stepAllocs = steadyFrames > 0 ? static_cast<double>(steadyAllocs) / steadyFrames : 0.0;
        state.SetIterationTime(wall);
    }
    state.counters["sim_s_per_s"] = row.simPerWall;
    state.counters["allocs_per_step"] = row.stepAllocs;
    BenchSummary::SetRound(row);
    StopGame();
    Files::SetDataDir({});
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_AutoplayRound)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace
