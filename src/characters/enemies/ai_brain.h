#pragma once
// The brain every humanoid enemy gets: on a timed tick it keeps its distance to the player and
// looks for a clean shot with a fan of rays; every frame it aims and works the trigger with a
// reaction time and bursts, and it reloads an empty gun by itself.
#include "characters/enemies/ai_behavior.h"
#include "platform/base/maths.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/routine.h"

class Character;
class Gun;

class AIBrain final : public Component {
public:
    static constexpr float KEEP_DISTANCE_TOLERANCE = 2.f;  // half-width of the keep-distance band

    AssetRef<AIBehavior> Behavior;

    // Disables the brain (the round's end).
    void StopBehaviour();

    // One decision: movement, shooting intent, automatic reload.
    void UpdateBehavior();
    // The fan of rays toward the target's mid torso; the offset (degrees) of the best clean ray.
    bool TryFindCleanShot(float& offsetDeg) const;

    Character* target() const;
    bool wantsToShoot() const { return _wantsToShoot; }
    float shootOffsetDeg() const { return _shootOffsetDeg; }
    bool isFiring() const { return _isFiring; }
    float burstPauseUntil() const { return _burstPauseUntil; }
    bool behaviorRunning() const { return static_cast<bool>(_behaviorCoroutine); }

    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;

private:
    Routine BehaviorLoop();
    void UpdateMovementInput();
    void UpdateShootIntent();
    void TryAutoReload();
    void UpdateAim();
    void UpdateTrigger();
    void StartFiring();
    void StopFiring();
    Gun* HeldGun() const;
    Vec2 CleanShotPoint() const;

    Ref<Character> _character;
    Ref<Character> _target;
    RoutineHandle _behaviorCoroutine;
    Subscription _onSpawned, _onDespawned, _onLevelComplete;
    bool _wantsToShoot = false;
    float _wantsToShootRiseTime = 0.f;
    float _shootOffsetDeg = 0.f;
    bool _isFiring = false;
    float _burstStartTime = 0.f;
    float _burstPauseUntil = 0.f;
};
