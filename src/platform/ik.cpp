#include "platform/ik.h"

#include "platform/fields.h"

#include <algorithm>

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
    Poses::SolveLimb(_upperPose, mid, tip, goal, flip, weight);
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
