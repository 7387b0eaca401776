/*
 * Copies the defaults back one by one, so a switch added to both structs also needs a line here,
 * or RestoreDefaults leaves it as it is.
 */
#include "presentation/menus/vrelk_settings.h"

namespace Vrelk {
void Settings::RestoreDefaults() {
    LockActions = Defaults.LockActions;
    SlowMotionActive = Defaults.SlowMotionActive;
    HoldDownAim = Defaults.HoldDownAim;
    HoldDownCrouch = Defaults.HoldDownCrouch;
    AutoCycle = Defaults.AutoCycle;
    DayTime = Defaults.DayTime;
    TracerRounds = Defaults.TracerRounds;
    BulletForceMultiplier = Defaults.BulletForceMultiplier;
    SlowMotionEffect = Defaults.SlowMotionEffect;
    MasterVolume = Defaults.MasterVolume;
}
}  // namespace Vrelk
