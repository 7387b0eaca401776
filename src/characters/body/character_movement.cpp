/*
 * Turns move, run and jump input into motion of the lower torso. Move stores the stick value, Run
 * switches the running state, and Jump starts a routine whose charge ends by raising a request
 * flag. OnFixedStep reads all of these and is the one place here that drives the rigidbody.
 * Slowing and dazing are kept as end times and act through the speed calculation.
 */
#include "characters/body/character_movement.h"

#include "characters/body/character.h"
#include "characters/body/legs_controller.h"
#include "characters/body/step_hints.h"
#include "characters/body/torso_height_controller.h"
#include "platform/fields.h"
#include "platform/physics/physics.h"
#include "platform/time.h"
#include "weapons/guns/weapon_manager.h"

void CharacterMovement::Inspect(Fields& f) {
    f("WalkSpeed", WalkSpeed);
    f("RunSpeed", RunSpeed);
    f("_backwardSpeedMultiplier", _backwardSpeedMultiplier);
    f("_runCooldownDuration", _runCooldownDuration);
    f("_allowAirControl", _allowAirControl);
    f("JumpForce", JumpForce);
    f("_horizontalJumpMultiplier", _horizontalJumpMultiplier);
    f("_jumpChargeDuration", _jumpChargeDuration);
    f("_jumpCrouchDepth", _jumpCrouchDepth);
    f("_jumpCooldownDuration", _jumpCooldownDuration);
}

void CharacterMovement::OnCreate() { _character = GetComponent<Character>(); }

namespace {
bool Crouching(Character* c) { return c && c->HeightController->IsCrouching; }
}  // namespace

void CharacterMovement::Move(float value) {
    Character* c = BodyOf(_character);
    if (c && c->IsRunning) {
        // A run lasts while the stick stays at 0.9 or more toward the facing side: facing right,
        // 0.8 ends it and so does a negative value; facing left, -0.95 keeps it going.
        const bool weakToward = c->IsFacingRight ? value < RUN_STICK_THRESHOLD : value > -RUN_STICK_THRESHOLD;
        if (weakToward) StopRunning();
    }
    moveInput = {value, 0.f};
}

void CharacterMovement::Run(bool started) {
    Character* c = BodyOf(_character);
    if (!c) return;
    const bool towardFacing = c->IsFacingRight ? moveInput.x > 0.f : moveInput.x < 0.f;
    if (!towardFacing || c->IsAiming || Crouching(c)) return;
    if (started) {
        if (_canRun) StartRunning();
    } else if (!_runCooldownCoroutine && c->IsRunning) {
        StopRunning();
    }
}

void CharacterMovement::StartRunning() {
    Character* c = BodyOf(_character);
    if (!c) return;
    c->IsRunning = true;
    c->WeaponManager->HandleWeaponRunState();
}

void CharacterMovement::StopRunning() {
    Character* c = BodyOf(_character);
    if (!c) return;
    c->IsRunning = false;
    c->LegsController->PlaceLegsAfterRun();
    if (c->IsReloading) c->WeaponManager->HandleWeaponReloadState();
    else c->WeaponManager->HandleWeaponIdleState(0.15f);
    if (isActiveAndEnabled()) {
        // The old cooldown has to go first, or it would set _canRun back to true partway through
        // the new one.
        StopRoutine(_runCooldownCoroutine);
        _runCooldownCoroutine = StartRoutine(RunCooldown());
    }
}

Routine CharacterMovement::RunCooldown() {
    _canRun = false;
    co_await wait::seconds{_runCooldownDuration};
    _runCooldownCoroutine = {};
    _canRun = true;
}

void CharacterMovement::SlowDown() { _slowedUntil = std::max(_slowedUntil, Time::time() + SLOW_DURATION); }
bool CharacterMovement::IsSlowed() const { return Time::time() < _slowedUntil; }
// Keeping the later end time stops a short daze from cutting a long one: 0.5 s added 1 s into a 2
// s daze still ends at 2 s.
void CharacterMovement::Daze(float seconds) { dazedUntil = std::max(dazedUntil, Time::time() + seconds); }
bool CharacterMovement::IsDazed() const { return Time::time() < dazedUntil; }

float CharacterMovement::GetSpeed() const {
    Character* c = BodyOf(_character);
    return SpeedFor(c, c ? c->HeightController.Get() : nullptr, Time::time());
}

// The cases are ranked: a daze gives 0, a run ignores the backward and crouch factors, and
// crouching replaces the slowed factor instead of stacking with it. With the default speeds, a
// slowed run is 5 * 0.55 = 2.75 and a backward crouch 2.5 * 0.75 * 0.65, about 1.22. `height` is
// read only when `c` is set, so both may be null together.
float CharacterMovement::SpeedFor(const Character* c, const TorsoHeightController* height, float now) const {
    if (now < dazedUntil) return 0.f;
    const bool slowed = now < _slowedUntil;
    if (c && c->IsRunning) return slowed ? RunSpeed * SLOWED_MULTIPLIER : RunSpeed;
    float speed = WalkSpeed;
    const bool facingRight = !c || c->IsFacingRight;
    if (facingRight ? moveInput.x < 0.f : moveInput.x > 0.f) speed *= _backwardSpeedMultiplier;
    if (c && height->IsCrouching) speed *= CROUCH_SPEED_MULTIPLIER;
    else if (slowed) speed *= SLOWED_MULTIPLIER;
    return speed;
}

void CharacterMovement::Jump() {
    Character* c = BodyOf(_character);
    if (!c || Crouching(c) || _isJumpOnCooldown || !c->IsGrounded || _isChargingJump) return;
    StartRoutine(JumpSequence());
}

Routine CharacterMovement::JumpSequence() {
    _isChargingJump = true;
    if (Character* c = BodyOf(_character)) c->HeightController->TemporaryChangeHeight(_jumpCrouchDepth, _jumpChargeDuration);
    float t = 0.f;
    // The charge is counted in whole physics steps: at 0.02 s a step, 0.15 s takes eight.
    while (t < _jumpChargeDuration) {
        co_await wait::fixed_step{};
        t += Time::fixedDeltaTime();
    }
    _isChargingJump = false;
    _jumpRequested = true;
    // The impulse is applied by a later OnFixedStep, so the torso may not be rising yet. Without
    // this delay the test below could pass at once and end the jump before take-off. IsJumping
    // then clears when the torso stops rising, not on landing.
    co_await wait::seconds{JUMP_GROUND_CLEAR_DELAY};
    co_await wait::until{[this] {
        Character* c = _character.Get();
        Rigidbody2D* lower = c ? c->LowerTorso.Rb.Get() : nullptr;
        return !lower || lower->velocity().y <= 0.f;
    }};
    if (Character* c = _character.Get()) c->IsJumping = false;
}

Routine CharacterMovement::JumpCooldown() {
    _isJumpOnCooldown = true;
    co_await wait::seconds{_jumpCooldownDuration};
    _isJumpOnCooldown = false;
}

namespace {
// Per run: the character's flags and where its handle looks it up, the lower torso's getter
// fields and engine body (pose, then velocity), and the height controller.
using MovementHints = StepHints<6, CachedSlotEntry<Character>>;  // memo: the character's slot
MovementHints g_hints;
MovementHints& Hints() { return g_hints; }
}  // namespace

void CharacterMovement::OnFixedStep() {
    const size_t turn = Hints().Begin(2);
    Character* c = BodyOf(_character);
    if (!c || !c->IsConscious) return;
    Rigidbody2D* lower = c->LowerTorso.Rb.Get();
    if (!lower) return;
    const char* engine = static_cast<const char*>(lower->native());
    const TorsoHeightController* height = c->HeightController.Get();
    Hints().Record(turn, {&c->IsConscious, Hints().memo(turn).Get(_character, c), lower->getterFields(), engine,
                          engine ? engine + 64 : nullptr, height});
    if (height->IsKneeling) {
        Transform* f = c->FrontFoot.transform();
        Transform* b = c->BackFoot.transform();
        if (f && b) {
            const float mid = (f->position().x + b->position().x) * 0.5f + KNEELING_OFFSET;
            const float x = lower->position().x;
            // Closes a tenth of the gap each step: with feet at 1 and 2 the goal is 1.55, so a
            // torso at 1 moves to 1.055.
            lower->MovePositionX(x + (mid - x) * KNEELING_SMOOTHING);
        }
        return;
    }
    const float speed = SpeedFor(c, height, Time::time());
    if (_jumpRequested) {
        _jumpRequested = false;
        c->IsJumping = true;
        // Leaving the ground comes before the IsGrounded test below, because a grounded step
        // overwrites the horizontal velocity and would discard the sideways part of the impulse.
        c->OnUngroundedForJump();
        lower->AddForce({moveInput.x * speed * _horizontalJumpMultiplier, JumpForce}, ForceMode::Impulse);
    }
    if (c->IsGrounded) {
        // Only x is replaced, so releasing the stick stops the walk at once while vertical motion
        // carries on.
        lower->SetVelocity({moveInput.x * speed, lower->velocity().y});
    } else if (_allowAirControl) {
        lower->AddForce({moveInput.x * speed * AIR_CONTROL_MULTIPLIER, 0.f});
    }
}
