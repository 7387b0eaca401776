/*
 * Translates SDL events into calls on the input system. FeedSdlInputEvent maps key and button
 * codes, turns positions into screen pixels with y up, and looks up the controller an event
 * belongs to. The table of open controllers is shared state: connection events add and remove
 * entries, and button and axis events for controllers not in it are dropped. StartSdlInput has to
 * succeed before controller events arrive, and StopSdlInput closes what is still open.
 */
#include "platform/sdl/sdl_input.h"

#include "platform/input.h"
#include "platform/log.h"

#include <cmath>
#include <map>

namespace {

struct Pad {
    SDL_GameController* controller = nullptr;
    // The number Input::ConnectGamepad gave; later feeds and the disconnect must name the
    // controller by it.
    int device = -1;
    // SDL reports one axis per event, while the dead zone needs both, so the last value of each
    // axis is kept here.
    Vec2 raw[2];  // left and right stick as read, y up
};

struct SdlInput {
    bool started = false;
    // Keyed by instance id, which button, axis and removal events carry. The index in a connection
    // event is a different number.
    std::map<SDL_JoystickID, Pad> pads;
};

SdlInput& S() {
    static SdlInput s;
    return s;
}

// Resting sticks read a little off centre; inside this radius they read zero, and the rest of
// the travel is stretched back to 0..1.
constexpr float kStickDeadZone = 0.12f;

// Works on the stick's distance from the centre, so its direction is kept. (0.56, 0) becomes (0.5,
// 0), as 0.44 / 0.88 is 0.5; a corner reading of (1, 1) is cut to length 1. The early return also
// keeps a zero length out of the division.
Vec2 DeadZoned(Vec2 v) {
    const float m = v.Magnitude();
    if (m < kStickDeadZone) return {};
    const float scaled = std::min((m - kStickDeadZone) / (1.f - kStickDeadZone), 1.f);
    return v * (scaled / m);
}

Input::Key KeyOf(SDL_Scancode sc) {
    using K = Input::Key;
    // This and the two ranges below carry the offset over from SDL's numbering, so Input::Key must
    // list A to Z, Digit1 to Digit9 and F1 to F12 without gaps and in this order.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return static_cast<K>(static_cast<int>(K::A) + (sc - SDL_SCANCODE_A));
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return static_cast<K>(static_cast<int>(K::Digit1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return static_cast<K>(static_cast<int>(K::F1) + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        // SDL puts 0 after 9, so it can't join the digit range above.
        case SDL_SCANCODE_0: return K::Digit0;
        case SDL_SCANCODE_SPACE: return K::Space;
        case SDL_SCANCODE_RETURN: return K::Enter;
        case SDL_SCANCODE_KP_ENTER: return K::NumpadEnter;
        case SDL_SCANCODE_ESCAPE: return K::Escape;
        case SDL_SCANCODE_TAB: return K::Tab;
        case SDL_SCANCODE_BACKSPACE: return K::Backspace;
        case SDL_SCANCODE_DELETE: return K::Delete;
        case SDL_SCANCODE_LSHIFT: return K::LeftShift;
        case SDL_SCANCODE_RSHIFT: return K::RightShift;
        case SDL_SCANCODE_LCTRL: return K::LeftCtrl;
        case SDL_SCANCODE_RCTRL: return K::RightCtrl;
        case SDL_SCANCODE_LALT: return K::LeftAlt;
        case SDL_SCANCODE_RALT: return K::RightAlt;
        case SDL_SCANCODE_UP: return K::UpArrow;
        case SDL_SCANCODE_DOWN: return K::DownArrow;
        case SDL_SCANCODE_LEFT: return K::LeftArrow;
        case SDL_SCANCODE_RIGHT: return K::RightArrow;
        default: return K::None;
    }
}

// Buttons map by their place on the pad, not their label. For a button not listed this returns
// false and leaves out untouched, so the caller must test the result first.
bool PadButtonOf(Uint8 b, Input::PadButton& out) {
    using P = Input::PadButton;
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: out = P::South; return true;
        case SDL_CONTROLLER_BUTTON_B: out = P::East; return true;
        case SDL_CONTROLLER_BUTTON_X: out = P::West; return true;
        case SDL_CONTROLLER_BUTTON_Y: out = P::North; return true;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: out = P::LeftShoulder; return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: out = P::RightShoulder; return true;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: out = P::LeftStickPress; return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: out = P::RightStickPress; return true;
        case SDL_CONTROLLER_BUTTON_START: out = P::Start; return true;
        case SDL_CONTROLLER_BUTTON_BACK: out = P::Select; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: out = P::DpadUp; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: out = P::DpadDown; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: out = P::DpadLeft; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: out = P::DpadRight; return true;
        default: return false;
    }
}

// Other mouse buttons give false and leave out unset.
bool PointerButtonOf(Uint8 b, PointerButton& out) {
    if (b == SDL_BUTTON_LEFT) out = PointerButton::Left;
    else if (b == SDL_BUTTON_RIGHT) out = PointerButton::Right;
    else if (b == SDL_BUTTON_MIDDLE) out = PointerButton::Middle;
    else return false;
    return true;
}

// Window points (y down) to screen pixels (y up).
Vec2 ToScreen(SDL_Window* window, int width, int height, float x, float y) {
    int ww = 0, wh = 0;
    if (window) SDL_GetWindowSize(window, &ww, &wh);
    // A window 800 points wide with 1600 pixels scales x by 2. A missing window or a zero size
    // gives a factor of 1, which also avoids dividing by zero.
    const float sx = ww > 0 ? static_cast<float>(width) / static_cast<float>(ww) : 1.f;
    const float sy = wh > 0 ? static_cast<float>(height) / static_cast<float>(wh) : 1.f;
    // With 1200 pixels over 600 points, y 100 from the top becomes 1200 - 200 = 1000 from the
    // bottom.
    return {x * sx, static_cast<float>(height) - y * sy};
}

// Takes a joystick index, which holds just for the moment of the event; the lasting instance id
// can be asked for once the controller is open.
void OpenController(int joystickIndex) {
    if (!SDL_IsGameController(joystickIndex)) return;
    SDL_GameController* gc = SDL_GameControllerOpen(joystickIndex);
    if (!gc) {
        Log::Warning("Input: A game controller could not be opened: {}", SDL_GetError());
        return;
    }
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
    if (S().pads.count(id)) {
        // SDL counts how often a controller is opened, so this gives back the second open and the
        // first handle keeps working.
        SDL_GameControllerClose(gc);  // already open (the start-up scan and its event)
        return;
    }
    const char* name = SDL_GameControllerName(gc);
    Pad pad;
    pad.controller = gc;
    pad.device = Input::ConnectGamepad(name ? name : "Gamepad");
    S().pads[id] = pad;
}

// An id not in the table, such as that of a controller that failed to open, is ignored.
void CloseController(SDL_JoystickID id) {
    auto it = S().pads.find(id);
    if (it == S().pads.end()) return;
    Input::DisconnectDevice(it->second.device);
    SDL_GameControllerClose(it->second.controller);
    S().pads.erase(it);
}

}  // namespace

// Repeated calls do nothing once it has started. After a failure the next call tries again.
bool StartSdlInput() {
    SdlInput& s = S();
    if (s.started) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        Log::Warning("Input: Game controllers are unavailable: {}", SDL_GetError());
        return false;
    }
    s.started = true;
    Input::Install();
    return true;
}

// Does nothing unless started, so it can be called after a failed start. The controllers are
// disconnected and closed before their subsystem quits.
void StopSdlInput() {
    SdlInput& s = S();
    if (!s.started) return;
    for (auto& [id, pad] : s.pads) {
        Input::DisconnectDevice(pad.device);
        SDL_GameControllerClose(pad.controller);
    }
    s.pads.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    s.started = false;
}

void FeedSdlInputEvent(const SDL_Event& e, SDL_Window* window, int width, int height) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // A held key sends repeated down events; dropping them leaves one down and one up for
            // a press. Keys without a mapping are passed on as None.
            if (e.key.repeat == 0) Input::FeedKey(KeyOf(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID)
                Input::FeedMouseMove(ToScreen(window, width, height, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            PointerButton b;
            // The button is read only after PointerButtonOf has set it; the order of the two tests
            // and the call depends on that.
            if (e.button.which != SDL_TOUCH_MOUSEID && PointerButtonOf(e.button.button, b))
                Input::FeedMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN,
                                       ToScreen(window, width, height, static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            break;
        }
        case SDL_MOUSEWHEEL:
            if (e.wheel.which != SDL_TOUCH_MOUSEID) {
                // With flipped scrolling SDL reports the opposite sign, so -1 is turned back into
                // 1.
                const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
                Input::FeedScroll({static_cast<float>(e.wheel.x) * flip, static_cast<float>(e.wheel.y) * flip});
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions run from 0 to 1 with y down, so they scale by the drawable's size
            // directly: y 0.25 on 800 pixels is 600 from the bottom.
            const Vec2 at{e.tfinger.x * static_cast<float>(width), (1.f - e.tfinger.y) * static_cast<float>(height)};
            // Finger ids are told apart per touch device, so both ids go into the key: finger 2 on
            // device 5 gives 67. Unsigned arithmetic lets large ids wrap around in a defined way.
            const auto key = static_cast<int64_t>(static_cast<uint64_t>(e.tfinger.fingerId) * 31u +
                                                  static_cast<uint64_t>(e.tfinger.touchId));
            const TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                                     : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                              : TouchPhase::Moved;
            Input::FeedTouch(key, phase, at);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED: OpenController(e.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: CloseController(e.cdevice.which); break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            auto it = S().pads.find(e.cbutton.which);
            Input::PadButton b;
            if (it != S().pads.end() && PadButtonOf(e.cbutton.button, b))
                Input::FeedPadButton(it->second.device, b, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            auto it = S().pads.find(e.caxis.which);
            if (it == S().pads.end()) break;
            Pad& pad = it->second;
            // SDL's range is lopsided: -32768 would give slightly less than -1 and is held at -1.
            const float v = std::max(static_cast<float>(e.caxis.value) / 32767.f, -1.f);
            switch (e.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX: pad.raw[0].x = v; break;
                // SDL counts down as positive; the sign turns here so that up is positive.
                case SDL_CONTROLLER_AXIS_LEFTY: pad.raw[0].y = -v; break;
                case SDL_CONTROLLER_AXIS_RIGHTX: pad.raw[1].x = v; break;
                case SDL_CONTROLLER_AXIS_RIGHTY: pad.raw[1].y = -v; break;
                // Triggers go out at once, without a dead zone, and return before the stick code
                // below.
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT: Input::FeedPadAxis(pad.device, Input::PadAxis::LeftTrigger, v); return;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: Input::FeedPadAxis(pad.device, Input::PadAxis::RightTrigger, v); return;
                default: return;
            }
            const bool left = e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY;
            // The stick is sent whole after a change of either axis, with the dead zone applied to
            // a copy so that the raw values stay exact.
            Input::FeedPadStick(pad.device, left ? Input::PadStick::Left : Input::PadStick::Right, DeadZoned(pad.raw[left ? 0 : 1]));
            break;
        }
        default: break;
    }
}
