#pragma once
// The scene's slow-motion switch: its own copy of the action table with the World map enabled.
#include "platform/event.h"
#include "platform/object.h"

#include <memory>

class GameControls;
namespace Input {
class CallbackContext;
}

class WorldInputManager final : public Component {
public:
    WorldInputManager();
    ~WorldInputManager() override;
    GameControls* _inputSystem() const { return _controls.get(); }
    // Flips slow motion; the time scale follows unless the pause menu holds it (it applies the
    // flag when it closes).
    void ToggleSlowMotion(const Input::CallbackContext& context);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    std::unique_ptr<GameControls> _controls;
    Subscription _onSlowMotion;
};
