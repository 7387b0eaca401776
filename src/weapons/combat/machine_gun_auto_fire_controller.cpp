/*
 * Lengthens or shortens the base fire interval by accumulated firing time: each finished pulse
 * adds to spinUpElapsed, FireInterval maps that to a multiplier of BaseInterval, and a reload sets
 * it back to zero.
 */
#include "weapons/combat/machine_gun_auto_fire_controller.h"

#include "platform/base/maths.h"

AnimationCurve MachineGunAutoFireController::DefaultSpinUpCurve() {
    AnimationCurve c;
    c.keys = {{0.f, 0.f, 0.f, 0.f}, {1.f, 1.f, 3.f, 3.f}};
    return c;
}

float MachineGunAutoFireController::FireInterval() const {
    if (spinUpTime <= 0.f) return BaseInterval * endFireInterval;
    // With the defaults, 1 s gives t = 0.5, the curve 0.125 and a multiplier of 5 − 4 × 0.125 =
    // 4.5.
    float t = Mathf::Clamp01(spinUpElapsed / spinUpTime);
    if (!spinUpCurve.keys.empty()) t = spinUpCurve.Evaluate(t);
    return BaseInterval * (startFireInterval + (endFireInterval - startFireInterval) * Mathf::Clamp01(t));
}

void MachineGunAutoFireController::Inspect(Fields& f) {
    ScheduledFireController::Inspect(f);
    f("startFireInterval", startFireInterval);
    f("endFireInterval", endFireInterval);
    f("spinUpTime", spinUpTime);
    nlohmann::json curve;
    f("spinUpCurve", curve);
    if (!curve.is_null()) spinUpCurve.Read(curve, f.where() + ".spinUpCurve");
    f("spinUpElapsed", spinUpElapsed);
}
