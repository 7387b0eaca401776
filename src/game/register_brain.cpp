/*
 * Registers three aiming and automatic-fire components with the asset loader by name, leaving each
 * at the default execution order.
 */
#include "characters/enemies/ai_aimer.h"
#include "game/game.h"
#include "platform/assets.h"
#include "weapons/combat/auto_fire_controller.h"
#include "weapons/combat/machine_gun_auto_fire_controller.h"

void RegisterBrainTypes() {
    Assets::RegisterComponent<AIAimer>("AIAimer");
    Assets::RegisterComponent<AutoFireController>("AutoFireController");
    Assets::RegisterComponent<MachineGunAutoFireController>("MachineGunAutoFireController");
}
