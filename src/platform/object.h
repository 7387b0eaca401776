#pragma once
// Scene objects: GameObject, its Transform and its Components, weak Ref<T> handles, and the
// lifecycle the frame loop drives. Destruction is deferred to the end of the frame, but a
// destroyed object reads as empty through every Ref<T> from the moment Destroy is called.
#include "platform/event.h"
#include "platform/base/maths.h"

#include <cassert>
#include <cstdint>
#include <memory>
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
    // Downcast; empty when the object is not a U.
    template <class U>
    Ref<U> As() const {
        return Ref<U>(dynamic_cast<U*>(Get()));
    }

private:
    uint32_t _slot = 0;
    uint32_t _generation = 0;
};

// Position, rotation (degrees, counter-clockwise) and scale, local to the parent.
// A negative scale on one axis mirrors everything below: the children's world rotations
// run the other way and, on a mirrored object, angle 0 points left.
class Transform final : public Object {
public:
    GameObject& gameObject() const { return *_gameObject; }

    Vec2 position() const;
    void SetPosition(Vec2 p);
    float rotation() const;  // world, degrees
    void SetRotation(float degrees);
    void SetPositionAndRotation(Vec2 p, float degrees);
    // World scale, ignoring any shear a rotated non-uniform parent would add.
    Vec2 lossyScale() const;
    bool IsMirrored() const;  // an odd number of negative scale factors on the way up

    Vec2 localPosition() const { return _localPosition; }
    void SetLocalPosition(Vec2 p);
    float localRotation() const { return _localRotation; }
    void SetLocalRotation(float degrees);
    Vec2 localScale() const { return _localScale; }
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
    int childCount() const { return static_cast<int>(_children.size()); }
    Transform* GetChild(int index) const { return _children.at(static_cast<size_t>(index)); }
    const std::vector<Transform*>& children() const { return _children; }
    // Descendant by a '/'-separated path of names; nullptr when missing.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* ancestor) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(childCount()); }

    // Bumped whenever this transform's world pose may have changed.
    uint32_t version() const { return _version; }

private:
    friend class GameObject;
    friend class World;
    explicit Transform(GameObject* owner) : _gameObject(owner) {}
    void MarkDirty();
    void UpdateWorld() const;

    GameObject* _gameObject;
    Transform* _parent = nullptr;
    std::vector<Transform*> _children;
    Vec2 _localPosition;
    float _localRotation = 0.f;
    Vec2 _localScale{1.f, 1.f};

    mutable bool _dirty = true;
    mutable Vec2 _worldPosition;
    mutable float _worldRotation = 0.f;
    mutable Vec2 _worldScale{1.f, 1.f};
    uint32_t _version = 0;
};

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
GameObject* CreateGameObject(std::string name, Transform* parent = nullptr);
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

template <class T>
T* FindObjectOfType(bool includeInactive) {
    if constexpr (std::is_final_v<T>)
        if (detail::ComponentCountOfExactType(std::type_index(typeid(T))) == 0) return nullptr;
    for (Component* c : detail::AllComponentsInCreationOrder()) {
        if (!c->IsAlive()) continue;
        if (!includeInactive && !c->isActiveAndEnabled()) continue;
        if (auto* p = dynamic_cast<T*>(c)) return p;
    }
    return nullptr;
}
