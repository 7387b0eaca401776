#include "characters/enemies/enemy_spawner.h"

#include "characters/body/character.h"
#include "characters/enemies/dropping_mob.h"
#include "core/flow/game_events.h"
#include "platform/assets.h"
#include "platform/base/format.h"
#include "platform/log.h"
#include "platform/time.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/weapon_manager.h"

#include <limits>
#include <string>

namespace {
constexpr float kGunDespawnerDelay = 0.1f;

std::string Vec3Text(Vec3 v) { return Format("({0:0.00}, {1:0.00}, {2:0.00})", v.x, v.y, v.z); }
std::string Vec2Text(Vec2 v) { return Format("({0:0.00}, {1:0.00})", v.x, v.y); }

bool HasDroppingMob(GameObject& root) { return root.GetComponentInChildren<DroppingMob>(true) != nullptr; }
}  // namespace

void EnemySpawner::Inspect(Fields& f) {
    f("_enemyPrefab", _enemyPrefab);
    f("_respawnDelay", _respawnDelay);
    f("_onlySpawnOneAtATime", _onlySpawnOneAtATime);
    f("_spawnInterval", _spawnInterval);
    f("_minSpawnDistance", _minSpawnDistance);
    f("_gunDespawnTime", _gunDespawnTime);
}

void EnemySpawner::OnCreate() {
    // The template is read while the scene loads: a spawner switched on mid-round then spawns
    // without reading and parsing its file during play.
    // Its enemies' storage is kept ready too: one alive at a time (and the next made as the last
    // corpse goes), or a few on an interval.
    if (const Template* t = _enemyPrefab.Get()) Assets::KeepRoomFor(*t, _onlySpawnOneAtATime ? 2 : 6);
}

void EnemySpawner::OnStart() {
    _onPlayerDied = GameEvents::PlayerDied().Subscribe([this] { EndRoutine(); });
    _onLevelComplete = GameEvents::LevelComplete().Subscribe([this] { EndRoutine(); });
}

void EnemySpawner::OnEnable() {
    _player = PlayerManager::Player();
    _onPlayerSpawned = PlayerManager::OnPlayerSpawned().Subscribe([this](Character* p) { _player = p; });
    _onPlayerDespawned = PlayerManager::OnPlayerDespawned().Subscribe([this](Character*) { _player = nullptr; });
    StartRoutine(_onlySpawnOneAtATime ? SingleLoop() : IntervalLoop());
}

void EnemySpawner::OnDisable() {
    _onPlayerSpawned.Reset();
    _onPlayerDespawned.Reset();
    StopAllRoutines();
}

void EnemySpawner::EndRoutine() { StopAllRoutines(); }

float EnemySpawner::DistanceToPlayer() const {
    const Character* p = _player.Get();
    const Transform* t = p ? p->LowerTorso.transform() : nullptr;
    if (!t) return std::numeric_limits<float>::infinity();
    return Vec2::Distance(transform().position(), t->position());
}

Routine EnemySpawner::SingleLoop() {
    // Without a template there is nothing to wait for: the loop would spin in one frame.
    if (!_enemyPrefab.Get()) {
        Log::Error(Format("EnemySpawner: '{0}' has no enemy template, nothing spawns.", name()));
        co_return;
    }
    for (;;) co_await SpawnEnemy();
}

Routine EnemySpawner::IntervalLoop() {
    if (!_enemyPrefab.Get()) {
        Log::Error(Format("EnemySpawner: '{0}' has no enemy template, nothing spawns.", name()));
        co_return;
    }
    co_await wait::seconds{_spawnInterval};
    for (;;) {
        if (DistanceToPlayer() >= _minSpawnDistance) StartRoutine(SpawnEnemy());
        co_await wait::seconds{_spawnInterval};
        // A zero interval still gives the frame back.
        if (_spawnInterval <= 0.f) co_await wait::frames{1};
    }
}

Routine EnemySpawner::SpawnEnemy() {
    const Template* tmpl = _enemyPrefab.Get();
    if (!tmpl) co_return;
    GameObject* go = Assets::Instantiate(*tmpl, transform().position(), transform().rotation());
    if (!go) co_return;
    Ref<GameObject> object = go;
    Ref<Character> enemy = go->GetComponentInChildren<Character>(true);

    if (HasDroppingMob(*go)) {
        const Character* c = enemy.Get();
        const Transform* lower = c ? c->LowerTorso.transform() : nullptr;
        // Each fragment's placeholders are its own values.
        Log::Info(Format("[DroppingMobDebug] Spawned {0} Time={1:0.00}s ", go->name, Time::time()) +
                  Format("Spawner={0} SpawnerPosition={1} ", name(), Vec3Text(Vec3(transform().position()))) +
                  Format("EnemyPosition={0} LowerTorso={1}", Vec3Text(Vec3(go->transform().position())),
                         Vec2Text(lower ? lower->position() : Vec2{})));
    }

    if (Character* c = enemy.Get()) {
        const WeaponManager* slot = c->WeaponManager.Get();
        if (Gun* gun = slot ? dynamic_cast<Gun*>(slot->Weapon.Get()) : nullptr)
            StartRoutine(GunDespawner(gun, enemy));
    }

    // A destroyed enemy is no longer conscious.
    co_await wait::until{[enemy] {
        const Character* c = enemy.Get();
        return !c || !c->IsConscious;
    }};
    co_await wait::seconds{_respawnDelay};
    while (DistanceToPlayer() < _minSpawnDistance) co_await wait::frames{1};
    if (GameObject* g = object.Get()) Destroy(g);
}

Routine EnemySpawner::GunDespawner(Ref<Gun> gun, Ref<Character> owner) {
    co_await wait::seconds{kGunDespawnerDelay};
    // A cleared corpse counts as dead.
    co_await wait::until{[gun, owner] {
        const Gun* g = gun.Get();
        const Character* o = owner.Get();
        return !g || g->IsDropped || !o || o->IsDead;
    }};
    if (!gun) co_return;
    float elapsed = 0.f;
    for (;;) {
        if (elapsed >= _gunDespawnTime) {
            if (Gun* g = gun.Get()) Destroy(&g->gameObject());
            co_return;
        }
        const Gun* g = gun.Get();
        if (!g || g->IsEquippedByPlayer()) co_return;
        elapsed += Time::deltaTime();
        co_await wait::frames{1};
    }
}
