#pragma once
// Pulls the held weapon's trigger for a short pulse once every fire interval while a round runs;
// the holder only aims. Subclasses choose the interval and what an aimed opponent waits for.
#include "platform/event.h"
#include "platform/fields.h"
#include "platform/object.h"
#include "platform/routine.h"

class AIAimer;
class Character;
class Upgrade;
class Weapon;

class ScheduledFireController : public Component {
public:
    static constexpr float TriggerHoldSeconds = 0.05f;

    AssetRef<Upgrade> upgrade;  // its primary value is the base fire interval in seconds
    Ref<Character> character;
    float BaseInterval = 0.f;

    // ---- the operations subclasses override ----
    virtual float FireInterval() const { return BaseInterval; }
    virtual bool AimCharacterHead() const { return true; }
    virtual AIAimer* Aimer() const { return nullptr; }
    virtual void OnReload() {}
    virtual void OnIntervalElapsed(float /*duration*/) {}

    // The round's start: starts the loop when none runs.
    void Begin();
    // The round's end, the player's death, or disabling: stops the loop and the weapon's attack.
    void StopFiring();
    void UpdateFireRate();
    void SetUpgrade(const AssetRef<Upgrade>& value);

    bool IsFiring() const { return static_cast<bool>(_firing); }
    // Trigger pulses the loop has given (each StartAttack it called).
    int pulseCount() const { return _pulseCount; }
    void Inspect(Fields& f) override;

protected:
    ScheduledFireController() = default;
    void OnCreate() override;
    void OnStart() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Routine FireLoop();
    Upgrade* CurrentUpgrade() const;

    RoutineHandle _firing;
    Subscription _onUpgradeChanged, _onGameStart, _onLevelComplete, _onPlayerDied;
    Ref<Weapon> _warnedEmpty;  // the weapon last reported as out of ammunition
    int _pulseCount = 0;
};
