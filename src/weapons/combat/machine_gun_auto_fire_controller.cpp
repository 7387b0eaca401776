#include "weapons/combat/machine_gun_auto_fire_controller.h"

AnimationCurve MachineGunAutoFireController::DefaultSpinUpCurve() {
    AnimationCurve c;
    c.keys = {{0.f, 0.f, 0.f, 0.f}, {1.f, 1.f, 3.f, 3.f}};
    return c;
}
float MachineGunAutoFireController::FireInterval() const { return BaseInterval; }
void MachineGunAutoFireController::Inspect(Fields& f) { ScheduledFireController::Inspect(f); }
