#pragma once
// The character's procedural legs: each leg's solver reaches for a foot target, and every physics
// step this controller decides whether the torso has moved far enough past the feet for one foot
// to step, finds where it lands (up, down, over obstacles, short of walls) and moves the target
// along a lift, glide and descent path.
#include "characters/body/step_hints.h"
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/physics/physics.h"
#include "platform/routine.h"

#include <string>

class Character;
class CharacterMovement;
class FootAlignment;
class TorsoHeightController;

struct LegState {
    Ref<Rigidbody2D> UpperLeg, LowerLeg, Foot;
    Ref<Rigidbody2D> FootTarget;
    Ref<::FootAlignment> FootAlignment;
    Vec2 DesiredFootPosition;
    RoutineHandle MoveCoroutine;
    bool IsLocked = false;
    bool IsMoving() const { return static_cast<bool>(MoveCoroutine); }
};

class LegsController final : public Component {
public:
    struct StepSettings {
        float FootSpeed = 8.5f;
        float StepLength = 1.05f;
        float MinStepHeight = 0.3f;
        float StepUpHeightMultiplier = 1.f;
        float StepLevelHeightMultiplier = 0.9f;
        float StepDownHeightMultiplier = 0.8f;
        float StepUpHeightDuration = 0.05f;
        float StepLevelHeightDuration = 0.05f;
        float StepDownHeightDuration = 0.1f;
        float FootstepVolume = 1.f;
        void Inspect(Fields& f);
    };

    LayerMask _groundLayers = LayerMask::All();
    std::string _stepClip;
    float _footHeight = 0.1875f;
    Vec2 _footFallbackOffset{0.f, 0.2f};
    float _maxGroundCheckDistance = 4.5f;
    bool _stepOverObstacles = true;
    float _idleForwardBalanceOffset = -0.1f, _idleBackBalanceOffset = 0.15f;
    float _walkForwardBalanceOffset = -0.15f, _walkBackBalanceOffset = -0.1f;
    float _runForwardBalanceOffset = -0.5f;
    float _crouchForwardBalanceOffset = -0.15f, _crouchBackBalanceOffset = 0.15f;
    StepSettings WalkStepSettings;
    StepSettings RunStepSettings{13.f, 1.9f, 0.4f, 1.f, 0.8f, 0.7f, 0.05f, 0.05f, 0.1f, 1.f};
    StepSettings CrouchStepSettings;

    static constexpr float INITIAL_FOOT_PLACE_DISTANCE = 0.35f;
    static constexpr float HEAD_RAYCAST_Y_OFFSET = -0.5f;
    static constexpr float TORSO_RAYCAST_Y_OFFSET = -0.35f;
    static constexpr float FOOT_ISOMETRIC_OFFSET = 0.15625f;
    static constexpr float FOOT_SAFE_DISTANCE = 0.09375f;
    static constexpr int OBSTACLE_CHECK_RAYS = 10;
    static constexpr float BACKWARD_STEP_DEADZONE = 0.11f;
    static constexpr float STEP_DOWN_CHECK_DISTANCE = 10.f;

    LegState FrontLegState;
    LegState BackLegState;

    void PlaceLegs(bool randomizeStance);
    // After a run stops: the feet settle a short stance apart around their hips.
    void PlaceLegsAfterRun();
    Routine PlaceLegsAfterRunCor();
    void MoveLeg(LegState& leg, bool moveRight);
    // Which leg the torso's position asks to step, if any (and which way).
    LegState* BalanceState(bool& moveRight);
    void MoveTargetToFeet();
    void StopLeg(LegState& leg);
    void InverseLegsOrientation();
    const StepSettings& GetStepSettings() const;
    float Scale() const { return std::fabs(transform().lossyScale().y); }
    void Inspect(Fields& f) override;

    // Where the foot lifts and sets down on its way from `start` to `end` (over an obstacle).
    void UpdateIntermediatePoints(const LegState& leg, Vec2 start, Vec2 end, Vec2& lift, Vec2& descent) const;
    bool FindObstacle(float distance, Vec2 start, Vec2 end) const;
    bool CanPlaceFoot(Vec2 p) const;

protected:
    void OnCreate() override;
    void OnFixedStep() override;

private:
    // BalanceState for a character whose lower torso and controllers are already looked up.
    LegState* BalanceState(const Character& character, const Rigidbody2D& torso, const CharacterMovement& movement,
                           const TorsoHeightController* height, bool& moveRight);
    // Ground under `from` within `distance`, raised by the foot height; false when none.
    bool GroundUnder(Vec2 from, float distance, Vec2& out) const;
    void UpdateDesiredFootPos(LegState& leg, bool moveRight, Vec2 probe, bool& wall);
    void FallbackPlacement(LegState& leg, Vec2 probe);
    void ApplyStepHeightReduction(Vec2 start, Vec2 end);
    Routine MoveFootTarget(LegState* leg, bool moveInArc);
    Ref<Character> _character;
    CachedPoseSlot _torsoPose;  // the lower torso's
};
