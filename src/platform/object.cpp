#include "platform/object.h"

#include "platform/log.h"
#include "platform/world.h"

#include <cxxabi.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <stdexcept>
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
    if (e.generation == _generation) {
        ++e.generation;
        ++detail::g_deaths;
    }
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
// A turn's cosine and sine.
struct Turn {
    float c, s;
};
// As Vec2::Rotated, with the turn's cosine and sine at hand. Turning back by the same angle
// negates the sine, which is exactly the sine of the negated angle for every finite float.
inline Vec2 Turned(Vec2 v, Turn t) { return {v.x * t.c - v.y * t.s, v.x * t.s + v.y * t.c}; }
inline Turn Back(Turn t) { return {t.c, -t.s}; }

// The last turn worked out for each pose slot's world rotation, whatever that rotation was: the
// poses below a body, the limb solves and the writes under a parent all go through the parent's
// turn, mostly at a rotation it was already worked out for. Each entry always holds a rotation
// with its own cosine and sine (the first, 0 with 1 and 0), so it is good whenever the rotation
// asked about has the same bits. Beside the pose table rather than in it, whose entries are a
// cache line each; set up before anything runs and never destroyed, like the table.
struct TurnMemo {
    float rotation = 0.f;
    float c = 1.f, s = 0.f;
};
struct TurnMemoStorage {
    constexpr TurnMemoStorage() : memos() {}
    ~TurnMemoStorage() {}
    union {
        std::vector<TurnMemo> memos;
    };
};
constinit TurnMemoStorage g_turns;

inline Turn TurnAt(uint32_t slot, float degrees) {
    TurnMemo& m = g_turns.memos[slot];
    if (std::bit_cast<uint32_t>(m.rotation) != std::bit_cast<uint32_t>(degrees)) {
        const float r = degrees * Mathf::Deg2Rad;
        m = {degrees, std::cos(r), std::sin(r)};
    }
    return {m.c, m.s};
}
float SafeDiv(float a, float b) { return b != 0.f ? a / b : 0.f; }
float SignOf(float v) { return v < 0.f ? -1.f : 1.f; }

using detail::Pose;
using detail::PoseTable;

// The world values of a pose with local values `p` under a parent whose world values are
// `position`, `rotation` and `scale`: the one place this arithmetic is written.
struct WorldValues {
    Vec2 position;
    float rotation;
    Vec2 scale;
};
inline WorldValues WorldUnder(const Pose& p, Vec2 position, float rotation, Turn turn, Vec2 scale) {
    const bool mirrored = scale.x * scale.y < 0.f;
    return {position + Turned(Vec2::Scale(scale, p.localPosition), turn),
            mirrored ? rotation - p.localRotation : rotation + p.localRotation, Vec2::Scale(scale, p.localScale)};
}

// The world pose of `p` from its parent's `q`.
inline void ComputeWorld(Pose& p, const Pose& q) {
    const WorldValues w = WorldUnder(p, q.worldPosition, q.worldRotation, TurnAt(p.parent, q.worldRotation), q.worldScale);
    p.worldPosition = w.position;
    p.worldRotation = w.rotation;
    p.worldScale = w.scale;
}

// Local position that puts `p` at world position `world` under `q` (nullptr: a root).
inline Vec2 LocalPositionFor(const Pose& p, const Pose* q, Vec2 world) {
    if (!q) return world;
    const Vec2 d = Turned(world - q->worldPosition, Back(TurnAt(p.parent, q->worldRotation)));
    const Vec2 ps = q->worldScale;
    return {SafeDiv(d.x, ps.x), SafeDiv(d.y, ps.y)};
}
inline float LocalRotationFor(const Pose* q, float degrees) {
    if (!q) return degrees;
    const Vec2 ps = q->worldScale;
    const bool mirrored = ps.x * ps.y < 0.f;
    return mirrored ? q->worldRotation - degrees : degrees - q->worldRotation;
}

uint32_t NewPoseSlot() {
    PoseTable& t = detail::Poses();
    std::vector<TurnMemo>& turns = g_turns.memos;
    if (t.poses.empty()) {  // slot 0
        t.poses.emplace_back();
        turns.emplace_back();
    }
    uint32_t slot;
    if (!t.free.empty()) {
        slot = t.free.back();
        t.free.pop_back();
        t.poses[slot] = Pose{};
    } else {
        slot = static_cast<uint32_t>(t.poses.size());
        t.poses.emplace_back();
        turns.emplace_back();
    }
    return slot;
}
}  // namespace

namespace detail {
void ResolvePoseSlow(PoseTable& t, uint32_t slot) {
    Pose& p = t.poses[slot];
    if (p.parent) {
        Pose& q = t.poses[p.parent];
        if (q.checked != t.epoch) ResolvePoseSlow(t, p.parent);
        if (p.localDirty || p.parentVersion != q.version) {
            ComputeWorld(p, q);
            p.parentVersion = q.version;
            ++p.version;
        }
        q.childChecked = t.epoch;
    } else if (p.localDirty) {
        p.worldPosition = p.localPosition;
        p.worldRotation = p.localRotation;
        p.worldScale = p.localScale;
        ++p.version;
    }
    p.localDirty = 0;
    p.checked = t.epoch;
}

void NextPoseEpoch(PoseTable& t) {
    if (++t.epoch != 0) return;
    // Wrapped round: forget every finding rather than mistake an old one for a new one.
    for (Pose& p : t.poses) p.checked = p.childChecked = 0;
    t.epoch = 1;
}
}  // namespace detail

namespace {
// A write of a world pose resolved the parent's chain first; when the write then moved the epoch
// on, that chain is still current and is marked so again, and the written pose is worked out at
// once: the reads that follow a write (the solver's next bone, the write-back's next body) then
// find their parents current instead of walking up to the root.
// ResolvePose and BeginPoseWrite on a table already at hand.
inline Pose& ResolveIn(PoseTable& t, uint32_t slot) {
    Pose& p = t.poses[slot];
    if (p.checked != t.epoch) detail::ResolvePoseSlow(t, slot);
    return p;
}
inline void BeginPoseWriteIn(PoseTable& t, Pose& p) {
    if (p.childChecked == t.epoch) detail::NextPoseEpoch(t);
    p.checked = 0;
    p.localDirty = 1;
}

inline Pose& BeginWorldWriteIn(PoseTable& t, uint32_t slot, Pose*& parent) {
    Pose& p = t.poses[slot];
    parent = p.parent ? &ResolveIn(t, p.parent) : nullptr;
    const uint32_t epoch = t.epoch;
    BeginPoseWriteIn(t, p);
    if (t.epoch != epoch) {
        for (uint32_t a = p.parent; a; a = t.poses[a].parent) {
            Pose& pa = t.poses[a];
            pa.checked = t.epoch;
            if (pa.parent) t.poses[pa.parent].childChecked = t.epoch;
        }
    }
    return p;
}

// Finishes a write that changed only the local rotation of a pose that was current before it: the
// world position and scale it holds are what its parent and unchanged local values give, so only
// the rotation is worked out again (no sine or cosine).
inline void FinishRotationWrite(PoseTable& t, Pose& p, Pose* q) {
    if (q) {
        const Vec2 ps = q->worldScale;
        const bool mirrored = ps.x * ps.y < 0.f;
        p.worldRotation = mirrored ? q->worldRotation - p.localRotation : q->worldRotation + p.localRotation;
        p.parentVersion = q->version;
        q->childChecked = t.epoch;
    } else {
        p.worldRotation = p.localRotation;
    }
    p.version += 1;
    p.localDirty = 0;
    p.checked = t.epoch;
}

inline void FinishWorldWrite(PoseTable& t, Pose& p, Pose* q, uint32_t versions = 1) {
    if (q) {
        ComputeWorld(p, *q);
        p.parentVersion = q->version;
        q->childChecked = t.epoch;
    } else {
        p.worldPosition = p.localPosition;
        p.worldRotation = p.localRotation;
        p.worldScale = p.localScale;
    }
    p.version += versions;
    p.localDirty = 0;
    p.checked = t.epoch;
}
}  // namespace

namespace {
// What resolving `slot` would leave in its world values, and whether it would compute them anew.
struct Peeked {
    Vec2 position;
    float rotation;
    Vec2 scale;
    bool computed;
};
inline Peeked Held(const Pose& p) { return {p.worldPosition, p.worldRotation, p.worldScale, false}; }
inline Peeked Under(const Pose& p, Vec2 position, float rotation, Vec2 scale) {
    const float r = rotation * Mathf::Deg2Rad;
    const WorldValues w = WorldUnder(p, position, rotation, {std::cos(r), std::sin(r)}, scale);
    return {w.position, w.rotation, w.scale, true};
}
Peeked PeekPose(const PoseTable& t, uint32_t slot) {
    const Pose& p = t.poses[slot];
    if (p.checked == t.epoch) return Held(p);
    if (!p.parent) {
        if (p.localDirty) return {p.localPosition, p.localRotation, p.localScale, true};
        return Held(p);
    }
    const Pose& q = t.poses[p.parent];
    // A parent found current in this epoch holds its world values: the usual case, with no
    // walk further up.
    if (q.checked == t.epoch) {
        if (!p.localDirty && p.parentVersion == q.version) return Held(p);
        return Under(p, q.worldPosition, q.worldRotation, q.worldScale);
    }
    const Peeked above = PeekPose(t, p.parent);
    if (!above.computed && !p.localDirty && p.parentVersion == q.version) return Held(p);
    return Under(p, above.position, above.rotation, above.scale);
}
}  // namespace

namespace Poses {
void Peek(uint32_t slot, Vec2& position, float& rotation) {
    const Peeked w = PeekPose(detail::Poses(), slot);
    position = w.position;
    rotation = w.rotation;
}

namespace {
inline bool ReadLimbIn(PoseTable& t, uint32_t upper, uint32_t joint, uint32_t tip, LimbRead& out) {
    if (t.poses[joint].parent != upper || t.poses[tip].parent != joint) return false;
    const Pose& u = ResolveIn(t, upper);
    const Pose& j = t.poses[joint];
    const Pose& p = t.poses[tip];
    // As PeekPose gives them, knowing the parent of each: the upper pose is current now.
    const Peeked jw = j.checked == t.epoch || (!j.localDirty && j.parentVersion == u.version)
                          ? Held(j)
                          : Under(j, u.worldPosition, u.worldRotation, u.worldScale);
    const bool tipHeld = p.checked == t.epoch || (!jw.computed && !p.localDirty && p.parentVersion == j.version);
    out.upper = u.worldPosition;
    out.upperRotation = u.worldRotation;
    out.upperMirrored = u.worldScale.x * u.worldScale.y < 0.f;
    out.joint = jw.position;
    out.tip = tipHeld ? p.worldPosition : Under(p, jw.position, jw.rotation, jw.scale).position;
    return true;
}

[[gnu::always_inline]] inline void SetRotationIn(PoseTable& t, uint32_t slot, float degrees) {
    // Found current in this epoch: nothing above it has changed since (that would have moved the
    // epoch on), so its world position still stands.
    const bool current = t.poses[slot].checked == t.epoch;
    Pose* q = nullptr;
    Pose& p = BeginWorldWriteIn(t, slot, q);
    p.localRotation = LocalRotationFor(q, degrees);
    if (current) FinishRotationWrite(t, p, q);
    else FinishWorldWrite(t, p, q);
}

// World-space rotation that turns direction `from` onto direction `to`.
inline float TurnBetween(Vec2 from, Vec2 to) { return Vec2::SignedAngle(from, to); }
}  // namespace

bool ReadLimb(uint32_t upper, uint32_t joint, uint32_t tip, LimbRead& out) {
    return ReadLimbIn(detail::Poses(), upper, joint, tip, out);
}

namespace {
// Where a limb from `a` through joint `b` to tip `c` is to end: the upper bone's turn and the point
// the tip then reaches for. False, with the goal not read, for a bone too short to aim.
struct LimbAim {
    float turnUpper;
    Vec2 goalPoint;
    float weight;
};
inline bool AimLimb(PoseTable& t, Vec2 a, Vec2 b, Vec2 c, uint32_t goal, bool bendOther, float weight, LimbAim& out) {
    const float l1 = (b - a).Magnitude();
    const float l2 = (c - b).Magnitude();
    if (l1 < 1e-5f || l2 < 1e-5f) return false;

    Vec2 toGoal = ResolveIn(t, goal).worldPosition - a;
    float d = toGoal.Magnitude();
    const float minReach = std::fabs(l1 - l2) + 1e-4f;
    const float maxReach = l1 + l2 - 1e-4f;
    Vec2 dir = d > 1e-5f ? toGoal / d : (c - a).Normalized();
    d = Mathf::Clamp(d, minReach, maxReach);

    // Law of cosines: the joint sits `along` down the line to the goal and `h` off it.
    const float along = (l1 * l1 - l2 * l2 + d * d) / (2.f * d);
    const float h = std::sqrt(std::max(0.f, l1 * l1 - along * along));
    const float side = bendOther ? -1.f : 1.f;
    const Vec2 joint = a + dir * along + Vec2::Perpendicular(dir) * (h * side);
    out.goalPoint = a + dir * d;
    out.weight = Mathf::Clamp01(weight);
    out.turnUpper = TurnBetween(b - a, joint - a) * out.weight;
    return true;
}

// The turn a pose's children take at `degrees`, from the slot's memo when it was worked out for
// exactly that rotation; a limb's passing reads leave the memo to the rotation the bone keeps.
inline Turn TurnSeen(uint32_t slot, float degrees) {
    const TurnMemo& m = g_turns.memos[slot];
    if (std::bit_cast<uint32_t>(m.rotation) == std::bit_cast<uint32_t>(degrees)) return {m.c, m.s};
    const float r = degrees * Mathf::Deg2Rad;
    return {std::cos(r), std::sin(r)};
}
inline Peeked UnderSeen(const Pose& p, uint32_t parent, Vec2 position, float rotation, Vec2 scale) {
    const WorldValues w = WorldUnder(p, position, rotation, TurnSeen(parent, rotation), scale);
    return {w.position, w.rotation, w.scale, true};
}

// The solve on a chain whose joint hangs from the upper bone and whose tip from the joint: each
// pose is read where it lies, with what ResolvePose and PeekPose would do for it written out.
inline void SolveDirectLimb(PoseTable& t, uint32_t upper, uint32_t mid, uint32_t tip, uint32_t goal, bool flip,
                            float weight) {
    const Pose& u = ResolveIn(t, upper);
    Pose& j = t.poses[mid];
    const Pose& p = t.poses[tip];
    const bool jointHeld = j.checked == t.epoch || (!j.localDirty && j.parentVersion == u.version);
    const Peeked jw = jointHeld ? Held(j) : UnderSeen(j, upper, u.worldPosition, u.worldRotation, u.worldScale);
    const bool tipHeld = p.checked == t.epoch || (!jw.computed && !p.localDirty && p.parentVersion == j.version);
    const Vec2 a = u.worldPosition, b = jw.position;
    const Vec2 c = tipHeld ? p.worldPosition : UnderSeen(p, mid, jw.position, jw.rotation, jw.scale).position;
    const float upperRotation = u.worldRotation;
    const bool upperMirrored = u.worldScale.x * u.worldScale.y < 0.f;
    LimbAim aim;
    if (!AimLimb(t, a, b, c, goal, flip != upperMirrored, weight, aim)) return;
    SetRotationIn(t, upper, upperRotation + aim.turnUpper);
    // The upper bone is current and newer than the joint (its write moved the epoch on if the
    // joint had been found current): resolving the joint is working it out under the bone.
    Pose& q = t.poses[upper];
    if (j.checked != t.epoch) {
        if (j.localDirty || j.parentVersion != q.version) {
            ComputeWorld(j, q);
            j.parentVersion = q.version;
            ++j.version;
        }
        q.childChecked = t.epoch;
        j.localDirty = 0;
        j.checked = t.epoch;
    }
    const Vec2 newMid = j.worldPosition;
    // The tip as PeekPose finds it under its current parent.
    Vec2 newTip;
    if (p.checked == t.epoch || (!p.localDirty && p.parentVersion == j.version)) {
        newTip = p.worldPosition;
    } else {
        newTip = UnderSeen(p, mid, j.worldPosition, j.worldRotation, j.worldScale).position;
    }
    const float turnLower = TurnBetween(newTip - newMid, aim.goalPoint - newMid) * aim.weight;
    SetRotationIn(t, mid, j.worldRotation + turnLower);
}
}  // namespace

void SolveLimb(uint32_t upper, uint32_t mid, uint32_t tip, uint32_t goal, bool flip, float weight) {
    PoseTable& t = detail::Poses();
    if (t.poses[mid].parent == upper && t.poses[tip].parent == mid) {
        SolveDirectLimb(t, upper, mid, tip, goal, flip, weight);
        return;
    }
    // The joint and the tip are read without being recorded as current, so turning the bone above
    // them finds no child relying on it and leaves every other pose's finding standing.
    LimbRead limb;
    {
        float unused;
        limb.upper = ResolveIn(t, upper).worldPosition;
        Peek(mid, limb.joint, unused);
        Peek(tip, limb.tip, unused);
        limb.upperRotation = ResolveIn(t, upper).worldRotation;
        const Vec2 scale = ResolveIn(t, upper).worldScale;
        limb.upperMirrored = scale.x * scale.y < 0.f;
    }
    LimbAim aim;
    if (!AimLimb(t, limb.upper, limb.joint, limb.tip, goal, flip != limb.upperMirrored, weight, aim)) return;
    // Each write leaves the limb below to follow when read.
    SetRotationIn(t, upper, limb.upperRotation + aim.turnUpper);
    const Vec2 newMid = ResolveIn(t, mid).worldPosition;
    const Vec2 newTip = PeekPose(t, tip).position;
    const float turnLower = TurnBetween(newTip - newMid, aim.goalPoint - newMid) * aim.weight;
    SetRotationIn(t, mid, ResolveIn(t, mid).worldRotation + turnLower);
}

void SetPosition(uint32_t slot, Vec2 position) {
    PoseTable& t = detail::Poses();
    Pose* q = nullptr;
    Pose& p = BeginWorldWriteIn(t, slot, q);
    p.localPosition = LocalPositionFor(p, q, position);
    FinishWorldWrite(t, p, q);
}

void SetRotation(uint32_t slot, float degrees) { SetRotationIn(detail::Poses(), slot, degrees); }

void SetPositionAndRotation(uint32_t slot, Vec2 position, float degrees) {
    PoseTable& t = detail::Poses();
    Pose* q = nullptr;
    Pose& p = BeginWorldWriteIn(t, slot, q);
    if (!q) {
        p.localPosition = position;
        p.localRotation = degrees;
        FinishWorldWrite(t, p, q, 2);  // as many as the two setters give
        return;
    }
    // Into the parent's frame and back out under the same turn.
    const Turn turn = TurnAt(p.parent, q->worldRotation);
    const Vec2 d = Turned(position - q->worldPosition, Back(turn));
    const Vec2 ps = q->worldScale;
    p.localPosition = {SafeDiv(d.x, ps.x), SafeDiv(d.y, ps.y)};
    p.localRotation = LocalRotationFor(q, degrees);
    const bool mirrored = ps.x * ps.y < 0.f;
    p.worldPosition = q->worldPosition + Turned(Vec2::Scale(ps, p.localPosition), turn);
    p.worldRotation = mirrored ? q->worldRotation - p.localRotation : q->worldRotation + p.localRotation;
    p.worldScale = Vec2::Scale(ps, p.localScale);
    p.parentVersion = q->version;
    q->childChecked = t.epoch;
    p.version += 2;  // as many as the two setters give
    p.localDirty = 0;
    p.checked = t.epoch;
}
}  // namespace Poses

Transform::Transform(GameObject* owner) : _gameObject(owner), _pose(NewPoseSlot()) {}

Transform::~Transform() {
    PoseTable& t = detail::Poses();
    t.poses[_pose].parent = 0;
    t.free.push_back(_pose);
}

void Transform::AttachNew(Transform* parent) {
    _parent = parent;
    parent->LinkChild(this);
    detail::BeginPoseWrite(_pose).parent = parent->_pose;
}

void Transform::LinkChild(Transform* child, Transform* before) {
    Transform* after = before ? before->_prevSibling : _lastChild;
    child->_prevSibling = after;
    child->_nextSibling = before;
    (after ? after->_nextSibling : _firstChild) = child;
    (before ? before->_prevSibling : _lastChild) = child;
    ++_childCount;
}

void Transform::UnlinkChild(Transform* child) {
    (child->_prevSibling ? child->_prevSibling->_nextSibling : _firstChild) = child->_nextSibling;
    (child->_nextSibling ? child->_nextSibling->_prevSibling : _lastChild) = child->_prevSibling;
    child->_prevSibling = child->_nextSibling = nullptr;
    --_childCount;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= _childCount) throw std::out_of_range("Transform::GetChild: no child at that index");
    Transform* c = _firstChild;
    for (int i = 0; i < index; ++i) c = c->_nextSibling;
    return c;
}

void Transform::SetPosition(Vec2 p) { Poses::SetPosition(_pose, p); }
void Transform::SetRotation(float degrees) { Poses::SetRotation(_pose, degrees); }
void Transform::SetPositionAndRotation(Vec2 p, float degrees) { Poses::SetPositionAndRotation(_pose, p, degrees); }

void Transform::SetWorldPoses(const WorldPoseWrite* writes, size_t count) {
    for (size_t i = 0; i < count; ++i) Poses::SetPositionAndRotation(writes[i].slot, writes[i].position, writes[i].rotation);
}

void Transform::SetLocalPosition(Vec2 p) { detail::BeginPoseWrite(_pose).localPosition = p; }
void Transform::SetLocalRotation(float degrees) { detail::BeginPoseWrite(_pose).localRotation = degrees; }
void Transform::SetLocalScale(Vec2 s) { detail::BeginPoseWrite(_pose).localScale = s; }

Vec2 Transform::TransformPoint(Vec2 local) const {
    const Pose& w = detail::ResolvePose(_pose);
    return w.worldPosition + Turned(Vec2::Scale(w.worldScale, local), TurnAt(_pose, w.worldRotation));
}
Vec2 Transform::InverseTransformPoint(Vec2 world) const {
    const Pose& w = detail::ResolvePose(_pose);
    Vec2 d = Turned(world - w.worldPosition, Back(TurnAt(_pose, w.worldRotation)));
    return {SafeDiv(d.x, w.worldScale.x), SafeDiv(d.y, w.worldScale.y)};
}
Vec2 Transform::TransformDirection(Vec2 local) const {
    const Pose& w = detail::ResolvePose(_pose);
    return Turned({local.x * SignOf(w.worldScale.x), local.y * SignOf(w.worldScale.y)}, TurnAt(_pose, w.worldRotation));
}
Vec2 Transform::InverseTransformDirection(Vec2 world) const {
    const Pose& w = detail::ResolvePose(_pose);
    Vec2 d = Turned(world, Back(TurnAt(_pose, w.worldRotation)));
    return {d.x * SignOf(w.worldScale.x), d.y * SignOf(w.worldScale.y)};
}
Vec2 Transform::TransformVector(Vec2 local) const {
    const Pose& w = detail::ResolvePose(_pose);
    return Turned(Vec2::Scale(w.worldScale, local), TurnAt(_pose, w.worldRotation));
}
Vec2 Transform::InverseTransformVector(Vec2 world) const {
    const Pose& w = detail::ResolvePose(_pose);
    Vec2 d = Turned(world, Back(TurnAt(_pose, w.worldRotation)));
    return {SafeDiv(d.x, w.worldScale.x), SafeDiv(d.y, w.worldScale.y)};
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
    if (_parent) _parent->UnlinkChild(this);
    _parent = parent;
    ++detail::g_hierarchyVersion;
    if (parent) {
        parent->LinkChild(this);
        _gameObject->_scene = parent->_gameObject->_scene;
    }
    detail::BeginPoseWrite(_pose).parent = parent ? parent->_pose : 0;
    if (worldPositionStays) {
        if (parent) {
            const Vec2 ps = parent->lossyScale();
            detail::BeginPoseWrite(_pose).localScale = {SafeDiv(ws.x, ps.x), SafeDiv(ws.y, ps.y)};
        } else {
            detail::BeginPoseWrite(_pose).localScale = ws;
        }
        SetPosition(wp);
        SetRotation(wr);
    }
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
        for (Transform* c : t->children())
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
    int index = 0;
    for (const Transform* c = _parent->_firstChild; c && c != this; c = c->_nextSibling) ++index;
    return index;
}

void Transform::SetSiblingIndex(int index) {
    if (!_parent) return;
    _parent->UnlinkChild(this);
    index = std::clamp(index, 0, _parent->_childCount);
    Transform* before = _parent->_firstChild;
    for (int i = 0; i < index; ++i) before = before->_nextSibling;
    _parent->LinkChild(this, before);
}

// ---- game object ----------------------------------------------------------------------------

namespace {
// Never destroyed: objects still alive when the process exits give their buffers back on the way out.
ObjectMemory::SpareBuffers<std::string>& SpareNames() {
    static auto* spare = new ObjectMemory::SpareBuffers<std::string>();
    return *spare;
}
ObjectMemory::SpareBuffers<std::vector<std::unique_ptr<Component>>>& SpareComponentLists() {
    static auto* spare = new ObjectMemory::SpareBuffers<std::vector<std::unique_ptr<Component>>>();
    return *spare;
}
// The room kept ahead (KeepRoom), for objects made with UseKeptRoom only.
ObjectMemory::SpareBuffers<std::string>& KeptNames() {
    static auto* kept = new ObjectMemory::SpareBuffers<std::string>();
    return *kept;
}
ObjectMemory::SpareBuffers<std::vector<std::unique_ptr<Component>>>& KeptComponentLists() {
    static auto* kept = new ObjectMemory::SpareBuffers<std::vector<std::unique_ptr<Component>>>();
    return *kept;
}
}  // namespace

// A new object's name and component list take kept buffers only when it knows how much room it
// needs (FitName, ReserveComponents), so a long kept name or list goes to an object that needs it.
GameObject::GameObject() = default;

GameObject::~GameObject() {
    // Components go first: their destructors may still look at the object.
    _components.clear();
    (_keptRoom ? KeptComponentLists() : SpareComponentLists()).Put(std::move(_components));
    (_keptRoom ? KeptNames() : SpareNames()).Put(std::move(name));
}

void GameObject::ReserveComponents(std::size_t count) {
    if (_components.capacity() - _components.size() >= count) return;
    const std::size_t want = _components.size() + count;
    auto fits = _keptRoom ? KeptComponentLists().TakeAtLeast(want) : decltype(_components)();
    if (fits.capacity() < want) fits = SpareComponentLists().TakeAtLeast(want);
    if (fits.capacity() < want) fits.reserve(std::max(want, 2 * _components.size()));
    for (auto& c : _components) fits.push_back(std::move(c));
    _components.clear();
    (_keptRoom ? KeptComponentLists() : SpareComponentLists()).Put(std::move(_components));
    _components = std::move(fits);
}

void GameObject::FitName(std::size_t length) {
    if (name.capacity() >= length) return;
    auto fits = _keptRoom ? KeptNames().TakeAtLeast(length) : std::string();
    if (fits.capacity() < length) fits = SpareNames().TakeAtLeast(length);
    if (fits.capacity() < length) return;  // none kept fits: the assignment grows the name
    (_keptRoom ? KeptNames() : SpareNames()).Put(std::move(name));
    name = std::move(fits);
}

void GameObject::KeepRoom(std::size_t components, std::size_t nameLength, std::size_t copies) {
    KeptComponentLists().KeepRoom(components, copies);
    KeptNames().KeepRoom(nameLength, copies);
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
    for (Transform* child : _transform.children())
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
    if (_components.size() == _components.capacity()) ReserveComponents(1);
    World::Get().Attach(this, std::move(c), type, runLifecycle);
}

Component* GameObject::AddComponent(std::unique_ptr<Component> c, bool runLifecycle) {
    Component* raw = c.get();
    const std::type_index type(typeid(*raw));
    if (_components.size() == _components.capacity()) ReserveComponents(1);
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

namespace {
// Spelled once per type; registered types are spelled as they register, so the first of a type
// made in play spells nothing.
const std::string& SpelledTypeName(std::type_index type) {
    static std::unordered_map<std::type_index, std::string> names;
    auto it = names.find(type);
    if (it == names.end()) it = names.emplace(type, TypeNameOf(type)).first;
    return it->second;
}
}  // namespace

const std::string& Component::typeName() const { return SpelledTypeName(_type); }

RoutineHandle::operator bool() const { return id != 0 && World::Get().IsRunning(id); }

// ---- free functions -------------------------------------------------------------------------

GameObject* CreateGameObject(std::string_view name, Transform* parent) {
    return World::Get().NewObject(name, nullptr, parent);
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
    (void)SpelledTypeName(type);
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
