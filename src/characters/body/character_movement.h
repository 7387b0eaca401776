#pragma once
// Drives the lower torso horizontally from the move input (walk, run, backward, crouch, slowed
// and dazed speeds) and launches jumps with an impulse after a short crouch.
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/routine.h"

class Character;
class TorsoHeightController;

class CharacterMovement final : public Component {
public:
    float WalkSpeed = 2.5f;
    float RunSpeed = 5.f;
    float _backwardSpeedMultiplier = 0.75f;
    float _runCooldownDuration = 0.5f;
    bool _allowAirControl = false;
    float JumpForce = 40.f;
    float _horizontalJumpMultiplier = 1.5f;
    float _jumpChargeDuration = 0.15f;
    float _jumpCrouchDepth = 0.6f;
    float _jumpCooldownDuration = 0.5f;

    static constexpr float CROUCH_SPEED_MULTIPLIER = 0.65f;
    static constexpr float RUN_STICK_THRESHOLD = 0.9f;
    static constexpr float AIR_CONTROL_MULTIPLIER = 0.3f;
    static constexpr float KNEELING_OFFSET = 0.05f;
    static constexpr float KNEELING_SMOOTHING = 0.1f;
    static constexpr float JUMP_GROUND_CLEAR_DELAY = 0.1f;
    static constexpr float SLOWED_MULTIPLIER = 0.55f;
    static constexpr float SLOW_DURATION = 0.5f;

    Vec2 moveInput;

    void Move(float value);
    // The run input: `started` true when pressed, false when released.
    void Run(bool started);
    void StartRunning();
    void StopRunning();
    void Jump();
    // Slowed for the next 0.5 s; calling it again (every step in water) extends it.
    void SlowDown();
    bool IsSlowed() const;
    void Daze(float seconds);
    bool IsDazed() const;
    Routine JumpCooldown();
    float GetSpeed() const;
    bool isJumpOnCooldown() const { return _isJumpOnCooldown; }
    bool isChargingJump() const { return _isChargingJump; }
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnFixedStep() override;

private:
    // GetSpeed for a character and height controller already looked up, at time `now`.
    float SpeedFor(const Character* c, const TorsoHeightController* height, float now) const;
    Routine JumpSequence();
    Routine RunCooldown();
    Ref<Character> _character;
    RoutineHandle _runCooldownCoroutine;
    bool _isChargingJump = false;
    bool _isJumpOnCooldown = false;
    bool _canRun = true;
    bool _jumpRequested = false;
    float _slowedUntil = -1.f;
    float dazedUntil = 0.f;
};
