#include "characters/body/legs_controller.h"

#include "characters/body/character.h"
#include "characters/body/foot_alignment.h"
#include "characters/body/torso_height_controller.h"
#include "platform/fields.h"
#include "platform/random.h"
#include "platform/time.h"

void LegsController::StepSettings::Inspect(Fields& f) {
    f("FootSpeed", FootSpeed);
    f("StepLength", StepLength);
    f("MinStepHeight", MinStepHeight);
    f("StepUpHeightMultiplier", StepUpHeightMultiplier);
    f("StepLevelHeightMultiplier", StepLevelHeightMultiplier);
    f("StepDownHeightMultiplier", StepDownHeightMultiplier);
    f("StepUpHeightDuration", StepUpHeightDuration);
    f("StepLevelHeightDuration", StepLevelHeightDuration);
    f("StepDownHeightDuration", StepDownHeightDuration);
    f("FootstepVolume", FootstepVolume);
}

void LegsController::Inspect(Fields& f) {
    f.Layers("_groundLayers", _groundLayers.bits);
    f("_footHeight", _footHeight);
    f("_footFallbackOffset", _footFallbackOffset);
    f("_maxGroundCheckDistance", _maxGroundCheckDistance);
    f("WalkStepSettings", WalkStepSettings);
    f("RunStepSettings", RunStepSettings);
    f("CrouchStepSettings", CrouchStepSettings);
}

void LegsController::OnCreate() {
    _character = GetComponent<Character>();
    Character* c = _character.Get();
    if (!c) return;
    auto build = [](LegState& leg, const BodyPartRef& upper, const BodyPartRef& lower, const BodyPartRef& foot,
                    const Ref<Rigidbody2D>& target, const Ref<FootAlignment>& alignment) {
        leg.UpperLeg = upper.Rb;
        leg.LowerLeg = lower.Rb;
        leg.Foot = foot.Rb;
        leg.FootTarget = target;
        leg.FootAlignment = alignment;
        if (Rigidbody2D* f = foot.Rb.Get()) leg.DesiredFootPosition = f->transform().position();
    };
    build(FrontLegState, c->UpperFrontLeg, c->LowerFrontLeg, c->FrontFoot, c->FrontFootIKTarget, c->FrontFootAlignment);
    build(BackLegState, c->UpperBackLeg, c->LowerBackLeg, c->BackFoot, c->BackFootIKTarget, c->BackFootAlignment);
}

const LegsController::StepSettings& LegsController::GetStepSettings() const {
    Character* c = _character.Get();
    if (c && c->IsRunning) return RunStepSettings;
    if (c) {
        if (TorsoHeightController* h = c->HeightController.Get(); h && h->IsCrouching) return CrouchStepSettings;
    }
    return WalkStepSettings;
}

bool LegsController::GroundUnder(Vec2 from, float distance, Vec2& out) const {
    RaycastHit2D hit = Physics2D::Raycast(from, Vec2::Down(), distance, _groundLayers);
    if (!hit) return false;
    out = hit.point + Vec2{0.f, _footHeight};
    return true;
}

void LegsController::PlaceLegs(bool randomizeStance) {
    float a = 0.f;
    if (randomizeStance) a = Random::Range(0, 2) == 0 ? -INITIAL_FOOT_PLACE_DISTANCE : INITIAL_FOOT_PLACE_DISTANCE;
    auto place = [&](LegState& leg, float offset) {
        Rigidbody2D* foot = leg.Foot.Get();
        if (!foot) return;
        Vec2 p = foot->transform().position();
        Vec2 ground;
        leg.DesiredFootPosition = GroundUnder({p.x + offset, p.y}, 5.f, ground) ? ground : p;
        StopRoutine(leg.MoveCoroutine);
        leg.MoveCoroutine = StartRoutine(MoveFoot(&leg));
    };
    place(FrontLegState, a);
    place(BackLegState, -a);
}

void LegsController::MoveTargetToFeet() {
    for (LegState* leg : {&FrontLegState, &BackLegState}) {
        Rigidbody2D* target = leg->FootTarget.Get();
        Rigidbody2D* foot = leg->Foot.Get();
        if (target && foot) target->SetPosition(foot->transform().position());
    }
}

void LegsController::StopLeg(LegState& leg) {
    StopRoutine(leg.MoveCoroutine);
    leg.MoveCoroutine = {};
    leg.IsLocked = false;
}

void LegsController::InverseLegsOrientation() {
    std::swap(FrontLegState.UpperLeg, BackLegState.UpperLeg);
    std::swap(FrontLegState.LowerLeg, BackLegState.LowerLeg);
    std::swap(FrontLegState.Foot, BackLegState.Foot);
    std::swap(FrontLegState.FootAlignment, BackLegState.FootAlignment);
}

Routine LegsController::MoveFoot(LegState* leg) {
    for (;;) {
        Rigidbody2D* target = leg->FootTarget.Get();
        if (!target) co_return;
        Vec2 p = target->position();
        const float step = GetStepSettings().FootSpeed * Time::fixedDeltaTime();
        Vec2 next = Vec2::MoveTowards(p, leg->DesiredFootPosition, step);
        target->MovePosition(next);
        if ((next - leg->DesiredFootPosition).SqrMagnitude() < 1e-8f) co_return;
        co_await wait::fixed_step{};
    }
}
