#include "platform/world.h"

#include "platform/creation_order.h"
#include "platform/log.h"
#include "platform/object_memory.h"
#include "platform/time.h"
#include "platform/tween.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {
std::unique_ptr<World>& Instance() {
    static std::unique_ptr<World> world;
    return world;
}

// A step list's entry for a component found not live during a walk carries a set low bit (a
// component's address is never odd): later walks pass it by without reading the component, which
// in a crowd is most of the list (disabled joints and renderers) and a cache miss each. Enabling
// the component clears the bit where the entry stands, so its place in the order never moves.
Component* Parked(Component* c) { return reinterpret_cast<Component*>(reinterpret_cast<uintptr_t>(c) | uintptr_t{1}); }
bool IsParked(const Component* c) { return (reinterpret_cast<uintptr_t>(c) & uintptr_t{1}) != 0; }
Component* Unparked(Component* c) { return reinterpret_cast<Component*>(reinterpret_cast<uintptr_t>(c) & ~uintptr_t{1}); }

bool ExecutesBefore(const Component* a, const Component* b) {
    if (a->executionOrder() != b->executionOrder()) return a->executionOrder() < b->executionOrder();
    return a->creationSequence() < b->creationSequence();
}

// Frame deltas are floats: without a little slack, "wait 0.1 s" at 0.02 s frames would take a
// sixth frame to rounding.
constexpr double kTimeSlack = 1e-5;

// Batches are mostly a handful of components (an object and its children coming active): an
// insertion sort keeps them in order without the buffer a stable sort would allocate. A big batch
// (a spawned rig) is sorted in short runs merged through a kept buffer: the same stable order.
void InsertionSort(Component** first, Component** last) {
    for (Component** i = first + (first != last); i < last; ++i) {
        Component* c = *i;
        Component** j = i;
        for (; j > first && ExecutesBefore(c, *(j - 1)); --j) *j = *(j - 1);
        *j = c;
    }
}

void SortBatch(std::vector<Component*>& batch) {
    constexpr size_t kRun = 32;
    const size_t n = batch.size();
    if (n <= 2 * kRun) {
        InsertionSort(batch.data(), batch.data() + n);
        return;
    }
    static std::vector<Component*> scratch;  // the world runs on one thread
    scratch.resize(n);
    for (size_t i = 0; i < n; i += kRun) InsertionSort(batch.data() + i, batch.data() + std::min(n, i + kRun));
    Component** from = batch.data();
    Component** to = scratch.data();
    for (size_t width = kRun; width < n; width *= 2) {
        for (size_t i = 0; i < n; i += 2 * width) {
            const size_t mid = std::min(n, i + width), end = std::min(n, i + 2 * width);
            std::merge(from + i, from + mid, from + mid, from + end, to + i, ExecutesBefore);
        }
        std::swap(from, to);
    }
    if (from != batch.data()) std::copy(from, from + n, batch.data());
}
}  // namespace

struct WorldAccess;

World& World::Get() {
    auto& w = Instance();
    if (!w) w.reset(new World());
    return *w;
}

void World::Reset() {
    auto& w = Instance();
    if (w) {
        // Tear everything down with the usual callbacks, so components release what they hold.
        std::vector<GameObject*> roots;
        for (auto& go : w->_objects)
            if (!go->transform().parent()) roots.push_back(go.get());
        for (GameObject* go : roots) w->QueueDestroy(go);
        w->EndOfFrame();
        w.reset();
    }
    Tweens::Reset();
    TimeControl::Reset();
}

World::~World() {
    for (auto& s : _routines)
        if (s->top) {
            s->top.destroy();
            s->top = {};
        }
    _routines.clear();
    _routineKinds.clear();
    _routineIds.clear();
    _objects.clear();
}

// ---- lifecycle ------------------------------------------------------------------------------

GameObject* World::NewObject(std::string_view name, Scene* scene, Transform* parent) {
    auto go = std::unique_ptr<GameObject>(new GameObject());
    GameObject* raw = go.get();
    // Copied into a kept buffer that fits, rather than taking a string made for the call.
    raw->FitName(name.size());
    raw->name.assign(name);
    raw->_sequence = _nextSequence++;
    if (parent) {
        raw->_scene = parent->gameObject()._scene;
        raw->_transform.AttachNew(parent);
        raw->_activeInHierarchy = parent->gameObject().activeInHierarchy();
    } else {
        raw->_scene = scene ? scene : _buildingScene ? _buildingScene : _activeScene;
        if (!raw->_scene) raw->_scene = _activeScene = CreateScene("Untitled");
    }
    _objects.push_back(std::move(go));
    return raw;
}

void World::Attach(GameObject* go, std::unique_ptr<Component> c, std::type_index type, bool runLifecycle) {
    Component* raw = c.get();
    raw->_gameObject = go;
    raw->_type = type;
    raw->_executionOrder = ExecutionOrderOf(type);
    raw->_sequence = _nextSequence++;
    go->_components.push_back(std::move(c));
    _all.push_back(raw);
    ++_countByType[type];
    _incoming.push_back(raw);
    if (runLifecycle && go->activeInHierarchy()) {
        // A batch of one, run in place: a component added in play needs no list of its own.
        if (_holdDepth > 0) {
            _heldBatch.push_back(raw);
            return;
        }
        if (!raw->IsAlive() || !go->activeInHierarchy()) return;
        if (!raw->_created) {
            raw->_created = true;
            raw->OnCreate();
        }
        if (!raw->IsAlive() || !raw->gameObject().activeInHierarchy()) return;
        if (raw->_enabled && !raw->_live) Enable(raw);
    } else if (_holdDepth > 0) {
        _heldBatch.push_back(raw);
    }
}

void World::ReleaseLifecycle() {
    if (--_holdDepth > 0) return;
    // Traded with a spare list as the start queue is, so a template made again allocates nothing.
    std::vector<Component*> batch;
    if (!_spareHeldBatches.empty()) {
        batch = std::move(_spareHeldBatches.back());
        _spareHeldBatches.pop_back();
    }
    batch.swap(_heldBatch);
    RunCreateBatch(batch);
    batch.clear();
    _spareHeldBatches.push_back(std::move(batch));
}

void World::KeepBatchRoom(size_t components) {
    // A template made while another is built (an outline made as an enemy is) holds a batch of
    // its own: a few lists, so each nesting finds one.
    constexpr size_t kNesting = 3;
    while (_spareHeldBatches.size() < kNesting) _spareHeldBatches.emplace_back();
    if (_heldBatch.capacity() < components) _heldBatch.reserve(components);
    for (auto& spare : _spareHeldBatches)
        if (spare.capacity() < components) spare.reserve(components);
}

void World::RunCreateBatch(std::vector<Component*>& batch) {
    if (batch.empty()) return;
    if (_holdDepth > 0) {
        _heldBatch.insert(_heldBatch.end(), batch.begin(), batch.end());
        return;
    }
    SortBatch(batch);
    for (size_t i = 0; i < batch.size(); ++i) {
        Component* c = batch[i];
        if (!c->IsAlive() || !c->gameObject().activeInHierarchy()) continue;
        if (!c->_created) {
            c->_created = true;
            c->OnCreate();
        }
        if (!c->IsAlive() || !c->gameObject().activeInHierarchy()) continue;
        if (c->_enabled && !c->_live) Enable(c);
    }
}

void World::Enable(Component* c) {
    if (c->_live || !c->_enabled || !c->IsAlive() || !c->gameObject().activeInHierarchy()) return;
    if (!c->_created) {
        // A component enabled on an object that just became active gets its creation step first.
        c->_created = true;
        c->OnCreate();
        if (!c->IsAlive() || !c->gameObject().activeInHierarchy() || !c->_enabled || c->_live) return;
    }
    c->_live = true;
    if (c->_parked) Unpark(c);
    c->OnEnable();
    if (!c->_started && !c->_startQueued) {
        c->_startQueued = true;
        _startQueue.push_back(c);
    }
}

void World::Unpark(Component* c) {
    for (size_t p = 0; p < _phaseLists.size(); ++p) {
        if (!(c->_parked & (1u << p))) continue;
        std::vector<Component*>& list = _phaseLists[p];
        Component* const entry = Parked(c);
        // The lists keep the component order, except while creation places wait to be moved.
        auto at = list.end();
        if (_replaced.empty()) {
            at = std::lower_bound(list.begin(), list.end(), c,
                                  [](Component* e, const Component* v) { return ExecutesBefore(Unparked(e), v); });
            if (at != list.end() && *at != entry) at = list.end();
        }
        if (at == list.end()) at = std::find(list.begin(), list.end(), entry);
        if (at != list.end()) *at = c;
    }
    c->_parked = 0;
}

void World::Disable(Component* c) {
    if (!c->_live) return;
    c->_live = false;
    StopAll(c);
    c->OnDisable();
}

namespace {
void MarkDead(GameObject& go, std::vector<Object*>& out) {
    out.push_back(&go);
    out.push_back(&go.transform());
    for (auto& c : go.components()) out.push_back(c.get());
    for (Transform* child : go.transform().children()) MarkDead(child->gameObject(), out);
}
}  // namespace

namespace {
constexpr size_t kDestroyRoom = 128;
}  // namespace

void World::KeepDestroyRoom() {
    // Room for a busy frame's worth in both queues and the lists they trade places with at the
    // frame's end, so a fight's deaths never grow them. Kept from each scene load on (an unload
    // takes the queue's room with it), else from the first queueing.
    for (auto* list : {&_destroyObjects, &_tearingObjects})
        if (list->capacity() < kDestroyRoom) list->reserve(kDestroyRoom);
    for (auto* list : {&_destroyComponents, &_tearingComponents})
        if (list->capacity() < kDestroyRoom) list->reserve(kDestroyRoom);
}

void World::QueueDestroy(GameObject* go) {
    if (!go->IsAlive() || go->_destroyQueued) return;
    std::vector<Object*>& dead = _markedDead;
    dead.clear();
    MarkDead(*go, dead);
    auto& slots = detail::Slots();
    for (Object* o : dead) {
        auto& e = slots[o->SlotIndex()];
        if (e.generation == o->SlotGeneration()) {
            ++e.generation;
            ++detail::g_deaths;
        }
        if (auto* c = dynamic_cast<Component*>(o)) c->_destroyQueued = true;
        if (auto* g = dynamic_cast<GameObject*>(o)) g->_destroyQueued = true;
    }
    dead.clear();
    KeepDestroyRoom();
    _destroyObjects.push_back(go);
}

void World::QueueDestroy(Component* c) {
    if (!c->IsAlive() || c->_destroyQueued) return;
    auto& e = detail::Slots()[c->SlotIndex()];
    ++e.generation;
    ++detail::g_deaths;
    c->_destroyQueued = true;
    KeepDestroyRoom();
    _destroyComponents.push_back(c);
}

void World::DestroyNow(GameObject* go) {
    QueueDestroy(go);
    std::vector<GameObject*> list{go};
    std::erase(_destroyObjects, go);
    Teardown(go);
    CollectGarbage();
}

void World::TeardownComponent(Component* c) {
    if (c->_dead) return;
    if (c->_live) {
        c->_live = false;
        StopAll(c);
        c->OnDisable();
    }
    StopAll(c);
    if (c->_created) c->OnDestroy();
    c->_dead = true;
    _garbage = true;
}

void World::Teardown(GameObject* go) {
    if (go->_dead) return;
    go->_dead = true;
    _garbage = true;
    for (size_t i = 0; i < go->_components.size(); ++i) {
        Component* c = go->_components[i].get();
        if (c->_live) {
            c->_live = false;
            StopAll(c);
            c->OnDisable();
        }
    }
    // Children may be re-parented away by callbacks; copy first, onto a kept stack (a child's
    // teardown stacks its own above and takes them off again).
    const size_t first = _teardownChildren.size();
    for (Transform* child : go->_transform.children()) _teardownChildren.push_back(child);
    const size_t end = _teardownChildren.size();
    for (size_t i = first; i < end; ++i) {
        Transform* child = _teardownChildren[i];
        if (child->_parent == &go->_transform) Teardown(&child->gameObject());
    }
    _teardownChildren.resize(first);
    for (size_t i = 0; i < go->_components.size(); ++i) TeardownComponent(go->_components[i].get());
}

void World::SetKept(GameObject* go) {
    Transform* root = go->transform().root();
    GameObject& r = root->gameObject();
    Scene* kept = KeptScene();
    std::vector<GameObject*> stack{&r};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        g->_scene = kept;
        for (Transform* c : g->transform().children()) stack.push_back(&c->gameObject());
    }
}

void World::CollectGarbage() {
    if (!_garbage) return;
    _garbage = false;
    auto dead = [](Component* c) { return c->_dead; };
    std::erase_if(_all, [this](Component* c) {
        if (!c->_dead) return false;
        if (auto it = _countByType.find(c->_type); it != _countByType.end() && it->second > 0) --it->second;
        return true;
    });
    std::erase_if(_ordered, dead);
    for (size_t p = 0; p < _phaseLists.size(); ++p) EraseFromStepList(p, [](Component* c) { return Unparked(c)->_dead; });
    std::erase_if(_incoming, dead);
    std::erase_if(_replaced, dead);
    std::erase_if(_startQueue, dead);
    // Detach torn-down roots of subtrees from surviving parents.
    for (auto& go : _objects) {
        if (!go->_dead) continue;
        Transform* p = go->_transform._parent;
        if (p && !p->_gameObject->_dead) p->UnlinkChild(&go->_transform);
    }
    for (auto& go : _objects) {
        if (go->_dead) continue;
        std::erase_if(go->_components, [](const std::unique_ptr<Component>& c) { return c->_dead; });
    }
    std::erase_if(_objects, [](const std::unique_ptr<GameObject>& go) { return go->_dead; });
}

void World::CompactRoutines() {
    // Finished records are kept for reuse, so starting routines in steady state allocates nothing.
    size_t kept = 0;
    for (size_t i = 0; i < _routines.size(); ++i) {
        std::unique_ptr<RoutineState>& r = _routines[i];
        if (r->done && !r->running) {
            r->condition = nullptr;
            _spareRoutines.push_back(std::move(r));
            continue;
        }
        if (kept != i) {
            _routines[kept] = std::move(r);
            _routineKinds[kept] = _routineKinds[i];
            _routineIds[kept] = _routineIds[i];
        }
        ++kept;
    }
    _routines.resize(kept);
    _routineKinds.resize(kept);
    _routineIds.resize(kept);
}

void World::MergeIncoming() {
    if (!_replaced.empty()) TakeOutReplaced();
    if (_incoming.empty()) return;
    std::erase_if(_incoming, [](Component* c) { return c->_dead; });
    SortBatch(_incoming);
    // Merged through a kept buffer: an in-place merge asks for a fresh temporary buffer each time.
    auto merge = [&](std::vector<Component*>& list) {
        _mergeScratch.clear();
        std::merge(list.begin(), list.end(), _incoming.begin(), _incoming.end(), std::back_inserter(_mergeScratch),
                   [](Component* a, Component* b) { return ExecutesBefore(Unparked(a), Unparked(b)); });
        // Grown with room to spare: a list filled to exactly its size would grow at every new high.
        if (list.capacity() < _mergeScratch.size()) list.reserve(std::max(_mergeScratch.size(), 2 * list.capacity()));
        list.assign(_mergeScratch.begin(), _mergeScratch.end());
    };
    merge(_ordered);
    for (size_t p = 0; p < _phaseLists.size(); ++p) {
        // A walk running now (a nested one merges) goes on from the same entry; the ones merged
        // in ahead of it are taken as they come.
        for (WalkCursor* w = _walk; w; w = w->outer) {
            if (w->phase != p) continue;
            const std::vector<Component*>& list = _phaseLists[p];
            w->next += w->next == list.size()
                           ? _incoming.size()
                           : static_cast<size_t>(std::lower_bound(_incoming.begin(), _incoming.end(), list[w->next],
                                                                  [](Component* a, Component* b) {
                                                                      return ExecutesBefore(Unparked(a), Unparked(b));
                                                                  }) -
                                                 _incoming.begin());
        }
        merge(_phaseLists[p]);
    }
    _incoming.clear();
}

void World::TakeOutReplaced() {
    // Out of the lists at their old places and back in as if just made: a component that had
    // dropped out of a phase for lacking its hook drops out again after one call, as a new one does.
    std::sort(_replaced.begin(), _replaced.end());
    _replaced.erase(std::unique(_replaced.begin(), _replaced.end()), _replaced.end());
    auto replaced = [this](Component* c) { return std::binary_search(_replaced.begin(), _replaced.end(), Unparked(c)); };
    std::erase_if(_ordered, replaced);
    for (size_t p = 0; p < _phaseLists.size(); ++p) EraseFromStepList(p, replaced);
    std::erase_if(_incoming, replaced);
    for (Component* c : _replaced) {
        c->_parked = 0;  // its parked entries went with the rest
        if (!c->_dead) _incoming.push_back(c);
    }
    _replaced.clear();
}

void World::TakeCreationPlaceNow(GameObject* go) {
    if (!go || !go->IsAlive()) return;
    // Room for a large instance at the first use, so handing out bigger ones later grows nothing.
    constexpr size_t kObjectRoom = 64, kComponentRoom = 256;
    if (_replaceObjects.capacity() < kObjectRoom) _replaceObjects.reserve(kObjectRoom);
    if (_objectScratch.capacity() < kObjectRoom) _objectScratch.reserve(kObjectRoom);
    if (_replaceComponents.capacity() < kComponentRoom) _replaceComponents.reserve(kComponentRoom);
    if (_replaced.capacity() < kComponentRoom) _replaced.reserve(kComponentRoom);
    _replaceObjects.clear();
    _replaceComponents.clear();
    _replaceObjects.push_back(go);
    for (size_t i = 0; i < _replaceObjects.size(); ++i) {
        GameObject* g = _replaceObjects[i];
        for (auto& c : g->_components)
            if (!c->_dead) _replaceComponents.push_back(c.get());
        for (Transform* child : g->_transform.children())
            if (!child->gameObject()._dead) _replaceObjects.push_back(&child->gameObject());
    }
    // Objects and components share one count: renumbered together in their old order, they keep
    // their order among themselves, and all come after everything made so far.
    auto bySequence = [](const auto* a, const auto* b) { return a->_sequence < b->_sequence; };
    std::sort(_replaceObjects.begin(), _replaceObjects.end(), bySequence);
    std::sort(_replaceComponents.begin(), _replaceComponents.end(), bySequence);
    const uint64_t first = _nextSequence;
    size_t o = 0, c = 0;
    while (o < _replaceObjects.size() || c < _replaceComponents.size()) {
        const bool object = c == _replaceComponents.size() ||
                            (o < _replaceObjects.size() && _replaceObjects[o]->_sequence < _replaceComponents[c]->_sequence);
        if (object) _replaceObjects[o++]->_sequence = _nextSequence++;
        else _replaceComponents[c++]->_sequence = _nextSequence++;
    }
    // The creation-order lists end with them, as with something just made. Their entries move to
    // the end keeping their order, through kept room.
    auto moved = [first](const auto& p) { return p->_sequence >= first; };
    _objectScratch.clear();
    size_t keep = 0;
    for (size_t i = 0; i < _objects.size(); ++i) {
        if (moved(_objects[i])) _objectScratch.push_back(std::move(_objects[i]));
        else _objects[keep++] = std::move(_objects[i]);
    }
    for (size_t i = 0; i < _objectScratch.size(); ++i) _objects[keep + i] = std::move(_objectScratch[i]);
    _objectScratch.clear();
    keep = 0;
    for (size_t i = 0; i < _all.size(); ++i)
        if (!moved(_all[i])) _all[keep++] = _all[i];
    // _all is in creation order, so the moved ones, appended by new place, follow their old order.
    for (Component* r : _replaceComponents) _all[keep++] = r;
    // The step lists change at the next merge: a phase going through them now keeps its places.
    _replaced.insert(_replaced.end(), _replaceComponents.begin(), _replaceComponents.end());
}

// ---- phases ---------------------------------------------------------------------------------

void World::RunPendingStarts() {
    while (!_startQueue.empty()) {
        // The queue trades places with a spare list (one per nesting, a start may start others),
        // so both keep their room and a pooled object's first start allocates nothing.
        std::vector<Component*> batch;
        if (!_spareStartBatches.empty()) {
            batch = std::move(_spareStartBatches.back());
            _spareStartBatches.pop_back();
        }
        batch.swap(_startQueue);
        SortBatch(batch);
        for (Component* c : batch) {
            c->_startQueued = false;
            if (c->_started || c->_dead || !c->_live || !c->IsAlive()) continue;
            c->_started = true;
            c->OnStart();
        }
        batch.clear();
        _spareStartBatches.push_back(std::move(batch));
    }
}

template <class Pred>
void World::EraseFromStepList(size_t phase, Pred pred) {
    std::vector<Component*>& list = _phaseLists[phase];
    // Only while a walk runs: the walk goes on from its next entry, wherever that lands.
    for (WalkCursor* w = _walk; w; w = w->outer)
        if (w->phase == phase)
            w->next -= static_cast<size_t>(std::count_if(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(w->next), pred));
    std::erase_if(list, pred);
}

template <class F>
void World::ForEachLive(int phase, F&& f) {
    MergeIncoming();
    // By index, and nothing read after the call: a hook may create components (merged next
    // phase) or destroy some at once (erased from the list, the cursor moved with the entries).
    const size_t p = static_cast<size_t>(phase);
    std::vector<Component*>& list = _phaseLists[p];
    {
        WalkCursor cursor{p, 0, _walk};
        struct Leave {
            World& w;
            WalkCursor& c;
            ~Leave() { w._walk = c.outer; }
        } leave{*this, cursor};
        _walk = &cursor;
        constexpr size_t kAhead = 8;
        for (size_t i = 0; i < list.size();) {
            // Parked entries (most of a crowd's list) are passed over here with the list's extent
            // read once: no hook runs until the next live one.
            Component* const* entries = list.data();
            const size_t n = list.size();
            for (;; ++i) {
                if (i + kAhead < n && !IsParked(entries[i + kAhead])) {
                    const char* ahead = reinterpret_cast<const char*>(entries[i + kAhead]);
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(ahead + 64);
                }
                if (!IsParked(entries[i]) || i + 1 == n) break;
            }
            Component* c = entries[i];
            if (IsParked(c)) {  // the last entry
                ++i;
                continue;
            }
            if (!c->_live) {
                list[i++] = Parked(c);
                c->_parked |= static_cast<uint8_t>(1u << phase);
                continue;
            }
            ++i;
            if (c->_started && !c->_destroyQueued) {
                cursor.next = i;
                f(c);
                i = cursor.next;
            }
        }
    }
    if (detail::g_missingHooksNoted) DropMissingHooks();
}

void World::DropMissingHooks() {
    detail::g_missingHooksNoted = false;
    const uint8_t bits[3] = {Component::kNoFixedStep, Component::kNoFrame, Component::kNoLateFrame};
    for (size_t p = 0; p < _phaseLists.size(); ++p)
        EraseFromStepList(p, [bit = bits[p]](Component* c) { return (Unparked(c)->_missingHooks & bit) != 0; });
}

void World::FixedStepPhase() {
    RunPendingStarts();
    ForEachLive(0, [](Component* c) { c->OnFixedStep(); });
}

void World::FramePhase() {
    RunPendingStarts();
    ForEachLive(1, [](Component* c) { c->OnFrame(); });
}

void World::LateFramePhase() {
    ForEachLive(2, [](Component* c) { c->OnLateFrame(); });
}

void World::EndOfFrame() {
    for (int guard = 0; guard < 64; ++guard) {
        if (_destroyObjects.empty() && _destroyComponents.empty()) break;
        // The queues trade places with kept lists, so both keep their room.
        std::vector<GameObject*>& objects = _tearingObjects;
        objects.swap(_destroyObjects);
        std::vector<Component*>& components = _tearingComponents;
        components.swap(_destroyComponents);
        for (GameObject* go : objects) Teardown(go);
        for (Component* c : components) TeardownComponent(c);
        objects.clear();
        components.clear();
    }
    CollectGarbage();
    ProcessSceneOps();
    CollectGarbage();
    CompactRoutines();
}

void World::Quit() {
    _quitting = true;
    MergeIncoming();
    std::vector<Component*> live;
    for (Component* c : _ordered)
        if (c->_live) live.push_back(c);
    for (Component* c : live)
        if (c->IsAlive()) c->OnApplicationQuit();
}

// ---- routines -------------------------------------------------------------------------------

RoutineHandle World::Start(Component* owner, Routine r) {
    if (!owner || !owner->isActiveAndEnabled()) {
        Log::Warning("Routine: Could not be started because '{}' is inactive.", owner ? owner->name() : std::string("?"));
        return {};
    }
    std::unique_ptr<RoutineState> state;
    if (!_spareRoutines.empty()) {
        state = std::move(_spareRoutines.back());
        _spareRoutines.pop_back();
        *state = RoutineState{};
    } else {
        state = std::make_unique<RoutineState>();
        // Either list may come to hold every record: room for all of them in both, so finishing
        // or starting routines allocates only when there are more records than ever.
        const size_t records = _routines.size() + 1;
        if (_routines.capacity() < records || _spareRoutines.capacity() < records) {
            const size_t room = std::max<size_t>(256, records * 2);
            _routines.reserve(room);
            _routineKinds.reserve(room);
            _routineIds.reserve(room);
            _spareRoutines.reserve(room);
        }
    }
    RoutineState* s = state.get();
    s->id = _nextRoutine++;
    s->owner = owner;
    owner->_startedRoutine = true;
    s->ownerSlot = owner->SlotIndex();
    s->ownerGeneration = owner->SlotGeneration();
    s->top = r.Release();
    if (!s->top) return {};
    s->top.promise().state = s;
    s->leaf = s->top;
    const size_t at = _routines.size();
    _routines.push_back(std::move(state));
    _routineKinds.push_back(WaitKind::None);
    _routineIds.push_back(s->id);
    Drive(s);
    _routineKinds[at] = s->kind;  // a wait only ever begins while its own routine runs
    return RoutineHandle{s->id};
}

void World::Drive(RoutineState* s) {
    s->kind = WaitKind::None;
    s->running = true;
    s->leaf.resume();
    s->running = false;
    if (s->done || s->stopped) FinishRoutine(s);
}

void World::FinishRoutine(RoutineState* s) {
    if (s->running) {
        s->stopped = true;  // destroyed once it next suspends
        return;
    }
    if (s->top) {
        auto top = s->top;
        s->top = {};
        top.destroy();
    }
    s->done = true;
    s->condition = nullptr;
}

RoutineState* World::FindRoutine(uint64_t id) const {
    // Records are appended with rising ids and compaction keeps their order: a binary search.
    const auto it = std::lower_bound(_routineIds.begin(), _routineIds.end(), id);
    return it != _routineIds.end() && *it == id ? _routines[static_cast<size_t>(it - _routineIds.begin())].get() : nullptr;
}

void World::Stop(uint64_t id) {
    if (id == 0) return;
    if (RoutineState* s = FindRoutine(id); s && !s->done) FinishRoutine(s);
}

void World::StopAll(Component* owner) {
    // Most components never start a routine; tearing a crowd down would otherwise search every
    // routine once per component.
    if (!owner->_startedRoutine) return;
    for (size_t i = 0; i < _routines.size(); ++i) {
        RoutineState* s = _routines[i].get();
        if (s->owner == owner && !s->done) FinishRoutine(s);
    }
}

bool World::IsRunning(uint64_t id) const {
    const RoutineState* s = FindRoutine(id);
    return s && !s->done && !s->stopped;
}

size_t World::RoutineCount() const {
    size_t n = 0;
    for (auto& s : _routines) n += (!s->done && !s->stopped) ? 1 : 0;
    return n;
}

void World::ResumeIf(size_t index) {
    RoutineState* s = _routines[index].get();
    if (s->done || s->running || s->stopped) return;
    if (!detail::ResolveSlot(s->ownerSlot, s->ownerGeneration) || !s->owner->_live) {
        FinishRoutine(s);
        return;
    }
    bool ready = false;
    const int64_t frame = Time::frameCount();
    switch (s->kind) {
        case WaitKind::None: ready = false; break;
        case WaitKind::FixedStep: ready = Time::inFixedStep() && Time::fixedStepCount() > s->stamp; break;
        case WaitKind::Frames: ready = !Time::inFixedStep() && static_cast<double>(frame) >= s->target; break;
        case WaitKind::Seconds: ready = !Time::inFixedStep() && frame > s->stamp && Time::time() + kTimeSlack >= s->target; break;
        case WaitKind::UnscaledSeconds:
            ready = !Time::inFixedStep() && frame > s->stamp && Time::unscaledTime() + kTimeSlack >= s->target;
            break;
        case WaitKind::RealSeconds:
            ready = !Time::inFixedStep() && frame > s->stamp && Time::realtimeSinceStartup() + kTimeSlack >= s->target;
            break;
        case WaitKind::Until: ready = !Time::inFixedStep() && frame > s->stamp && s->condition && s->condition(); break;
        case WaitKind::Routine: ready = !Time::inFixedStep() && !IsRunning(s->awaited); break;
    }
    if (ready && !s->done && !s->stopped) {
        Drive(s);
        _routineKinds[index] = s->kind;
    }
}

template <class Pick>
void World::ResumeWhere(Pick pick) {
    // Each record, its owner's slot and the owner lie apart on the heap: a record is asked for a
    // few turns ahead, and what it points at once it has arrived, so the misses overlap. The size
    // is read each turn: a routine started on the way is looked at in the same walk.
    constexpr size_t kRecordAhead = 8, kOwnerAhead = 4;
    const auto& slots = detail::Slots();
    for (size_t i = 0; i < _routineKinds.size(); ++i) {
        const size_t n = _routineKinds.size();
        if (i + kRecordAhead < n && pick(_routineKinds[i + kRecordAhead])) {
            const char* record = reinterpret_cast<const char*>(_routines[i + kRecordAhead].get());
            __builtin_prefetch(record);
            __builtin_prefetch(record + 64);
        }
        if (i + kOwnerAhead < n && pick(_routineKinds[i + kOwnerAhead])) {
            const RoutineState* later = _routines[i + kOwnerAhead].get();
            if (later->ownerSlot < slots.size()) __builtin_prefetch(&slots[later->ownerSlot]);
            __builtin_prefetch(&later->owner->_live);
        }
        if (pick(_routineKinds[i])) ResumeIf(i);
    }
}

void World::AfterFixedStepRoutines() {
    // What each routine waits for sits in a list of its own: the walk visits only the records of
    // those waiting for the step.
    ResumeWhere([](WaitKind k) { return k == WaitKind::FixedStep; });
}

void World::FrameRoutines() {
    ResumeWhere([](WaitKind k) { return k != WaitKind::FixedStep; });
}

// ---- scenes ---------------------------------------------------------------------------------

Scene* World::CreateScene(std::string name) {
    auto s = std::make_unique<Scene>();
    s->_name = std::move(name);
    s->_buildIndex = Scenes::BuildIndexOf(s->_name);
    s->_loaded = true;
    s->_handle = _nextSceneHandle++;
    Scene* raw = s.get();
    _scenes.push_back(std::move(s));
    return raw;
}

Scene* World::KeptScene() {
    if (!_keptScene) {
        auto s = std::make_unique<Scene>();
        s->_name = "DontDestroyOnLoad";
        s->_loaded = true;
        s->_handle = _nextSceneHandle++;
        _keptScene = s.get();
        _scenes.push_back(std::move(s));
    }
    return _keptScene;
}

std::vector<Scene*> World::LoadedScenes() const {
    std::vector<Scene*> out;
    for (auto& s : _scenes)
        if (s.get() != _keptScene && s->_loaded) out.push_back(s.get());
    return out;
}

Scene* World::FindScene(std::string_view name) const {
    for (auto& s : _scenes)
        if (s.get() != _keptScene && s->_loaded && s->_name == name) return s.get();
    return nullptr;
}

std::vector<GameObject*> World::RootsOf(const Scene* s) const {
    std::vector<GameObject*> out;
    for (auto& go : _objects)
        if (go->_scene == s && !go->transform().parent() && go->IsAlive()) out.push_back(go.get());
    return out;
}

void World::UnloadImmediately(Scene* s) {
    if (!s || s == _keptScene) return;
    for (GameObject* go : RootsOf(s)) QueueDestroy(go);
    std::vector<GameObject*> objects;
    objects.swap(_destroyObjects);
    for (GameObject* go : objects) Teardown(go);
    CollectGarbage();
    s->_loaded = false;
    if (_activeScene == s) _activeScene = nullptr;
    Scenes::sceneUnloaded().InvokeEach(s);
    std::erase_if(_scenes, [s](const std::unique_ptr<Scene>& p) { return p.get() == s; });
    if (!_activeScene) {
        auto loaded = LoadedScenes();
        if (!loaded.empty()) _activeScene = loaded.front();
    }
}

Scene* World::LoadSceneImmediately(std::string_view name, LoadSceneMode mode) {
    if (mode == LoadSceneMode::Single) {
        for (Scene* s : LoadedScenes()) UnloadImmediately(s);
    }
    KeepDestroyRoom();
    const bool wasLoading = ObjectMemory::Loading();
    ObjectMemory::SetLoading(true);
    Scene* scene = CreateScene(std::string(name));
    Scene* previousBuilding = _buildingScene;
    _buildingScene = scene;
    HoldLifecycle();
    bool ok = Scenes::detail_BuildScene(*scene);
    _buildingScene = previousBuilding;
    if (mode == LoadSceneMode::Single || !_activeScene) _activeScene = scene;
    ReleaseLifecycle();
    if (!ok) Log::Error("Scene: '{}' could not be loaded completely.", name);
    Scenes::sceneLoaded().InvokeEach(scene, mode);
    ObjectMemory::SetLoading(wasLoading);
    return scene;
}

void World::QueueSceneLoad(std::string name, LoadSceneMode mode, std::shared_ptr<AsyncLoad> async) {
    _sceneOps.push_back({std::move(name), mode, std::move(async), nullptr});
}

bool World::QueueUnload(Scene* s) {
    if (!s || s == _keptScene || !s->_loaded) return false;
    _sceneOps.push_back({std::string(), LoadSceneMode::Additive, nullptr, s});
    return true;
}

void World::ProcessSceneOps() {
    while (!_sceneOps.empty()) {
        SceneOp& op = _sceneOps.front();
        if (op.unload) {
            Scene* s = op.unload;
            _sceneOps.pop_front();
            bool stillLoaded = false;
            for (auto& p : _scenes) stillLoaded |= p.get() == s;
            if (stillLoaded) UnloadImmediately(s);
            continue;
        }
        if (op.async) {
            AsyncLoad& a = *op.async;
            // Loading takes one frame; activation then waits for permission, holding later loads.
            if (a._framesWaited++ == 0) {
                a._progress = 0.9f;
                return;
            }
            if (!a.allowSceneActivation) return;
        }
        std::string name = op.name;
        LoadSceneMode mode = op.mode;
        std::shared_ptr<AsyncLoad> async = op.async;
        _sceneOps.pop_front();
        Scene* s = LoadSceneImmediately(name, mode);
        if (async) {
            async->_scene = s;
            async->_progress = 1.f;
            async->_done = true;
        }
    }
}

namespace CreationOrder {
void TakePlaceOfNew(GameObject& object) { World::Get().TakeCreationPlaceNow(&object); }
}  // namespace CreationOrder
