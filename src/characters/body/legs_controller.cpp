/*
 * Makes a character walk by moving the IK targets of its feet. On each fixed step BalanceState
 * compares the torso with the planned foot positions; when the torso has gone too far, MoveLeg has
 * UpdateDesiredFootPos choose a landing spot and starts MoveFootTarget, which carries the target
 * there over later fixed steps. DesiredFootPosition links these stages: it is written when a step
 * is planned, so balance is judged by where the feet are going, not where they are. The PlaceLegs
 * methods use the same routine to set a stance without an arc.
 */
#include "characters/body/legs_controller.h"

#include "characters/body/character.h"
#include "characters/body/foot_alignment.h"
#include "characters/body/character_movement.h"
#include "characters/body/step_hints.h"
#include "characters/body/torso_height_controller.h"
#include "characters/world/audio_manager.h"
#include "platform/fields.h"
#include "platform/base/random.h"
#include "platform/time.h"

#include <cmath>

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
    f("_stepClip", _stepClip);
    f("_stepOverObstacles", _stepOverObstacles);
    f("_idleForwardBalanceOffset", _idleForwardBalanceOffset);
    f("_idleBackBalanceOffset", _idleBackBalanceOffset);
    f("_walkForwardBalanceOffset", _walkForwardBalanceOffset);
    f("_walkBackBalanceOffset", _walkBackBalanceOffset);
    f("_runForwardBalanceOffset", _runForwardBalanceOffset);
    f("_crouchForwardBalanceOffset", _crouchForwardBalanceOffset);
    f("_crouchBackBalanceOffset", _crouchBackBalanceOffset);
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
        // The planned position starts at the foot itself, so balance has a real value to compare
        // before the first step.
        if (Rigidbody2D* f = foot.Rb.Get()) leg.DesiredFootPosition = f->transform().position();
    };
    build(FrontLegState, c->UpperFrontLeg, c->LowerFrontLeg, c->FrontFoot, c->FrontFootIKTarget, c->FrontFootAlignment);
    build(BackLegState, c->UpperBackLeg, c->LowerBackLeg, c->BackFoot, c->BackFootIKTarget, c->BackFootAlignment);
}

const LegsController::StepSettings& LegsController::GetStepSettings() const {
    Character* c = BodyOf(_character);
    if (!c) return WalkStepSettings;
    // Running is tested before crouching, so its settings win when both are true.
    if (c->IsRunning) return RunStepSettings;
    return c->HeightController->IsCrouching ? CrouchStepSettings : WalkStepSettings;
}

// Gives the ground point raised by _footHeight. On a miss `out` is left untouched, so a caller
// must supply its own fallback.
bool LegsController::GroundUnder(Vec2 from, float distance, Vec2& out) const {
    RayPoint hit;
    if (!Physics2D::RaycastPoint(from, Vec2::Down(), distance, _groundLayers, hit)) return false;
    out = hit.point + Vec2{0.f, _footHeight};
    return true;
}

void LegsController::PlaceLegs(bool randomizeStance) {
    float a = 0.f;
    // The two feet get opposite offsets, so the random choice is between two mirrored stances.
    // Without it both offsets are 0 and each foot goes straight down.
    if (randomizeStance) a = Random::Range(0, 2) == 0 ? -INITIAL_FOOT_PLACE_DISTANCE : INITIAL_FOOT_PLACE_DISTANCE;
    auto place = [&](LegState& leg, float offset) {
        Rigidbody2D* foot = leg.Foot.Get();
        if (!foot) return;
        Vec2 p = foot->transform().position();
        Vec2 ground;
        // If there is no ground within 5 units, the foot's present position becomes the plan.
        leg.DesiredFootPosition = GroundUnder({p.x + offset, p.y}, 5.f, ground) ? ground : p;
        // Any earlier move is stopped first, since two routines would otherwise drive the same
        // target.
        StopRoutine(leg.MoveCoroutine);
        leg.MoveCoroutine = StartRoutine(MoveFootTarget(&leg, false));
    };
    place(FrontLegState, a);
    place(BackLegState, -a);
}

void LegsController::PlaceLegsAfterRun() {
    if (isActiveAndEnabled()) StartRoutine(PlaceLegsAfterRunCor());
}

// Waits until both feet have finished their steps, then sets them apart on either side of the
// hips. The first loop ends as soon as one foot has landed, and the second waits for the other.
Routine LegsController::PlaceLegsAfterRunCor() {
    while (FrontLegState.IsMoving() && BackLegState.IsMoving()) co_await wait::fixed_step{};
    // If both feet landed together, the back leg is taken as the moving one and the next wait
    // passes at once.
    LegState& moving = FrontLegState.IsMoving() ? FrontLegState : BackLegState;
    LegState& stopped = &moving == &FrontLegState ? BackLegState : FrontLegState;
    while (moving.IsMoving()) co_await wait::fixed_step{};
    const float r = Random::Range(0.2f, 0.4f);
    // The sign keeps each foot on the side it already has. With the moving foot at x 1, the
    // stopped one at 2 and r 0.3, o is -0.3: the moving foot goes 0.3 left of its hip and the
    // stopped one 0.3 right, so the legs do not cross.
    const float o = moving.DesiredFootPosition.x < stopped.DesiredFootPosition.x ? -r : r;
    Character* c = _character.Get();
    Transform* torso = c ? c->LowerTorso.transform() : nullptr;
    if (!torso) co_return;
    const float probeY = torso->position().y + 1.f;
    auto place = [&](LegState& leg, float offset) {
        Rigidbody2D* upper = leg.UpperLeg.Get();
        if (!upper) return;
        FallbackPlacement(leg, {upper->position().x + offset, probeY});
        StopRoutine(leg.MoveCoroutine);
        leg.MoveCoroutine = StartRoutine(MoveFootTarget(&leg, false));
    };
    place(stopped, -o);
    place(moving, o);
}

// Puts each IK target where its foot is now, closing any gap left between them.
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
    // Releasing the lock lets MoveLeg try a step toward a wall again.
    leg.IsLocked = false;
}

// Only the bodies and the foot alignment change sides. The IK targets, planned positions, running
// routines and locks stay with their LegState, so each limb takes over the other's plan.
void LegsController::InverseLegsOrientation() {
    std::swap(FrontLegState.UpperLeg, BackLegState.UpperLeg);
    std::swap(FrontLegState.LowerLeg, BackLegState.LowerLeg);
    std::swap(FrontLegState.Foot, BackLegState.Foot);
    std::swap(FrontLegState.FootAlignment, BackLegState.FootAlignment);
}

// ---- stepping --------------------------------------------------------------------------------

namespace {
// Per run: the character's flags, its lower torso's and siblings' handles, and where its handle
// looks it up; the lower torso's handle entry and pose (the run reads neither object's first
// line); the movement and height controllers.
struct LegsMemo {  // where the character's and the lower torso's handles look them up
    CachedSlotEntry<Character> character;
    CachedSlotEntry<Rigidbody2D> torso;
};
using LegsHints = StepHints<8, LegsMemo>;
LegsHints g_hints;
LegsHints& Hints() { return g_hints; }

// A slot outside the table gives null, so no address past its end is formed.
const void* PoseAt(uint32_t slot) {
    const detail::PoseTable& table = detail::Poses();
    return slot < table.poses.size() ? &table.poses[slot] : nullptr;
}
}  // namespace

void LegsController::OnFixedStep() {
    const size_t turn = Hints().Begin(2);
    Character* c = BodyOf(_character);
    if (!c || !c->IsConscious || !c->IsGrounded) return;
    const Rigidbody2D* torso = c->LowerTorso.Rb.Get();
    const CharacterMovement* movement = c->Movement.Get();
    const TorsoHeightController* height = c->HeightController.Get();
    LegsMemo& memo = Hints().memo(turn);
    // The list is built before torso is tested below, so the pose entry has to guard against a
    // null torso itself.
    Hints().Record(turn, {&c->IsConscious, &c->LowerTorso, &c->Movement, memo.character.Get(_character, c),
                          memo.torso.Get(c->LowerTorso.Rb, torso), torso ? PoseAt(_torsoPose.Get(*torso)) : nullptr,
                          movement, height});
    if (!torso || !movement) return;
    bool moveRight = false;
    if (LegState* leg = BalanceState(*c, *torso, *movement, height, moveRight)) MoveLeg(*leg, moveRight);
}

// Looks up what the fixed step already has at hand and then applies the same rule, so both routes
// give the same answer.
LegState* LegsController::BalanceState(bool& moveRight) {
    Character* c = BodyOf(_character);
    const Rigidbody2D* torso = c ? c->LowerTorso.Rb.Get() : nullptr;
    return torso ? BalanceState(*c, *torso, *c->Movement, c->HeightController.Get(), moveRight) : nullptr;
}

// Picks the leg that must step to keep the torso over the feet, or null when balance holds.
// Multiplying differences by dir turns them into distances forward, so one set of tests serves
// both facings. moveRight is written only when a leg is returned.
LegState* LegsController::BalanceState(const Character& character, const Rigidbody2D& torso,
                                       const CharacterMovement& movement, const TorsoHeightController* height,
                                       bool& moveRight) {
    const Character* c = &character;
    const float dir = c->IsFacingRight ? 1.f : -1.f;
    const float T = Poses::Position(_torsoPose.Get(torso)).x;
    // The two offsets have opposite signs whichever way the character faces: the front foot is
    // counted farther right and the back foot farther left.
    const float F = FrontLegState.DesiredFootPosition.x + FOOT_ISOMETRIC_OFFSET;
    const float B = BackLegState.DesiredFootPosition.x - FOOT_ISOMETRIC_OFFSET;

    const float input = movement.moveInput.x;
    float fwd = _idleForwardBalanceOffset, back = _idleBackBalanceOffset;
    bool canStepBack = true;
    // Input below 0.1 either way counts as standing and keeps the idle offsets.
    if (std::fabs(input) >= 0.1f) {
        if (c->IsRunning) {
            fwd = _runForwardBalanceOffset;
            canStepBack = false;  // a runner never steps backward
        } else if (height->IsCrouching) {
            fwd = _crouchForwardBalanceOffset;
            back = _crouchBackBalanceOffset;
        } else {
            fwd = _walkForwardBalanceOffset;
            back = _walkBackBalanceOffset;
        }
    }
    // Facing left with the back foot at 1 and the front at 2, this is -1 * (1 - 2) = 1, so the
    // back foot is foremost. On a tie the front foot is taken as foremost.
    const bool backForemost = dir * (B - F) > 0.f;
    LegState& foremost = backForemost ? BackLegState : FrontLegState;
    LegState& rearmost = backForemost ? FrontLegState : BackLegState;
    const float foremostX = backForemost ? B : F;
    const float rearmostX = backForemost ? F : B;
    // The torso has passed even the foremost foot, so the rearmost leg swings forward. Facing
    // right with that foot at 3, the torso at 3.3 and fwd at 0.2, 0.3 exceeds 0.2 and the step
    // goes right.
    if (dir * (T - foremostX) > fwd) {
        moveRight = c->IsFacingRight;
        return &rearmost;
    }
    // Here even the rearmost foot is too far ahead of the torso, so the foremost one is brought
    // back. The dead zone widens the limit so that small shifts do not set off steps.
    if (canStepBack && dir * (rearmostX - T) > back + BACKWARD_STEP_DEADZONE) {
        moveRight = !c->IsFacingRight;
        return &foremost;
    }
    return nullptr;
}

bool LegsController::CanPlaceFoot(Vec2 p) const {
    Character* c = BodyOf(_character);
    if (!c) return true;
    // Ground higher than this limit, measured from the torso's current height, is refused as too
    // high to step on. With no character there is no height to compare, and the spot is accepted.
    return p.y < c->HeightController->CurrentTorsoPos.y + TORSO_RAYCAST_Y_OFFSET;
}

void LegsController::MoveLeg(LegState& leg, bool moveRight) {
    // A step in progress is never redirected; balance is judged again on the next fixed step.
    if (leg.IsMoving()) return;
    Character* c = _character.Get();
    Rigidbody2D* upper = leg.UpperLeg.Get();
    Transform* head = c ? c->Head.transform() : nullptr;
    if (!upper || !head) return;
    const float step = GetStepSettings().StepLength;
    // The probe starts one step length from the hip and near head height, so that it can also find
    // ground above the present foot.
    const Vec2 probe{upper->position().x + (moveRight ? step : -step), head->position().y + HEAD_RAYCAST_Y_OFFSET};
    bool wall = false;
    UpdateDesiredFootPos(leg, moveRight, probe, wall);
    if (wall) {
        // The lock allows a single attempt against a wall; without it the leg would step on the
        // spot for as long as the torso pressed forward. It is released by a later step that meets
        // no wall, or by StopLeg.
        if (leg.IsLocked) return;
        Rigidbody2D* foot = leg.Foot.Get();
        const float footX = foot ? foot->position().x : leg.DesiredFootPosition.x;
        // Near a wall the chosen spot may lie behind the foot. Moving right with the foot at 2 and
        // the spot at 1.8, no step starts, but the leg is still locked.
        const bool ahead = moveRight ? leg.DesiredFootPosition.x > footX : leg.DesiredFootPosition.x < footX;
        if (ahead) leg.MoveCoroutine = StartRoutine(MoveFootTarget(&leg, true));
        leg.IsLocked = true;
        return;
    }
    leg.MoveCoroutine = StartRoutine(MoveFootTarget(&leg, true));
    leg.IsLocked = false;
}

// Tries the ground under the probe, and on a miss takes the probe plus the fallback offset. If
// that spot is too high it tries the ground under the hip, and the offset spot is the last resort,
// taken this time without a height test.
void LegsController::FallbackPlacement(LegState& leg, Vec2 probe) {
    const float dist = _maxGroundCheckDistance * Scale();
    Vec2 p;
    if (!GroundUnder(probe, dist, p)) p = probe + _footFallbackOffset;
    if (!CanPlaceFoot(p)) {
        Rigidbody2D* upper = leg.UpperLeg.Get();
        Vec2 hip = upper ? upper->position() : probe;
        if (!GroundUnder(hip, dist, p)) p = probe + _footFallbackOffset;
    }
    leg.DesiredFootPosition = p;
}

// `wall` carries information both ways. On entry, true means this is the second, shorter attempt;
// on return, true means that no free spot was found and the plan is a substitute.
void LegsController::UpdateDesiredFootPos(LegState& leg, bool moveRight, Vec2 probe, bool& wall) {
    Rigidbody2D* upper = leg.UpperLeg.Get();
    Character* c = _character.Get();
    Transform* head = c ? c->Head.transform() : nullptr;
    if (!upper || !head) return;
    const Vec2 hip = upper->position();
    const Vec2 fallback = probe + _footFallbackOffset;
    const float dist = _maxGroundCheckDistance * Scale();
    Vec2 p;
    if (!GroundUnder(probe, dist, p)) p = fallback;

    // Two lines are tested: a level one at hip height to above the spot, and a slanted one from
    // the hip to the spot itself. Only when both are hit is the way treated as walled off, since
    // ground or an edge can cross one of them alone.
    RaycastHit2D wallHit = Physics2D::Linecast(hip, {p.x, hip.y}, _groundLayers);
    const bool wallAhead = static_cast<bool>(wallHit);
    const bool blocked = static_cast<bool>(Physics2D::Linecast(hip, p, _groundLayers));

    if (!(wallAhead && blocked) && CanPlaceFoot(p)) {
        wall = false;
        leg.DesiredFootPosition = p;
        return;
    }
    // With no wall at hip height, the spot above can only have been refused for its height.
    if (!wallAhead) {
        Vec2 q;
        if (GroundUnder(probe, STEP_DOWN_CHECK_DISTANCE * Scale(), q) && CanPlaceFoot(q)) {
            wall = false;
            leg.DesiredFootPosition = q;
            return;
        }
        if (wall) {
            // On the second attempt the search falls back to the ground directly below the hip,
            // cast from head height.
            FallbackPlacement(leg, {hip.x, head->position().y});
            return;
        }
    } else if (wall) {
        Vec2 origin = wallHit.point;
        if (blocked) {
            // Moves the landing point back from the wall toward the hip: with the hip at x 1 and
            // the wall at 2, it shifts left by FOOT_SAFE_DISTANCE.
            origin.x += (hip.x < origin.x ? -1.f : 1.f) * FOOT_SAFE_DISTANCE;
        } else {
            // The slanted line was clear, so the spot was refused for its height; the x of the
            // other leg's hip is used instead of a point by the wall.
            Rigidbody2D* other = moveRight ? BackLegState.UpperLeg.Get() : FrontLegState.UpperLeg.Get();
            if (other) origin.x = other->position().x;
        }
        Vec2 g;
        leg.DesiredFootPosition = GroundUnder(origin, dist, g) ? g : fallback;
        return;
    }
    // Retry closer, from head height.
    wall = true;
    // A step length of 0.6 is retried at 0.3 from the hip. This recursion goes one level deep,
    // because every path returns before this point once `wall` is true.
    const float half = GetStepSettings().StepLength * 0.5f;
    UpdateDesiredFootPos(leg, moveRight, {hip.x + (moveRight ? half : -half), head->position().y}, wall);
}

// Reports an obstacle that stands up between the two points, as opposed to a slope or a single
// step. From each end a ray follows the ground toward the other end, and both must hit something.
// At a step up, the ray from the lower end meets the riser but the one from the top passes over
// open air, so the result is false.
bool LegsController::FindObstacle(float distance, Vec2 start, Vec2 end) const {
    if (!Physics2D::Linecast(start, end, _groundLayers)) return false;
    auto normalUnder = [&](Vec2 at) {
        RayPoint h;
        // Where no ground is found within 0.5, it is taken as level.
        return Physics2D::RaycastPoint(at, Vec2::Down(), 0.5f, _groundLayers, h) ? h.normal : Vec2::Up();
    };
    const Vec2 nS = normalUnder(start);
    const Vec2 nE = normalUnder(end);
    const bool rightward = start.x < end.x;
    // Turning the normal a quarter turn gives the direction along the ground. Moving right on
    // level ground, (0, 1) becomes (1, 0); on ground rising to the right, (-0.6, 0.8) becomes
    // (0.8, 0.6), which follows the slope.
    const Vec2 dirS = rightward ? Vec2{nS.y, -nS.x} : Vec2{-nS.y, nS.x};
    const Vec2 dirE = rightward ? Vec2{-nE.y, nE.x} : Vec2{nE.y, -nE.x};
    return Physics2D::RaycastAny(start, dirS, distance, _groundLayers) &&
           Physics2D::RaycastAny(end, dirE, distance, _groundLayers);
}

// Finds the two upper corners of the foot's path: where the lift ends and where the descent
// begins.
void LegsController::UpdateIntermediatePoints(const LegState& leg, Vec2 start, Vec2 end, Vec2& lift, Vec2& descent) const {
    const float distance = (end - start).Magnitude();
    if (_stepOverObstacles && FindObstacle(distance, start, end)) {
        Rigidbody2D* upper = leg.UpperLeg.Get();
        const float hipY = upper ? upper->position().y : std::max(start.y, end.y) + 1.f;
        const float floor = std::min(start.y, end.y) + 0.1f;
        bool any = false;
        float first = 0.f, last = 0.f, top = -Mathf::Infinity;
        // The bound is inclusive, so rays fall on both the start and the end as well as between
        // them.
        for (int i = 0; i <= OBSTACLE_CHECK_RAYS; ++i) {
            const float x = start.x + (end.x - start.x) * static_cast<float>(i) / OBSTACLE_CHECK_RAYS;
            RayPoint h;
            // Hits no more than 0.1 above the lower end count as ordinary ground, not as part of
            // the obstacle.
            if (!Physics2D::RaycastPoint({x, hipY}, Vec2::Down(), 10.f, _groundLayers, h) || h.point.y <= floor) continue;
            // The rays run from start to end, so `first` is the near edge and `last` the far edge
            // in the direction of travel, even when moving left.
            if (!any) first = h.point.x;
            last = h.point.x;
            top = std::max(top, h.point.y);
            any = true;
        }
        if (any) {
            top += 0.2f;
            if (start.x < end.x) {
                // With start x 0, end x 2, edges at 0.8 and 1.2 and a top of 0.5, the foot lifts
                // to (0.7, 0.7) and descends from (1.3, 0.7). The clamps keep the corners from
                // lying behind the start or beyond the end.
                lift = {std::max(start.x, first - 0.1f), top};
                descent = {std::min(end.x, last + 0.1f), top};
            } else {
                lift = {std::min(start.x, first + 0.1f), top};
                descent = {std::max(end.x, last - 0.1f), top};
            }
            return;
        }
    }
    // With nothing to clear, both corners are the same point above the middle, so the glide
    // between them has no length.
    lift = descent = (start + end) * 0.5f + Vec2{0.f, GetStepSettings().MinStepHeight};
}

void LegsController::ApplyStepHeightReduction(Vec2 start, Vec2 end) {
    Character* c = BodyOf(_character);
    if (!c) return;
    TorsoHeightController* h = c->HeightController.Get();
    const StepSettings& s = GetStepSettings();
    // A height difference of up to 0.1 counts as level: from 1 to 1.05 is level, from 1 to 1.3 is
    // a step up.
    if (std::fabs(end.y - start.y) <= 0.1f) h->TemporaryChangeHeight(s.StepLevelHeightMultiplier, s.StepLevelHeightDuration);
    else if (end.y > start.y) h->TemporaryChangeHeight(s.StepUpHeightMultiplier, s.StepUpHeightDuration);
    else h->TemporaryChangeHeight(s.StepDownHeightMultiplier, s.StepDownHeightDuration);
}

// Moves one foot target from the foot's position to the planned spot, then plays the step sound,
// adjusts the torso height and clears its own handle. The path is measured as one distance d along
// lift, glide and descent, and time is turned into d at constant speed.
Routine LegsController::MoveFootTarget(LegState* leg, bool moveInArc) {
    Rigidbody2D* foot = leg->Foot.Get();
    if (!foot || !leg->FootTarget) co_return;
    // Settings, start and end are copied, so a change of gait or a new plan during the step does
    // not bend a path already begun.
    const StepSettings settings = GetStepSettings();
    const Vec2 start = foot->position();
    const Vec2 end = leg->DesiredFootPosition;
    Vec2 lift, descent;
    float liftDist = 0.f, glideDist = 0.f, descentDist = 0.f, total = 0.f;
    if (moveInArc) {
        UpdateIntermediatePoints(*leg, start, end, lift, descent);
        // Lift and descent count for a tenth more than their length, so the foot spends longer on
        // them. Two parts of 0.5 with no glide give a total of 1.1, which takes 0.22 seconds at a
        // speed of 5.
        liftDist = (lift - start).Magnitude() * 1.1f;
        glideDist = (descent - lift).Magnitude();
        descentDist = (end - descent).Magnitude() * 1.1f;
        total = liftDist + glideDist + descentDist;
    } else {
        total = (end - start).Magnitude();
    }
    // A speed of zero or less gives no duration, so the loop is skipped and the target goes
    // straight to the end.
    const float duration = settings.FootSpeed > 0.f ? total / settings.FootSpeed : 0.f;
    auto pathAt = [&](float d) -> Vec2 {
        if (!moveInArc) return Vec2::Lerp(start, end, total > 0.f ? d / total : 1.f);
        if (d < liftDist) {
            const float t = Mathf::Clamp01(liftDist > 0.f ? d / liftDist : 1.f);
            // The x moves evenly while the sine raises y quickly at first and levels it off at the
            // top: halfway through, about 0.71 of the height is reached.
            return {Mathf::Lerp(start.x, lift.x, t), Mathf::Lerp(start.y, lift.y, Mathf::Clamp01(std::sin(t * Mathf::PI / 2.f)))};
        }
        if (d < liftDist + glideDist) {
            const float u = Mathf::Clamp01(glideDist > 0.f ? (d - liftDist) / glideDist : 1.f);
            return Vec2::Lerp(lift, descent, u);
        }
        const float v = Mathf::Clamp01(descentDist > 0.f ? (d - liftDist - glideDist) / descentDist : 1.f);
        // The mirrored curve: y falls slowly and then faster, with about 0.29 of the drop done at
        // the halfway point.
        return {Mathf::Lerp(descent.x, end.x, v), Mathf::Lerp(descent.y, end.y, Mathf::Clamp01(1.f - std::cos(v * Mathf::PI / 2.f)))};
    };
    float elapsed = 0.f;
    while (elapsed < duration) {
        elapsed += Time::fixedDeltaTime();
        const float d = elapsed / duration * total;
        // The target is looked up on each pass because it may have gone while the routine was
        // waiting.
        if (Rigidbody2D* target = leg->FootTarget.Get()) target->MovePosition(pathAt(d));
        if (moveInArc) {
            if (::FootAlignment* align = leg->FootAlignment.Get()) {
                if (liftDist * 0.5f < d && d < liftDist) align->Enabled = false;
                else if (d > descentDist * 0.5f) align->Enabled = true;
            }
        }
        co_await wait::fixed_step{};
    }
    // The last pass can overshoot the total distance, so the target is finally sent to the exact
    // end.
    if (Rigidbody2D* target = leg->FootTarget.Get()) target->MovePosition(end);
    // Only real steps make a sound; straight moves into a stance are silent.
    if (moveInArc) AudioManager::Play(_stepClip, end, settings.FootstepVolume, 0.f);
    ApplyStepHeightReduction(start, end);
    leg->MoveCoroutine = {};
}
