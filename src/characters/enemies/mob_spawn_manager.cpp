#include "characters/enemies/mob_spawn_manager.h"

#include "characters/body/character.h"
#include "characters/enemies/enemy_spawner.h"
#include "core/flow/game_events.h"
#include "platform/time.h"
#include "weapons/guns/combat_tally.h"

#include <algorithm>

void MobSpawner::Inspect(Fields& f) {
    f("spawner", spawner);
    f("startTime", startTime);
    f("stopTime", stopTime);
}

void MobSpawnManager::Inspect(Fields& f) {
    SingletonOf<MobSpawnManager>::Inspect(f);
    f("spawners", spawners);
}

namespace {
// Living enemies the registry keeps room for from the scene's load: spawns in play add none.
constexpr size_t kAliveRoom = 64;
}  // namespace

void MobSpawnManager::OnAwake() {
    _alive.reserve(kAliveRoom);
    // Enemies of the same load run their creation step first, and one that found no manager
    // (none yet, or the lookup closed while the previous session quit) joins now.
    for (Character* c : FindObjectsOfType<Character>())
        if (!c->IsPlayer && c->IsConscious) RegisterMob(c);
}

void MobSpawnManager::OnStart() {
    _onGameStart = GameEvents::GameStart().Subscribe([this] { Spawn(); });
    _onLevelComplete = GameEvents::LevelComplete().Subscribe([this] { StopSpawning(); });
}

void MobSpawnManager::Spawn() {
    StopSpawning();
    isSpawning = true;
    _elapsed = 0.f;
    spawnRoutine = StartRoutine(Timeline());
}

void MobSpawnManager::StopSpawning() {
    isSpawning = false;
    StopRoutine(spawnRoutine);
    spawnRoutine = {};
    for (MobSpawner& e : spawners)
        if (EnemySpawner* s = e.spawner.Get()) s->SetEnabled(false);
}

Routine MobSpawnManager::Timeline() {
    // The first step runs in the frame of the call, so an entry starting at 0 is on at once.
    while (isSpawning) {
        _elapsed += Time::deltaTime();
        for (MobSpawner& e : spawners) {
            EnemySpawner* s = e.spawner.Get();
            if (!s) continue;
            if (_elapsed > e.stopTime) s->SetEnabled(false);
            else if (_elapsed > e.startTime && !s->enabled()) s->SetEnabled(true);
        }
        co_await wait::frames{1};
    }
}

void MobSpawnManager::RegisterMob(Character* mob) {
    if (!mob) return;
    for (auto& e : _alive)
        if (e.mob.Get() == mob) return;
    Entry e;
    e.mob = mob;
    e.onDie = mob->onDie.Subscribe([this, mob] {
        CombatTally::NoteKill();
        Forget(mob);
    });
    _alive.push_back(std::move(e));
    onMobSpawned.Invoke(mob);
}

void MobSpawnManager::Forget(const Character* mob) {
    std::erase_if(_alive, [mob](const Entry& e) { return e.mob.Get() == mob || !e.mob; });
}

std::vector<Character*> MobSpawnManager::GetAliveEnemies() {
    std::erase_if(_alive, [](const Entry& e) {
        const Character* c = e.mob.Get();
        return !c || c->IsDead;
    });
    std::vector<Character*> out;
    out.reserve(_alive.size());
    for (auto& e : _alive) out.push_back(e.mob.Get());
    return out;
}
