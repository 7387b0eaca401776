#pragma once
// The character's procedural legs: each leg's solver reaches for a foot target that this
// controller places on the ground. Stepping while walking arrives with the locomotion work;
// today the feet are placed at start and on landing, and kept when a leg is ragdolled.
#include "platform/maths.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/routine.h"

class Character;
class FootAlignment;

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
    float _footHeight = 0.1875f;
    Vec2 _footFallbackOffset{0.f, 0.2f};
    float _maxGroundCheckDistance = 4.5f;
    StepSettings WalkStepSettings;
    StepSettings RunStepSettings{13.f, 1.9f, 0.4f, 1.f, 0.8f, 0.7f, 0.05f, 0.05f, 0.1f, 1.f};
    StepSettings CrouchStepSettings;

    static constexpr float INITIAL_FOOT_PLACE_DISTANCE = 0.35f;

    LegState FrontLegState;
    LegState BackLegState;

    void PlaceLegs(bool randomizeStance);
    void MoveTargetToFeet();
    void StopLeg(LegState& leg);
    void InverseLegsOrientation();
    const StepSettings& GetStepSettings() const;
    float Scale() const { return std::fabs(transform().lossyScale().y); }
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;

private:
    // Ground under `from` within `distance`, raised by the foot height; false when none.
    bool GroundUnder(Vec2 from, float distance, Vec2& out) const;
    // Moves the foot target to the leg's desired position in a straight line at the gait's speed.
    Routine MoveFoot(LegState* leg);
    Ref<Character> _character;
};
