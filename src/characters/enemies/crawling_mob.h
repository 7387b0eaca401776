#pragma once
// A four-footed crawler. Its body hovers on a spring above its feet; the rig (legs and their
// solvers) follows the body, and each foot target steps along a short lifted curve to its place
// under the rig whenever it lags too far behind. The two feet of a pair take turns, unless one
// lags far behind. A crawler hung from a dropping mob waits, feet tucked, for the landing.
#include "platform/base/maths.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/physics/physics.h"

class Character;
class DroppingMob;

class CrawlingMob final : public Component {
public:
    static constexpr float kStepHeight = 1.f;
    static constexpr float kStepDuration = 0.2f;   // seconds
    static constexpr float kFarBehind = 1.7f;      // times minMoveDist: steps even while the partner does
    static constexpr float kLandingRise = 1.5f;    // the spring up after a landing
    static constexpr float kLandingSettle = 1.3f;  // seconds

    Ref<Transform> frontTarget1, frontTarget2, backtarget1, backtarget2;
    Ref<Transform> bodyTarget;
    Vec3 bodyOffset;  // the rig from bodyTarget, taken when it starts
    float frontDesPos1 = 0.f, frontDesPos2 = 0.f, backDesPos1 = 0.f, backDesPos2 = 0.f;
    float minMoveDist = 0.5f;
    LayerMask groundLayer = LayerMask::None();
    Ref<Character> character;
    Ref<DroppingMob> dropper;
    Ref<Rigidbody2D> rb;
    float desiredHeight = 2.f;
    float springStrength = 80.f;
    float damping = 12.f;

    // Starts a step of `target` to its place `desPos` from the rig when it lags more than maxDist.
    void CheckMove(float desPos, Transform& target, float maxDist);
    // The foot target's lifted curve to `targetPosition`.
    void MoveFootTo(Vec3 targetPosition, Transform& ikTarget, float stepHeight, float stepDuration);
    // The height a foot stands at, over the ground below x = `pos`.
    float GetGroundHeight(float pos) const;
    // Whether a foot target is on its way.
    static bool IsStepping(const Transform* target);

    void Inspect(Fields& f) override;

protected:
    void OnStart() override;
    void OnFrame() override;
    void OnFixedStep() override;
    void OnDestroy() override;

private:
    bool Conscious() const;
    void PlaceFeet();
    void OnDropperLanded();
    void DetachFeet();
    Subscription _onLanded;
    bool _hadCharacter = false;
};
