/*
 * Adds the head-aim flag and the aimer to the fields the base scheduler exposes.
 */
#include "weapons/combat/auto_fire_controller.h"

void AutoFireController::Inspect(Fields& f) {
    ScheduledFireController::Inspect(f);
    f("aimCharacterHead", aimCharacterHead);
    f("aimer", aimer);
}
