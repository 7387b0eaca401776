#pragma once
// The game's input-action table (maps "Player", "World" and "UI"; schemes "Keyboard&Mouse",
// "Gamepad" and "Touch"), embedded and parsed into a fresh asset per copy: every user builds its
// own and enables the maps it needs.
#include "platform/input.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class GameControls {
public:
    // The table as JSON text (what each copy parses).
    static const char* Json();
    // One method per action of the "Player" map, called for started, performed and canceled.
    class IPlayerActions {
    public:
        virtual ~IPlayerActions() = default;
        virtual void OnLookMouse(const Input::CallbackContext& context) = 0;
        virtual void OnLookStick(const Input::CallbackContext& context) = 0;
        virtual void OnLookTouch(const Input::CallbackContext& context) = 0;
        virtual void OnMove(const Input::CallbackContext& context) = 0;
        virtual void OnJump(const Input::CallbackContext& context) = 0;
        virtual void OnCrouch(const Input::CallbackContext& context) = 0;
        virtual void OnRun(const Input::CallbackContext& context) = 0;
        virtual void OnInteract(const Input::CallbackContext& context) = 0;
        virtual void OnAttack(const Input::CallbackContext& context) = 0;
        virtual void OnAim(const Input::CallbackContext& context) = 0;
        virtual void OnDrop(const Input::CallbackContext& context) = 0;
        virtual void OnReload(const Input::CallbackContext& context) = 0;
        virtual void OnSwitchFireMode(const Input::CallbackContext& context) = 0;
        virtual void OnZoom(const Input::CallbackContext& context) = 0;
    };

    class PlayerActions {
    public:
        Input::Action* LookMouse() const { return _LookMouse; }
        Input::Action* LookStick() const { return _LookStick; }
        Input::Action* LookTouch() const { return _LookTouch; }
        Input::Action* Move() const { return _Move; }
        Input::Action* Jump() const { return _Jump; }
        Input::Action* Crouch() const { return _Crouch; }
        Input::Action* Run() const { return _Run; }
        Input::Action* Interact() const { return _Interact; }
        Input::Action* Attack() const { return _Attack; }
        Input::Action* Aim() const { return _Aim; }
        Input::Action* Drop() const { return _Drop; }
        Input::Action* Reload() const { return _Reload; }
        Input::Action* SwitchFireMode() const { return _SwitchFireMode; }
        Input::Action* Zoom() const { return _Zoom; }
        Input::ActionMap* Get() const { return _map; }
        void Enable() { _map->Enable(); }
        void Disable() { _map->Disable(); }
        bool enabled() const { return _map->enabled(); }
        // Adds the interface to every action's three phases, at most once per interface.
        void AddCallbacks(IPlayerActions* instance);
        void RemoveCallbacks(IPlayerActions* instance);
        // Replaces every registered interface by this one (none when nullptr).
        void SetCallbacks(IPlayerActions* instance);

    private:
        friend class GameControls;
        void Bind(Input::ActionAsset& asset);
        Input::ActionMap* _map = nullptr;
        Input::Action* _LookMouse = nullptr;
        Input::Action* _LookStick = nullptr;
        Input::Action* _LookTouch = nullptr;
        Input::Action* _Move = nullptr;
        Input::Action* _Jump = nullptr;
        Input::Action* _Crouch = nullptr;
        Input::Action* _Run = nullptr;
        Input::Action* _Interact = nullptr;
        Input::Action* _Attack = nullptr;
        Input::Action* _Aim = nullptr;
        Input::Action* _Drop = nullptr;
        Input::Action* _Reload = nullptr;
        Input::Action* _SwitchFireMode = nullptr;
        Input::Action* _Zoom = nullptr;
        std::vector<std::pair<IPlayerActions*, std::vector<Subscription>>> _callbacks;
    };

    // One method per action of the "World" map, called for started, performed and canceled.
    class IWorldActions {
    public:
        virtual ~IWorldActions() = default;
        virtual void OnTapOn(const Input::CallbackContext& context) = 0;
        virtual void OnSlowMotion(const Input::CallbackContext& context) = 0;
    };

    class WorldActions {
    public:
        Input::Action* TapOn() const { return _TapOn; }
        Input::Action* SlowMotion() const { return _SlowMotion; }
        Input::ActionMap* Get() const { return _map; }
        void Enable() { _map->Enable(); }
        void Disable() { _map->Disable(); }
        bool enabled() const { return _map->enabled(); }
        // Adds the interface to every action's three phases, at most once per interface.
        void AddCallbacks(IWorldActions* instance);
        void RemoveCallbacks(IWorldActions* instance);
        // Replaces every registered interface by this one (none when nullptr).
        void SetCallbacks(IWorldActions* instance);

    private:
        friend class GameControls;
        void Bind(Input::ActionAsset& asset);
        Input::ActionMap* _map = nullptr;
        Input::Action* _TapOn = nullptr;
        Input::Action* _SlowMotion = nullptr;
        std::vector<std::pair<IWorldActions*, std::vector<Subscription>>> _callbacks;
    };

    // One method per action of the "UI" map, called for started, performed and canceled.
    class IUIActions {
    public:
        virtual ~IUIActions() = default;
        virtual void OnNavigate(const Input::CallbackContext& context) = 0;
        virtual void OnPoint(const Input::CallbackContext& context) = 0;
        virtual void OnClick(const Input::CallbackContext& context) = 0;
        virtual void OnMiddleClick(const Input::CallbackContext& context) = 0;
        virtual void OnRightClick(const Input::CallbackContext& context) = 0;
        virtual void OnTogglePauseMenu(const Input::CallbackContext& context) = 0;
        virtual void OnClosePauseMenu(const Input::CallbackContext& context) = 0;
        virtual void OnCancel(const Input::CallbackContext& context) = 0;
        virtual void OnSubmit(const Input::CallbackContext& context) = 0;
        virtual void OnScroll(const Input::CallbackContext& context) = 0;
        virtual void OnTrackedDevicePosition(const Input::CallbackContext& context) = 0;
        virtual void OnTrackedDeviceOrientation(const Input::CallbackContext& context) = 0;
    };

    class UIActions {
    public:
        Input::Action* Navigate() const { return _Navigate; }
        Input::Action* Point() const { return _Point; }
        Input::Action* Click() const { return _Click; }
        Input::Action* MiddleClick() const { return _MiddleClick; }
        Input::Action* RightClick() const { return _RightClick; }
        Input::Action* TogglePauseMenu() const { return _TogglePauseMenu; }
        Input::Action* ClosePauseMenu() const { return _ClosePauseMenu; }
        Input::Action* Cancel() const { return _Cancel; }
        Input::Action* Submit() const { return _Submit; }
        Input::Action* Scroll() const { return _Scroll; }
        Input::Action* TrackedDevicePosition() const { return _TrackedDevicePosition; }
        Input::Action* TrackedDeviceOrientation() const { return _TrackedDeviceOrientation; }
        Input::ActionMap* Get() const { return _map; }
        void Enable() { _map->Enable(); }
        void Disable() { _map->Disable(); }
        bool enabled() const { return _map->enabled(); }
        // Adds the interface to every action's three phases, at most once per interface.
        void AddCallbacks(IUIActions* instance);
        void RemoveCallbacks(IUIActions* instance);
        // Replaces every registered interface by this one (none when nullptr).
        void SetCallbacks(IUIActions* instance);

    private:
        friend class GameControls;
        void Bind(Input::ActionAsset& asset);
        Input::ActionMap* _map = nullptr;
        Input::Action* _Navigate = nullptr;
        Input::Action* _Point = nullptr;
        Input::Action* _Click = nullptr;
        Input::Action* _MiddleClick = nullptr;
        Input::Action* _RightClick = nullptr;
        Input::Action* _TogglePauseMenu = nullptr;
        Input::Action* _ClosePauseMenu = nullptr;
        Input::Action* _Cancel = nullptr;
        Input::Action* _Submit = nullptr;
        Input::Action* _Scroll = nullptr;
        Input::Action* _TrackedDevicePosition = nullptr;
        Input::Action* _TrackedDeviceOrientation = nullptr;
        std::vector<std::pair<IUIActions*, std::vector<Subscription>>> _callbacks;
    };

    // Parses the table; a missing map or action is a programming error (the table is fixed).
    GameControls();
    ~GameControls();
    GameControls(const GameControls&) = delete;
    GameControls& operator=(const GameControls&) = delete;

    PlayerActions Player;
    WorldActions World;
    UIActions UI;

    Input::ActionAsset* asset() const { return _asset.get(); }
    void Enable();
    void Disable();
    bool enabled() const;
    // Each found by name on first use and cached.
    const Input::ControlScheme& KeyboardMouseScheme();
    const Input::ControlScheme& GamepadScheme();
    const Input::ControlScheme& TouchScheme();

    const std::optional<Input::BindingMask>& bindingMask() const { return _asset->bindingMask(); }
    void SetBindingMask(std::optional<Input::BindingMask> mask) { _asset->SetBindingMask(std::move(mask)); }
    const std::optional<std::vector<int>>& devices() const { return _asset->deviceIds(); }
    void SetDevices(std::optional<std::vector<int>> ids) { _asset->SetDevices(std::move(ids)); }
    const std::vector<Input::ControlScheme>& controlSchemes() const { return _asset->controlSchemes(); }
    std::vector<const Input::Binding*> bindings() const { return _asset->AllBindings(); }
    Input::Action* FindAction(std::string_view name) const { return _asset->FindAction(name); }
    int FindBinding(const Input::BindingMask& mask, Input::Action*& action) const { return _asset->FindBinding(mask, action); }
    std::vector<Input::Action*> AllActions() const { return _asset->AllActions(); }

    // Destroys the asset (its actions are disabled first); the accessors are empty afterwards.
    void Dispose();

private:
    std::unique_ptr<Input::ActionAsset> _asset;
    const Input::ControlScheme* _keyboardMouseScheme = nullptr;
    const Input::ControlScheme* _gamepadScheme = nullptr;
    const Input::ControlScheme* _touchScheme = nullptr;
};
