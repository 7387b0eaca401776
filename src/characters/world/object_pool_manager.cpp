#include "characters/world/object_pool_manager.h"

#include "characters/body/character.h"
#include "platform/assets.h"
#include "platform/base/random.h"
#include "platform/creation_order.h"
#include "platform/fields.h"
#include "platform/log.h"

#include <algorithm>
#include <vector>

namespace {
// Entries a scene's end drops are kept with their nodes (and their keys' room), so a pool or a
// count first made in the middle of a later scene takes one rather than the heap.
template <class Map>
std::vector<typename Map::node_type>& SpareNodes() {
    static auto* spare = new std::vector<typename Map::node_type>();
    return *spare;
}

template <class Map, class Reset>
void DropAll(Map& map, Reset reset) {
    auto& spare = SpareNodes<Map>();
    while (!map.empty()) {
        auto node = map.extract(map.begin());
        reset(node.mapped());
        spare.push_back(std::move(node));
    }
}

// The entry for `name`, as operator[] makes it: a kept node whose key has room for the name
// (the smallest such) if there is one.
template <class Map>
typename Map::mapped_type& EntryFor(Map& map, const std::string& name) {
    if (auto found = map.find(name); found != map.end()) return found->second;
    auto& spare = SpareNodes<Map>();
    if (spare.empty()) return map[name];
    size_t best = spare.size() - 1;
    bool fits = false;
    for (size_t i = 0; i < spare.size(); ++i) {
        const size_t room = spare[i].key().capacity();
        if (room >= name.size() && (!fits || room < spare[best].key().capacity())) {
            best = i;
            fits = true;
        }
    }
    auto node = std::move(spare[best]);
    if (best + 1 != spare.size()) spare[best] = std::move(spare.back());
    spare.pop_back();
    node.key().assign(name);
    return map.insert(std::move(node)).position->second;
}

// Keeps `count` nodes whose keys have room for a long asset name ready, on top of what a scene's
// end left: a scene may spawn more kinds than the one before (another gun's shells).
constexpr size_t kKeptNodes = 16;
constexpr size_t kKeptKeyRoom = 63;
template <class Map, class Prepare>
void KeepSpareNodes(Prepare prepare) {
    auto& spare = SpareNodes<Map>();
    size_t roomy = 0;
    for (const auto& node : spare) roomy += node.key().capacity() >= kKeptKeyRoom;
    for (; roomy < kKeptNodes; ++roomy) {
        std::string key;
        key.reserve(kKeptKeyRoom);
        Map one;
        auto node = one.extract(one.emplace(std::move(key), typename Map::mapped_type{}).first);
        prepare(node.mapped());
        spare.push_back(std::move(node));
    }
}

// An idle list keeps its room for the next pool of the name.
void ResetPool(PooledObjectInfo& info) {
    auto idle = std::move(info.inactiveObjects);
    idle.clear();
    info = PooledObjectInfo{};
    info.inactiveObjects = std::move(idle);
}
}  // namespace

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

std::set<std::string, std::less<>>& ObjectPoolManager::DrawsWhenMade() {
    static std::set<std::string, std::less<>> names;
    return names;
}

std::set<std::string, std::less<>>& ObjectPoolManager::Expected() {
    static std::set<std::string, std::less<>> names;
    return names;
}

void ObjectPoolManager::Expect(const Template& tmpl) {
    // Named again by every gun of its kind, added once.
    if (Expected().find(tmpl.name) == Expected().end()) Expected().emplace(tmpl.name);
}

void ObjectPoolManager::FoldIntoPlan() {
    // A bound on what one scene may make ahead, whatever an earlier one ran into.
    constexpr size_t kMostAhead = 1024;
    for (const auto& [name, made] : MadeThisScene()) {
        Planned& p = Plan()[name];
        p.count = std::min(kMostAhead, std::max(p.count, made.count));
        p.effectCount = std::min(kMostAhead, std::max(p.effectCount, made.effectCount));
        p.poolType = made.poolType;
        p.asNew = made.asNew;
    }
    DropAll(MadeThisScene(), [](Planned& p) { p = Planned{}; });
}

size_t ObjectPoolManager::PlannedCount(const std::string& templateName) {
    auto it = Plan().find(templateName);
    const Template* t = it == Plan().end() ? nullptr : Assets::GetTemplate(templateName);
    return t ? AheadCount(*t, it->second) : 0;
}

void ObjectPoolManager::CountTaken(const std::string& templateName) {
    if (auto it = MadeThisScene().find(templateName); it != MadeThisScene().end()) ++it->second.count;
}

void ObjectPoolManager::CountMade(const std::string& templateName, PoolType poolType, bool asNew) {
    // As the making of a new one counts it (the instance was made this scene: its entry is there).
    auto it = MadeThisScene().find(templateName);
    Planned& made = it != MadeThisScene().end() ? it->second : EntryFor(MadeThisScene(), templateName);
    ++made.count;
    if (asNew) {
        made.poolType = PoolType::Casing;
        made.asNew = true;
        return;
    }
    if (poolType == PoolType::Effect) ++made.effectCount;
    if (made.poolType != PoolType::Effect) made.poolType = poolType;
}

bool ObjectPoolManager::MadeAtFirstUse(const std::string& templateName) { return DrawsWhenMade().count(templateName) > 0; }

void ObjectPoolManager::ForgetPlan() {
    Plan().clear();
    MadeThisScene().clear();
    DrawsWhenMade().clear();
    Expected().clear();
}

void ObjectPoolManager::OnCreate() {
    FoldIntoPlan();
    DropAll(ObjectPools(), ResetPool);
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
// What a template's objects hold that decides how it may be made ahead. Particle systems step in
// the order they were made, each drawing its randomness in turn, and draw in that order among
// equals: one made ahead must take the place of a new one when first handed out. Physics bodies
// keep their place in the physics world whatever is moved, so those are never made ahead.
struct Makeup {
    bool particles = false;
    bool physics = false;
};

Makeup MakeupOf(const Template& t) {
    Makeup m;
    if (!t.objects.is_array()) return m;
    for (const auto& object : t.objects) {
        if (!object.is_object()) continue;
        auto components = object.find("components");
        if (components == object.end() || !components->is_array()) continue;
        for (const auto& c : *components) {
            if (!c.is_object()) continue;
            auto type = c.find("type");
            if (type == c.end() || !type->is_string()) continue;
            const std::string& name = *type->get_ptr<const std::string*>();
            if (name == "ParticleSystem") m.particles = true;
            if (name.find("Rigidbody2D") != std::string::npos || name.find("Collider2D") != std::string::npos ||
                name.find("Joint2D") != std::string::npos)
                m.physics = true;
        }
    }
    return m;
}

// The name instances of a template bear, and the pool knows them by: its root object's name.
// Read in place, so a spawn from a warm pool allocates nothing.
const std::string& InstanceName(const Template& tmpl) {
    if (tmpl.objects.is_array() && !tmpl.objects.empty() && tmpl.objects[0].is_object()) {
        const auto& root = tmpl.objects[0];
        if (auto it = root.find("name"); it != root.end() && it->is_string()) return *it->get_ptr<const std::string*>();
    }
    return tmpl.name;
}

PooledObjectInfo& PoolNamed(std::map<std::string, PooledObjectInfo>& pools, const std::string& name) {
    return EntryFor(pools, name);
}

// How an instance sits under its holder once made: one taken back is put so again.
void NoteMadePose(PooledObjectInfo& info, GameObject& go, PoolType poolType) {
    const Transform& t = go.transform();
    info.poolType = poolType;
    info.madePosition = t.localPosition();
    info.madeRotation = t.localRotation();
    info.madeScale = t.localScale();
}
}  // namespace

size_t ObjectPoolManager::AheadCount(const Template& tmpl, const Planned& planned) {
    if (DrawsWhenMade().count(tmpl.name)) return 0;
    const Makeup m = MakeupOf(tmpl);
    // Effects without particles are made where they are made, as many as effects ever made.
    if (!planned.asNew && planned.poolType == PoolType::Effect && !m.particles) return planned.effectCount;
    if (m.physics && !planned.asNew) return 0;
    // Standing in for new ones, a few more than play ever took cost nothing in play.
    return planned.count == 0 ? 0 : planned.count + planned.count / 4 + 1;
}

void ObjectPoolManager::OnStart() {
    // The storage of every instance earlier scenes needed is kept first, with the room the scene's
    // spawners kept: one made ahead takes its own, not an enemy's. Play may take a few more than
    // any scene before, and those made only in play (bodies, or whose making draws) get theirs too.
    for (const auto& [name, planned] : Plan()) {
        const Template* t = Assets::GetTemplate(name);
        if (!t) continue;
        const size_t ahead = AheadCount(*t, planned);
        const size_t most = std::max(ahead, planned.count);
        if (most > 0) Assets::KeepRoomFor(*t, most + most / 4 + 1);
    }
    KeepSpareNodes<std::map<std::string, PooledObjectInfo>>(
        [](PooledObjectInfo& info) { info.inactiveObjects.reserve(64); });
    KeepSpareNodes<std::map<std::string, Planned, std::less<>>>([](Planned&) {});
    // Effects named ahead that no scene made yet (the first scene of a run) get room for a few.
    for (const std::string& name : Expected())
        if (!Plan().count(name))
            if (const Template* t = Assets::LoadedTemplate(name)) Assets::KeepRoomFor(*t, kExpectedRoom);
    // What earlier scenes needed is made now, while the scene starts, rather than in play.
    for (const auto& [name, planned] : Plan()) {
        const Template* t = Assets::GetTemplate(name);
        if (!t) continue;
        const size_t ahead = AheadCount(*t, planned);
        if (ahead == 0) continue;
        const Makeup m = MakeupOf(*t);
        if (planned.asNew) PrewarmAsIfNew(*t, ahead, PoolType::Casing);
        else if (planned.poolType == PoolType::Effect && !m.particles) Prewarm(*t, ahead, planned.poolType);
        else Prewarm(*t, ahead, planned.poolType, AheadPlace::AsIfNew);
    }
}

void ObjectPoolManager::OnDestroy() {
    // The instances die with the scene; nothing of it may be handed out in the next one.
    DropAll(ObjectPools(), ResetPool);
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
    for (auto& r : it->second.inactiveObjects) n += r.object ? 1 : 0;
    return n;
}

GameObject* ObjectPoolManager::MakeInstance(const Template& tmpl, const std::string& name, Vec2 pos, float rot,
                                            PoolType poolType, PooledObjectInfo& info, bool ahead) {
    const std::mt19937 before = Random::Engine();
    GameObject* go = Assets::Instantiate(tmpl, pos, rot);
    if (!go) return nullptr;
    if (!(Random::Engine() == before)) info.makingDraws = true;
    // Every instance may come back at once: a return then never grows the idle list.
    if (++info.made > info.inactiveObjects.capacity()) info.inactiveObjects.reserve(std::max<size_t>(64, info.made * 2));
    // Made ahead to stand in for new ones, it counts once play takes it.
    Planned& made = EntryFor(MadeThisScene(), tmpl.name);
    if (!ahead) ++made.count;
    if (!ahead && poolType == PoolType::Effect) ++made.effectCount;
    // A template also spawned as an effect is made ahead as one.
    if (made.poolType != PoolType::Effect) made.poolType = poolType;
    go->name = name;
    if (poolType != PoolType::Unparented)
        if (Transform* parent = GetPoolParent(poolType)) go->transform().SetParent(parent, true);
    NoteMadePose(info, *go, poolType);
    return go;
}

GameObject* ObjectPoolManager::SpawnObject(const Template& tmpl, Vec2 pos, float rot, PoolType poolType) {
    const std::string& name = InstanceName(tmpl);
    PooledObjectInfo& info = PoolNamed(ObjectPools(), name);
    while (!info.inactiveObjects.empty()) {
        const PooledObjectInfo::Idle idle = info.inactiveObjects.back();
        info.inactiveObjects.pop_back();
        GameObject* go = idle.object.Get();
        if (!go) continue;  // destroyed while it waited
        if (idle.madeAhead || idle.takenBack) {
            // Where a new one would be: under the type's holder, or at the root.
            Transform* parent = poolType != PoolType::Unparented ? GetPoolParent(poolType) : nullptr;
            if (go->transform().parent() != parent) go->transform().SetParent(parent, true);
            CreationOrder::TakePlaceOfNew(*go);
            if (idle.madeAhead) {
                RedrawAsMade(*go);
                CountTaken(tmpl.name);
            } else {
                // Its template's making draws nothing (or it would not have been taken back).
                CountMade(tmpl.name, poolType, false);
            }
        }
        Character::RestoreLayerOutsideCorpse(*go);
        go->transform().SetPosition(pos);
        go->transform().SetRotation(rot);
        go->SetActive(true);
        return go;
    }
    return MakeInstance(tmpl, name, pos, rot, poolType, info, false);
}

GameObject* ObjectPoolManager::SpawnAsNew(const Template& tmpl, Transform* parent) {
    PooledObjectInfo& info = PoolNamed(ObjectPools(), tmpl.name);
    while (!info.inactiveObjects.empty() && !DrawsWhenMade().count(tmpl.name)) {
        const PooledObjectInfo::Idle idle = info.inactiveObjects.back();
        info.inactiveObjects.pop_back();
        GameObject* go = idle.object.Get();
        if (!go) continue;
        if (idle.madeAhead) CountTaken(tmpl.name);
        if (idle.takenBack) CountMade(tmpl.name, PoolType::Casing, true);
        CreationOrder::TakePlaceOfNew(*go);
        RedrawAsMade(*go);
        go->transform().SetParent(parent, false);
        go->SetActive(true);
        return go;
    }
    return MakeAsNew(tmpl, parent, info, false);
}

GameObject* ObjectPoolManager::MakeAsNew(const Template& tmpl, Transform* parent, PooledObjectInfo& info, bool ahead) {
    const std::mt19937 before = Random::Engine();
    GameObject* go = Assets::Instantiate(tmpl, parent);
    if (!go) return nullptr;
    if (!ahead && !(Random::Engine() == before)) {
        // Reused, it would miss what its making drew unless drawing again takes just that: else
        // every spawn makes a new one and a returned one is destroyed.
        const std::mt19937 made = Random::Engine();
        Random::Engine() = before;
        RedrawAsMade(*go);
        if (!(Random::Engine() == made)) DrawsWhenMade().insert(tmpl.name);
        Random::Engine() = made;
    }
    if (++info.made > info.inactiveObjects.capacity()) info.inactiveObjects.reserve(std::max<size_t>(64, info.made * 2));
    Planned& made = EntryFor(MadeThisScene(), tmpl.name);
    if (!ahead) ++made.count;
    made.poolType = PoolType::Casing;
    made.asNew = true;
    // Named from the kept names: shells are made in play, and their asset names are long.
    go->FitName(tmpl.name.size());
    go->name = tmpl.name;
    NoteMadePose(info, *go, PoolType::Casing);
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
    if (DrawsWhenMade().count(obj->name)) {
        Destroy(obj);  // spawned as new every time: a kept one could not stand in for a new one
        return;
    }
    auto& stack = it->second.inactiveObjects;
    // A second return of the same instance would let two callers share it.
    for (auto& r : stack)
        if (r.object.Get() == obj) return;
    obj->SetActive(false);
    // Idle counts climb to new highs only now and then: a few large steps rather than many small.
    if (stack.size() == stack.capacity()) stack.reserve(std::max<size_t>(64, stack.size() * 2));
    stack.push_back({Ref<GameObject>(obj), false});
}

bool ObjectPoolManager::TakeBack(GameObject* obj) {
    if (!obj || !obj->IsAlive()) return false;
    auto it = ObjectPools().find(obj->name);
    if (it == ObjectPools().end()) return false;
    PooledObjectInfo& info = it->second;
    // Kept, it would miss what a new one's making draws.
    if (info.makingDraws || DrawsWhenMade().count(obj->name)) return false;
    auto& stack = info.inactiveObjects;
    // One idle where it was returned would have died there too: it moves down with the others.
    bool ahead = false;
    for (auto r = stack.begin(); r != stack.end(); ++r)
        if (r->object.Get() == obj) {
            ahead = r->madeAhead;
            stack.erase(r);
            break;
        }
    obj->SetActive(false);
    Transform& t = obj->transform();
    t.SetParent(info.poolType != PoolType::Unparented ? GetPoolParent(info.poolType) : nullptr, false);
    t.SetLocalPosition(info.madePosition);
    t.SetLocalRotation(info.madeRotation);
    t.SetLocalScale(info.madeScale);
    if (stack.size() == stack.capacity()) stack.reserve(std::max<size_t>(64, stack.size() * 2));
    stack.insert(stack.begin(), {Ref<GameObject>(obj), ahead, !ahead});
    return true;
}

void ObjectPoolManager::Prewarm(const Template& tmpl, size_t idle, PoolType poolType, AheadPlace place) {
    if (place == AheadPlace::AsIfNew) {
        PrewarmAsIfNew(tmpl, idle, poolType);
        return;
    }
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

void ObjectPoolManager::RedrawAsMade(GameObject& go) {
    // In the order their making ran: execution order, then creation order. Kept room: a spawn
    // allocates nothing for it.
    static std::vector<Component*> drawing;
    drawing.clear();
    auto collect = [](auto& self, GameObject& g) -> void {
        for (const auto& c : g.components())
            if (c->IsAlive() && dynamic_cast<DrawsAsMade*>(c.get())) drawing.push_back(c.get());
        for (Transform* child : g.transform().children()) self(self, child->gameObject());
    };
    collect(collect, go);
    if (drawing.empty()) return;
    std::sort(drawing.begin(), drawing.end(), [](const Component* a, const Component* b) {
        if (a->executionOrder() != b->executionOrder()) return a->executionOrder() < b->executionOrder();
        return a->creationSequence() < b->creationSequence();
    });
    for (Component* c : drawing) dynamic_cast<DrawsAsMade*>(c)->DrawAsMade();
}

void ObjectPoolManager::PrewarmAsIfNew(const Template& tmpl, size_t idle, PoolType poolType) {
    // Only new instances are made; idle ones stay as they are, so one already handed out keeps
    // its place and one made ahead still takes a new one's at its first spawn.
    const bool asNew = poolType == PoolType::Casing;
    const std::string& name = asNew ? tmpl.name : InstanceName(tmpl);
    PooledObjectInfo& info = PoolNamed(ObjectPools(), name);
    size_t have = IdleCount(name);
    const std::mt19937 randomness = Random::Engine();
    for (; have < idle; ++have) {
        GameObject* go = asNew ? MakeAsNew(tmpl, GetPoolParent(PoolType::Casing), info, true)
                               : MakeInstance(tmpl, name, {}, 0.f, poolType, info, true);
        if (!go) break;
        if (!(Random::Engine() == randomness)) {
            // What it drew came from the wrong point of the game's randomness. Drawn again at its
            // first spawn it holds what one made then would, if the drawing again takes exactly
            // what the making took; else the template is made at its first use.
            const std::mt19937 made = Random::Engine();
            Random::Engine() = randomness;
            RedrawAsMade(*go);
            const bool redrawn = Random::Engine() == made;
            Random::Engine() = randomness;
            if (redrawn) {
                go->SetActive(false);
                if (info.inactiveObjects.size() == info.inactiveObjects.capacity())
                    info.inactiveObjects.reserve(std::max<size_t>(64, info.inactiveObjects.size() * 2));
                info.inactiveObjects.push_back({Ref<GameObject>(go), true});
                continue;
            }
            Log::Info("Pool: {} draws randomness as it is made; made at first use.", tmpl.name);
            DrawsWhenMade().insert(tmpl.name);
            if (info.made > 0) --info.made;
            Destroy(go);
            Random::Engine() = randomness;
            return;
        }
        go->SetActive(false);
        if (info.inactiveObjects.size() == info.inactiveObjects.capacity())
            info.inactiveObjects.reserve(std::max<size_t>(64, info.inactiveObjects.size() * 2));
        info.inactiveObjects.push_back({Ref<GameObject>(go), true});
    }
    Random::Engine() = randomness;
}

void ReturnToPool::Inspect(Fields& f) { f("_disableDelay", _disableDelay); }

void ReturnToPool::OnEnable() { StartRoutine(ReturnLater()); }

Routine ReturnToPool::ReturnLater() {
    co_await wait::seconds{_disableDelay};
    ObjectPoolManager::ReturnObjectToPool(&gameObject());
    StopAllRoutines();
}
