#pragma once
// The engine's object world: ownership of every object, the lifecycle, the per-phase
// dispatch in execution order, deferred destruction, routines and scenes. Engine-internal:
// game code uses object.h, routine.h and scene.h.
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/scene.h"

#include <array>
#include <deque>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Scenes {
// Fills a new scene from its registered builder or the asset source.
bool detail_BuildScene(Scene& scene);
}

class World {
public:
    static World& Get();
    // Destroys everything and starts over (tests, and the executable at start).
    static void Reset();

    // ---- lifecycle ----
    GameObject* NewObject(std::string_view name, Scene* scene, Transform* parent);
    void Attach(GameObject* go, std::unique_ptr<Component> c, std::type_index type, bool runLifecycle);
    // Runs OnCreate/OnEnable for a batch, in execution order then creation order.
    void RunCreateBatch(std::vector<Component*>& batch);
    void Disable(Component* c);
    void Enable(Component* c);
    void QueueDestroy(GameObject* go);
    void QueueDestroy(Component* c);
    void DestroyNow(GameObject* go);
    void SetKept(GameObject* go);
    // Gives an object made earlier (and its children and their components) the creation places
    // of one made now, keeping their order among themselves: from the next phase on they step,
    // start and draw where a new one would.
    void TakeCreationPlaceNow(GameObject* go);
    // Creation batches can be held (scene and template loads create every object first and run
    // the lifecycle once the whole tree has its values).
    void HoldLifecycle() { ++_holdDepth; }
    void ReleaseLifecycle();

    // ---- the frame's phases ----
    void RunPendingStarts();
    void FixedStepPhase();
    void AfterFixedStepRoutines();
    void FramePhase();
    void FrameRoutines();
    void LateFramePhase();
    void EndOfFrame();
    void Quit();

    // ---- routines ----
    RoutineHandle Start(Component* owner, Routine r);
    void Stop(uint64_t id);
    void StopAll(Component* owner);
    bool IsRunning(uint64_t id) const;
    void Drive(RoutineState* s);
    size_t RoutineCount() const;

    // ---- scenes ----
    Scene* CreateScene(std::string name);
    Scene* ActiveScene() const { return _activeScene; }
    void SetActiveScene(Scene* s) { _activeScene = s; }
    Scene* KeptScene();
    std::vector<Scene*> LoadedScenes() const;
    Scene* FindScene(std::string_view name) const;
    void QueueSceneLoad(std::string name, LoadSceneMode mode, std::shared_ptr<AsyncLoad> async);
    bool QueueUnload(Scene* s);
    Scene* LoadSceneImmediately(std::string_view name, LoadSceneMode mode);
    void UnloadImmediately(Scene* s);
    std::vector<GameObject*> RootsOf(const Scene* s) const;

    const std::vector<Component*>& AllComponents() const { return _all; }
    uint32_t CountOfExactType(std::type_index type) const {
        auto it = _countByType.find(type);
        return it == _countByType.end() ? 0 : it->second;
    }
    // Room kept ahead for a template made in play (Assets::KeepRoomFor): a count for each of its
    // component types, and held batches with room for all its components.
    void KeepCountFor(std::type_index type) { _countByType.try_emplace(type, 0u); }
    void KeepBatchRoom(size_t components);
    const std::vector<std::unique_ptr<GameObject>>& Objects() const { return _objects; }
    size_t ObjectCount() const { return _objects.size(); }
    bool quitting() const { return _quitting; }

    ~World();

private:
    World() = default;
    void Teardown(GameObject* go);
    void TeardownComponent(Component* c);
    void MergeIncoming();
    void TakeOutReplaced();
    void CollectGarbage();
    void KeepDestroyRoom();
    void CompactRoutines();
    void ProcessSceneOps();
    void ResumeIf(size_t index);
    // Resumes, in order, the ready routines whose wait kind `pick` accepts.
    template <class Pick>
    void ResumeWhere(Pick pick);
    void FinishRoutine(RoutineState* s);
    RoutineState* FindRoutine(uint64_t id) const;  // nullptr once its record was recycled
    template <class F>
    void ForEachLive(int phase, F&& f);
    // A walk in progress through a step list: where it goes on after the hook now running. The
    // list's changes while it runs (destruction at once, a nested walk's merge) move it along with
    // the entries, so each one left is still visited exactly once.
    struct WalkCursor {
        size_t phase;
        size_t next;
        WalkCursor* outer;
    };
    template <class Pred>
    void EraseFromStepList(size_t phase, Pred pred);
    void DropMissingHooks();
    // Clears the parked mark of a component's step list entries (it was not live when a walk
    // passed it).
    void Unpark(Component* c);

    std::vector<std::unique_ptr<GameObject>> _objects;
    std::vector<Component*> _all;       // creation order
    std::unordered_map<std::type_index, uint32_t> _countByType;  // of _all, by exact type
    std::vector<Component*> _ordered;   // execution order, then creation order
    std::vector<Component*> _incoming;  // created since the last merge
    std::vector<Component*> _mergeScratch;  // kept so a merge into the step lists allocates nothing
    // Components given new creation places, moved in the step lists at the next merge; and the
    // room a move takes, kept.
    std::vector<Component*> _replaced;
    std::vector<GameObject*> _replaceObjects;
    std::vector<Component*> _replaceComponents;
    std::vector<std::unique_ptr<GameObject>> _objectScratch;
    // Per step phase (fixed step, frame, late frame): the part of _ordered that may have the
    // phase's hook. Components whose class lacks it leave after their first call.
    std::array<std::vector<Component*>, 3> _phaseLists;
    WalkCursor* _walk = nullptr;  // the innermost walk running, linked to the ones it runs inside
    std::vector<Component*> _startQueue;
    std::vector<std::vector<Component*>> _spareStartBatches;  // emptied start batches, kept for their room
    std::vector<GameObject*> _destroyObjects;
    std::vector<Component*> _destroyComponents;
    std::vector<Component*> _heldBatch;
    // Room kept for destruction and held creation, so enemies made and cleared in play allocate
    // nothing here once warm.
    std::vector<std::vector<Component*>> _spareHeldBatches;
    std::vector<Object*> _markedDead;
    std::vector<Transform*> _teardownChildren;
    std::vector<GameObject*> _tearingObjects;
    std::vector<Component*> _tearingComponents;
    int _holdDepth = 0;
    bool _garbage = false;
    uint64_t _nextSequence = 1;

    std::vector<std::unique_ptr<RoutineState>> _routines;
    std::vector<WaitKind> _routineKinds;  // what each record of _routines waits for, in its order
    // Each record's id, in its order: a handle's lookup searches these side by side instead of
    // reading a scattered record at every probe.
    std::vector<uint64_t> _routineIds;
    std::vector<std::unique_ptr<RoutineState>> _spareRoutines;
    uint64_t _nextRoutine = 1;

    std::vector<std::unique_ptr<Scene>> _scenes;
    Scene* _activeScene = nullptr;
    Scene* _keptScene = nullptr;
    Scene* _buildingScene = nullptr;
    uint64_t _nextSceneHandle = 1;
    struct SceneOp {
        std::string name;
        LoadSceneMode mode;
        std::shared_ptr<AsyncLoad> async;
        Scene* unload = nullptr;
    };
    std::deque<SceneOp> _sceneOps;
    bool _quitting = false;
};
