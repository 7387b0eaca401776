/*
 * Flips a slow-motion flag on each performed SlowMotion action and sets the time scale to match.
 * The flag lives in Settings, not here, so it outlasts this component.
 */
#include "weapons/input/world_input_manager.h"

#include "platform/input.h"
#include "platform/time.h"
#include "presentation/menus/vrelk_settings.h"
#include "weapons/input/game_controls.h"

WorldInputManager::WorldInputManager() = default;
WorldInputManager::~WorldInputManager() = default;

void WorldInputManager::OnEnable() {
    _controls = std::make_unique<GameControls>();
    _controls->World.Enable();
    _onSlowMotion = _controls->World.SlowMotion()->performed.Subscribe(
        [this](const Input::CallbackContext& c) { ToggleSlowMotion(c); });
}

void WorldInputManager::OnDisable() {
    // Dropped before the table that owns the action it listens to.
    _onSlowMotion.Reset();
    if (_controls) _controls->World.Disable();
    _controls.reset();
}

void WorldInputManager::ToggleSlowMotion(const Input::CallbackContext&) {
    Vrelk::Settings::SlowMotionActive = !Vrelk::Settings::SlowMotionActive;
    if (Vrelk::Settings::LockActions) return;
    // Switching off writes exactly 1, whatever scale was set before.
    Time::SetTimeScale(Vrelk::Settings::SlowMotionActive ? Vrelk::Settings::SlowMotionEffect : 1.f);
}
