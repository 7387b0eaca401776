#include "platform/ik.h"

#include "platform/fields.h"
#include "platform/base/maths.h"

#include <algorithm>
#include <cmath>

namespace {
// World-space rotation that turns direction `from` onto direction `to`.
float TurnBetween(Vec2 from, Vec2 to) { return Vec2::SignedAngle(from, to); }
}  // namespace

void LimbSolver2D::LookUpChain() {
    auto look = [](const Ref<Transform>& ref, CachedPose& cache) {
        cache.of = ref;
        const Transform* t = ref.Get();
        cache.slot = t ? t->poseSlot() : 0;
    };
    look(lower, _lowerPose);
    look(effector, _effectorPose);
    look(target, _targetPose);
    _chainDeaths = detail::g_deaths;
}

void LimbSolver2D::Solve() {
    if (!ChainKnown()) LookUpChain();
    const uint32_t mid = _lowerPose.slot;
    const uint32_t tip = _effectorPose.slot;
    const uint32_t goal = _targetPose.slot;
    if (!mid || !tip || !goal || weight <= 0.f) return;
    if (!_upperPose) _upperPose = transform().poseSlot();
    const uint32_t upper = _upperPose;

    // The joint and the tip are read without being recorded as current, so turning the bone above
    // them finds no child relying on it and leaves every other pose's finding standing.
    Poses::LimbRead limb;
    if (!Poses::ReadLimb(upper, mid, tip, limb)) {
        float unused;
        limb.upper = Poses::Position(upper);
        Poses::Peek(mid, limb.joint, unused);
        Poses::Peek(tip, limb.tip, unused);
        limb.upperRotation = Poses::Rotation(upper);
        limb.upperMirrored = Poses::IsMirrored(upper);
    }
    const Vec2 a = limb.upper, b = limb.joint, c = limb.tip;
    const float l1 = (b - a).Magnitude();
    const float l2 = (c - b).Magnitude();
    if (l1 < 1e-5f || l2 < 1e-5f) return;

    Vec2 toGoal = Poses::Position(goal) - a;
    float d = toGoal.Magnitude();
    const float minReach = std::fabs(l1 - l2) + 1e-4f;
    const float maxReach = l1 + l2 - 1e-4f;
    Vec2 dir = d > 1e-5f ? toGoal / d : (c - a).Normalized();
    d = Mathf::Clamp(d, minReach, maxReach);

    // Law of cosines: the joint sits `along` down the line to the goal and `h` off it.
    const float along = (l1 * l1 - l2 * l2 + d * d) / (2.f * d);
    const float h = std::sqrt(std::max(0.f, l1 * l1 - along * along));
    const float side = (flip ? -1.f : 1.f) * (limb.upperMirrored ? -1.f : 1.f);
    const Vec2 joint = a + dir * along + Vec2::Perpendicular(dir) * (h * side);
    const Vec2 goalPoint = a + dir * d;

    // Each write leaves the limb below to follow when read.
    const float w = Mathf::Clamp01(weight);
    float turnUpper = TurnBetween(b - a, joint - a) * w;
    Poses::SetRotation(upper, limb.upperRotation + turnUpper);
    const Vec2 newMid = Poses::Position(mid);
    Vec2 newTip;
    float unused;
    Poses::Peek(tip, newTip, unused);
    float turnLower = TurnBetween(newTip - newMid, goalPoint - newMid) * w;
    Poses::SetRotation(mid, Poses::Rotation(mid) + turnLower);
}

void LimbSolver2D::Inspect(Fields& f) {
    f("lower", lower);
    f("effector", effector);
    f("target", target);
    f("flip", flip);
    f("weight", weight);
}

void IKManager2D::SolveAll() {
    // A rig's solvers, and the poses each reads, lie scattered on the heap: all of them are asked
    // for before the first solve, so the fetches overlap instead of following one another.
    const size_t count = solvers.size();
    const size_t batched = std::min(count, kKnown);
    bool known = _knownDeaths == detail::g_deaths && _knownCount == batched;
    for (size_t i = 0; known && i < batched; ++i) known = _knownOf[i].SameHandle(solvers[i]);
    if (!known) {
        for (size_t i = 0; i < batched; ++i) {
            _knownOf[i] = solvers[i];
            _known[i] = solvers[i].Get();
        }
        _knownCount = batched;
        _knownDeaths = detail::g_deaths;
    }
    for (size_t i = 0; i < batched; ++i) {
        if (const char* p = reinterpret_cast<const char*>(_known[i])) {
            __builtin_prefetch(p);
            __builtin_prefetch(p + 64);
            __builtin_prefetch(p + 128);
        }
    }
    for (size_t i = 0; i < batched; ++i)
        if (const LimbSolver2D* s = _known[i]) s->PrefetchPoses();
    for (size_t i = 0; i < count; ++i) {
        // A solve only turns bones (it destroys nothing), so the solvers known ahead still stand.
        LimbSolver2D* solver = i < batched ? _known[i] : solvers[i].Get();
        if (solver && solver->enabled()) solver->Solve();
    }
}

void IKManager2D::Inspect(Fields& f) { f("solvers", solvers); }
