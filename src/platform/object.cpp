#include "platform/object.h"

#include "platform/log.h"
#include "platform/world.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <unordered_map>

// ---- slots ----------------------------------------------------------------------------------

namespace detail {
static std::vector<uint32_t>& FreeSlots() {
    static auto* free = new std::vector<uint32_t>();
    return *free;
}
const std::vector<Component*>& AllComponentsInCreationOrder() { return World::Get().AllComponents(); }
uint32_t ComponentCountOfExactType(std::type_index type) { return World::Get().CountOfExactType(type); }
}  // namespace detail

namespace ObjectEvents {
Event<GameObject&>& LayerChanged() {
    static Event<GameObject&> e;
    return e;
}
Event<GameObject&, Transform*>& ParentChanged() {
    static Event<GameObject&, Transform*> e;
    return e;
}
}  // namespace ObjectEvents

Object::Object() {
    auto& slots = detail::Slots();
    auto& free = detail::FreeSlots();
    if (!free.empty()) {
        _slot = free.back();
        free.pop_back();
    } else {
        _slot = static_cast<uint32_t>(slots.size());
        slots.push_back({});
    }
    slots[_slot].object = this;
    _generation = slots[_slot].generation;
}

Object::~Object() {
    auto& e = detail::Slots()[_slot];
    e.object = nullptr;
    if (e.generation == _generation) ++e.generation;
    detail::FreeSlots().push_back(_slot);
}

// ---- transform ------------------------------------------------------------------------------

namespace {
// The components an activation change enables and disables, one pair of lists per nesting depth
// (an enable may activate another object at once), kept so a steady change allocates nothing.
class ActivationLists {
public:
    ActivationLists() : _depth(Depth()++) {
        auto& all = All();
        if (all.size() <= _depth) all.emplace_back();
        enabling().clear();
        disabling().clear();
    }
    ~ActivationLists() { --Depth(); }
    ActivationLists(const ActivationLists&) = delete;
    ActivationLists& operator=(const ActivationLists&) = delete;
    std::vector<Component*>& enabling() { return All()[_depth].first; }
    std::vector<Component*>& disabling() { return All()[_depth].second; }

private:
    // A deque keeps the outer levels' lists in place while a deeper level adds its own.
    static std::deque<std::pair<std::vector<Component*>, std::vector<Component*>>>& All() {
        static std::deque<std::pair<std::vector<Component*>, std::vector<Component*>>> lists;
        return lists;
    }
    static size_t& Depth() {
        static size_t depth = 0;
        return depth;
    }
    size_t _depth;
};
}  // namespace

namespace {
Vec2 Rotate(Vec2 v, float degrees) { return v.Rotated(degrees); }
float SafeDiv(float a, float b) { return b != 0.f ? a / b : 0.f; }
float SignOf(float v) { return v < 0.f ? -1.f : 1.f; }
}  // namespace

void Transform::UpdateWorld() const {
    if (!_dirty) return;
    if (_parent) {
        _parent->UpdateWorld();
        const Vec2 ps = _parent->_worldScale;
        _worldPosition = _parent->_worldPosition + Rotate(Vec2::Scale(ps, _localPosition), _parent->_worldRotation);
        const bool mirrored = ps.x * ps.y < 0.f;
        _worldRotation = mirrored ? _parent->_worldRotation - _localRotation : _parent->_worldRotation + _localRotation;
        _worldScale = Vec2::Scale(ps, _localScale);
    } else {
        _worldPosition = _localPosition;
        _worldRotation = _localRotation;
        _worldScale = _localScale;
    }
    _dirty = false;
}

void Transform::MarkDirty() {
    ++_version;
    if (_dirty) return;  // a dirty node's whole subtree is dirty already
    _dirty = true;
    // Each child is a cache miss in a big scene; ask for all of them before descending.
    for (Transform* c : _children) __builtin_prefetch(c, 1);
    for (Transform* c : _children) c->MarkDirty();
}

Vec2 Transform::position() const {
    UpdateWorld();
    return _worldPosition;
}
float Transform::rotation() const {
    UpdateWorld();
    return _worldRotation;
}
Vec2 Transform::lossyScale() const {
    UpdateWorld();
    return _worldScale;
}
bool Transform::IsMirrored() const {
    UpdateWorld();
    return _worldScale.x * _worldScale.y < 0.f;
}

void Transform::SetPosition(Vec2 p) {
    if (_parent) {
        _parent->UpdateWorld();
        Vec2 d = Rotate(p - _parent->_worldPosition, -_parent->_worldRotation);
        const Vec2 ps = _parent->_worldScale;
        _localPosition = {SafeDiv(d.x, ps.x), SafeDiv(d.y, ps.y)};
    } else {
        _localPosition = p;
    }
    MarkDirty();
}

void Transform::SetRotation(float degrees) {
    if (_parent) {
        _parent->UpdateWorld();
        const Vec2 ps = _parent->_worldScale;
        const bool mirrored = ps.x * ps.y < 0.f;
        _localRotation = mirrored ? _parent->_worldRotation - degrees : degrees - _parent->_worldRotation;
    } else {
        _localRotation = degrees;
    }
    MarkDirty();
}

void Transform::SetPositionAndRotation(Vec2 p, float degrees) {
    // The same arithmetic as SetPosition then SetRotation, with one pass over the subtree.
    if (_parent) {
        _parent->UpdateWorld();
        const Vec2 ps = _parent->_worldScale;
        const Vec2 d = Rotate(p - _parent->_worldPosition, -_parent->_worldRotation);
        _localPosition = {SafeDiv(d.x, ps.x), SafeDiv(d.y, ps.y)};
        const bool mirrored = ps.x * ps.y < 0.f;
        _localRotation = mirrored ? _parent->_worldRotation - degrees : degrees - _parent->_worldRotation;
    } else {
        _localPosition = p;
        _localRotation = degrees;
    }
    MarkDirty();
    ++_version;  // as many bumps as the two setters gave
}

void Transform::SetLocalPosition(Vec2 p) {
    _localPosition = p;
    MarkDirty();
}
void Transform::SetLocalRotation(float degrees) {
    _localRotation = degrees;
    MarkDirty();
}
void Transform::SetLocalScale(Vec2 s) {
    _localScale = s;
    MarkDirty();
}

Vec2 Transform::TransformPoint(Vec2 local) const {
    UpdateWorld();
    return _worldPosition + Rotate(Vec2::Scale(_worldScale, local), _worldRotation);
}
Vec2 Transform::InverseTransformPoint(Vec2 world) const {
    UpdateWorld();
    Vec2 d = Rotate(world - _worldPosition, -_worldRotation);
    return {SafeDiv(d.x, _worldScale.x), SafeDiv(d.y, _worldScale.y)};
}
Vec2 Transform::TransformDirection(Vec2 local) const {
    UpdateWorld();
    return Rotate({local.x * SignOf(_worldScale.x), local.y * SignOf(_worldScale.y)}, _worldRotation);
}
Vec2 Transform::InverseTransformDirection(Vec2 world) const {
    UpdateWorld();
    Vec2 d = Rotate(world, -_worldRotation);
    return {d.x * SignOf(_worldScale.x), d.y * SignOf(_worldScale.y)};
}
Vec2 Transform::TransformVector(Vec2 local) const {
    UpdateWorld();
    return Rotate(Vec2::Scale(_worldScale, local), _worldRotation);
}
Vec2 Transform::InverseTransformVector(Vec2 world) const {
    UpdateWorld();
    Vec2 d = Rotate(world, -_worldRotation);
    return {SafeDiv(d.x, _worldScale.x), SafeDiv(d.y, _worldScale.y)};
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->_parent) t = t->_parent;
    return t;
}

bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->_parent)
        if (t == ancestor) return true;
    return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == _parent) return;
    if (parent && parent->IsChildOf(this)) {
        Log::Error("Transform: Cannot parent '{}' under its own descendant '{}'.", _gameObject->name, parent->_gameObject->name);
        return;
    }
    const Vec2 wp = position();
    const float wr = rotation();
    const Vec2 ws = lossyScale();
    Transform* oldParent = _parent;
    if (_parent) std::erase(_parent->_children, this);
    _parent = parent;
    ++detail::g_hierarchyVersion;
    if (parent) {
        // Effects come and go under the same parents: room for several, so a list seldom regrows.
        std::vector<Transform*>& siblings = parent->_children;
        if (siblings.size() == siblings.capacity()) siblings.reserve(std::max<size_t>(8, siblings.size() * 2));
        siblings.push_back(this);
        _gameObject->_scene = parent->_gameObject->_scene;
    }
    if (worldPositionStays) {
        _dirty = false;  // let the setters below compute from the new parent
        if (parent) {
            const Vec2 ps = parent->lossyScale();
            _localScale = {SafeDiv(ws.x, ps.x), SafeDiv(ws.y, ps.y)};
        } else {
            _localScale = ws;
        }
        SetPosition(wp);
        SetRotation(wr);
    }
    _dirty = false;
    MarkDirty();
    ActivationLists lists;
    _gameObject->RefreshActiveInHierarchy(parent ? parent->_gameObject->activeInHierarchy() : true, lists.enabling(),
                                          lists.disabling());
    World& w = World::Get();
    for (Component* c : lists.disabling()) w.Disable(c);
    w.RunCreateBatch(lists.enabling());
    ObjectEvents::ParentChanged().Invoke(*_gameObject, oldParent);
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : t->_children)
            if (c->_gameObject->IsAlive() && c->_gameObject->name == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        t = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(t);
}

int Transform::GetSiblingIndex() const {
    if (!_parent) return 0;
    auto& s = _parent->_children;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!_parent) return;
    auto& s = _parent->_children;
    std::erase(s, this);
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

// ---- game object ----------------------------------------------------------------------------

GameObject::GameObject() = default;

GameObject::~GameObject() {
    // Components go first: their destructors may still look at the object.
    _components.clear();
}

Scene* GameObject::scene() const { return _scene; }

void GameObject::SetLayer(int layer) {
    layer = std::clamp(layer, 0, 31);
    if (layer == _layer) return;
    _layer = layer;
    ObjectEvents::LayerChanged().Invoke(*this);
}

bool GameObject::IsKeptAcrossLoads() const { return _scene && _scene == World::Get().KeptScene(); }

void GameObject::RefreshActiveInHierarchy(bool parentActive, std::vector<Component*>& enabling,
                                          std::vector<Component*>& disabling) {
    const bool now = parentActive && _activeSelf;
    if (now != _activeInHierarchy) {
        _activeInHierarchy = now;
        for (auto& c : _components) {
            if (!c->IsAlive()) continue;
            (now ? enabling : disabling).push_back(c.get());
        }
    }
    for (Transform* child : _transform._children)
        child->_gameObject->RefreshActiveInHierarchy(now, enabling, disabling);
}

void GameObject::SetActive(bool active) {
    if (active == _activeSelf) return;
    _activeSelf = active;
    ActivationLists lists;
    const bool parentActive = _transform._parent ? _transform._parent->_gameObject->_activeInHierarchy : true;
    RefreshActiveInHierarchy(parentActive, lists.enabling(), lists.disabling());
    World& w = World::Get();
    for (Component* c : lists.disabling()) w.Disable(c);
    w.RunCreateBatch(lists.enabling());
}

void GameObject::AttachComponent(std::unique_ptr<Component> c, std::type_index type, bool runLifecycle) {
    World::Get().Attach(this, std::move(c), type, runLifecycle);
}

Component* GameObject::AddComponent(std::unique_ptr<Component> c, bool runLifecycle) {
    Component* raw = c.get();
    const std::type_index type(typeid(*raw));
    World::Get().Attach(this, std::move(c), type, runLifecycle);
    return raw;
}

// ---- component ------------------------------------------------------------------------------

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    if (!IsAlive()) return;
    if (enabled) World::Get().Enable(this);
    else World::Get().Disable(this);
}

RoutineHandle Component::StartRoutine(Routine routine) { return World::Get().Start(this, std::move(routine)); }
void Component::StopRoutine(RoutineHandle handle) { World::Get().Stop(handle.id); }
void Component::StopAllRoutines() { World::Get().StopAll(this); }
void Component::Inspect(Fields&) {}

const std::string& Component::typeName() const {
    static std::unordered_map<std::type_index, std::string> names;
    auto it = names.find(_type);
    if (it == names.end()) it = names.emplace(_type, TypeNameOf(_type)).first;
    return it->second;
}

RoutineHandle::operator bool() const { return id != 0 && World::Get().IsRunning(id); }

// ---- free functions -------------------------------------------------------------------------

GameObject* CreateGameObject(std::string name, Transform* parent) {
    return World::Get().NewObject(std::move(name), nullptr, parent);
}

void Destroy(GameObject* object) {
    if (object) World::Get().QueueDestroy(object);
}
void Destroy(Component* component) {
    if (component) World::Get().QueueDestroy(component);
}
void DestroyImmediate(GameObject* object) {
    if (object) World::Get().DestroyNow(object);
}
void DontDestroyOnLoad(GameObject* object) {
    if (object) World::Get().SetKept(object);
}

GameObject* FindGameObject(std::string_view name) {
    for (const auto& go : World::Get().Objects())
        if (go->IsAlive() && go->activeInHierarchy() && go->name == name) return go.get();
    return nullptr;
}

std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    for (const auto& go : World::Get().Objects())
        if (go->IsAlive() && go->activeInHierarchy() && go->tag == tag) out.push_back(go.get());
    return out;
}

// ---- execution order ------------------------------------------------------------------------

std::string TypeNameOf(std::type_index type) {
    int status = 0;
    char* d = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && d) ? d : type.name();
    std::free(d);
    return name;
}

namespace {
std::unordered_map<std::type_index, int>& ExecutionOrders() {
    static std::unordered_map<std::type_index, int> orders;
    return orders;
}
}  // namespace

void SetExecutionOrder(std::type_index type, int order) {
    if (order == 0)
        ExecutionOrders().erase(type);
    else
        ExecutionOrders()[type] = order;
}

int ExecutionOrderOf(std::type_index type) {
    auto& orders = ExecutionOrders();
    auto it = orders.find(type);
    return it == orders.end() ? 0 : it->second;
}
