/*
 * Draws outlines around sprites: each target gets a child object with a copy of its sprite, sorted
 * one step behind, and a material instance whose "_ShowOutline" value switches it on or off.
 * Material instances and the lists an outline holds come from process-wide pools, so outlines made
 * in play can reuse what earlier ones left. Room is reserved by walking a template's JSON before
 * anything is instantiated, and that walk has to match what AddOutline later takes. Interactable
 * forwards to the Outline it found at set-up and does nothing without one.
 */
#include "weapons/guns/interactable.h"

#include "platform/assets.h"
#include "platform/log.h"
#include "platform/object_memory.h"
#include "platform/render.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string_view>

using nlohmann::json;

namespace {
// Used when an outline names no material or one that can't be found. It is built on the first call
// and never freed, so its address can serve as a pool key like that of any other base.
const Material& FallbackOutline() {
    static const Material* fallback = [] {
        auto* m = new Material();
        m->shader = "SpriteOutline";
        m->SetFloat("_OutlineWidth", 0.04f);
        return m;
    }();
    return *fallback;
}

// One base material's instances. An instance no copy holds any more is held by the pool alone.
struct InstancePool {
    // The key. Pools are matched by address, not by content, so a base has to stay at one address
    // while its pool is in use.
    const Material* base = nullptr;
    // Holds one reference to each instance for good, so a use count of 1 means idle and a higher
    // one means a copy still draws with it.
    std::vector<std::shared_ptr<Material>> made;
    std::uint64_t round = 0;  // the round of keeping `asked` counts for
    // The sum of the counts asked for in `round`; a later round starts it again from 0.
    std::size_t asked = 0;
};

// A few base materials at most: a list looked through beats a map.
std::vector<InstancePool>& Pools() {
    static auto* pools = new std::vector<InstancePool>();
    return *pools;
}

// The result points into the vector, and adding a pool may move its elements, so use it before
// asking for another base. With `make` false an unknown base gives null.
InstancePool* PoolOf(const Material& base, bool make) {
    for (InstancePool& p : Pools())
        if (p.base == &base) return &p;
    if (!make) return nullptr;
    return &Pools().emplace_back(InstancePool{&base, {}, 0, 0});
}

std::size_t IdleIn(const InstancePool& pool) {
    return static_cast<std::size_t>(std::count_if(pool.made.begin(), pool.made.end(),
                                                  [](const std::shared_ptr<Material>& m) { return m.use_count() == 1; }));
}

// A material instance per copy, so one outline can be shown while another is hidden.
std::shared_ptr<Material> InstanceOf(const AssetRef<Material>& ref) {
    const Material* m = ref.Get();
    return OutlineMaterials::Take(m ? *m : FallbackOutline());
}

// The lists outlines fill as they are made, kept from the outlines gone before.
ObjectMemory::SpareBuffers<std::vector<Ref<GameObject>>>& TargetLists() {
    // Never destroyed, so an outline torn down while the program exits can still give its lists
    // back.
    static auto* kept = new ObjectMemory::SpareBuffers<std::vector<Ref<GameObject>>>();
    return *kept;
}
using CopyList = std::vector<std::pair<Ref<GameObject>, Ref<SpriteRenderer>>>;
ObjectMemory::SpareBuffers<CopyList>& CopyLists() {
    static auto* kept = new ObjectMemory::SpareBuffers<CopyList>();
    return *kept;
}

// KeepRoomIn counts this length too, so the room kept follows any change made here.
constexpr std::string_view kCopySuffix = " Outline";

// Null for a missing key and for a value of another type alike, so callers treat both as absent.
// The pointer leads into `o` and lives no longer than it.
const std::string* StringIn(const json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// A missing, null or integer 0 parent marks a root; any other value counts as a parent.
bool HasParent(const json& o) {
    auto it = o.find("parent");
    return it != o.end() && !it->is_null() && !(it->is_number_integer() && it->get<std::int64_t>() == 0);
}

// The name an object of a file is given: a nested template's root keeps its own unless the entry
// names it; the file's root takes `rootName` when its parent file names it.
std::size_t NameLengthOf(const json& objects, std::int64_t id, const std::string* rootName, int depth) {
    bool rootSeen = false;
    for (const json& o : objects) {
        if (!o.is_object()) continue;
        // Only the first parentless object is the root; a later one is looked up by its own name.
        const bool root = !rootSeen && !HasParent(o);
        rootSeen = rootSeen || root;
        auto idIt = o.find("id");
        if (idIt == o.end() || !idIt->is_number_integer() || idIt->get<std::int64_t>() != id) continue;
        if (root && rootName) return rootName->size();
        if (const std::string* n = StringIn(o, "name")) return n->size();
        if (const std::string* nested = StringIn(o, "template"); nested && depth < 16)
            if (const Template* t = Assets::GetTemplate(*nested))
                for (const json& inner : t->objects)
                    if (inner.is_object() && !HasParent(inner)) {
                        const std::string* n = StringIn(inner, "name");
                        return n ? n->size() : 0;
                    }
        return 0;
    }
    return 0;
}

// Goes down into nested templates with the same `copies`, since each nesting entry comes once per
// instance of the outer template. The entry's name is passed along because it replaces the nested
// root's own. The depth limit ends the walk should templates nest each other in a circle.
void KeepRoomIn(const json& objects, const std::string* rootName, std::size_t copies, int depth) {
    if (!objects.is_array() || depth > 16) return;
    for (const json& o : objects) {
        if (!o.is_object()) continue;
        if (const std::string* nested = StringIn(o, "template")) {
            if (const Template* t = Assets::GetTemplate(*nested)) KeepRoomIn(t->objects, StringIn(o, "name"), copies, depth + 1);
            continue;
        }
        auto list = o.find("components");
        if (list == o.end() || !list->is_array()) continue;
        for (const json& c : *list) {
            if (!c.is_object()) continue;
            const std::string* type = StringIn(c, "type");
            if (!type || *type != "Outline") continue;
            std::size_t targets = 0;
            // The same choice of base as InstanceOf makes, so the room lands in the pool the
            // copies will take from.
            const Material* base = &FallbackOutline();
            if (const std::string* material = StringIn(c, "_outlineMaterial"))
                if (const Material* m = Assets::Get<Material>(*material)) base = m;
            if (auto t = c.find("_outlineTargets"); t != c.end() && t->is_array()) {
                targets = t->size();
                for (const json& ref : *t) {
                    auto id = ref.is_object() ? ref.find("ref") : ref.end();
                    if (id == ref.end() || !id->is_number_integer()) continue;
                    const std::size_t name = NameLengthOf(objects, id->get<std::int64_t>(), rootName, depth);
                    // The copy: one sprite renderer, named after its target.
                    GameObject::KeepRoom(1, name + kCopySuffix.size(), copies);
                    OutlineMaterials::KeepRoom(*base, copies);
                }
            }
            // Asked for even with no targets listed, because every Outline takes one list of each
            // kind when constructed.
            TargetLists().KeepRoom(targets, copies);
            CopyLists().KeepRoom(targets, copies);
        }
    }
}
}  // namespace

// Overwriting an idle instance clears what its last user set, such as "_ShowOutline". The returned
// pointer raises the use count above 1, which keeps the next call from handing out the same
// instance.
std::shared_ptr<Material> OutlineMaterials::Take(const Material& base) {
    InstancePool& pool = *PoolOf(base, true);
    for (const std::shared_ptr<Material>& idle : pool.made)
        if (idle.use_count() == 1) {
            *idle = base;
            return idle;
        }
    return pool.made.emplace_back(std::make_shared<Material>(base));
}

// Requests of one round add up. With 2 instances idle, asking for 3 makes 1 more; asking for 4
// after that raises `asked` to 7 and makes 4 more.
void OutlineMaterials::KeepRoom(const Material& base, std::size_t count) {
    if (count == 0) return;
    InstancePool& pool = *PoolOf(base, true);
    if (pool.round != ObjectMemory::KeepingRound()) {
        pool.round = ObjectMemory::KeepingRound();
        pool.asked = 0;
    }
    pool.asked += count;
    for (std::size_t idle = IdleIn(pool); idle < pool.asked; ++idle) {
        auto& made = pool.made.emplace_back(std::make_shared<Material>(base));
        // Room for the switch every copy sets, should the base lack it.
        made->SetFloat("_ShowOutline", 0.f);
    }
}

// Looks without making a pool, so asking about an unknown base gives 0 and changes nothing.
std::size_t OutlineMaterials::Made(const Material& base) {
    const InstancePool* pool = PoolOf(base, false);
    return pool ? pool->made.size() : 0;
}

std::size_t OutlineMaterials::Idle(const Material& base) {
    const InstancePool* pool = PoolOf(base, false);
    return pool ? IdleIn(*pool) : 0;
}

Outline::Outline() : _outlineTargets(TargetLists().Take()), outlineCopies(CopyLists().Take()) {}

// Material instances need no step here: they fall idle when the copies' renderers let go of them.
Outline::~Outline() {
    TargetLists().Put(std::move(_outlineTargets));
    CopyLists().Put(std::move(outlineCopies));
}

void Outline::KeepRoomFor(const Template& tmpl, std::size_t copies) {
    if (copies > 0) KeepRoomIn(tmpl.objects, nullptr, copies, 0);
}

void Outline::Inspect(Fields& f) {
    f("_outlineTargets", _outlineTargets);
    f("_outlineMaterial", _outlineMaterial);
}

void Outline::OnCreate() {
    // An empty name is no mistake and gets the plain outline without a warning.
    if (!_outlineMaterial.name.empty() && !_outlineMaterial.Get())
        Log::Warning("Outline: '{}': no material named '{}'; a plain white outline is used.", name(),
                     _outlineMaterial.name);
    // The targets listed now; each is outlined once, so the list does not grow while it is walked.
    for (size_t i = 0, n = _outlineTargets.size(); i < n && i < _outlineTargets.size(); ++i)
        if (GameObject* target = _outlineTargets[i].Get()) AddOutline(target);
}

SpriteRenderer* Outline::CopyOf(GameObject* target) const {
    for (const auto& [t, copy] : outlineCopies)
        if (t.Get() == target) return copy.Get();
    return nullptr;
}

void Outline::AddOutline(GameObject* target) {
    if (!target) return;
    // Pairs with a destroyed target or copy go first, so a target whose copy died gets one new
    // entry instead of a second beside the dead one.
    std::erase_if(outlineCopies, [](const auto& e) { return !e.first || !e.second; });
    if (CopyOf(target)) {
        Log::Error("Outline: '{}' is outlined twice on '{}'; the second outline is skipped.", target->name, name());
        return;
    }
    const SpriteRenderer* source = target->GetComponent<SpriteRenderer>();
    if (!source) {
        Log::Warning("Outline: '{}' has no sprite renderer to outline on '{}'.", target->name, name());
        return;
    }
    // Named in the room kept for copies (KeepRoomFor): outlined guns come with enemies spawned
    // in play.
    GameObject* copy = CreateGameObject({}, &target->transform());
    // Comes before the name and the component are set, which is what the kept room is for.
    copy->UseKeptRoom();
    // The full length up front: 6 + 8 = 14 for a target named "Barrel", the same sum KeepRoomIn
    // asks for.
    copy->FitName(target->name.size() + kCopySuffix.size());
    copy->name.assign(target->name).append(kCopySuffix);
    copy->SetLayer(target->layer());
    copy->transform().SetLocalPosition({0.f, 0.f});
    copy->transform().SetLocalRotation(0.f);
    copy->transform().SetLocalScale({1.f, 1.f});
    auto* sr = copy->AddComponent<SpriteRenderer>();
    // The look is taken once, here; later changes to the target's sprite, flip or sorting are not
    // followed by this class.
    sr->SetSprite(source->sprite);
    sr->flipX = source->flipX;
    sr->flipY = source->flipY;
    sr->sortingLayerName = source->sortingLayerName;
    sr->sortingOrder = source->sortingOrder - 1;  // the band shows around the sprite, not over it
    sr->material = InstanceOf(_outlineMaterial);
    // The instance carries the base's value for the switch, so a copy added while the outline is
    // shown has to be brought in line.
    sr->material->SetFloat("_ShowOutline", _shown ? 1.f : 0.f);
    // Targets added in play join the list. Those coming from OnCreate are already in it, which
    // keeps the list from growing during that walk.
    if (!std::count_if(_outlineTargets.begin(), _outlineTargets.end(), [&](const Ref<GameObject>& r) { return r.Get() == target; }))
        _outlineTargets.push_back(target);
    outlineCopies.emplace_back(target, sr);
}

bool Outline::TryRemoveOutline(GameObject* target) {
    auto it = std::find_if(outlineCopies.begin(), outlineCopies.end(), [&](const auto& e) { return e.first.Get() == target; });
    // A null target would match a pair whose own target is gone, so it is ruled out before the
    // entry is used.
    if (!target || it == outlineCopies.end()) return false;
    if (SpriteRenderer* copy = it->second.Get()) Destroy(&copy->gameObject());
    outlineCopies.erase(it);
    std::erase_if(_outlineTargets, [target](const Ref<GameObject>& r) { return r.Get() == target || !r; });
    return true;
}

void Outline::SetShown(bool shown) {
    // Remembered for copies made later, which read it in AddOutline.
    _shown = shown;
    for (const auto& [target, copy] : outlineCopies)
        if (SpriteRenderer* sr = copy.Get(); sr && sr->material) sr->material->SetFloat("_ShowOutline", shown ? 1.f : 0.f);
}

// Looked up once, so an Outline added to the object afterwards is not noticed unless this runs
// again.
void Interactable::SetUp() { _outline = GetComponent<Outline>(); }

void Interactable::ShowOutline() {
    if (Outline* o = _outline.Get()) o->ShowAll();
}
void Interactable::HideOutline() {
    if (Outline* o = _outline.Get()) o->HideAll();
}
void Interactable::AddOutline(GameObject* target) {
    if (Outline* o = _outline.Get()) o->AddOutline(target);
}
bool Interactable::TryRemoveOutline(GameObject* target) {
    Outline* o = _outline.Get();
    return o && o->TryRemoveOutline(target);
}
