#pragma once
// The input-action system: devices with named controls, action assets parsed from JSON (maps,
// actions, bindings by control path, composites, control schemes), and the phases of each action
// delivered to its subscribers in subscription order.
//
// Global choices, once:
// - Input arrives between frames (window events, scripted calls) and is queued; the frame loop's
//   input hook applies it at the start of the next frame, one event at a time in arrival order,
//   and every enabled action bound to a control an event changed is evaluated right after that
//   event. So a key pressed and released within one frame still gives started, performed and
//   canceled, in that order.
// - Screen points are pixels from the screen's bottom-left corner, y up (as the UI uses them).
// - Touches come from the UI pointer (platform/ui/pointer.h), which is fed from the same events,
//   so a touch's id here is the pointer's finger id (the lowest one free when the finger went
//   down) and the UI's pointer events and the actions agree on which finger is which.
// - Control paths: "<Layout>/control/child" where the layout is a device layout ("Keyboard",
//   "Mouse", "Gamepad", "Touchscreen") or "*", a segment may hold '*' wildcards ("touch*"), and a
//   segment "{Usage}" matches any control of that usage ("*/{Submit}"). Names compare without case.
// - Button actions press at 0.5 of actuation and release below it; value actions start when their
//   strongest bound control leaves its default, perform on every change and cancel when it
//   returns; pass-through actions perform on every change of any bound control. Disabling an
//   action that is in progress cancels it.
//
//   auto asset = Input::ActionAsset::FromJson(text, error);
//   Input::Action* jump = asset->FindAction("Player/Jump");
//   _onJump = jump->performed.Subscribe([this](const Input::CallbackContext&) { Jump(); });
//   asset->FindActionMap("Player")->Enable();
//   Input::ScriptKey(Input::Key::Space, true);  Loop::RunFrame(dt);   // tests
#include "platform/base/maths.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/ui/pointer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PointerEventData;

namespace Input {

enum class DeviceClass : uint8_t { Keyboard, Mouse, Gamepad, Touchscreen, Other };
enum class ControlType : uint8_t { Button, Axis, Vector2 };

enum class Key : uint16_t {
    None,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Space, Enter, NumpadEnter, Escape, Tab, Backspace, Delete,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};
// The control name of a key ("w", "space", "leftCtrl", "digit1"); "" for None.
const char* KeyName(Key key);

enum class PadButton : uint8_t {
    South, East, West, North, LeftShoulder, RightShoulder, LeftStickPress, RightStickPress,
    Start, Select, DpadUp, DpadDown, DpadLeft, DpadRight, Count
};
enum class PadAxis : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };
enum class PadStick : uint8_t { Left, Right };

class Device;

// One readable part of a device. Buttons and axes keep their value in `x`.
class Control {
public:
    const std::string& path() const { return _path; }  // below the device: "leftStick/x"
    const std::string& name() const { return _name; }  // the last segment: "x"
    ControlType type() const { return _type; }
    Device& device() const { return *_device; }
    const std::vector<std::string>& usages() const { return _usages; }
    bool HasUsage(std::string_view usage) const;
    float ReadFloat() const { return _value.x; }
    Vec2 ReadVector2() const { return _value; }
    // How far it is from rest: |value| for buttons and axes, the length for vectors.
    float Magnitude() const;
    // The touch this control belongs to ("touch3/position" → 3); −1 otherwise.
    int touchIndex() const { return _touch; }

private:
    friend class Device;
    friend struct Access;
    std::string _path, _name;
    ControlType _type = ControlType::Button;
    std::vector<std::string> _usages;
    Device* _device = nullptr;
    Vec2 _value;
    int _touch = -1;
};

class Device {
public:
    int id() const { return _id; }
    DeviceClass deviceClass() const { return _class; }
    const std::string& layout() const { return _layout; }  // "Keyboard", "Gamepad", ...
    const std::string& name() const { return _name; }      // the product, or the layout
    // A device that exists only in software (the on-screen sticks' gamepad, scripted pads).
    bool isVirtual() const { return _virtual; }
    const std::vector<std::unique_ptr<Control>>& controls() const { return _controls; }
    Control* FindControl(std::string_view path) const;  // exact path below the device

private:
    friend struct Access;
    int _id = 0;
    DeviceClass _class = DeviceClass::Other;
    std::string _layout, _name;
    bool _virtual = false;
    std::vector<std::unique_ptr<Control>> _controls;
};

// ---- devices ---------------------------------------------------------------------------------

// Every connected device, in connection order. A keyboard and a mouse are always there.
std::vector<Device*> devices();
Device* FindDevice(int id);
Device* keyboard();
Device* mouse();
// The most recently connected gamepad still connected; nullptr when there is none.
Device* gamepad();
// Created by the first touch (or by a window backend that reports a touch surface).
Device* touchscreen();
// The device that produced the latest input (a move, a press, a change of value); nullptr before
// any.
Device* lastUsedDevice();
// Raised when a device connects (true) or disconnects (false), inside the input step.
Event<Device&, bool>& onDeviceChange();

// Whether the control path matches `control`.
bool PathMatches(std::string_view path, const Control& control);
// Every control of the connected devices that `path` names, in device then control order.
std::vector<Control*> FindControls(std::string_view path);

// ---- per-finger touch ------------------------------------------------------------------------

struct ActiveTouch {
    int touchId = 0;
    Vec2 screenPosition;
    Vec2 startScreenPosition;
    Vec2 delta;
    TouchPhase phase = TouchPhase::Began;
    bool inProgress() const { return phase != TouchPhase::Ended && phase != TouchPhase::Canceled; }
};
// Per-finger tracking is reference-counted: each user enables it once and disables it once.
void EnableTouchTracking();
void DisableTouchTracking();
bool touchTrackingEnabled();
// The touches down this frame and those that ended this frame, in the order they went down;
// empty while tracking is off.
const std::vector<ActiveTouch>& activeTouches();
// Whether any finger of the touchscreen is down this frame (tracking or not).
bool AnyTouchInProgress();

// ---- input feeds: window backends and the scripted device ----------------------------------

void FeedKey(Key key, bool down);
// Mouse motion and buttons also reach the UI pointer.
void FeedMouseMove(Vec2 screen);
void FeedMouseButton(PointerButton button, bool down, Vec2 screen);
// One notch is 1; the scroll returns to zero at the next frame's start.
void FeedScroll(Vec2 delta);
// Fingers keyed by the backend's own id; they reach the UI pointer, and the touchscreen follows it.
void FeedTouch(int64_t deviceFinger, TouchPhase phase, Vec2 screen);
// A gamepad connects (its id is returned) or disconnects, at the next frame's start.
int ConnectGamepad(std::string name, bool isVirtual = false);
void DisconnectDevice(int deviceId);
void FeedPadButton(int deviceId, PadButton button, bool down);
// Sticks −1..1 (y up), triggers 0..1.
void FeedPadAxis(int deviceId, PadAxis axis, float value);
void FeedPadStick(int deviceId, PadStick stick, Vec2 value);
// Sets a control of a device by path, with the value as is ("leftStick" takes a vector).
void FeedControl(int deviceId, std::string_view path, Vec2 value);

// The scripted device: the same feeds under test-friendly names, plus input at given frames.
inline void ScriptKey(Key key, bool down) { FeedKey(key, down); }
inline void ScriptMouseMove(Vec2 screen) { FeedMouseMove(screen); }
inline void ScriptMouseButton(PointerButton b, bool down, Vec2 screen) { FeedMouseButton(b, down, screen); }
// A scripted gamepad, connected on first use and kept until Reset.
int ScriptGamepad();
inline void ScriptPadButton(PadButton b, bool down) { FeedPadButton(ScriptGamepad(), b, down); }
inline void ScriptStick(PadStick stick, Vec2 value) { FeedPadStick(ScriptGamepad(), stick, value); }
inline void ScriptTrigger(PadAxis trigger, float value) { FeedPadAxis(ScriptGamepad(), trigger, value); }
inline void ScriptTouchDown(int finger, Vec2 screen) { Pointer::ScriptTouchDown(finger, screen); }
inline void ScriptTouchMove(int finger, Vec2 screen) { Pointer::ScriptTouchMove(finger, screen); }
inline void ScriptTouchUp(int finger) { Pointer::ScriptTouchUp(finger); }
// Runs `step` at the start of the frame whose frame count (Time::frameCount) is `frame`, before
// that frame's input is applied; a frame already past runs at the next frame.
void ScriptAt(int64_t frame, std::function<void()> step);

// Applies the queued input (the frame loop's input hook calls it; installed on first use, and the
// UI pointer's update runs in it first).
void Update();
void Install();
// Forgets devices (a fresh keyboard and mouse), queued input, scripts and tracking (tests).
void Reset();

// ---- actions ---------------------------------------------------------------------------------

enum class ActionType : uint8_t { Button, Value, PassThrough };
enum class ActionPhase : uint8_t { Disabled, Waiting, Started, Performed, Canceled };

class Action;
class ActionMap;
class ActionAsset;

struct Binding {
    std::string id;
    std::string name;    // a composite's name, or a part's name ("up", "negative")
    std::string path;    // a control path, or the composite's kind ("2DVector", "1DAxis")
    std::string groups;  // binding groups separated by ';'
    std::string action;  // the action's name
    bool isComposite = false;
    bool isPartOfComposite = false;
    bool InGroup(std::string_view group) const;
};

// Which bindings take part: by path and/or by binding group (empty fields match everything).
struct BindingMask {
    std::string path;
    std::string groups;
    static BindingMask ByGroup(std::string group) { return {{}, std::move(group)}; }
    bool Matches(const Binding& binding) const;
};

struct DeviceRequirement {
    std::string devicePath;  // "<Keyboard>"
    bool isOptional = false;
};

struct ControlScheme {
    std::string name;
    std::string bindingGroup;
    std::vector<DeviceRequirement> devices;
    bool SupportsDevice(const Device& device) const;
};

// What a subscriber receives for one phase of one action.
class CallbackContext {
public:
    Action& action() const { return *_action; }
    ActionPhase phase() const { return _phase; }
    bool started() const { return _phase == ActionPhase::Started; }
    bool performed() const { return _phase == ActionPhase::Performed; }
    bool canceled() const { return _phase == ActionPhase::Canceled; }
    // The control that triggered this phase; nullptr for a cancel by disabling.
    const Control* control() const { return _control; }
    Device* device() const { return _control ? &_control->device() : nullptr; }
    // The touch of the triggering control, −1 when it is not a touch.
    int touchId() const { return _control ? _control->touchIndex() : -1; }
    float ReadFloat() const { return _value.x; }
    Vec2 ReadVector2() const { return _value; }
    bool ReadButton() const { return _value.Magnitude() >= 0.5f; }
    float time() const { return _time; }  // unscaled

    CallbackContext(Action& action, ActionPhase phase, const Control* control, Vec2 value, float time)
        : _action(&action), _phase(phase), _control(control), _value(value), _time(time) {}

private:
    Action* _action;
    ActionPhase _phase;
    const Control* _control;
    Vec2 _value;
    float _time;
};

class Action {
public:
    using Callback = Event<const CallbackContext&>;
    Callback started, performed, canceled;

    const std::string& name() const { return _name; }
    const std::string& id() const { return _id; }
    ActionType type() const { return _type; }
    const std::string& expectedControlType() const { return _controlType; }
    bool initialStateCheck() const { return _initialStateCheck; }
    ActionMap& actionMap() const { return *_map; }
    // The bindings of this action, in table order.
    std::vector<const Binding*> bindings() const;
    // Every control the bindings reach now (parts of composites included).
    std::vector<const Control*> controls() const;

    bool enabled() const { return _phase != ActionPhase::Disabled; }
    ActionPhase phase() const { return _phase; }
    bool inProgress() const { return _phase == ActionPhase::Started || _phase == ActionPhase::Performed; }
    bool IsPressed() const;
    float ReadFloat() const { return _value.x; }
    Vec2 ReadVector2() const { return _value; }
    const Control* activeControl() const { return _active; }
    void Enable();
    void Disable();

    ~Action();
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

private:
    friend class ActionMap;
    friend class ActionAsset;
    friend struct Access;
    friend struct Evaluator;
    Action() = default;
    struct Entry;

    ActionMap* _map = nullptr;
    std::string _name, _id, _controlType;
    ActionType _type = ActionType::Button;
    bool _initialStateCheck = false;
    std::vector<size_t> _bindingIndices;  // into the map's bindings
    ActionPhase _phase = ActionPhase::Disabled;
    Vec2 _value;
    const Control* _active = nullptr;
    bool _pendingInitialCheck = false;
    uint64_t _resolvedFor = 0;
    std::vector<std::unique_ptr<Entry>> _entries;
};

class ActionMap {
public:
    const std::string& name() const { return _name; }
    const std::string& id() const { return _id; }
    ActionAsset& asset() const { return *_asset; }
    const std::vector<std::unique_ptr<Action>>& actions() const { return _actions; }
    const std::vector<Binding>& bindings() const { return _bindings; }
    Action* FindAction(std::string_view nameOrId) const;
    void Enable();
    void Disable();
    // True when every action of the map is enabled.
    bool enabled() const;

private:
    friend class Action;
    friend class ActionAsset;
    friend struct Access;
    friend struct Evaluator;
    ActionMap() = default;
    ActionAsset* _asset = nullptr;
    std::string _name, _id;
    std::vector<std::unique_ptr<Action>> _actions;
    std::vector<Binding> _bindings;
};

class ActionAsset {
public:
    // Parses a table: {"name", "maps": [{"name", "id", "actions": [{"name", "id", "type":
    // "Button"|"Value"|"PassThrough", "expectedControlType", "initialStateCheck"}], "bindings":
    // [{"id", "name", "path", "groups", "action", "isComposite", "isPartOfComposite"}]}],
    // "controlSchemes": [{"name", "bindingGroup", "devices": [{"devicePath", "isOptional"}]}]}.
    // nullptr and a reason in `error` for a table that breaks these rules.
    static std::unique_ptr<ActionAsset> FromJson(std::string_view text, std::string& error);
    ~ActionAsset();
    ActionAsset(const ActionAsset&) = delete;
    ActionAsset& operator=(const ActionAsset&) = delete;

    const std::string& name() const { return _name; }
    const std::vector<std::unique_ptr<ActionMap>>& actionMaps() const { return _maps; }
    const std::vector<ControlScheme>& controlSchemes() const { return _schemes; }
    ActionMap* FindActionMap(std::string_view nameOrId) const;
    // "Map/Action", or the first action of that name in any map.
    Action* FindAction(std::string_view name) const;
    const ControlScheme* FindControlScheme(std::string_view name) const;
    // The index of the first binding of any action the mask matches, with its action; −1 if none.
    int FindBinding(const BindingMask& mask, Action*& action) const;
    // Every action of every map, map by map.
    std::vector<Action*> AllActions() const;
    std::vector<const Binding*> AllBindings() const;

    // Restricts the bindings in use (by group or path); std::nullopt lets all take part.
    const std::optional<BindingMask>& bindingMask() const { return _mask; }
    void SetBindingMask(std::optional<BindingMask> mask);
    // Restricts the devices bindings may reach; std::nullopt lets all take part.
    const std::optional<std::vector<int>>& deviceIds() const { return _devices; }
    void SetDevices(std::optional<std::vector<int>> deviceIds);

    void Enable();
    void Disable();
    bool enabled() const;  // every map enabled

private:
    friend class Action;
    friend struct Access;
    ActionAsset() = default;
    std::string _name;
    std::vector<std::unique_ptr<ActionMap>> _maps;
    std::vector<ControlScheme> _schemes;
    std::optional<BindingMask> _mask;
    std::optional<std::vector<int>> _devices;
};

// ---- on-screen stick -------------------------------------------------------------------------

// A UI stick that moves its own rectangle within `movementRange` pixels of where it rests and
// writes the offset (−1..1 per axis) to a stick of the on-screen gamepad, a virtual device that
// exists while any on-screen stick is enabled. It receives no UI events itself: a controller
// component forwards pointer down, drag and up.
class OnScreenStick final : public Component {
public:
    float movementRange = 50.f;              // screen pixels
    std::string controlPath = "<Gamepad>/leftStick";

    void OnPointerDown(const PointerEventData& e);
    void OnDrag(const PointerEventData& e);
    void OnPointerUp(const PointerEventData& e);
    Vec2 value() const { return _value; }
    bool isHeld() const { return _held; }
    void Inspect(Fields& f) override;
    // The on-screen gamepad's device id; −1 while no on-screen stick is enabled.
    static int VirtualGamepadId();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Send(Vec2 value);
    Vec2 ParentPoint(Vec2 screen) const;
    Vec2 _rest;
    Vec2 _pointerDown;
    Vec2 _value;
    bool _held = false;
    bool _restKnown = false;
};

}  // namespace Input
