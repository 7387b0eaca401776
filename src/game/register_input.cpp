/*
 * Registers the player input, world input, mobile control and stick components, so that templates
 * and scenes can list them by these type names.
 */
#include "game/game.h"
#include "platform/assets.h"
#include "weapons/input/custom_stick_manager.h"
#include "weapons/input/mobile_controls.h"
#include "weapons/input/player_input_handler.h"
#include "weapons/input/world_input_manager.h"

void RegisterInputTypes() {
    Assets::RegisterComponent<PlayerInputHandler>("PlayerInputHandler");
    Assets::RegisterComponent<WorldInputManager>("WorldInputManager");
    Assets::RegisterComponent<MobileControls>("MobileControls");
    Assets::RegisterComponent<CustomStickManager>("CustomStickManager");
}
