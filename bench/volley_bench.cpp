// Volley: 30 held guns each firing one shot every fixed step into a standing crowd, with the
// tracers, muzzle effects, casings, impacts, wounds and blood that follow. The shots are timed
// apart from the frame that carries their rays on; both count allocations.
#include "alloc_counter.h"
#include "bench_summary.h"
#include "crowd_scene.h"

#include "characters/body/character.h"
#include "characters/body/character_health.h"
#include "characters/world/audio_manager.h"
#include "characters/world/object_pool_manager.h"
#include "characters/world/splat_manager.h"
#include "platform/assets.h"
#include "platform/audio/audio.h"
#include "platform/base/random.h"
#include "platform/loop.h"
#include "platform/physics/physics.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/weapon_manager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

constexpr float kDt = 0.02f;
constexpr int kGuns = 30;
constexpr int kTargets = 50;
// Long enough for every pooled effect, casing and tracer to have come back at least once.
constexpr int kWarmUpFrames = 600;
constexpr int kTimedFrames = 300;

// RAGWALK_VOLLEY_WATCH arms the allocation breakpoint (ragwalk_bench_alloc_hit) over the timed
// shots and frames, to find under gdb what still allocates.
// "shots" arms it over the shots only.
bool Watch(bool shot) {
    static const char* const env = std::getenv("RAGWALK_VOLLEY_WATCH");
    return env && (shot || std::string_view(env) != "shots");
}

// Self-cycling rifles and a pump gun with its pellets.
const char* const kVolleyGuns[] = {"apocalypse_assault_rifle", "soldier_machine_gun", "alien_energy_rifle",
                                   "farm_pump_shotgun", "arctic_scoped_rifle"};

void BM_GunVolley(benchmark::State& state) {
    Random::Seed(11);
    std::vector<Character*> everyone = BenchCrowd::Build(kGuns + kTargets);
    if (static_cast<int>(everyone.size()) != kGuns + kTargets) {
        state.SkipWithError("could not spawn the crowd");
        BenchCrowd::TearDown();
        return;
    }
    // Nothing here reads back the plays the headless audio would remember.
    if (auto* audio = dynamic_cast<HeadlessAudio*>(&AudioService::Get())) audio->SetRecording(false);
    GameObject* services = CreateGameObject("World Services");
    services->AddComponent<ObjectPoolManager>();
    services->AddComponent<AudioManager>()->_soundPlayerPrefab.name = "world/sound_player";
    SplatManager* splats = services->AddComponent<SplatManager>();
    splats->_splatPrefab.name = "effects/splat";
    // Nobody falls, so the world stays the same shot after shot.
    for (Character* c : everyone)
        if (c->Health) c->Health->SetMaxHealth(1e12f);
    std::sort(everyone.begin(), everyone.end(), [](Character* a, Character* b) {
        return a->LowerTorso.transform()->position().x < b->LowerTorso.transform()->position().x;
    });
    // The leftmost are the shooters, gathered on one spot (characters pass through one another)
    // behind their muzzles, aiming right down the line of the others at chest height.
    const float firingLine = everyone.front()->LowerTorso.transform()->position().x;
    for (int i = 1; i < kGuns; ++i) {
        Character* c = everyone[static_cast<size_t>(i)];
        const float dx = firingLine - c->LowerTorso.transform()->position().x;
        for (Rigidbody2D* rb : c->gameObject().GetComponentsInChildren<Rigidbody2D>()) rb->SetPosition(rb->position() + Vec2{dx, 0.f});
    }
    std::vector<Gun*> guns;
    for (int i = 0; i < kGuns; ++i) {
        Character* c = everyone[static_cast<size_t>(i)];
        const Template* t = Assets::GetTemplate(std::string("weapons/") + kVolleyGuns[i % std::size(kVolleyGuns)]);
        GameObject* go = t ? Assets::Instantiate(*t, c->LowerTorso.transform()->position() + Vec2{1.f, 1.f}) : nullptr;
        Gun* g = go ? go->GetComponent<Gun>() : nullptr;
        if (!g || !c->WeaponManager) {
            state.SkipWithError("could not arm a shooter");
            BenchCrowd::TearDown();
            return;
        }
        c->WeaponManager->EquipWeapon(g);
        guns.push_back(g);
    }
    auto aim = [&] {
        for (int i = 0; i < kGuns; ++i) {
            Character* c = everyone[static_cast<size_t>(i)];
            c->AimMode = AimMode::WorldPoint;
            const Vec2 p = c->LowerTorso.transform()->position();
            c->AimWorldPoint = {p.x + 20.f, p.y + 0.6f};
        }
    };
    int shots = 0;
    double shotSeconds = 0;
    uint64_t shotAllocs = 0;
    // One shot from every gun, as a trigger would, loaded and chambered each time.
    auto volley = [&](bool timed) {
        for (Gun* g : guns) {
            g->CurrentLoadedAmmo = g->stats().MaxLoadedAmmo;
            g->IsCycled = true;
            const uint64_t a0 = BenchAlloc::Count();
            BenchAlloc::SetWatch(timed && Watch(true));
            const auto t0 = Clock::now();
            g->Shoot();
            const auto t1 = Clock::now();
            BenchAlloc::SetWatch(false);
            if (!timed) continue;
            shotAllocs += BenchAlloc::Count() - a0;
            shotSeconds += std::chrono::duration<double>(t1 - t0).count();
            shots += g->stats().ProjectilesPerShot > 0 ? 1 : 0;
        }
    };
    // Wounds (at most 16 on a character) and splats (at most the manager's cap) fill their caps
    // only slowly as the crowd is knocked about: made ahead, as a level would at load.
    if (const Template* w = Assets::GetTemplate("effects/wound")) ObjectPoolManager::Prewarm(*w, 16 * (kGuns + kTargets), PoolType::Effect);
    if (const Template* s = splats->_splatPrefab.Get()) ObjectPoolManager::Prewarm(*s, static_cast<size_t>(splats->_maxSplats), PoolType::Effect);
    // Sound players: 30 guns' shots, casings and impacts keep every voice busy, and the world
    // sounds never use more players than they have voices.
    if (const Template* p = Assets::GetTemplate("world/sound_player"))
        ObjectPoolManager::Prewarm(*p, AudioManager::kMaxVoices, PoolType::SoundPlayer);
    aim();
    for (int i = 0; i < 30; ++i) Loop::RunFrame(kDt);  // stand up and take aim
    for (int i = 0; i < kWarmUpFrames; ++i) {
        aim();
        volley(false);
        Loop::RunFrame(kDt);
    }

    double frameSeconds = 0;
    uint64_t frameAllocs = 0;
    int frames = 0;
    for (auto _ : state) {
        aim();
        volley(true);
        const uint64_t a0 = BenchAlloc::Count();
        BenchAlloc::SetWatch(Watch(false));
        const auto t0 = Clock::now();
        Loop::RunFrame(kDt);
        BenchAlloc::SetWatch(false);
        frameSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        frameAllocs += BenchAlloc::Count() - a0;
        ++frames;
    }
    BenchSummary::VolleyRow row;
    row.guns = kGuns;
    row.targets = kTargets;
    row.shots = shots;
    row.shotUs = shots ? shotSeconds * 1e6 / shots : 0;
    row.frameUs = frames ? frameSeconds * 1e6 / frames : 0;
    row.shotAllocs = shots ? static_cast<double>(shotAllocs) / shots : 0;
    row.frameAllocsPerShot = shots ? static_cast<double>(frameAllocs) / shots : 0;
    BenchSummary::SetVolley(row);
    state.counters["us_per_shot"] = row.shotUs;
    state.counters["frame_us"] = row.frameUs;
    state.counters["allocs_per_shot"] = row.shotAllocs;
    state.counters["frame_allocs_per_shot"] = row.frameAllocsPerShot;
    if (HeadlessAudio* audio = AudioService::Headless()) audio->SetRecording(true);
    BenchCrowd::TearDown();
}
BENCHMARK(BM_GunVolley)->Iterations(kTimedFrames)->Unit(benchmark::kMicrosecond);
}  // namespace
