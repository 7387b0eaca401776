/*
 * Decides on a timed routine and acts every frame. Each tick UpdateBehavior turns the distance to
 * the player into movement input and the result of a ray fan into _wantsToShoot, its rise time and
 * an angle offset. OnFrame then reads that shared state: UpdateAim points the character,
 * UpdateTrigger starts and stops the held gun. The target follows the player's spawn and despawn
 * events while the brain is enabled, and disabling it ends the routine, the subscriptions and any
 * attack under way.
 */
#include "characters/enemies/ai_brain.h"

#include "characters/body/body_part.h"
#include "characters/body/character.h"
#include "characters/body/character_movement.h"
#include "core/flow/game_events.h"
#include "platform/base/random.h"
#include "platform/physics/physics.h"
#include "platform/time.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/weapon_manager.h"

#include <cmath>

namespace {
// The physics body's position comes first, then the transform's; a part with neither counts as
// standing at the origin.
Vec2 PartPosition(const BodyPartRef& part) {
    if (Rigidbody2D* rb = part.Rb.Get()) return rb->position();
    if (Transform* t = part.transform()) return t->position();
    return {};
}
// Traces a hit body back to its character: first through the part's own reference, then through
// its parents. Scenery has no BodyPart and gives null, so a ray stopped by a wall never matches
// the target.
Character* OwnerOf(const Rigidbody2D* body) {
    if (!body) return nullptr;
    BodyPart* part = body->gameObject().GetComponent<BodyPart>();
    if (!part) return nullptr;
    if (Character* c = part->Character.Get()) return c;
    return part->gameObject().GetComponentInParent<Character>();
}
}  // namespace

void AIBrain::Inspect(Fields& f) { f("Behavior", Behavior); }

void AIBrain::OnCreate() { _character = GetComponent<Character>(); }

void AIBrain::OnEnable() {
    _target = PlayerManager::Player();
    // The callbacks hold a Ref rather than the bare pointer, so an event that reaches them after
    // the brain is gone does nothing.
    Ref<AIBrain> self(this);
    _onSpawned = PlayerManager::OnPlayerSpawned().Subscribe([self](Character* player) {
        if (AIBrain* b = self.Get()) b->_target = player;
    });
    _onDespawned = PlayerManager::OnPlayerDespawned().Subscribe([self](Character*) {
        if (AIBrain* b = self.Get()) b->_target = nullptr;
    });
    _behaviorCoroutine = StartRoutine(BehaviorLoop());
    _onLevelComplete = GameEvents::LevelComplete().Subscribe([self] {
        if (AIBrain* b = self.Get()) b->StopBehaviour();
    });
}

// Undoes OnEnable, so a later enable starts with fresh subscriptions and a new loop. The trigger
// is released last because no further OnFrame would do it for a disabled brain.
void AIBrain::OnDisable() {
    _onSpawned.Reset();
    _onDespawned.Reset();
    _onLevelComplete.Reset();
    if (_behaviorCoroutine) StopRoutine(_behaviorCoroutine);
    _behaviorCoroutine = {};
    StopFiring();
}

void AIBrain::StopBehaviour() { SetEnabled(false); }

Character* AIBrain::target() const { return _target.Get(); }

Routine AIBrain::BehaviorLoop() {
    // The behaviour may be assigned after the brain wakes, so the loop waits for it before the
    // first decision.
    if (!Behavior) co_await wait::until{[this] { return static_cast<bool>(Behavior); }};
    UpdateBehavior();
    // A random offset after the first decision spreads the ticks of enemies woken together.
    const AIBehavior* b = Behavior.Get();
    co_await wait::seconds{Random::Range(0.f, b ? std::max(0.f, b->TickInterval) : 0.f)};
    for (;;) {
        // Read again on every round, so a swapped behaviour or a changed interval counts from the
        // next wait. With an interval of 0.3 the second decision falls 0.3 to 0.6 seconds after
        // the first, and later ones follow every 0.3.
        b = Behavior.Get();
        co_await wait::seconds{b ? std::max(0.f, b->TickInterval) : 0.f};
        UpdateBehavior();
    }
}

// Null when there is no character, no weapon slot, an empty slot or a held weapon that is not a
// Gun; callers treat all of these as unarmed.
Gun* AIBrain::HeldGun() const {
    const Character* c = _character.Get();
    const WeaponManager* slot = c ? c->WeaponManager.Get() : nullptr;
    return slot ? dynamic_cast<Gun*>(slot->Weapon.Get()) : nullptr;
}

void AIBrain::UpdateBehavior() {
    const AIBehavior* b = Behavior.Get();
    Character* c = BodyOf(_character);
    if (!b || !c) return;
    CharacterMovement* move = c->Movement.Get();
    // Movement input keeps its last value until it is written again, so it is zeroed here or the
    // body would go on walking. For a conscious enemy whose target has gone, the cleared intent
    // also makes the next UpdateTrigger release the gun.
    if (c->IsDead || !c->IsConscious || !_target) {
        if (move) move->moveInput = {0.f, 0.f};
        _wantsToShoot = false;
        return;
    }
    if (b->ChaseTarget) UpdateMovementInput();
    if (b->AttackTarget) {
        UpdateShootIntent();
        TryAutoReload();
    }
}

// Holds a band around KeepDistance instead of an exact distance, so the enemy does not jitter back
// and forth. With 10 and a tolerance of 2 it stands still from 8 to 12, backs off at a walk below
// 8, walks closer above 12 and runs closer beyond a WalkDistance of 20.
void AIBrain::UpdateMovementInput() {
    const AIBehavior* b = Behavior.Get();
    Character* c = _character.Get();
    Character* t = _target.Get();
    CharacterMovement* move = c ? c->Movement.Get() : nullptr;
    if (!b || !t || !move) return;
    const float dx = PartPosition(t->LowerTorso).x - PartPosition(c->LowerTorso).x;
    const float a = std::abs(dx);
    if (a < b->KeepDistance - KEEP_DISTANCE_TOLERANCE) {
        if (c->IsRunning) move->StopRunning();
        // The sign of dx is the side the player is on, so backing off takes the opposite sign: a
        // player 5 to the left (dx = -5) gives input +1.
        move->moveInput = {dx > 0.f ? -1.f : 1.f, 0.f};
    } else if (a > b->KeepDistance + KEEP_DISTANCE_TOLERANCE) {
        if (a > b->WalkDistance) {
            if (!c->IsRunning) move->StartRunning();
        } else if (c->IsRunning) {
            move->StopRunning();
        }
        move->moveInput = {dx > 0.f ? 1.f : -1.f, 0.f};
    } else {
        if (c->IsRunning) move->StopRunning();
        move->moveInput = {0.f, 0.f};
    }
}

void AIBrain::UpdateShootIntent() {
    const AIBehavior* b = Behavior.Get();
    const Character* c = _character.Get();
    const Character* t = _target.Get();
    const Gun* gun = HeldGun();
    float offset = 0.f;
    // TryFindCleanShot stands last so that its rays are cast only when every cheaper condition
    // already allows a shot.
    if (!b || !b->AttackTarget || !c || !t || t->IsDead || c->IsRunning || c->IsReloading || c->IsCycling || !gun ||
        gun->CurrentLoadedAmmo <= 0 || !TryFindCleanShot(offset)) {
        _wantsToShoot = false;
        return;
    }
    _shootOffsetDeg = offset;
    // Stamped only when the intent rises, so the reaction time runs from the first clean tick. One
    // tick without a clean shot clears the intent, and the next one starts the reaction over.
    if (!_wantsToShoot) _wantsToShootRiseTime = Time::time();
    _wantsToShoot = true;
}

// Casts rays spread evenly around the line from muzzle to mid torso and keeps the clean one
// closest to that line. A ray is clean when the first thing it hits belongs to the target, so
// cover or another enemy in between spoils it. On failure offsetDeg is 0.
bool AIBrain::TryFindCleanShot(float& offsetDeg) const {
    offsetDeg = 0.f;
    const AIBehavior* b = Behavior.Get();
    const Character* t = _target.Get();
    const Gun* gun = HeldGun();
    const Transform* muzzle = gun ? gun->ShootingPoint.Get() : nullptr;
    if (!b || !t || !muzzle) return false;
    const Vec2 origin = muzzle->position();
    const Vec2 aimPoint = PartPosition(t->MidTorso);
    const float d = (aimPoint - origin).Magnitude();
    // Written as a negated range so that a NaN distance fails too; a muzzle practically on the aim
    // point has no usable direction.
    if (!(d >= 0.001f && d <= b->MaxShootDistance)) return false;
    const int n = std::max(1, b->RayCount);
    // The fan has n - 1 gaps: 5 rays over 20 degrees lie 5 apart, at -10, -5, 0, 5 and 10. A
    // single ray goes straight at the torso and avoids the division by zero.
    const float step = n >= 2 ? b->RaySpreadAngle / static_cast<float>(n - 1) : 0.f;
    const float base = (aimPoint - origin).AngleDegrees();
    const LayerMask mask{gun->stats().HitMask};
    bool found = false;
    float best = 0.f;
    for (int i = 0; i < n; ++i) {
        const float offset = n >= 2 ? step * static_cast<float>(i) - b->RaySpreadAngle / 2.f : 0.f;
        const RaycastHit2D hit = Physics2D::Raycast(origin, Vec2::FromAngle(base + offset), b->MaxShootDistance, mask);
        if (!hit.collider || OwnerOf(hit.collider->attachedRigidbody()) != t) continue;
        // The comparison is strict, so on a tie the earlier, negative offset stays: with -5 and 5
        // both clean, -5 is used.
        if (!found || std::abs(offset) < std::abs(best)) {
            best = offset;
            found = true;
        }
    }
    if (found) offsetDeg = best;
    return found;
}

void AIBrain::TryAutoReload() {
    const Character* c = _character.Get();
    Gun* gun = HeldGun();
    // Only an empty gun is reloaded, and not while a reload or cycling is running, since this is
    // asked again on every tick.
    if (!c || !gun || gun->CurrentLoadedAmmo > 0 || c->IsReloading || c->IsCycling) return;
    gun->Reload();
}

void AIBrain::OnFrame() {
    Character* c = BodyOf(_character);
    if (!c || !c->IsConscious || c->IsDead || !Behavior) return;
    // Aim is written before the trigger is worked, so an attack started this frame goes with this
    // frame's aim.
    UpdateAim();
    UpdateTrigger();
}

// Turns the current muzzle-to-torso line by the offset found on the last tick, so the aim follows
// a moving target between ticks. The distance is kept: at 10 units an offset of 5 degrees lands
// about 0.87 to the side of the torso.
Vec2 AIBrain::CleanShotPoint() const {
    const Character* c = _character.Get();
    const Character* t = _target.Get();
    if (!c || !t) return {};
    const Gun* gun = HeldGun();
    const Transform* muzzle = gun ? gun->ShootingPoint.Get() : nullptr;
    const Vec2 origin = muzzle ? muzzle->position() : PartPosition(c->UpperTorso);
    const Vec2 toTarget = PartPosition(t->MidTorso) - origin;
    return origin + toTarget.Rotated(_shootOffsetDeg);
}

void AIBrain::UpdateAim() {
    const AIBehavior* b = Behavior.Get();
    Character* c = _character.Get();
    const Character* t = _target.Get();
    if (!b || !c) return;
    // A running enemy looks where it goes, unless the last tick still left it an intent to shoot.
    if (t && b->AttackTarget && (!c->IsRunning || _wantsToShoot)) {
        c->AimMode = AimMode::WorldPoint;
        c->AimWorldPoint = _wantsToShoot ? CleanShotPoint() : PartPosition(t->MidTorso);
        return;
    }
    const CharacterMovement* move = c->Movement.Get();
    c->AimMode = AimMode::Direction;
    c->AimDirectionInput = {move ? move->moveInput.x : 0.f, 0.f};
    c->AimDirection = c->IsFacingRight ? 0.f : 180.f;
}

// Losing the intent stops fire at once; otherwise the reaction time must pass before bursts and
// pauses alternate. With an intent rising at 1.0, a reaction of 0.75 and burst and pause of 0.5,
// fire starts at 1.75, stops at 2.25 and may start again at 2.75.
void AIBrain::UpdateTrigger() {
    const AIBehavior* b = Behavior.Get();
    if (!b) return;
    if (!_wantsToShoot) {
        StopFiring();
        return;
    }
    const float now = Time::time();
    if (now - _wantsToShootRiseTime < b->ReactionTime) return;
    if (!_isFiring) {
        if (now >= _burstPauseUntil) StartFiring();
        return;
    }
    if (b->BurstDuration > 0.f && now - _burstStartTime >= b->BurstDuration) {
        StopFiring();
        _burstPauseUntil = now + b->BurstPause;
    }
}

void AIBrain::StartFiring() {
    Gun* gun = HeldGun();
    // Without a gun _isFiring stays false, so the start is tried again on the next frame.
    if (!gun) return;
    gun->StartAttack();
    _isFiring = true;
    _burstStartTime = Time::time();
}

void AIBrain::StopFiring() {
    // Lets UpdateTrigger call this on every frame without intent: the gun hears StopAttack only
    // after a StartAttack.
    if (!_isFiring) return;
    Gun* gun = HeldGun();
    if (!gun) return;
    gun->StopAttack();
    _isFiring = false;
}
