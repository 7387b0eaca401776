#pragma once
// Analytic two-bone inverse kinematics for limbs. A solver sits on a limb's upper bone; its
// chain is the upper bone, the lower bone and the effector (hand or foot). The rig's manager
// solves its enabled limbs after the frame's per-frame steps.
#include "platform/field_lists.h"
#include "platform/object.h"

class LimbSolver2D final : public Component {
public:
    Ref<Transform> lower;     // the middle joint (elbow, knee)
    Ref<Transform> effector;  // the tip that reaches for the target
    Ref<Transform> target;    // may be exchanged at any time; none: the limb is left alone
    bool flip = false;        // bend to the other side
    float weight = 1.f;       // 0..1 blend from the current pose to the solved one

    // Rotates the upper and lower bones so the effector reaches the target (or points at it when
    // out of reach). The bend side follows the rig: a mirrored limb bends the mirrored way.
    void Solve();
    void Inspect(Fields& f) override;
    // Asks for the poses the last solve used, ahead of the next one.
    void PrefetchPoses() const {
        Poses::Prefetch(_upperPose);
        Poses::Prefetch(_lowerPose.slot);
        Poses::Prefetch(_effectorPose.slot);
        Poses::Prefetch(_targetPose.slot);
    }

private:
    // The pose slots of the chain, kept while the references are the same handles and nothing
    // has been destroyed since they were looked up, so a solve reads and writes the pose table
    // without visiting the transforms or the slot table.
    struct CachedPose {
        Ref<Transform> of;
        uint32_t slot = 0;
    };
    bool ChainKnown() const {
        return _chainDeaths == detail::g_deaths && _lowerPose.of.SameHandle(lower) &&
               _effectorPose.of.SameHandle(effector) && _targetPose.of.SameHandle(target);
    }
    void LookUpChain();
    CachedPose _lowerPose, _effectorPose, _targetPose;
    uint32_t _upperPose = 0;
    uint64_t _chainDeaths = ~uint64_t{0};
};

class IKManager2D final : public Component {
public:
    // A rig's limbs fit in the manager itself, so one made from a template takes no heap.
    InlineList<Ref<LimbSolver2D>, 4> solvers;
    void Inspect(Fields& f) override;
    // Solves every enabled solver once (also what the late step does while enabled).
    void SolveAll();

protected:
    void OnLateFrame() override { SolveAll(); }

private:
    // The first solvers as their handles last resolved, kept as the chains are (see
    // LimbSolver2D): the walk then fetches the solvers without a lookup each.
    static constexpr size_t kKnown = 8;
    Ref<LimbSolver2D> _knownOf[kKnown];
    LimbSolver2D* _known[kKnown] = {};
    size_t _knownCount = 0;
    uint64_t _knownDeaths = ~uint64_t{0};
};
