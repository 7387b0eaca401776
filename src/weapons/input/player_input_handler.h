#pragma once
// The player's input router: its own copy of the action table with the Player map enabled,
// routing actions to the character, its movement, crouch, interaction and weapon, and keeping
// the process-wide aim and device state (PlayerInfo).
#include "platform/event.h"
#include "platform/base/maths.h"
#include "platform/object.h"

#include <memory>
#include <vector>

class Camera;
class Character;
class GameControls;
namespace Input {
class CallbackContext;
}

class PlayerInputHandler final : public Component {
public:
    static constexpr float SMOOTH_SPEED = 10.f;         // per second
    static constexpr float DEADZONE = 0.1f;
    static constexpr float TOUCH_GRACE_SECONDS = 0.25f;  // unscaled

    // Raised when the last-used device changes to that kind.
    static inline Event<> OnKeyboardUsed;
    static inline Event<> OnGamepadUsed;
    static inline Event<> OnTouchUsed;

    // Set by a fire scheduler, which fires on its own.
    bool OverrideAttackInput = false;

    Vec2 smoothInput;
    Vec2 rawStickInput;
    float lastTouchTime = 0.f;  // unscaled time of the last frame a touch was in progress

    GameControls* controls() const { return _controls.get(); }
    void UpdateCurrentDevice(const Input::CallbackContext& context);

    PlayerInputHandler();
    ~PlayerInputHandler() override;

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;

private:
    // While the pause menu holds the lock the player's actions do nothing, but releases still
    // get through, so nothing stays held once it closes.
    static bool Locked(const Input::CallbackContext& context);
    void LookMouse(const Input::CallbackContext& context);
    void LookStick(const Input::CallbackContext& context);
    void LookTouch(const Input::CallbackContext& context);
    void Move(const Input::CallbackContext& context);
    void Jump(const Input::CallbackContext& context);
    void Crouch(const Input::CallbackContext& context);
    void Run(const Input::CallbackContext& context);
    void Attack(const Input::CallbackContext& context);
    void Aim(const Input::CallbackContext& context);
    void Reload(const Input::CallbackContext& context);
    void SwitchFireMode(const Input::CallbackContext& context);
    void Interact(const Input::CallbackContext& context);
    bool IsOverUI(Vec2 screen);

    Ref<Character> _character;
    Ref<Camera> cam;
    std::unique_ptr<GameControls> _controls;
    std::vector<Subscription> _subscriptions;
    bool _crouchPressSeen = false;  // the crouch press that a release may undo reached the router
};
