#include "platform/ik.h"

#include "platform/fields.h"
#include "platform/base/maths.h"

#include <cmath>

namespace {
// World-space rotation that turns direction `from` onto direction `to`.
float TurnBetween(Vec2 from, Vec2 to) { return Vec2::SignedAngle(from, to); }
}  // namespace

void LimbSolver2D::Solve() {
    Transform* mid = lower.Get();
    Transform* tip = effector.Get();
    Transform* goal = target.Get();
    if (!mid || !tip || !goal || weight <= 0.f) return;
    Transform& upper = transform();

    const Vec2 a = upper.position();
    const Vec2 b = mid->position();
    const Vec2 c = tip->position();
    const float l1 = (b - a).Magnitude();
    const float l2 = (c - b).Magnitude();
    if (l1 < 1e-5f || l2 < 1e-5f) return;

    Vec2 toGoal = goal->position() - a;
    float d = toGoal.Magnitude();
    const float minReach = std::fabs(l1 - l2) + 1e-4f;
    const float maxReach = l1 + l2 - 1e-4f;
    Vec2 dir = d > 1e-5f ? toGoal / d : (c - a).Normalized();
    d = Mathf::Clamp(d, minReach, maxReach);

    // Law of cosines: the joint sits `along` down the line to the goal and `h` off it.
    const float along = (l1 * l1 - l2 * l2 + d * d) / (2.f * d);
    const float h = std::sqrt(std::max(0.f, l1 * l1 - along * along));
    const float side = (flip ? -1.f : 1.f) * (upper.IsMirrored() ? -1.f : 1.f);
    const Vec2 joint = a + dir * along + Vec2::Perpendicular(dir) * (h * side);
    const Vec2 goalPoint = a + dir * d;

    const float w = Mathf::Clamp01(weight);
    float turnUpper = TurnBetween(b - a, joint - a) * w;
    upper.SetRotation(upper.rotation() + turnUpper);
    const Vec2 newMid = mid->position();
    const Vec2 newTip = tip->position();
    float turnLower = TurnBetween(newTip - newMid, goalPoint - newMid) * w;
    mid->SetRotation(mid->rotation() + turnLower);
}

void LimbSolver2D::Inspect(Fields& f) {
    f("lower", lower);
    f("effector", effector);
    f("target", target);
    f("flip", flip);
    f("weight", weight);
}

void IKManager2D::SolveAll() {
    for (auto& s : solvers)
        if (LimbSolver2D* solver = s.Get(); solver && solver->enabled()) solver->Solve();
}

void IKManager2D::Inspect(Fields& f) { f("solvers", solvers); }
