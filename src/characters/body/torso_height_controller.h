/*
 * Each physics step, while the character is conscious and a foot is grounded, the base offset,
 * crouch state and live dips combine into a desired height, and a damped spring force pushes the
 * torso toward it. Dips count down in those steps alone, so they hold their time in the air.
 */
#pragma once
// Holds the lower torso at a set height above the ground under the feet with a vertical spring.
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/physics/physics.h"
#include "platform/routine.h"

#include <vector>

class Character;

class TorsoHeightController final : public Component {
public:
    // Overlapping dips don't multiply: the smallest live value wins, so 0.8 beside 0.9 gives 0.8.
    struct HeightModifier {
        float Multiplier = 1.f;
        float TimeRemaining = 0.f;
    };

    LayerMask _targetLayers = LayerMask::All();
    float _defaultGroundOffset = 2.05f;
    // Foot height above its target that gives the full lowering; 0.025 of 0.05 scales the offset
    // by 0.95.
    float _maxFootExcess = 0.05f;
    float _crouchCooldown = 0.5f;
    float _walkSpringStrength = 175.f;
    float _walkDampingCoefficient = 40.f;
    float _runSpringStrength = 200.f;
    float _runDampingCoefficient = 30.f;

    static constexpr float FOOT_HEIGHT = 0.1875f;
    static constexpr float KNEELING_HEIGHT_MULTIPLIER = 0.6f;
    static constexpr float CROUCHING_HEIGHT_MULTIPLIER = 0.85f;
    static constexpr float FOOT_EXCESS_HEIGHT_MULTIPLIER = 0.9f;

    Vec2 DesiredTorsoPos;
    // Ground level plus base offset before any dip, not the measured torso height.
    Vec2 CurrentTorsoPos;
    float Multiplier = 1.f;
    bool IsKneeling = false;
    bool IsCrouching = false;

    void TemporaryChangeHeight(float targetReduction, float duration);
    void Crouch();
    void Inspect(Fields& f) override;
    const std::vector<HeightModifier>& activeModifiers() const { return _activeModifiers; }
    float currentTemporaryMultiplier() const { return _currentTemporaryMultiplier; }

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFixedStep() override;
    void OnDestroy() override;

private:
    Routine CrouchCooldown();
    Ref<Character> _character;
    std::vector<HeightModifier> _activeModifiers;
    float _currentTemporaryMultiplier = 1.f;
    float _currentYOffset = 2.05f;
    bool _canCrouch = true;
};
