/*
 * Turns action callbacks into calls on the character's parts and into aim state that is published
 * once a frame. The look handlers only pick the aim mode and store a screen point or a raw stick
 * vector; OnFrame later converts the point to world space, smooths the stick and copies the result
 * to the character. The button handlers act at once, looking up the character and the part they
 * need on each call and doing nothing when either is gone. Subscriptions live from OnEnable to
 * OnDisable, like the action table they hang on.
 */
#include "weapons/input/player_input_handler.h"

#include "characters/body/character.h"
#include "characters/body/character_movement.h"
#include "characters/body/interaction_handler.h"
#include "characters/body/torso_height_controller.h"
#include "core/experiments/combat_controls_config.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/time.h"
#include "platform/ui/ui.h"
#include "presentation/menus/vrelk_settings.h"
#include "weapons/guns/weapon_manager.h"
#include "weapons/input/game_controls.h"
#include "weapons/input/mobile_controls.h"
#include "weapons/input/player_info.h"

#include <cmath>

namespace {
// The edges count as inside: on a 1920 by 1080 screen (1920, 1080) passes and (-1, 5) does not. A
// look handler drops a rejected point, so the last good one stays in use.
bool IsValidScreenPosition(Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= 0.f && p.y >= 0.f &&
           p.x <= static_cast<float>(Screen::width()) && p.y <= static_cast<float>(Screen::height());
}
bool From(const Input::CallbackContext& c, Input::DeviceClass cls) { return c.device() && c.device()->deviceClass() == cls; }
}  // namespace

PlayerInputHandler::PlayerInputHandler() = default;
// Defined here because destroying the unique_ptr needs the complete GameControls type, which the
// header only declares.
PlayerInputHandler::~PlayerInputHandler() = default;

void PlayerInputHandler::OnCreate() {
    _character = GetComponent<Character>();
    cam = Camera::main();
}

void PlayerInputHandler::OnEnable() {
    _controls = std::make_unique<GameControls>();
    _controls->Player.Enable();
    Input::EnableTouchTracking();
    auto& p = _controls->Player;
    auto on = [this](Input::Action::Callback& phase, void (PlayerInputHandler::*fn)(const Input::CallbackContext&)) {
        _subscriptions.push_back(phase.Subscribe([this, fn](const Input::CallbackContext& c) { (this->*fn)(c); }));
    };
    on(p.LookMouse()->performed, &PlayerInputHandler::LookMouse);
    on(p.LookStick()->performed, &PlayerInputHandler::LookStick);
    on(p.LookTouch()->performed, &PlayerInputHandler::LookTouch);
    // Move needs both phases: performed carries the value and canceled brings the stop.
    on(p.Move()->performed, &PlayerInputHandler::Move);
    on(p.Move()->canceled, &PlayerInputHandler::Move);
    on(p.Jump()->performed, &PlayerInputHandler::Jump);
    on(p.Crouch()->started, &PlayerInputHandler::Crouch);
    on(p.Crouch()->canceled, &PlayerInputHandler::Crouch);
    on(p.Run()->started, &PlayerInputHandler::Run);
    on(p.Run()->canceled, &PlayerInputHandler::Run);
    on(p.Attack()->performed, &PlayerInputHandler::Attack);
    on(p.Attack()->canceled, &PlayerInputHandler::Attack);
    on(p.Aim()->started, &PlayerInputHandler::Aim);
    on(p.Aim()->canceled, &PlayerInputHandler::Aim);
    on(p.Reload()->performed, &PlayerInputHandler::Reload);
    on(p.SwitchFireMode()->performed, &PlayerInputHandler::SwitchFireMode);
    on(p.Interact()->performed, &PlayerInputHandler::Interact);
    // Last, so on every performed notification the action's own handler runs first.
    for (const auto& action : p.Get()->actions()) on(action->performed, &PlayerInputHandler::UpdateCurrentDevice);
}

void PlayerInputHandler::OnDisable() {
    // Handlers go first, so nothing raised while the map is switched off reaches them, and no
    // subscription outlives the table.
    _subscriptions.clear();
    if (_controls) _controls->Player.Disable();
    Input::DisableTouchTracking();
    _controls.reset();
    // A release after the next enable must not be paired with a press from before this one.
    _crouchPressSeen = false;
}

bool PlayerInputHandler::Locked(const Input::CallbackContext& c) { return Vrelk::Settings::LockActions && !c.canceled(); }

// The point stays in screen space because OnFrame converts it anew each frame, so the aim follows
// a moving camera even when the mouse rests.
void PlayerInputHandler::LookMouse(const Input::CallbackContext& c) {
    if (Locked(c) || !From(c, Input::DeviceClass::Mouse)) return;
    const Vec2 p = c.ReadVector2();
    if (!IsValidScreenPosition(p)) return;
    PlayerInfo::aimMode = AimMode::WorldPoint;
    PlayerInfo::mouseScreenPos = p;
}

// A push of 0.55 is stored as (0.55 - 0.1) / 0.9 = 0.5, and one of exactly 0.1 as 0, so the output
// does not jump at the edge of the dead zone. A smaller push stores zero but still selects
// Direction.
void PlayerInputHandler::LookStick(const Input::CallbackContext& c) {
    if (Locked(c) || !From(c, Input::DeviceClass::Gamepad)) return;
    const Vec2 v = c.ReadVector2();
    const float m = v.Magnitude();
    // The dead zone is cut out and the rest of the travel rescaled to 0..1.
    rawStickInput = m < DEADZONE ? Vec2{} : v.Normalized() * ((m - DEADZONE) / (1.f - DEADZONE));
    PlayerInfo::aimMode = AimMode::Direction;
}

void PlayerInputHandler::LookTouch(const Input::CallbackContext& c) {
    if (Locked(c) || !From(c, Input::DeviceClass::Touchscreen)) return;
    if (CombatControlsConfig::HasJoystick()) return;  // the floating joystick aims instead
    if (MobileControls::IsTouchClaimedByStick(c.touchId())) return;
    const Vec2 p = c.ReadVector2();
    // The raycast comes last, so it runs only for points that passed every other test.
    if (!IsValidScreenPosition(p) || IsOverUI(p)) return;
    PlayerInfo::aimMode = AimMode::WorldPoint;
    PlayerInfo::mouseScreenPos = p;
}

// One hit of any kind counts as UI; without an event system nothing does.
bool PlayerInputHandler::IsOverUI(Vec2 screen) {
    EventSystem* es = EventSystem::current();
    if (!es) return false;
    PointerEventData e;
    e.position = screen;
    // Kept between calls to reuse its capacity, so it must be cleared before each raycast.
    static std::vector<RaycastResult> uiRaycastResults;
    uiRaycastResults.clear();
    es->RaycastAll(e, uiRaycastResults);
    return !uiRaycastResults.empty();
}

void PlayerInputHandler::Move(const Input::CallbackContext& c) {
    if (Locked(c)) return;
    Character* ch = _character.Get();
    CharacterMovement* m = ch ? ch->Movement.Get() : nullptr;
    // Only the horizontal part is used. A release sends an explicit 0 and passes the lock, so the
    // character stops even if the key is let go during a pause.
    if (m) m->Move(c.canceled() ? 0.f : c.ReadVector2().x);
}

void PlayerInputHandler::Jump(const Input::CallbackContext& c) {
    if (Locked(c)) return;
    Character* ch = _character.Get();
    if (CharacterMovement* m = ch ? ch->Movement.Get() : nullptr) m->Jump();
}

// Press and release both end in the same Crouch() call, but the release gets there only with
// HoldDownCrouch set; otherwise each press acts alone. Both also need the character on the ground.
void PlayerInputHandler::Crouch(const Input::CallbackContext& c) {
    Character* ch = _character.Get();
    if (!ch) return;
    if (c.canceled()) {
        // Read and cleared before any return, so a release uses up its press even when the tests
        // below stop it.
        const bool seen = _crouchPressSeen;
        _crouchPressSeen = false;
        // A release under the lock only undoes a press the router acted on.
        if (Vrelk::Settings::LockActions && !seen) return;
        if (!ch->IsGrounded || !Vrelk::Settings::HoldDownCrouch) return;
    } else {
        if (Locked(c) || !ch->IsGrounded) return;
        _crouchPressSeen = true;
    }
    if (TorsoHeightController* h = ch->HeightController.Get()) h->Crouch();
}

void PlayerInputHandler::Run(const Input::CallbackContext& c) {
    if (Locked(c)) return;
    Character* ch = _character.Get();
    if (CharacterMovement* m = ch ? ch->Movement.Get() : nullptr) m->Run(c.started());
}

void PlayerInputHandler::Attack(const Input::CallbackContext& c) {
    // Unlike the lock, the override holds back releases as well as presses.
    if (Locked(c) || OverrideAttackInput) return;
    Character* ch = _character.Get();
    WeaponManager* wm = ch ? ch->WeaponManager.Get() : nullptr;
    if (Weapon* w = wm ? wm->Weapon.Get() : nullptr) w->Attack(c.phase());
}

void PlayerInputHandler::Aim(const Input::CallbackContext& c) {
    if (Locked(c)) return;
    Character* ch = _character.Get();
    WeaponManager* wm = ch ? ch->WeaponManager.Get() : nullptr;
    if (wm && wm->IsHoldingWeapon()) wm->Aim(c.phase());
}

void PlayerInputHandler::Reload(const Input::CallbackContext& c) {
    if (Locked(c)) return;
    Character* ch = _character.Get();
    WeaponManager* wm = ch ? ch->WeaponManager.Get() : nullptr;
    if (Weapon* w = wm ? wm->Weapon.Get() : nullptr) w->Reload();
}

void PlayerInputHandler::SwitchFireMode(const Input::CallbackContext& c) {
    if (Locked(c)) return;
    Character* ch = _character.Get();
    WeaponManager* wm = ch ? ch->WeaponManager.Get() : nullptr;
    if (wm && wm->IsHoldingWeapon()) wm->SwitchWeaponFireMode();
}

void PlayerInputHandler::Interact(const Input::CallbackContext& c) {
    if (Locked(c)) return;
    Character* ch = _character.Get();
    if (InteractionHandler* ih = ch ? ch->InteractionHandler.Get() : nullptr) ih->InteractWithClosest();
}

void PlayerInputHandler::UpdateCurrentDevice(const Input::CallbackContext& c) {
    Input::Device* device = c.device();
    // Mouse and keyboard count as one device under the keyboard's id, so going from one to the
    // other is no change and raises no event.
    if (device && device->deviceClass() == Input::DeviceClass::Mouse) device = Input::keyboard();
    const int id = device ? device->id() : -1;
    // Compared by id, not kind, so picking up a second gamepad raises OnGamepadUsed again.
    if (id == PlayerInfo::currentDeviceId) return;
    InputDevice kind = InputDevice::None;
    switch (device ? device->deviceClass() : Input::DeviceClass::Other) {
        case Input::DeviceClass::Keyboard:
            kind = InputDevice::KeyboardMouse;
            OnKeyboardUsed.Invoke();
            break;
        // The early return leaves the stored device alone, so the gamepad is tested again on its
        // next action: after a touch at 10.0 s, input at 10.2 s is ignored and input at 10.3 s
        // switches.
        case Input::DeviceClass::Gamepad:
            // A touch on an on-screen stick arrives as a gamepad: touches hold the device a while.
            if (Time::unscaledTime() - lastTouchTime < TOUCH_GRACE_SECONDS) return;
            kind = InputDevice::Gamepad;
            OnGamepadUsed.Invoke();
            break;
        case Input::DeviceClass::Touchscreen:
            kind = InputDevice::Touch;
            OnTouchUsed.Invoke();
            break;
        // None is stored with this device's id, so further input from the same device does not
        // warn again.
        default: Log::Warning("Unknown device used"); break;
    }
    // Written after the events, so a listener that reads PlayerInfo still sees the previous
    // device.
    PlayerInfo::currentDevice = kind;
    PlayerInfo::currentDeviceId = id;
}

void PlayerInputHandler::OnFrame() {
    if (!cam) cam = Camera::main();
    Camera* camera = cam.Get();
    if (!camera) return;
    if (Input::touchscreen() && Input::AnyTouchInProgress()) lastTouchTime = Time::unscaledTime();
    PlayerInfo::mousePos = camera->ScreenToWorldPoint(PlayerInfo::mouseScreenPos);
    // In WorldPoint mode the smoothed stick stands still, and smoothing resumes from that value
    // when Direction returns.
    if (PlayerInfo::aimMode == AimMode::Direction) {
        // Scaled time, so the smoothing halts while the game is paused.
        smoothInput += (rawStickInput - smoothInput) * Mathf::Clamp01(Time::deltaTime() * SMOOTH_SPEED);
        // At 0.02 s a frame the step is 0.2 of the gap: from 0 towards 1 it gives 0.2, then 0.36.
        // The clamp stops a frame longer than 0.1 s from overshooting.
        PlayerInfo::controllerInput = smoothInput;
        // Degrees from -180 to 180, with 0 to the right and 90 up; a zero vector gives 0.
        PlayerInfo::controllerDirection = std::atan2(smoothInput.y, smoothInput.x) * Mathf::Rad2Deg;
    }
    if (Character* ch = _character.Get()) {
        // Point and direction are both copied in either mode; AimMode tells which one applies.
        ch->AimMode = PlayerInfo::aimMode;
        ch->AimWorldPoint = PlayerInfo::mousePos;
        ch->AimDirectionInput = PlayerInfo::controllerInput;
        ch->AimDirection = PlayerInfo::controllerDirection;
    }
}
