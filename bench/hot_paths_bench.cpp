// Hot paths: ray queries against a populated world, big-number formatting, the save record.
#include "crowd_scene.h"

#include "core/save/persistent_data.h"
#include "core/save/save_file_format.h"
#include "core/util/utils.h"
#include "platform/base/bigint.h"
#include "platform/loop.h"
#include "platform/physics/physics.h"
#include "platform/base/random.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
// Times ray queries, number formatting and the save codec with Google Benchmark. The ray
// benchmarks share one path: settle a walking crowd in the engine world, draw a fixed set of rays,
// cycle through them in the timed loop, then tear the world down. Setup stays outside that loop,
// so it doesn't count. The formatting and save benchmarks build no crowd; encode and decode work
// on the same synthetic record, so their results can be set side by side.
constexpr int kRayCrowd = 50;
constexpr int kRays = 256;

struct Ray {
    Vec2 origin, direction;
    float distance;
};

// Rays through the crowd: downward ground probes, horizontal sight lines and slanted shots.
std::vector<Ray> MakeRays(float halfWidth) {
    // The fixed seed gives every benchmark the same rays, so masks and query forms are compared on
    // equal work. The braced lists below evaluate left to right, which also fixes the order of the
    // draws; an extra draw in one case would change the rays after it.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> x(-halfWidth, halfWidth), y(0.2f, 2.f), u(-1.f, 1.f);
    std::vector<Ray> rays;
    for (int i = 0; i < kRays; ++i) {
        switch (i % 3) {
            case 0: rays.push_back({{x(rng), y(rng)}, {0.f, -1.f}, 3.f}); break;
            case 1: rays.push_back({{x(rng), y(rng)}, {u(rng) < 0 ? -1.f : 1.f, 0.f}, 20.f}); break;
            default: rays.push_back({{x(rng), 3.f}, {u(rng), -1.f}, 10.f}); break;
        }
    }
    return rays;
}

// Leaves 50 characters walking right after 30 frames of 0.02 s, or 0.6 s of game time. The crowd
// stays in the engine world after the local vector is gone, so each caller has to end with
// TearDown.
void SettleCrowd() {
    auto crowd = BenchCrowd::Build(kRayCrowd);
    BenchCrowd::Steer(crowd, 1.f);
    for (int i = 0; i < 30; ++i) Loop::RunFrame(0.02f);
}

void BM_RaycastFirstHit(benchmark::State& state) {
    SettleCrowd();
    const auto rays = MakeRays(kRayCrowd * 0.75f);
    const LayerMask mask = state.range(0) ? LayerMask::GetMask({"Ground"}) : LayerMask::All();
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ % rays.size()];
        RaycastHit2D hit = Physics2D::Raycast(r.origin, r.direction, r.distance, mask);
        benchmark::DoNotOptimize(hit);
        hits += hit.collider ? 1 : 0;
    }
    // The library picks the iteration count, so hits are reported as a share of it. Without the
    // casts the integer division would leave only 0 or 1.
    state.counters["hit_fraction"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetLabel(state.range(0) ? "ground mask" : "all layers");
    BenchCrowd::TearDown();
}
BENCHMARK(BM_RaycastFirstHit)->Arg(0)->Arg(1);

// The ground probes' forms of the same ray: 0 = Raycast, 1 = RaycastPoint, 2 = RaycastAny.
void BM_GroundProbe(benchmark::State& state) {
    SettleCrowd();
    const auto rays = MakeRays(kRayCrowd * 0.75f);
    const LayerMask ground = LayerMask::GetMask({"Ground"});
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ % rays.size()];
        bool hit = false;
        if (state.range(0) == 0) {
            hit = static_cast<bool>(Physics2D::Raycast(r.origin, r.direction, r.distance, ground));
        } else if (state.range(0) == 1) {
            RayPoint p;
            hit = Physics2D::RaycastPoint(r.origin, r.direction, r.distance, ground, p);
            benchmark::DoNotOptimize(p);
        } else {
            hit = Physics2D::RaycastAny(r.origin, r.direction, r.distance, ground);
        }
        hits += hit ? 1 : 0;
    }
    state.counters["hit_fraction"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    // Indexed by the benchmark argument: another Arg needs a label here as well as a branch above.
    const char* labels[] = {"Raycast", "RaycastPoint", "RaycastAny"};
    state.SetLabel(labels[state.range(0)]);
    BenchCrowd::TearDown();
}
BENCHMARK(BM_GroundProbe)->Arg(0)->Arg(1)->Arg(2);

void BM_RaycastAll(benchmark::State& state) {
    SettleCrowd();
    const auto rays = MakeRays(kRayCrowd * 0.75f);
    std::vector<RaycastHit2D> results;
    // Room for 64 hits is made before timing and the vector is reused, so growing it from empty
    // doesn't enter the measurement.
    results.reserve(64);
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ % rays.size()];
        hits += Physics2D::RaycastAll(r.origin, r.direction, r.distance, LayerMask::All(), results);
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["hits_per_ray"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    BenchCrowd::TearDown();
}
BENCHMARK(BM_RaycastAll);

void BM_FormatNumber(benchmark::State& state) {
    const int digits = static_cast<int>(state.range(0));
    // With 10 this gives 7 * 10^9 + 123456789 = 7123456789; the addend keeps the low digits from
    // being all zeros.
    const BigInteger value = BigInteger::Pow(BigInteger(10), digits - 1) * BigInteger(7) + BigInteger(123456789);
    for (auto _ : state) {
        std::string s = Utils::FormatNumber(value);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetLabel(std::to_string(digits) + " digits");
}
BENCHMARK(BM_FormatNumber)->Arg(4)->Arg(10)->Arg(20)->Arg(40)->Arg(100);

PersistentData FullRecord() {
    PersistentData d;
    d.hasShownRatePrompt = true;
    d.coinsAmountBigIntegerObservedValue =
        std::make_shared<BigIntegerObservedValue>(BigInteger::Pow(BigInteger(10), 40) * BigInteger(3));
    d.weaponShardStates = std::make_shared<ShardStateList>();
    for (int i = 0; i < 64; ++i) {
        auto s = std::make_shared<ShardState>();
        s->itemId = "weapon_" + std::to_string(i);
        s->unlocked = i % 3 == 0;
        s->collectedShards = std::vector<bool>(8, false);
        // Alternates the flags: item 0 has 0, 2, 4 and 6 set, item 1 has 1, 3, 5 and 7. The
        // eight-element vector has to be assigned first, since this writes into it by index.
        for (int k = 0; k < 8; ++k) (*s->collectedShards)[static_cast<size_t>(k)] = (i + k) % 2 == 0;
        d.weaponShardStates->Add(std::move(s));
    }
    d.weaponShardMigrationVersion = 2;
    return d;
}

void BM_SaveEncode(benchmark::State& state) {
    const PersistentData d = FullRecord();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = SaveFileFormat::Encode(d);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveEncode);

void BM_SaveDecode(benchmark::State& state) {
    const std::string bytes = SaveFileFormat::Encode(FullRecord());
    std::string error;
    for (auto _ : state) {
        // A fresh target each time keeps one pass from building on the last; its construction and
        // destruction are timed too.
        SaveFileFormat::Decoded out;
        const bool ok = SaveFileFormat::Decode(bytes, out, error);
        if (!ok) {
            // SkipWithError doesn't leave the loop by itself, so the break is needed.
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(out.data.weaponShardMigrationVersion);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_SaveDecode);
}  // namespace
