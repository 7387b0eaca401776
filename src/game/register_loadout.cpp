/*
 * Registers the loadout, walking and aiming components under their asset file names.
 * PlayerLoadoutSetup is the one registered with an explicit execution order; the others are
 * registered without one.
 */
#include "game/execution_order.h"
#include "game/game.h"
#include "platform/assets.h"
#include "weapons/combat/aim_line.h"
#include "weapons/combat/mouse_aim.h"
#include "weapons/combat/player_auto_walk.h"
#include "weapons/combat/player_loadout_setup.h"
#include "weapons/combat/touch_aim_controller.h"

void RegisterLoadoutTypes() {
    Assets::RegisterComponent<PlayerLoadoutSetup>("PlayerLoadoutSetup", ExecutionOrder::PlayerLoadoutSetup);
    Assets::RegisterComponent<PlayerAutoWalk>("PlayerAutoWalk");
    Assets::RegisterComponent<TouchAimController>("TouchAimController");
    Assets::RegisterComponent<MouseAim>("MouseAim");
    Assets::RegisterComponent<AimLine>("AimLine");
}
