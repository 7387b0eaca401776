#pragma once
// The fixed-interval fire scheduler; an armed duel opponent carries an aimer that gates each shot.
#include "characters/enemies/ai_aimer.h"
#include "weapons/combat/scheduled_fire_controller.h"

class AutoFireController final : public ScheduledFireController {
public:
    bool aimCharacterHead = true;
    Ref<AIAimer> aimer;

    bool AimCharacterHead() const override { return aimCharacterHead; }
    AIAimer* Aimer() const override { return aimer.Get(); }
    void Inspect(Fields& f) override;
};
