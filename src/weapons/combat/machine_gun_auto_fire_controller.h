#pragma once
// A fire scheduler whose interval starts long and shortens as it keeps firing; a reload spins it
// back down.
#include "weapons/combat/scheduled_fire_controller.h"
#include "weapons/guns/min_max_curve.h"

class MachineGunAutoFireController final : public ScheduledFireController {
public:
    float startFireInterval = 5.f;  // times BaseInterval at the start of a spin-up
    float endFireInterval = 1.f;    // times BaseInterval once spun up
    float spinUpTime = 2.f;         // seconds of accumulated firing to spin up
    AnimationCurve spinUpCurve = DefaultSpinUpCurve();
    float spinUpElapsed = 0.f;

    // t^3 on [0, 1].
    static AnimationCurve DefaultSpinUpCurve();

    float FireInterval() const override;
    void OnReload() override { spinUpElapsed = 0.f; }
    void OnIntervalElapsed(float duration) override { spinUpElapsed += duration; }
    void Inspect(Fields& f) override;
};
