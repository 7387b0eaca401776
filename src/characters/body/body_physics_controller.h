#pragma once
// The body's posture (balance targets every frame), limb switching between the solvers and free
// ragdoll, mirroring the rig when the character turns round, and the two-phase death fade.
#include "core/util/dynamic_value.h"
#include "platform/object.h"
#include "platform/routine.h"

#include <array>
#include <vector>

class Balance;
class Character;
class CharacterRotation;
class Rigidbody2D;
class TorsoHeightController;
struct BodyPartRef;

class BodyPhysicsController final : public Component {
public:
    struct TorsoAngles {
        float Lower = 0.f, Mid = 0.f, Upper = 0.f;
        void Inspect(Fields& f);
    };

    static constexpr float FOOT_OFFSET = 0.15625f;
    float _maxHeadAngle = 50.f;
    float _maxTorsoAngle = 20.f;
    TorsoAngles _idleTorsoAngles{0.f, 2.5f, 5.f};
    TorsoAngles _crouchTorsoAngles{5.f, 7.5f, 10.f};
    float _velocityLeanMultiplier = 2.5f;
    float _breathingSpeed = 1.6f;
    float _breathingAmplitude = 1.f;
    float _upperTorsoBreathingScale = 1.5f;
    float _aimBreathingScale = 0.5f;
    float _headAimOffset = 35.f;
    float _upperTorsoHeadFollow = 0.2f;
    float _midTorsoHeadFollow = 0.1f;
    float _torsoTiltThreshold = 40.f;
    float _footDistanceThreshold = 0.6f;
    float _fallingUpperLegRotation = 65.f;
    float _fallingLowerLegRotation = 30.f;
    float _fallingUpperLegWeight = 0.1f;
    float _fallingLowerWeight = 0.05f;
    float _torsoMomentumOnDeath = 1.f;
    float _fadeOutHeadWeight = 0.01f;
    DynamicFloat _fadeOutTorsoWeight{DynamicValueMode::BetweenTwoConstants, 0.f, 0.1f, 0.2f};
    DynamicFloat _fadeOutLegWeight{DynamicValueMode::BetweenTwoConstants, 0.f, 0.5f, 0.8f};
    DynamicFloat _fadeOutFinalWeight{DynamicValueMode::BetweenTwoConstants, 0.f, 0.02f, 0.03f};
    DynamicFloat _fadeOutSecondDuration{DynamicValueMode::BetweenTwoConstants, 0.f, 3.f, 6.f};
    bool rotateTorso = true;

    void RagdollArms(bool ragdoll);
    void RagdollFrontArm(bool ragdoll);
    void RagdollBackArm(bool ragdoll);
    void RagdollLegs(bool ragdoll, bool falling);
    void RagdollFrontLeg(bool ragdoll);
    void RagdollBackLeg(bool ragdoll);
    void FlipCharacter();
    Routine FadeOutBalance(float duration);
    void DeactivateBalances();
    void ActivateBalance();
    static void ApplyBalance(const std::vector<Balance*>& balances, float targetRotation, bool active, float currentWeight);

    // The feet have spread too far from the torso for a dying body to stay up.
    bool FeetTooFar() const;
    float breathingOffset() const { return _breathingOffset; }
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnFrame() override;

private:
    // Helpers take the character their entry point checked.
    void WritePostureTargets(Character& c);
    void RagdollLimb(Character& c, bool ragdoll, BodyPartRef& upper, BodyPartRef& lower, BodyPartRef* foot, bool isFront,
                     bool isLeg);
    void RagdollAll(Character& c);
    Ref<Character> _character;
    // Set as it is created (in place: a spawn allocates nothing for them); read only once the
    // entry point found the character.
    std::array<BodyPartRef*, 4> _torsoAndHead{};
    std::array<BodyPartRef*, 6> _legParts{};
    float _aimMultiplier = 0.f;
    float _breathingPhase = 0.f;
    float _breathingOffset = 0.f;
    float _velocityLean = 0.f;
    // What the frame's handles resolve to, kept while nothing is destroyed: a crowd's controllers
    // read the same ones every frame. Balances: lower, mid and upper torso, head.
    struct Known {
        RememberedRef<Character> character;
        RememberedRef<Rigidbody2D> lowerBody;
        RememberedRef<TorsoHeightController> height;
        RememberedRef<::CharacterRotation> rotation;
        RememberedRef<Balance> balances[4];
    } _known;
};
