#include "characters/enemies/enemy_spawner.h"

#include "characters/body/character.h"
#include "characters/enemies/dropping_mob.h"
#include "core/flow/game_events.h"
#include "platform/assets.h"
#include "platform/base/format.h"
#include "platform/log.h"
#include "platform/time.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/gun_audio_config.h"
#include "weapons/guns/gun_effect_config.h"
#include "weapons/guns/hitscan.h"
#include "weapons/guns/interactable.h"
#include "weapons/guns/weapon_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace {
constexpr float kGunDespawnerDelay = 0.1f;

// The spawn line is written into text kept from the program's start, as enemies spawn in play.
std::string MakeLine() {
    std::string line;
    line.reserve(256);
    return line;
}
std::string g_spawnLine = MakeLine();

bool HasDroppingMob(GameObject& root) { return root.GetComponentInChildren<DroppingMob>(true) != nullptr; }

const std::string* StringField(const nlohmann::json& component, const char* key) {
    auto it = component.find(key);
    return it != component.end() && it->is_string() && !it->get_ref<const std::string&>().empty()
               ? &it->get_ref<const std::string&>()
               : nullptr;
}

// What one enemy made from a template listens to in play: each brain follows the player and the
// round's end, a flyer the round's end.
struct EnemyListeners {
    std::size_t brains = 0, flyers = 0;
};

// What an enemy reads as it starts, decides and shoots for the first time (its skins, its
// brain's behaviour, its gun's stats, effects and sounds), read with its template while the
// scene loads rather than in the middle of play. Templates it holds (its gun) are read through.
// Returns what the enemy will listen to.
EnemyListeners ReadAheadFor(const Template& tmpl, int depth = 0) {
    EnemyListeners listeners;
    if (depth > 8 || !tmpl.objects.is_array()) return listeners;
    auto asset = [](const std::string* name) {
        if (name) (void)Assets::GetAsset(*name);
    };
    for (const auto& object : tmpl.objects) {
        if (!object.is_object()) continue;
        if (const std::string* held = StringField(object, "template"))
            if (const Template* t = Assets::GetTemplate(*held)) {
                const EnemyListeners nested = ReadAheadFor(*t, depth + 1);
                listeners.brains += nested.brains;
                listeners.flyers += nested.flyers;
            }
        auto components = object.find("components");
        if (components == object.end() || !components->is_array()) continue;
        for (const auto& c : *components) {
            const std::string* type = c.is_object() ? StringField(c, "type") : nullptr;
            if (!type) continue;
            if (*type == "Character") {
                asset(StringField(c, "AIBehavior"));
                asset(StringField(c, "Skin"));
                if (auto skins = c.find("randomSkins"); skins != c.end() && skins->is_array())
                    for (const auto& skin : *skins)
                        if (skin.is_string()) asset(&skin.get_ref<const std::string&>());
            } else if (*type == "AIBrain") {
                asset(StringField(c, "Behavior"));
                ++listeners.brains;
            } else if (*type == "FlyingMob") {
                ++listeners.flyers;
            } else if (*type == "Gun") {
                auto named = [&c](const char* key) {
                    const std::string* name = StringField(c, key);
                    return name ? *name : std::string();
                };
                Gun::ReadAhead({named("Stats")}, {named("EffectConfig")}, {named("ImpactConfig")},
                               {named("AudioConfig")}, {named("MagPrefab")}, {named("ShellPrefab")});
            }
        }
    }
    return listeners;
}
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
    // The template is read while the scene loads, with what its enemies read first: a spawner
    // switched on mid-round then spawns without reading and parsing files during play.
    // Its enemies' storage is kept ready too: one alive at a time (and the next made as the last
    // corpse goes), or a few on an interval.
    std::size_t roundEndListeners = 0;
    if (const Template* t = _enemyPrefab.Get()) {
        const EnemyListeners listeners = ReadAheadFor(*t);
        const std::size_t copies = _onlySpawnOneAtATime ? 2 : 6;
        // Its enemies subscribe as they come alive, in play.
        PlayerManager::OnPlayerSpawned().KeepRoomFor(copies * listeners.brains);
        PlayerManager::OnPlayerDespawned().KeepRoomFor(copies * listeners.brains);
        roundEndListeners = copies * (listeners.brains + listeners.flyers);
        Assets::KeepRoomFor(*t, copies);
        // A dropped gun lies for _gunDespawnTime while the next enemies come, one a cycle at most:
        // its outline is alive beside theirs.
        const float cycle = _onlySpawnOneAtATime ? _respawnDelay : _spawnInterval;
        const float dropped = cycle > 0.f ? std::ceil(std::max(_gunDespawnTime, 0.f) / cycle) : 0.f;
        Outline::KeepRoomFor(*t, copies + static_cast<std::size_t>(std::min(dropped, 16.f)));
    }
    // Followed from now on (a switch on reads the player afresh), so the timeline switching the
    // spawner on and off subscribes nothing in play. The round's end stops its loop; before the
    // first switch on there is none to stop.
    _onPlayerSpawned = PlayerManager::OnPlayerSpawned().Subscribe([this](Character* p) { _player = p; });
    _onPlayerDespawned = PlayerManager::OnPlayerDespawned().Subscribe([this](Character*) { _player = nullptr; });
    _onPlayerDied = GameEvents::PlayerDied().Subscribe([this] { EndRoutine(); });
    _onLevelComplete = GameEvents::LevelComplete().Subscribe([this] { EndRoutine(); });
    GameEvents::LevelComplete().KeepRoomFor(roundEndListeners);
}

void EnemySpawner::OnEnable() {
    _player = PlayerManager::Player();
    StartRoutine(_onlySpawnOneAtATime ? SingleLoop() : IntervalLoop());
}

void EnemySpawner::OnDisable() { StopAllRoutines(); }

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
        const Vec3 at = Vec3(transform().position());
        const Vec3 enemyAt = Vec3(go->transform().position());
        const Vec2 torso = lower ? lower->position() : Vec2{};
        FormatInto(g_spawnLine,
                   "[DroppingMobDebug] Spawned {0} Time={1:0.00}s Spawner={2} SpawnerPosition=({3:0.00}, {4:0.00}, "
                   "{5:0.00}) EnemyPosition=({6:0.00}, {7:0.00}, {8:0.00}) LowerTorso=({9:0.00}, {10:0.00})",
                   go->name, Time::time(), name(), at.x, at.y, at.z, enemyAt.x, enemyAt.y, enemyAt.z, torso.x, torso.y);
        Log::Info(g_spawnLine);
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
    if (GameObject* g = object.Get()) {
        // Wounds and shots stuck in the corpse are the pool's: kept, the next hits reuse them.
        if (const Character* c = enemy.Get()) BulletImpact::HandBack(*c, g->transform());
        Destroy(g);
    }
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
