#include "characters/world/object_pool_manager.h"

#include "characters/body/character.h"
#include "platform/assets.h"
#include "platform/base/random.h"
#include "platform/fields.h"
#include "platform/log.h"

#include <algorithm>

std::map<std::string, PooledObjectInfo>& ObjectPoolManager::ObjectPools() {
    static std::map<std::string, PooledObjectInfo> pools;
    return pools;
}

std::map<std::string, ObjectPoolManager::Planned, std::less<>>& ObjectPoolManager::MadeThisScene() {
    static std::map<std::string, Planned, std::less<>> made;
    return made;
}

std::map<std::string, ObjectPoolManager::Planned, std::less<>>& ObjectPoolManager::Plan() {
    static std::map<std::string, Planned, std::less<>> plan;
    return plan;
}

void ObjectPoolManager::FoldIntoPlan() {
    // A bound on what one scene may make ahead, whatever an earlier one ran into.
    constexpr size_t kMostAhead = 1024;
    for (const auto& [name, made] : MadeThisScene()) {
        Planned& p = Plan()[name];
        p.count = std::min(kMostAhead, std::max(p.count, made.count));
        p.poolType = made.poolType;
    }
    MadeThisScene().clear();
}

size_t ObjectPoolManager::PlannedCount(const std::string& templateName) {
    auto it = Plan().find(templateName);
    return it == Plan().end() ? 0 : it->second.count;
}

void ObjectPoolManager::ForgetPlan() {
    Plan().clear();
    MadeThisScene().clear();
}

void ObjectPoolManager::OnCreate() {
    FoldIntoPlan();
    ObjectPools().clear();
    GameObject* root = CreateGameObject("Pooled Objects");
    _objectPoolEmptyHolder = root;
    auto holder = [root](const char* name) {
        GameObject* go = CreateGameObject(name);
        go->transform().SetParent(&root->transform(), true);
        return Ref<GameObject>(go);
    };
    _soundPlayersEmpty = holder("Sound Players");
    _projectilesEmpty = holder("Projectiles");
    _effectsEmpty = holder("Effects");
    _casingsEmpty = holder("Casings");
    _genericEmpty = holder("Generic");
}

namespace {
// Particle systems step in the order they were made, each drawing its randomness in turn: one
// made ahead would step earlier than one made at its first use, and the play would differ.
bool HasParticles(const Template& t) {
    if (!t.objects.is_array()) return false;
    for (const auto& object : t.objects) {
        if (!object.is_object()) continue;
        auto components = object.find("components");
        if (components == object.end() || !components->is_array()) continue;
        for (const auto& c : *components)
            if (c.is_object() && c.value("type", std::string()) == "ParticleSystem") return true;
    }
    return false;
}
}  // namespace

void ObjectPoolManager::OnStart() {
    // The effects earlier scenes needed are made now, while the scene starts, rather than in play.
    for (const auto& [name, planned] : Plan()) {
        if (planned.poolType != PoolType::Effect) continue;
        if (const Template* t = Assets::GetTemplate(name); t && !HasParticles(*t)) Prewarm(*t, planned.count, planned.poolType);
    }
}

void ObjectPoolManager::OnDestroy() {
    // The instances die with the scene; nothing of it may be handed out in the next one.
    ObjectPools().clear();
    FoldIntoPlan();
}

GameObject* ObjectPoolManager::GetParentForType(PoolType poolType) {
    switch (poolType) {
        case PoolType::None: return _genericEmpty.Get();
        case PoolType::SoundPlayer: return _soundPlayersEmpty.Get();
        case PoolType::Projectile: return _projectilesEmpty.Get();
        case PoolType::Effect: return _effectsEmpty.Get();
        case PoolType::Casing: return _casingsEmpty.Get();
        default: return nullptr;
    }
}

Transform* ObjectPoolManager::GetPoolParent(PoolType poolType) {
    GameObject* go = GetParentForType(poolType);
    return go ? &go->transform() : nullptr;
}

size_t ObjectPoolManager::IdleCount(const std::string& name) {
    auto it = ObjectPools().find(name);
    if (it == ObjectPools().end()) return 0;
    size_t n = 0;
    for (auto& r : it->second.inactiveObjects) n += r ? 1 : 0;
    return n;
}

GameObject* ObjectPoolManager::SpawnObject(const Template& tmpl, Vec2 pos, float rot, PoolType poolType) {
    // The template's root name is what instances bear (and what the pool knows them by). Read in
    // place: a spawn from a warm pool allocates nothing.
    const std::string* name = &tmpl.name;
    if (tmpl.objects.is_array() && !tmpl.objects.empty() && tmpl.objects[0].is_object()) {
        const auto& root = tmpl.objects[0];
        if (auto it = root.find("name"); it != root.end() && it->is_string()) name = it->get_ptr<const std::string*>();
    }
    auto& pools = ObjectPools();
    auto found = pools.find(*name);
    PooledObjectInfo& info = found != pools.end() ? found->second : pools[*name];
    while (!info.inactiveObjects.empty()) {
        GameObject* go = info.inactiveObjects.back().Get();
        info.inactiveObjects.pop_back();
        if (!go) continue;  // destroyed while it waited
        Character::RestoreLayerOutsideCorpse(*go);
        go->transform().SetPosition(pos);
        go->transform().SetRotation(rot);
        go->SetActive(true);
        return go;
    }
    GameObject* go = Assets::Instantiate(tmpl, pos, rot);
    if (!go) return nullptr;
    // Every instance may come back at once: a return then never grows the idle list.
    if (++info.made > info.inactiveObjects.capacity()) info.inactiveObjects.reserve(std::max<size_t>(64, info.made * 2));
    if (poolType == PoolType::Effect) {
        Planned& made = MadeThisScene()[tmpl.name];
        ++made.count;
        made.poolType = poolType;
    }
    go->name = *name;
    if (poolType != PoolType::Unparented)
        if (Transform* parent = GetPoolParent(poolType)) go->transform().SetParent(parent, true);
    return go;
}

void ObjectPoolManager::ReturnObjectToPool(GameObject* obj) {
    if (!obj || !obj->IsAlive()) return;
    auto it = ObjectPools().find(obj->name);
    if (it == ObjectPools().end()) {
        Log::Warning("Trying to release an object that is not managed by the pool: {}. Destroying instead.", obj->name);
        Destroy(obj);
        return;
    }
    auto& stack = it->second.inactiveObjects;
    // A second return of the same instance would let two callers share it.
    for (auto& r : stack)
        if (r.Get() == obj) return;
    obj->SetActive(false);
    // Idle counts climb to new highs only now and then: a few large steps rather than many small.
    if (stack.size() == stack.capacity()) stack.reserve(std::max<size_t>(64, stack.size() * 2));
    stack.push_back(obj);
}

void ObjectPoolManager::Prewarm(const Template& tmpl, size_t idle, PoolType poolType) {
    // Taking out as many as wanted (the idle ones first) and handing them all back leaves that
    // many idle, however many there were. What the instances draw as they are made is put back,
    // so making them ahead leaves the game's randomness as it was.
    const std::mt19937 randomness = Random::Engine();
    std::vector<GameObject*> out;
    out.reserve(idle);
    for (size_t i = 0; i < idle; ++i)
        if (GameObject* go = SpawnObject(tmpl, {}, 0.f, poolType)) out.push_back(go);
    for (GameObject* go : out) ReturnObjectToPool(go);
    Random::Engine() = randomness;
}

void ReturnToPool::Inspect(Fields& f) { f("_disableDelay", _disableDelay); }

void ReturnToPool::OnEnable() { StartRoutine(ReturnLater()); }

Routine ReturnToPool::ReturnLater() {
    co_await wait::seconds{_disableDelay};
    ObjectPoolManager::ReturnObjectToPool(&gameObject());
    StopAllRoutines();
}
