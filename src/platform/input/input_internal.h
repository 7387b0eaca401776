#pragma once
// Shared between the device side and the action side of the input system.
#include "platform/input.h"

#include <memory>
#include <vector>

namespace Input {

struct Access {
    // Devices
    static Device* NewDevice(DeviceClass cls, std::string layout, std::string name, bool isVirtual);
    static Control* AddControl(Device& d, std::string path, ControlType type, std::vector<std::string> usages = {},
                               int touch = -1);
    static void SetValue(Control& c, Vec2 v) { c._value = v; }
    static void SetTouch(Control& c, int touch) { c._touch = touch; }
    static void SetDeviceId(Device& d, int id) { d._id = id; }

    // Actions: the device side calls these after each event that changed controls.
    static void EvaluateChanged(const std::vector<Control*>& changed);
    // Initial-state checks of actions enabled since the last input step.
    static void RunInitialChecks();
    // A device is about to go: actions driven by it are canceled, bindings re-resolve.
    static void DeviceRemoved(const Device& d);
};

// Bumped whenever the set of devices changes, so bindings resolve again before use.
uint64_t DeviceGeneration();
void BumpDeviceGeneration();

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace Input
