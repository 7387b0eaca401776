/*
 * Holds a character's posture by writing balance targets, switches limbs between solver control
 * and free ragdoll, mirrors the rig on a turn and lets the body go at death. OnFrame derives the
 * aim, breathing and lean values, and WritePostureTargets combines them with the head rotation
 * into targets for head and torso. Limb switches go through RagdollLimb, which keeps solver, hinge
 * and body type in step. FadeOutBalance ends a body gradually and DeactivateBalances at once; both
 * finish by setting IsDead, which stops the per-frame work. OnCreate has to find the character
 * before the part lists are read.
 */
#include "characters/body/body_physics_controller.h"

#include "characters/body/balance.h"
#include "characters/body/body_part.h"
#include "characters/body/character.h"
#include "characters/body/character_movement.h"
#include "characters/body/character_rotation.h"
#include "characters/body/legs_controller.h"
#include "characters/body/torso_height_controller.h"
#include "platform/fields.h"
#include "platform/ik.h"
#include "platform/base/maths.h"
#include "platform/physics/physics.h"
#include "platform/time.h"
#include "weapons/guns/weapon_manager.h"

#include <cmath>

namespace {
// Angle wrapped into (-180, 180]: into [0, 360) first, minus 360 above 180.
float Signed180(float a) {
    a = Mathf::Repeat(a, 360.f);
    if (a >= 360.f) a -= 360.f;
    // 270 becomes -90 and 190 becomes -170, while 180 itself stays positive.
    return a > 180.f ? a - 360.f : a;
}

// Null entries and parts without a rigid body are skipped, which lets the arms pass a null foot.
void SetLimbBodies(BodyType type, std::initializer_list<BodyPartRef*> parts) {
    for (BodyPartRef* p : parts)
        if (p)
            if (Rigidbody2D* rb = p->Rb.Get()) rb->SetType(type);
}

void Enable(Component* c, bool on) {
    if (c) c->SetEnabled(on);
}

// Mirroring a range negates both ends and swaps them, so that min stays the lower one: limits of
// -10 to 45 become -45 to 10.
void MirrorLimits(HingeJoint2D* h) {
    if (!h) return;
    JointAngleLimits2D l = h->limits;
    h->SetLimits({-l.max, -l.min});
}
}  // namespace

void BodyPhysicsController::TorsoAngles::Inspect(Fields& f) {
    f("Lower", Lower);
    f("Mid", Mid);
    f("Upper", Upper);
}

void BodyPhysicsController::Inspect(Fields& f) {
    f("_maxHeadAngle", _maxHeadAngle);
    f("_maxTorsoAngle", _maxTorsoAngle);
    f("_idleTorsoAngles", _idleTorsoAngles);
    f("_crouchTorsoAngles", _crouchTorsoAngles);
    f("_velocityLeanMultiplier", _velocityLeanMultiplier);
    f("_breathingSpeed", _breathingSpeed);
    f("_breathingAmplitude", _breathingAmplitude);
    f("_upperTorsoBreathingScale", _upperTorsoBreathingScale);
    f("_aimBreathingScale", _aimBreathingScale);
    f("_headAimOffset", _headAimOffset);
    f("_upperTorsoHeadFollow", _upperTorsoHeadFollow);
    f("_midTorsoHeadFollow", _midTorsoHeadFollow);
    f("_torsoTiltThreshold", _torsoTiltThreshold);
    f("_footDistanceThreshold", _footDistanceThreshold);
    f("_fallingUpperLegRotation", _fallingUpperLegRotation);
    f("_fallingLowerLegRotation", _fallingLowerLegRotation);
    f("_fallingUpperLegWeight", _fallingUpperLegWeight);
    f("_fallingLowerWeight", _fallingLowerWeight);
    f("_torsoMomentumOnDeath", _torsoMomentumOnDeath);
    f("_fadeOutHeadWeight", _fadeOutHeadWeight);
    f("_fadeOutTorsoWeight", _fadeOutTorsoWeight);
    f("_fadeOutLegWeight", _fadeOutLegWeight);
    f("_fadeOutFinalWeight", _fadeOutFinalWeight);
    f("_fadeOutSecondDuration", _fadeOutSecondDuration);
    f("rotateTorso", rotateTorso);
}

// The lists point into the character's own part slots, so they hold only while that component
// lives. Without a character their entries stay null, and code that walks them dereferences the
// entries unchecked; hence the character test at each entry point.
void BodyPhysicsController::OnCreate() {
    _character = GetComponent<Character>();
    Character* c = _character.Get();
    if (!c) return;
    _torsoAndHead = {&c->Head, &c->UpperTorso, &c->MidTorso, &c->LowerTorso};
    _legParts = {&c->UpperFrontLeg, &c->LowerFrontLeg, &c->FrontFoot, &c->UpperBackLeg, &c->LowerBackLeg, &c->BackFoot};
}

// Measures the horizontal gap from the lower torso to a point FOOT_OFFSET beyond either foot,
// forwards for the front foot and backwards for the back one. The smaller gap decides, so one foot
// near the torso is enough for false. Facing right with the torso at 0, the front foot at 0.8 and
// the back foot at -0.5, the gaps are about 0.96 and 0.66, and 0.66 exceeds the default 0.6. A
// missing part also gives false.
bool BodyPhysicsController::FeetTooFar() const {
    Character* c = BodyOf(_character);
    if (!c) return false;
    Transform* t = c->LowerTorso.transform();
    Transform* f = c->FrontFoot.transform();
    Transform* b = c->BackFoot.transform();
    if (!t || !f || !b) return false;
    const float s = c->IsFacingRight ? 1.f : -1.f;
    const float T = t->position().x, F = f->position().x, B = b->position().x;
    const float dF = std::fabs(T - (F + FOOT_OFFSET * s));
    const float dB = std::fabs(T - (B - FOOT_OFFSET * s));
    return std::min(dF, dB) > _footDistanceThreshold;
}

void BodyPhysicsController::OnFrame() {
    // The handles the frame reads are kept resolved while nothing is destroyed (see Known).
    Character* c = _known.character.Get(_character);
    // A character that reports no body is treated as absent, because WritePostureTargets uses the
    // height and rotation controllers without a null test.
    if (c && !c->HasBody()) c = nullptr;
    if (!c || c->IsDead) return;
    _aimMultiplier = c->IsAiming ? 1.f : 0.f;

    // Between losing consciousness and IsDead the posture is left alone, so the torso and head
    // keep the targets the death fade gave them. The one thing still watched is whether the legs
    // should give way.
    if (!c->IsConscious) {
        Transform* lower = c->LowerTorso.transform();
        if (!lower) return;
        float z = Mathf::Repeat(lower->rotation(), 360.f);
        // Folds the angle into a tilt from upright without a side: 350 gives 10 and 190 gives 170.
        float tilt = z > 180.f ? 360.f - z : z;
        // Either condition takes the support of all the leg balances away. Nothing in this branch
        // switches them back on, so a body that sways upright again does not regain them.
        if (FeetTooFar() || tilt > _torsoTiltThreshold)
            for (BodyPartRef* p : _legParts)
                if (Balance* b = p->Bal.Get()) b->Active = false;
        return;
    }

    // The phase is summed up frame by frame, so changing _breathingSpeed alters the pace without a
    // jump in the offset.
    _breathingPhase += Time::deltaTime() * _breathingSpeed;
    _breathingOffset = _breathingAmplitude * std::sin(_breathingPhase) * (c->IsAiming ? _aimBreathingScale : 1.f);
    // The lean follows the signed horizontal speed, not the facing: 2 units per second at the
    // default multiplier gives 5 degrees. With no lower body to read, the last lean stays in
    // force.
    if (Rigidbody2D* lower = _known.lowerBody.Get(c->LowerTorso.Rb)) _velocityLean = lower->velocity().x * _velocityLeanMultiplier;
    // The breathing offset and lean are updated even with rotateTorso off, so breathingOffset()
    // keeps moving for its readers while the balance targets are left to others.
    if (rotateTorso) WritePostureTargets(*c);
}

void BodyPhysicsController::WritePostureTargets(Character& character) {
    Character* c = &character;
    // This sign is the reverse of the one in FeetTooFar: facing right, positive posture angles
    // turn into negative rotations.
    const float s = c->IsFacingRight ? -1.f : 1.f;
    const bool crouching = _known.height.Get(c->HeightController)->IsCrouching;
    // Aiming adds the idle angles on top of the current posture, crouched or not. Aiming in a
    // crouch, the default middle torso angle is 7.5 + 2.5 = 10 before the sign is applied.
    const TorsoAngles& P = crouching ? _crouchTorsoAngles : _idleTorsoAngles;
    const TorsoAngles& I = _idleTorsoAngles;
    // A crouching body takes no lean from its speed, though _velocityLean itself goes on being
    // updated.
    const float L = crouching ? 0.f : _velocityLean;
    // The head angle has to be signed before the follow fractions and clamps use it: 350 must
    // count as -10, or the torso would be pushed to its limit on the wrong side.
    float h = Mathf::Repeat(_known.rotation.Get(c->CharacterRotation)->HeadRotation, 360.f);
    if (h > 180.f) h -= 360.f;

    // Each remembered handle belongs to one body part, in the order lower, middle, upper torso,
    // head. The index passed must match the part, and a part without a balance is skipped.
    auto set = [](BodyPartRef& part, RememberedRef<Balance>& known, float target) {
        if (Balance* b = known.Get(part.Bal)) b->TargetRotation = target;
    };
    set(c->LowerTorso, _known.balances[0], s * (P.Lower + _aimMultiplier * I.Lower) - L);
    set(c->MidTorso, _known.balances[1], Mathf::Clamp(h * _midTorsoHeadFollow, -_maxTorsoAngle, _maxTorsoAngle) +
                                             s * (P.Mid + _aimMultiplier * I.Mid) - L + _breathingOffset);
    set(c->UpperTorso, _known.balances[2],
        Mathf::Clamp(h * _upperTorsoHeadFollow, -_maxTorsoAngle, _maxTorsoAngle) + s * (P.Upper + _aimMultiplier * I.Upper) -
            L + _upperTorsoBreathingScale * _breathingOffset);

    // Aiming normally shifts the head by _headAimOffset towards the side faced: a head at 10 goes
    // to -25 facing right and 45 facing left. A held weapon that asks for alignment replaces the
    // angle altogether, taking it from its aim point or, lacking one, from its own transform.
    float head = h;
    if (c->IsAiming) {
        Weapon* w = c->WeaponManager->Weapon.Get();
        if (w && !w->IsDropped && w->AlignHeadWithAim()) {
            Transform* aim = w->AimPoint();
            head = Signed180(aim ? aim->rotation() : w->transform().rotation());
        } else {
            head += c->IsFacingRight ? -_headAimOffset : _headAimOffset;
        }
    }
    set(c->Head, _known.balances[3], Mathf::Clamp(head, -_maxHeadAngle, _maxHeadAngle));
}

// ---- limb switching ---------------------------------------------------------------------------

void BodyPhysicsController::RagdollLimb(Character& character, bool r, BodyPartRef& upper, BodyPartRef& lower,
                                        BodyPartRef* foot, bool isFront, bool isLeg) {
    Character* c = &character;
    // Stopping applies to a leg going limp; handing it back to the solver leaves its stepping
    // state alone. The legs controller is dereferenced unchecked, so the character must have one.
    if (isLeg && r) {
        ::LegsController& legs = *c->LegsController;
        legs.StopLeg(isFront ? legs.FrontLegState : legs.BackLegState);
    }
    LimbSolver2D* solver = isLeg ? (isFront ? c->FrontLegSolver.Get() : c->BackLegSolver.Get())
                                 : (isFront ? c->FrontArmSolver.Get() : c->BackArmSolver.Get());
    HingeJoint2D* hinge = isLeg ? (isFront ? c->UpperFrontLegHinge.Get() : c->UpperBackLegHinge.Get())
                                : (isFront ? c->UpperFrontArmHinge.Get() : c->UpperBackArmHinge.Get());
    // Solver and upper hinge are never on together here, as both would try to place the same limb.
    // A limp limb hangs on its hinge with dynamic bodies that forces can move; a driven one has
    // kinematic bodies, so physics does not pull against the solver. A limb lacking either
    // component still gets the rest of the switch.
    Enable(solver, !r);
    Enable(hinge, r);
    SetLimbBodies(r ? BodyType::Dynamic : BodyType::Kinematic, {&upper, &lower, foot});
    if (isLeg) {
        // Runs for both directions of the switch, once the bodies have their new type.
        BodyPart* footPart = isFront ? c->FrontFootBodyPart.Get() : c->BackFootBodyPart.Get();
        if (footPart) footPart->FixLocalPosition();
    }
}

void BodyPhysicsController::RagdollFrontArm(bool r) {
    if (Character* c = BodyOf(_character)) RagdollLimb(*c, r, c->UpperFrontArm, c->LowerFrontArm, nullptr, true, false);
}
void BodyPhysicsController::RagdollBackArm(bool r) {
    if (Character* c = BodyOf(_character)) RagdollLimb(*c, r, c->UpperBackArm, c->LowerBackArm, nullptr, false, false);
}
void BodyPhysicsController::RagdollArms(bool r) {
    RagdollFrontArm(r);
    RagdollBackArm(r);
}
void BodyPhysicsController::RagdollFrontLeg(bool r) {
    if (Character* c = BodyOf(_character)) RagdollLimb(*c, r, c->UpperFrontLeg, c->LowerFrontLeg, &c->FrontFoot, true, true);
}
void BodyPhysicsController::RagdollBackLeg(bool r) {
    if (Character* c = BodyOf(_character)) RagdollLimb(*c, r, c->UpperBackLeg, c->LowerBackLeg, &c->BackFoot, false, true);
}

// With falling set, the freshly limp legs are not left loose: weak balances pull them into a pose
// in the air. Without it, balance targets, weights and active flags stay as they were.
void BodyPhysicsController::RagdollLegs(bool ragdoll, bool falling) {
    Character* c = BodyOf(_character);
    if (!c) return;
    RagdollLimb(*c, ragdoll, c->UpperFrontLeg, c->LowerFrontLeg, &c->FrontFoot, true, true);
    RagdollLimb(*c, ragdoll, c->UpperBackLeg, c->LowerBackLeg, &c->BackFoot, false, true);
    if (!falling) return;
    // Facing right, the upper legs aim at 65 and the lower legs at -30 by default; facing left,
    // both signs change. The feet aim at 0, which needs no sign.
    const float f = c->IsFacingRight ? 1.f : -1.f;
    auto pose = [](BodyPartRef& p, float target, float weight) {
        if (Balance* b = p.Bal.Get()) {
            b->Active = true;
            b->TargetRotation = target;
            b->CurrentWeight = weight;
        }
    };
    pose(c->UpperFrontLeg, f * _fallingUpperLegRotation, _fallingUpperLegWeight);
    pose(c->UpperBackLeg, f * _fallingUpperLegRotation, _fallingUpperLegWeight);
    pose(c->LowerFrontLeg, -f * _fallingLowerLegRotation, _fallingLowerWeight);
    pose(c->LowerBackLeg, -f * _fallingLowerLegRotation, _fallingLowerWeight);
    pose(c->FrontFoot, 0.f, _fallingLowerWeight);
    pose(c->BackFoot, 0.f, _fallingLowerWeight);
}

// ---- turning round ----------------------------------------------------------------------------

void BodyPhysicsController::FlipCharacter() {
    Character* c = BodyOf(_character);
    if (!c) return;
    Rigidbody2D* lower = c->LowerTorso.Rb.Get();
    if (!lower) return;
    // The root body is static while the rig is rebuilt around it, so the simulation cannot move it
    // halfway through. Every early return comes before this line; one added further down would
    // leave the character frozen in place.
    lower->SetType(BodyType::Static);

    LimbSolver2D* fs = c->FrontLegSolver.Get();
    LimbSolver2D* bs = c->BackLegSolver.Get();
    // The leg solvers trade targets, so each leg takes over the point the other was following. If
    // one solver is missing, the remaining one keeps its target.
    if (fs && bs) std::swap(fs->target, bs->target);

    Transform& root = lower->transform();
    Vec2 s = root.localScale();
    // Negating x toggles the facing, so a second turn restores it, while y is set to 1 whatever it
    // was. The scale is in place before MirrorRig is handed the root.
    root.SetLocalScale({-s.x, 1.f});
    Physics2D::MirrorRig(root);

    // Hinge limits are signed angles, so a mirrored joint needs its range mirrored too, or it
    // would bend the wrong way.
    for (HingeJoint2D* h : {c->HeadHinge.Get(), c->UpperTorsoHinge.Get(), c->MidTorsoHinge.Get(),
                            c->LowerBackArmHinge.Get(), c->LowerFrontArmHinge.Get(), c->UpperBackLegHinge.Get(),
                            c->LowerBackLegHinge.Get(), c->BackFootHinge.Get(), c->UpperFrontLegHinge.Get(),
                            c->LowerFrontLegHinge.Get(), c->FrontFootHinge.Get()})
        MirrorLimits(h);
    for (auto& h : c->ExtraHinges) MirrorLimits(h.Get());

    // Head and torso are left out because WritePostureTargets rewrites them from the facing each
    // frame while rotateTorso is on. Inactive balances keep their old target.
    auto negate = [](BodyPartRef& p) {
        if (Balance* b = p.Bal.Get(); b && b->Active) b->TargetRotation = -b->TargetRotation;
    };
    negate(c->UpperFrontLeg);
    negate(c->LowerFrontLeg);
    negate(c->UpperBackLeg);
    negate(c->LowerBackLeg);
    for (auto& p : c->ExtraParts) negate(p);

    // The body is dynamic again before the legs, movement and weapon are adjusted to the new side.
    lower->SetType(BodyType::Dynamic);
    c->LegsController->InverseLegsOrientation();
    if (c->IsRunning) c->Movement->StopRunning();
    c->WeaponManager->InvertWeaponPositionAndRotation();
}

// ---- death ------------------------------------------------------------------------------------

void BodyPhysicsController::ApplyBalance(const std::vector<Balance*>& balances, float targetRotation, bool active,
                                         float currentWeight) {
    for (Balance* b : balances) {
        if (!b) continue;
        b->TargetRotation = targetRotation;
        b->Active = active;
        b->CurrentWeight = currentWeight;
    }
}

void BodyPhysicsController::DeactivateBalances() {
    Character* c = BodyOf(_character);
    if (!c) return;
    // The limbs go limp before the balances are switched off, so no limb is left held by its
    // solver.
    RagdollAll(*c);
    for (BodyPartRef* p : _torsoAndHead)
        if (Balance* b = p->Bal.Get()) b->Active = false;
    for (BodyPartRef* p : _legParts)
        if (Balance* b = p->Bal.Get()) b->Active = false;
    for (auto& p : c->ExtraParts)
        if (Balance* b = p.Bal.Get()) b->Active = false;
    c->IsDead = true;
}

void BodyPhysicsController::ActivateBalance() {
    Character* c = BodyOf(_character);
    if (!c) return;
    c->IsConscious = true;
    // The leg balances are not switched on here: the limb calls below give the legs back to their
    // solvers, which place them instead.
    for (BodyPartRef* p : _torsoAndHead)
        if (Balance* b = p->Bal.Get()) b->Active = true;
    for (auto& p : c->ExtraParts)
        if (Balance* b = p.Bal.Get()) b->Active = true;
    RagdollLimb(*c, false, c->UpperFrontArm, c->LowerFrontArm, nullptr, true, false);
    RagdollLimb(*c, false, c->UpperBackArm, c->LowerBackArm, nullptr, false, false);
    RagdollLimb(*c, false, c->UpperFrontLeg, c->LowerFrontLeg, &c->FrontFoot, true, true);
    RagdollLimb(*c, false, c->UpperBackLeg, c->LowerBackLeg, &c->BackFoot, false, true);
}

void BodyPhysicsController::RagdollAll(Character& c) {
    RagdollLimb(c, true, c.UpperFrontArm, c.LowerFrontArm, nullptr, true, false);
    RagdollLimb(c, true, c.UpperBackArm, c.LowerBackArm, nullptr, false, false);
    RagdollLimb(c, true, c.UpperFrontLeg, c.LowerFrontLeg, &c.FrontFoot, true, true);
    RagdollLimb(c, true, c.UpperBackLeg, c.LowerBackLeg, &c.BackFoot, false, true);
}

// Lets a dying body sink over two phases: it sets the targets and weights to start from, releases
// the limbs, starts one fade per balance and waits for them to run out.
Routine BodyPhysicsController::FadeOutBalance(float duration) {
    Character* c = BodyOf(_character);
    if (!c) co_return;
    // A part without a rigid body counts as being at angle 0.
    auto current = [](BodyPartRef& p) {
        Rigidbody2D* rb = p.Rb.Get();
        return rb ? rb->rotation() : 0.f;
    };
    // The legs are asked to hold the angle they have now. Their stored targets may be stale from
    // an earlier fall, and the body would jerk towards them.
    for (BodyPartRef* p : {&c->UpperFrontLeg, &c->LowerFrontLeg, &c->UpperBackLeg, &c->LowerBackLeg})
        if (Balance* b = p->Bal.Get()) b->TargetRotation = current(*p);
    for (BodyPartRef* p : {&c->FrontFoot, &c->BackFoot})
        if (Balance* b = p->Bal.Get()) b->TargetRotation = 0.f;
    // Scales the last posture target towards upright: at 1 the torso keeps its lean, at 0 it aims
    // straight up, and at 0.5 a target of -8 becomes -4.
    const float momentum = Mathf::Clamp01(_torsoMomentumOnDeath);
    for (BodyPartRef* p : {&c->UpperTorso, &c->MidTorso, &c->LowerTorso})
        if (Balance* b = p->Bal.Get()) b->TargetRotation *= momentum;

    // Read once for each group, so its parts share one weight even when the value differs from
    // call to call.
    const float tw = _fadeOutTorsoWeight.GetValue();
    const float lw = _fadeOutLegWeight.GetValue();
    if (Balance* b = c->Head.Bal.Get()) b->CurrentWeight = _fadeOutHeadWeight;
    for (BodyPartRef* p : {&c->UpperTorso, &c->MidTorso, &c->LowerTorso})
        if (Balance* b = p->Bal.Get()) b->CurrentWeight = tw;
    for (BodyPartRef* p : _legParts)
        if (Balance* b = p->Bal.Get()) b->CurrentWeight = lw;
    for (auto& p : c->ExtraParts)
        if (Balance* b = p.Bal.Get()) {
            b->TargetRotation = current(p);
            b->CurrentWeight = lw;
        }

    // Comes after the leg angles were captured, while the solvers still held the legs in place.
    RagdollAll(*c);

    const float fw = _fadeOutFinalWeight.GetValue();
    const float d2 = _fadeOutSecondDuration.GetValue();
    // All fades get the same two durations, so they end together. The head passes the weight it
    // was given above, the other parts the shared final weight.
    if (Balance* b = c->Head.Bal.Get()) StartRoutine(b->FadeOut(duration, d2, _fadeOutHeadWeight));
    for (BodyPartRef* p : {&c->UpperTorso, &c->MidTorso, &c->LowerTorso, &c->UpperFrontLeg, &c->LowerFrontLeg,
                           &c->FrontFoot, &c->UpperBackLeg, &c->LowerBackLeg, &c->BackFoot})
        if (Balance* b = p->Bal.Get()) StartRoutine(b->FadeOut(duration, d2, fw));
    for (auto& p : c->ExtraParts)
        if (Balance* b = p.Bal.Get()) StartRoutine(b->FadeOut(duration, d2, fw));

    // Covers both phases, matching the fades just started: a duration of 2 and a second phase of 4
    // set IsDead after 6 seconds.
    co_await wait::seconds{duration + d2};
    // The routine runs on the character, which takes it down with itself and with this sibling.
    c->IsDead = true;
}
