#pragma once
// Whether the on-screen fire button and the joystick are on (read at each call).
#include "core/experiments/abs_handler.h"

#include <string_view>

class CombatControlsConfig {
public:
    static constexpr std::string_view DefaultBucket = "default";
    static constexpr std::string_view FireButtonBucket = "fire_button";
    static constexpr std::string_view JoystickFireButtonBucket = "joystick_fire_button";
    // Stored int of the auto-fire switch.
    static constexpr std::string_view AutoFirePreferenceKey = "CombatControls.AutoFire";

    static bool HasJoystick() { return ABsHandler::combatControlsAB().GetAssignedBucket() == JoystickFireButtonBucket; }
    static bool HasFireButton() {
        return ABsHandler::combatControlsAB().GetAssignedBucket() == FireButtonBucket || HasJoystick();
    }
};
