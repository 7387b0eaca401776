#pragma once
// Scene objects: GameObject, its Transform and its Components, weak Ref<T> handles, and the
// lifecycle the frame loop drives. Destruction is deferred to the end of the frame, but a
// destroyed object reads as empty through every Ref<T> from the moment Destroy is called.
#include "platform/event.h"
#include "platform/base/maths.h"
#include "platform/object_memory.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

class Collider2D;
class Component;
struct Collision2D;
class Fields;
class GameObject;
class Object;
class Routine;
class Scene;
class Transform;
struct RoutineState;

namespace detail {
// Set when a component found it lacks a per-step hook; the world then drops such components from
// the phase it runs.
inline bool g_missingHooksNoted = false;
// Counts re-parentings, so per-step passes can tell that no depth or root changed.
inline uint64_t g_hierarchyVersion = 0;
// Counts destructions (each moves a slot's generation on). While it stands still, every handle
// resolves to what it resolved to when last looked up, so passes that keep what their handles
// gave skip the slot table (see RememberedRef).
inline uint64_t g_deaths = 0;

struct SlotEntry {
    Object* object = nullptr;
    uint32_t generation = 1;
};
// Never destroyed: objects still alive when the process exits look their slots up on the way out.
// Inline: every liveness check in the frame goes through it.
inline std::vector<SlotEntry>& Slots() {
    static auto* slots = new std::vector<SlotEntry>(1);  // slot 0 is never handed out
    return *slots;
}
inline Object* ResolveSlot(uint32_t slot, uint32_t generation) {
    auto& slots = Slots();
    if (slot >= slots.size()) return nullptr;
    const SlotEntry& e = slots[slot];
    return e.generation == generation ? e.object : nullptr;
}

// One transform's pose: its local values and its world pose as last computed from them and its
// parent's. Every transform's pose lives in one table, so the passes over a crowd (solvers, the
// sprite pass, the physics write-back) read and write poses without visiting the objects.
//
// Nothing is marked on a write. A world pose is current when it was computed from the parent's
// version it records and its local values have not changed since; `checked` caches that finding
// for one epoch, so a pass that only reads checks each pose once. A write moves the epoch on only
// when some child of the written pose was found current in this epoch (and so might be relying on
// it): writing a rig parents first, as the physics write-back does, moves it never.
struct alignas(64) Pose {
    Vec2 worldPosition;
    float worldRotation = 0.f;
    Vec2 worldScale{1.f, 1.f};
    Vec2 localPosition;
    float localRotation = 0.f;
    Vec2 localScale{1.f, 1.f};
    uint32_t parent = 0;         // the parent's pose slot; 0 for a root
    uint32_t version = 0;        // bumped whenever the world pose is computed anew
    uint32_t parentVersion = 0;  // the parent's version the world pose was computed from
    uint32_t checked = 0;        // epoch in which the world pose was last found current
    uint32_t childChecked = 0;   // epoch in which a child's world pose was last found current
    uint32_t localDirty = 1;     // local values changed since the world pose was computed
};
static_assert(sizeof(Pose) == 64);

struct PoseTable {
    std::vector<Pose> poses;  // slot 0, never handed out, is made with the first transform
    std::vector<uint32_t> free;
    uint32_t epoch = 1;  // never 0, which means "never checked"
};
// Set up before anything runs (no first-use check on each of the frame's many pose reads) and
// never destroyed, like the object slots: transforms still alive at exit give theirs back.
struct PoseTableStorage {
    constexpr PoseTableStorage() : table() {}
    ~PoseTableStorage() {}
    union {
        PoseTable table;
    };
};
inline constinit PoseTableStorage g_poseTable;
inline PoseTable& Poses() { return g_poseTable.table; }
void ResolvePoseSlow(PoseTable& table, uint32_t slot);
void NextPoseEpoch(PoseTable& table);
// The pose at `slot` with its world values brought up to date: one compare when it is current
// (always inlined, the frame's passes read poses in their inner loops).
[[gnu::always_inline]] inline const Pose& ResolvePose(uint32_t slot) {
    PoseTable& table = Poses();
    Pose& p = table.poses[slot];
    if (p.checked != table.epoch) ResolvePoseSlow(table, slot);
    return p;
}
// To be called before a pose's local values change (its parent's world pose already resolved).
inline Pose& BeginPoseWrite(uint32_t slot) {
    PoseTable& table = Poses();
    Pose& p = table.poses[slot];
    if (p.childChecked == table.epoch) NextPoseEpoch(table);
    p.checked = 0;
    p.localDirty = 1;
    return p;
}
}  // namespace detail

// Base of everything a Ref<T> can point at. Each object holds a slot in one table; the slot's
// generation changes when the object is destroyed, which is what empties the Refs.
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // False from the moment Destroy is called on this object (or an ancestor).
    bool IsAlive() const { return detail::Slots()[_slot].generation == _generation; }
    uint32_t SlotIndex() const { return _slot; }
    uint32_t SlotGeneration() const { return _generation; }

    // Objects come from per-size free lists (ObjectMemory): a destroyed enemy's memory serves the
    // next one. The deleting destructor passes the dynamic type's size back.
    static void* operator new(std::size_t size) { return ObjectMemory::Allocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { ObjectMemory::Release(p, size); }
    static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
    static void operator delete(void* p, std::size_t, std::align_val_t align) noexcept { ::operator delete(p, align); }

protected:
    Object();

private:
    friend class World;
    uint32_t _slot;
    uint32_t _generation;
};

// Weak handle to an Object; empty once the object is destroyed (never dangling).
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) {
        if (p && p->IsAlive()) {
            _slot = p->SlotIndex();
            _generation = p->SlotGeneration();
        }
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.Get())) {}

    T* Get() const {
        if (_generation == 0) return nullptr;
        return static_cast<T*>(detail::ResolveSlot(_slot, _generation));
    }
    T* operator->() const {
        T* p = Get();
        assert(p && "dereferencing an empty Ref");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }
    void Reset() { _generation = 0; }
    // The same handle (slot and generation), whatever it resolves to now.
    bool SameHandle(const Ref& o) const { return _slot == o._slot && _generation == o._generation; }
    // Downcast; empty when the object is not a U.
    template <class U>
    Ref<U> As() const {
        return Ref<U>(dynamic_cast<U*>(Get()));
    }

private:
    uint32_t _slot = 0;
    uint32_t _generation = 0;
};

// What a handle resolved to, kept while nothing has been destroyed since and the handle asked
// about is the same one: a pass over a crowd that reads the same handles every frame then finds
// its objects without a miss in the slot table for each.
template <class T>
class RememberedRef {
public:
    T* Get(const Ref<T>& ref) {
        if (_deaths != detail::g_deaths || !_of.SameHandle(ref)) {
            _of = ref;
            _target = ref.Get();
            _deaths = detail::g_deaths;
        }
        return _target;
    }

private:
    Ref<T> _of;
    T* _target = nullptr;
    uint64_t _deaths = ~uint64_t{0};  // never a count reached: the first Get looks up
};

// The pose slot (Transform::poseSlot()) a component's or transform's handle leads to, kept as
// RememberedRef keeps its target; 0 for an empty handle.
template <class T>
class RememberedPose {
public:
    uint32_t Get(const Ref<T>& ref) {
        if (_deaths != detail::g_deaths || !_of.SameHandle(ref)) {
            _of = ref;
            _target = ref.Get();
            _slot = _target ? SlotOf(*_target) : 0;
            _deaths = detail::g_deaths;
        }
        return _slot;
    }
    // What the last Get resolved the handle to.
    T* target() const { return _target; }

private:
    template <class U>
    static uint32_t SlotOf(const U& t) {
        if constexpr (std::is_same_v<U, Transform>) return t.poseSlot();
        else return t.transform().poseSlot();
    }
    Ref<T> _of;
    T* _target = nullptr;
    uint32_t _slot = 0;
    uint64_t _deaths = ~uint64_t{0};
};

// Position, rotation (degrees, counter-clockwise) and scale, local to the parent.
// A negative scale on one axis mirrors everything below: the children's world rotations
// run the other way and, on a mirrored object, angle 0 points left.
class Transform final : public Object {
public:
    ~Transform() override;
    GameObject& gameObject() const { return *_gameObject; }

    Vec2 position() const { return detail::ResolvePose(_pose).worldPosition; }
    void SetPosition(Vec2 p);
    float rotation() const { return detail::ResolvePose(_pose).worldRotation; }  // world, degrees
    void SetRotation(float degrees);
    void SetPositionAndRotation(Vec2 p, float degrees);
    // World scale, ignoring any shear a rotated non-uniform parent would add.
    Vec2 lossyScale() const { return detail::ResolvePose(_pose).worldScale; }
    bool IsMirrored() const {  // an odd number of negative scale factors on the way up
        const Vec2 s = lossyScale();
        return s.x * s.y < 0.f;
    }

    Vec2 localPosition() const { return LocalPose().localPosition; }
    void SetLocalPosition(Vec2 p);
    float localRotation() const { return LocalPose().localRotation; }
    void SetLocalRotation(float degrees);
    Vec2 localScale() const { return LocalPose().localScale; }
    void SetLocalScale(Vec2 s);

    // Local point to world (scale included) and back.
    Vec2 TransformPoint(Vec2 local) const;
    Vec2 InverseTransformPoint(Vec2 world) const;
    // Direction: rotation and the sign of the scale, no magnitude.
    Vec2 TransformDirection(Vec2 local) const;
    Vec2 InverseTransformDirection(Vec2 world) const;
    // Vector: rotation and scale.
    Vec2 TransformVector(Vec2 local) const;
    Vec2 InverseTransformVector(Vec2 world) const;
    Vec2 right() const { return TransformDirection({1.f, 0.f}); }
    Vec2 up() const { return TransformDirection({0.f, 1.f}); }

    Transform* parent() const { return _parent; }
    Transform* root();
    // Re-parents; with worldPositionStays the world pose is kept, else the local values are.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    // The children in sibling order, walked in place: the children link to one another, so a
    // re-parent moves pointers and never grows a list. A child re-parented away while it is
    // being visited still leads on to the one that followed it.
    class ChildList {
    public:
        class iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = Transform*;
            using difference_type = std::ptrdiff_t;
            using pointer = Transform* const*;
            using reference = Transform*;
            iterator() = default;
            explicit iterator(Transform* t) : _t(t), _next(t ? t->_nextSibling : nullptr) {}
            Transform* operator*() const { return _t; }
            iterator& operator++() {
                _t = _next;
                _next = _t ? _t->_nextSibling : nullptr;
                return *this;
            }
            iterator operator++(int) {
                iterator was = *this;
                ++*this;
                return was;
            }
            bool operator==(const iterator& o) const { return _t == o._t; }

        private:
            Transform* _t = nullptr;
            Transform* _next = nullptr;
        };
        iterator begin() const { return iterator(_first); }
        iterator end() const { return iterator(); }
        size_t size() const { return static_cast<size_t>(_count); }
        bool empty() const { return _count == 0; }

    private:
        friend class Transform;
        ChildList(Transform* first, int count) : _first(first), _count(count) {}
        Transform* _first;
        int _count;
    };
    int childCount() const { return _childCount; }
    // Throws std::out_of_range past the last child.
    Transform* GetChild(int index) const;
    ChildList children() const { return ChildList(_firstChild, _childCount); }
    // Descendant by a '/'-separated path of names; nullptr when missing.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* ancestor) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(childCount()); }

    // Differs from an earlier reading whenever this transform's world pose may have changed since.
    uint32_t version() const { return detail::ResolvePose(_pose).version; }

    // This transform's slot in the pose table: stable for the transform's life, so passes over
    // many transforms keep the slot and read or write the pose (the Poses functions) without
    // visiting the transform.
    uint32_t poseSlot() const { return _pose; }

    // Sets the world position and rotation (degrees) of many transforms, as SetPositionAndRotation
    // each, with nothing below them visited: the rest of each hierarchy follows when next read.
    // Written parents first, no write finds a pose the batch has already relied on, so a whole
    // rig costs no more than its writes.
    struct WorldPoseWrite {
        uint32_t slot;  // poseSlot() of the transform
        Vec2 position;
        float rotation;
    };
    static void SetWorldPoses(const WorldPoseWrite* writes, size_t count);

private:
    friend class GameObject;
    friend class World;
    explicit Transform(GameObject* owner);
    const detail::Pose& LocalPose() const { return detail::Poses().poses[_pose]; }
    // Links a new object under `parent` (no world pose to keep yet).
    void AttachNew(Transform* parent);
    // Sibling links: `before` nullptr appends. Unlinking leaves `_parent` as it was.
    void LinkChild(Transform* child, Transform* before = nullptr);
    void UnlinkChild(Transform* child);

    GameObject* _gameObject;
    Transform* _parent = nullptr;
    Transform* _firstChild = nullptr;
    Transform* _lastChild = nullptr;
    Transform* _prevSibling = nullptr;
    Transform* _nextSibling = nullptr;
    int _childCount = 0;
    uint32_t _pose;
};

// Reads and writes of poses by slot (Transform::poseSlot()), for passes over many transforms that
// keep their slots; the same arithmetic as the Transform members.
namespace Poses {
inline Vec2 Position(uint32_t slot) { return detail::ResolvePose(slot).worldPosition; }
inline float Rotation(uint32_t slot) { return detail::ResolvePose(slot).worldRotation; }
inline Vec2 Scale(uint32_t slot) { return detail::ResolvePose(slot).worldScale; }
inline uint32_t Version(uint32_t slot) { return detail::ResolvePose(slot).version; }
// The local values, as Transform::localRotation() and localScale() give them.
inline float LocalRotation(uint32_t slot) { return detail::Poses().poses[slot].localRotation; }
inline Vec2 LocalScale(uint32_t slot) { return detail::Poses().poses[slot].localScale; }
inline void SetLocalRotation(uint32_t slot, float degrees) { detail::BeginPoseWrite(slot).localRotation = degrees; }
inline bool IsMirrored(uint32_t slot) {
    const Vec2 s = Scale(slot);
    return s.x * s.y < 0.f;
}
// The world position and rotation `slot` resolves to, with nothing recorded: a pass about to
// write a pose's parent reads the children first without making that write move the epoch on.
void Peek(uint32_t slot, Vec2& position, float& rotation);
// A two-bone limb read for a solve: the upper pose resolved, its joint and tip peeked (nothing
// recorded for them, as Peek).
struct LimbRead {
    Vec2 upper, joint, tip;  // world positions
    float upperRotation;     // world, degrees
    bool upperMirrored;
};
// False, with nothing read, unless `joint` is a child of `upper` and `tip` a child of `joint`.
bool ReadLimb(uint32_t upper, uint32_t joint, uint32_t tip, LimbRead& out);
// A two-bone limb solve on the pose table (what LimbSolver2D::Solve does with its chain's slots):
// turns `upper` and then `joint` so `tip` reaches for `goal`, bending to `flip`'s side (mirrored
// on a mirrored limb), by `weight` (0..1) of the way from the current pose. Reads and writes
// only poses, in one place, so the limb's reads and writes share their lookups.
void SolveLimb(uint32_t upper, uint32_t joint, uint32_t tip, uint32_t goal, bool flip, float weight);
void SetPosition(uint32_t slot, Vec2 position);
void SetRotation(uint32_t slot, float degrees);
void SetPositionAndRotation(uint32_t slot, Vec2 position, float degrees);
// Asks for a pose a few iterations before a pass over scattered slots reads or writes it.
inline void Prefetch(uint32_t slot) { __builtin_prefetch(&detail::Poses().poses[slot], 1); }
}  // namespace Poses

class GameObject final : public Object {
public:
    ~GameObject() override;

    std::string name;
    std::string tag = "Untagged";

    Transform& transform() { return _transform; }
    const Transform& transform() const { return _transform; }
    Scene* scene() const;

    int layer() const { return _layer; }
    void SetLayer(int layer);
    bool activeSelf() const { return _activeSelf; }
    bool activeInHierarchy() const { return _activeInHierarchy; }
    void SetActive(bool active);
    bool CompareTag(std::string_view t) const { return tag == t; }

    // Adds a component; on an active object its OnCreate and OnEnable run before this returns.
    template <class T, class... A>
    T* AddComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        AttachComponent(std::move(c), std::type_index(typeid(T)), true);
        return raw;
    }
    // Adds an already-built component, with the type's execution order looked up by its dynamic type.
    Component* AddComponent(std::unique_ptr<Component> c, bool runLifecycle = true);

    template <class T>
    T* GetComponent() const {
        for (const auto& c : _components)
            if (auto* p = Usable<T>(c.get())) return p;
        return nullptr;
    }
    template <class T>
    bool TryGetComponent(T*& out) const {
        out = GetComponent<T>();
        return out != nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (const auto& c : _components)
            if (auto* p = Usable<T>(c.get())) out.push_back(p);
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        GetComponents(out);
        return out;
    }
    // Depth first, this object first; inactive objects only with includeInactive.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !_activeInHierarchy) return nullptr;
        if (auto* p = GetComponent<T>()) return p;
        for (Transform* child : _transform.children())
            if (auto* p = child->gameObject().GetComponentInChildren<T>(includeInactive)) return p;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !_activeInHierarchy) return;
        GetComponents(out);
        for (Transform* child : _transform.children())
            child->gameObject().GetComponentsInChildren(out, includeInactive);
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        GetComponentsInChildren(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = &_transform; t; t = t->parent())
            if (auto* p = t->gameObject().GetComponent<T>()) return p;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return _components; }
    // Makes room for `count` components ahead (a template knows how many it adds), taking a kept
    // list that fits before growing this one.
    void ReserveComponents(std::size_t count);
    // Gives `name` room for `length` characters from the kept name buffers before it is assigned.
    void FitName(std::size_t length);
    // Keeps `copies` component lists with room for `components` and as many name buffers with
    // room for `nameLength` ready for objects about to be made (see ObjectMemory::KeepRoom).
    // They are set aside for objects made with UseKeptRoom, so no other object takes them.
    static void KeepRoom(std::size_t components, std::size_t nameLength, std::size_t copies);
    // Has the object take its name and component list from the room kept ahead (before the
    // general store), and give them back there when it dies: for objects of a template whose
    // room was kept, so what their maker kept ready is still there when the next one is made.
    void UseKeptRoom() { _keptRoom = true; }

    // Kept across single scene loads.
    bool IsKeptAcrossLoads() const;
    uint64_t creationSequence() const { return _sequence; }

private:
    friend class World;
    friend class Transform;
    GameObject();
    template <class T>
    static T* Usable(Component* c);
    void AttachComponent(std::unique_ptr<Component> c, std::type_index type, bool runLifecycle);
    void RefreshActiveInHierarchy(bool parentActive, std::vector<Component*>& enabling,
                                  std::vector<Component*>& disabling);

    Transform _transform{this};
    std::vector<std::unique_ptr<Component>> _components;
    Scene* _scene = nullptr;
    int _layer = 0;
    bool _activeSelf = true;
    bool _activeInHierarchy = true;
    bool _destroyQueued = false;
    bool _dead = false;
    bool _keptRoom = false;
    uint64_t _sequence = 0;
};

// A handle to a running routine; empty once it finished or was stopped.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const;
};

class Component : public Object {
public:
    ~Component() override;

    GameObject& gameObject() const { return *_gameObject; }
    Transform& transform() const { return _gameObject->transform(); }
    const std::string& name() const { return _gameObject->name; }

    bool enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    // Enabled, not destroyed, and on an object active in the hierarchy. (A component's slot
    // generation moves only when its destruction is queued, which sets _destroyQueued, so this
    // needs no slot lookup.)
    bool isActiveAndEnabled() const {
        return _enabled && !_destroyQueued && _gameObject && _gameObject->activeInHierarchy();
    }
    // Destroy was called on it (or its object) and the end of the frame has not yet come.
    bool IsQueuedForDestruction() const { return _destroyQueued; }

    template <class T>
    T* GetComponent() const {
        return _gameObject->GetComponent<T>();
    }

    // Runs the routine at once up to its first wait; it then belongs to this component and stops
    // when the component is disabled or destroyed. An inactive component cannot start one.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    // The component's editor fields; the asset loader and tools go through it.
    virtual void Inspect(Fields& fields);
    // Execution-order rank of this component's type (lower runs first).
    int executionOrder() const { return _executionOrder; }
    uint64_t creationSequence() const { return _sequence; }
    // Human-readable type name ("Rigidbody2D", "ns::Widget").
    const std::string& typeName() const;

protected:
    Component() = default;

    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnStart() {}
    // A class without its own per-step hook says so the first time the base version runs, and the
    // world stops calling it (most components have none, and a crowd holds tens of thousands):
    // overrides must not call these base versions.
    virtual void OnFixedStep() { NoteMissingHook(kNoFixedStep); }
    virtual void OnFrame() { NoteMissingHook(kNoFrame); }
    virtual void OnLateFrame() { NoteMissingHook(kNoLateFrame); }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}
    // Physics callbacks, delivered after the step to the components of both objects involved.
    virtual void OnCollisionEnter2D(const Collision2D&) {}
    virtual void OnCollisionStay2D(const Collision2D&) {}
    virtual void OnCollisionExit2D(const Collision2D&) {}
    virtual void OnTriggerEnter2D(Collider2D&) {}
    virtual void OnTriggerStay2D(Collider2D&) {}
    virtual void OnTriggerExit2D(Collider2D&) {}

private:
    friend class World;
    friend class GameObject;
    friend class PhysicsWorld;
    enum : uint8_t { kNoFixedStep = 1, kNoFrame = 2, kNoLateFrame = 4 };
    void NoteMissingHook(uint8_t hook) {
        _missingHooks |= hook;
        detail::g_missingHooksNoted = true;
    }
    GameObject* _gameObject = nullptr;
    std::type_index _type = std::type_index(typeid(Component));
    int _executionOrder = 0;
    uint64_t _sequence = 0;
    bool _enabled = true;
    bool _created = false;
    bool _live = false;
    bool _started = false;
    bool _startQueued = false;
    bool _destroyQueued = false;
    bool _dead = false;
    uint8_t _missingHooks = 0;
    uint8_t _parked = 0;  // per step phase: its entry there is marked as not live (world.cpp)
    bool _startedRoutine = false;  // ever owned a routine
};

template <class T>
T* GameObject::Usable(Component* c) {
    if (!c->IsAlive()) return nullptr;
    if constexpr (std::is_same_v<T, Component>) return c;
    else return dynamic_cast<T*>(c);
}

// ---- Object creation, lookup and destruction ------------------------------------------------

// A new empty object in the active scene (or under `parent`, in its scene).
GameObject* CreateGameObject(std::string_view name, Transform* parent = nullptr);
// Marks an object (and its children) or a component for destruction at the end of the frame.
void Destroy(GameObject* object);
void Destroy(Component* component);
void DestroyImmediate(GameObject* object);
// Keeps a root object (the root of `object`) across single scene loads.
void DontDestroyOnLoad(GameObject* object);

// Every live component (optionally on inactive objects too) that is a T, in creation order.
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false);
template <class T>
T* FindObjectOfType(bool includeInactive = false);
// The first live T (in creation order) for which `pred` holds: a search every frame that
// builds no list.
template <class T, class Pred>
T* FindObjectOfType(Pred&& pred, bool includeInactive = false);
GameObject* FindGameObject(std::string_view name);
std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

// ---- Execution order ------------------------------------------------------------------------

// Execution order of a component type: in every phase lower orders run first, and types without
// one run at 0. Set when the type is registered; a component takes its type's order when added.
void SetExecutionOrder(std::type_index type, int order);
int ExecutionOrderOf(std::type_index type);
std::string TypeNameOf(std::type_index type);

namespace detail {
const std::vector<Component*>& AllComponentsInCreationOrder();
// Components of exactly this type not yet collected (live or awaiting destruction).
uint32_t ComponentCountOfExactType(std::type_index type);
}

namespace ObjectEvents {
// Raised after an object's layer changed (the physics layer re-filters its colliders).
Event<GameObject&>& LayerChanged();
// Raised after an object was re-parented, with its old parent (which may be gone soon).
Event<GameObject&, Transform*>& ParentChanged();
}  // namespace ObjectEvents

template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    // A final type has no subclasses: none created means none to find, without a search of
    // every component (a crowd of characters asks for a manager scenes may not hold).
    if constexpr (std::is_final_v<T>)
        if (detail::ComponentCountOfExactType(std::type_index(typeid(T))) == 0) return out;
    for (Component* c : detail::AllComponentsInCreationOrder()) {
        if (!c->IsAlive()) continue;
        if (!includeInactive && !c->isActiveAndEnabled()) continue;
        if (auto* p = dynamic_cast<T*>(c)) out.push_back(p);
    }
    return out;
}

template <class T, class Pred>
T* FindObjectOfType(Pred&& pred, bool includeInactive) {
    if constexpr (std::is_final_v<T>)
        if (detail::ComponentCountOfExactType(std::type_index(typeid(T))) == 0) return nullptr;
    for (Component* c : detail::AllComponentsInCreationOrder()) {
        if (!c->IsAlive()) continue;
        if (!includeInactive && !c->isActiveAndEnabled()) continue;
        if (auto* p = dynamic_cast<T*>(c); p && pred(*p)) return p;
    }
    return nullptr;
}

template <class T>
T* FindObjectOfType(bool includeInactive) {
    return FindObjectOfType<T>([](const T&) { return true; }, includeInactive);
}
