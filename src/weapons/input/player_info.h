#pragma once
// Process-wide aim and device state of the player's input (written by the input router).
#include "characters/body/character.h"
#include "platform/base/maths.h"

enum class InputDevice { None = 0, KeyboardMouse = 1, Gamepad = 2, Touch = 3 };

struct PlayerInfo {
    static inline ::AimMode aimMode = ::AimMode::WorldPoint;
    static inline InputDevice currentDevice = InputDevice::None;
    // Which device that was (the input system's device id; −1 for none): two gamepads are
    // two devices of one kind.
    static inline int currentDeviceId = -1;
    static inline Vec2 mouseScreenPos{};
    static inline Vec2 mousePos{};
    static inline Vec2 controllerInput{};
    static inline float controllerDirection = 0.f;
};
