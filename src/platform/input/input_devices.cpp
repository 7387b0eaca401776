/*
 * Keeps the set of input devices with their named controls, and turns raw input into control
 * changes once per frame. Feed functions such as FeedKey only put an event in the queue held by
 * the shared State; Update later runs due scripts, announces new devices, clears one-frame mouse
 * values and then drains that queue through Process. Process writes control values, collects the
 * controls that really changed and hands them to Apply for evaluation. Touches take another route:
 * they go to Pointer, and SyncTouches copies the result onto the touchscreen. Binding paths are
 * resolved here too, and the generation number tells callers when such results are stale.
 */
#include "platform/input/input_internal.h"

#include "platform/input/kept_queue.h"
#include "platform/log.h"
#include "platform/loop.h"
#include "platform/time.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace Input {
namespace {

// Number of finger slots that get controls on the touchscreen. Both its creation and SyncTouches
// loop over this count, so the two stay in step.
constexpr int kTouchSlots = 10;

// One fed event waiting for Update. The kind decides which fields count: a key uses code and down,
// a pad axis keeps its number in value.x, and path is filled just for Control. Keyboard and mouse
// events leave device at 0, because Process finds those devices through State.
struct Queued {
    enum class Kind : uint8_t { Key, MouseMove, MouseButton, Scroll, PadButton, PadAxis, PadStick, Control, Disconnect };
    Kind kind = Kind::Key;
    int device = 0;
    int code = 0;  // key, button, axis or stick
    bool down = false;
    Vec2 value;
    std::string path;
};

struct State {
    std::vector<std::unique_ptr<Device>> devices;
    // Ids are handed out from 1, so the 0 and -1 defaults in the id fields below match no device
    // and ById answers null for them.
    int nextId = 1;
    int keyboard = 0, mouse = 0, touchscreen = 0, scriptPad = -1;
    int last = 0;
    KeptQueue<Queued> queue;
    std::vector<int> connected;  // not yet announced
    // Frame number and step, in the order they were added, not sorted by frame.
    std::vector<std::pair<int64_t, std::function<void()>>> scripts;
    int trackingCount = 0;
    std::vector<ActiveTouch> touches;
    bool anyTouch = false;
    // Goes up whenever a device is added or removed. Code that caches resolved controls can
    // compare it with the number it saw before.
    uint64_t generation = 1;
    bool installed = false;
};

State& S();

void AddBasicDevices(State& s);

// The first call builds the state with the keyboard and mouse already in it. The helpers used by
// this initializer take the State as a parameter because calling S() again before the static is
// ready would re-enter its own initialization.
State& S() {
    static State s = [] {
        State st;
        AddBasicDevices(st);
        return st;
    }();
    return s;
}

// Linear search, null when no device has the id. The pointer is owned by State and dies with the
// device, so keep ids rather than pointers across frames.
Device* ById(State& s, int id) {
    for (auto& d : s.devices)
        if (d->id() == id) return d.get();
    return nullptr;
}

// Indexed by the numeric value of Key, so the order here must follow the enum. Entry 0 is empty
// and gets no control.
const std::array<const char*, static_cast<size_t>(Key::Count)> kKeyNames = {
    "",       "a",         "b",        "c",          "d",         "e",         "f",        "g",
    "h",      "i",         "j",        "k",          "l",         "m",         "n",        "o",
    "p",      "q",         "r",        "s",          "t",         "u",         "v",        "w",
    "x",      "y",         "z",        "digit0",     "digit1",    "digit2",    "digit3",   "digit4",
    "digit5", "digit6",    "digit7",   "digit8",     "digit9",    "space",     "enter",    "numpadEnter",
    "escape", "tab",       "backspace", "delete",    "leftShift", "rightShift", "leftCtrl", "rightCtrl",
    "leftAlt", "rightAlt", "upArrow",  "downArrow",  "leftArrow", "rightArrow", "f1",       "f2",
    "f3",     "f4",        "f5",       "f6",         "f7",        "f8",        "f9",       "f10",
    "f11",    "f12"};

// Indexed by PadButton, in enum order. The dpad names contain a slash so that they equal the paths
// AddStick makes for "dpad", and they must stay last because other code tests for code >= DpadUp.
constexpr std::array<const char*, static_cast<size_t>(PadButton::Count)> kPadButtonNames = {
    "buttonSouth", "buttonEast", "buttonWest", "buttonNorth", "leftShoulder", "rightShoulder", "leftStickPress",
    "rightStickPress", "start", "select", "dpad/up", "dpad/down", "dpad/left", "dpad/right"};

// Gives the device the next id, hands ownership to State::devices and raises the generation. The
// returned pointer is for adding controls and is not the caller's to delete.
Device* MakeDevice(State& s, DeviceClass cls, std::string layout, std::string name, bool isVirtual) {
    Device* d = Access::NewDevice(cls, std::move(layout), std::move(name), isVirtual);
    Access::SetDeviceId(*d, s.nextId++);
    s.devices.emplace_back(d);
    ++s.generation;
    return d;
}

// Adds the whole stick plus six parts, for example leftStick, leftStick/x, leftStick/y and
// leftStick/up to leftStick/right. SetStick writes the same seven paths, so change both together.
void AddStick(Device& d, const std::string& stick) {
    Access::AddControl(d, stick, ControlType::Vector2);
    for (const char* part : {"x", "y"}) Access::AddControl(d, stick + "/" + part, ControlType::Axis);
    for (const char* part : {"up", "down", "left", "right"}) Access::AddControl(d, stick + "/" + part, ControlType::Button);
}

// Run for the first State and again by Reset. These two devices are not put on the connected list,
// so no onDeviceChange event is raised for them.
void AddBasicDevices(State& s) {
    Device* kb = MakeDevice(s, DeviceClass::Keyboard, "Keyboard", "Keyboard", false);
    for (size_t k = 1; k < kKeyNames.size(); ++k) {
        std::vector<std::string> usages;
        if (k == static_cast<size_t>(Key::Enter) || k == static_cast<size_t>(Key::NumpadEnter)) usages = {"Submit"};
        if (k == static_cast<size_t>(Key::Escape)) usages = {"Cancel"};
        Access::AddControl(*kb, kKeyNames[k], ControlType::Button, usages);
    }
    s.keyboard = kb->id();
    Device* m = MakeDevice(s, DeviceClass::Mouse, "Mouse", "Mouse", false);
    Access::AddControl(*m, "position", ControlType::Vector2);
    Access::AddControl(*m, "delta", ControlType::Vector2);
    AddStick(*m, "scroll");
    // "press" follows the left button: Process sets both from button code 0.
    for (const char* b : {"leftButton", "rightButton", "middleButton", "press"}) Access::AddControl(*m, b, ControlType::Button);
    s.mouse = m->id();
}

Device* MakeGamepad(State& s, std::string name, bool isVirtual) {
    Device* d = MakeDevice(s, DeviceClass::Gamepad, "Gamepad", std::move(name), isVirtual);
    for (size_t b = 0; b < kPadButtonNames.size(); ++b) {
        std::vector<std::string> usages;
        if (b == static_cast<size_t>(PadButton::South)) usages = {"Submit"};
        if (b == static_cast<size_t>(PadButton::East)) usages = {"Cancel"};
        // The dpad directions are created by AddStick below. Adding them here too would give two
        // controls with one path, and FindControl returns just the first.
        if (b >= static_cast<size_t>(PadButton::DpadUp)) continue;
        Access::AddControl(*d, kPadButtonNames[b], ControlType::Button, usages);
    }
    AddStick(*d, "dpad");
    AddStick(*d, "leftStick");
    AddStick(*d, "rightStick");
    Access::AddControl(*d, "leftTrigger", ControlType::Button);
    Access::AddControl(*d, "rightTrigger", ControlType::Button);
    // The announcement waits for the next Update, so the caller has the id before listeners hear
    // of the pad.
    s.connected.push_back(d->id());
    return d;
}

// The touchscreen appears with the first touch. With create false this is a plain lookup that may
// return null.
Device* Touchscreen(State& s, bool create) {
    if (Device* d = ById(s, s.touchscreen)) return d;
    if (!create) return nullptr;
    Device* d = MakeDevice(s, DeviceClass::Touchscreen, "Touchscreen", "Touchscreen", false);
    for (int i = 0; i < kTouchSlots; ++i) {
        const std::string t = "touch" + std::to_string(i);
        // The last argument ties the control to finger slot i. The primaryTouch controls get
        // theirs later, as SyncTouches picks the finger.
        Access::AddControl(*d, t + "/position", ControlType::Vector2, {}, i);
        Access::AddControl(*d, t + "/delta", ControlType::Vector2, {}, i);
        Access::AddControl(*d, t + "/press", ControlType::Button, {}, i);
    }
    Access::AddControl(*d, "primaryTouch/position", ControlType::Vector2);
    Access::AddControl(*d, "primaryTouch/press", ControlType::Button);
    s.touchscreen = d->id();
    s.connected.push_back(d->id());
    return d;
}

// Sets a control, remembering it when its value changed.
void Set(Device& d, std::string_view path, Vec2 v, std::vector<Control*>& changed) {
    Control* c = d.FindControl(path);
    if (!c) return;
    // An equal value is not a change, so repeating an event triggers no evaluation and does not
    // alter the last used device. An unknown path was already ignored above.
    if (c->ReadVector2() == v) return;
    Access::SetValue(*c, v);
    changed.push_back(c);
}

// Writes the stick and its parts together, with up and right positive. For {-0.5, 0.25}, x is
// -0.5, y is 0.25, left is 0.5, up is 0.25, and right and down are 0.
void SetStick(Device& d, const std::string& stick, Vec2 v, std::vector<Control*>& changed) {
    Set(d, stick, v, changed);
    Set(d, stick + "/x", {v.x, 0.f}, changed);
    Set(d, stick + "/y", {v.y, 0.f}, changed);
    Set(d, stick + "/up", {std::max(v.y, 0.f), 0.f}, changed);
    Set(d, stick + "/down", {std::max(-v.y, 0.f), 0.f}, changed);
    Set(d, stick + "/left", {std::max(-v.x, 0.f), 0.f}, changed);
    Set(d, stick + "/right", {std::max(v.x, 0.f), 0.f}, changed);
}

// Rebuilds the dpad vector from its four buttons, so the button itself must be set first. Opposite
// directions cancel: left, right and up held together give {0, 1}.
void SetDpadFromButtons(Device& d, std::vector<Control*>& changed) {
    auto read = [&](const char* p) { Control* c = d.FindControl(p); return c ? c->ReadFloat() : 0.f; };
    const Vec2 v{read("dpad/right") - read("dpad/left"), read("dpad/up") - read("dpad/down")};
    Set(d, "dpad", v, changed);
    Set(d, "dpad/x", {v.x, 0.f}, changed);
    Set(d, "dpad/y", {v.y, 0.f}, changed);
}

// A list of changed controls kept from call to call, one per nesting level, so handling an
// input event takes no new storage.
class ChangedList {
public:
    // The level is read before it is raised, so the outermost user gets list 0. Evaluating changes
    // can run callbacks that handle input again, and each nesting level needs its own list; from
    // the fifth level on, _own is used instead.
    ChangedList() : _list(Level() < kKept ? Kept()[Level()] : _own) {
        ++Level();
        // Clearing keeps the capacity, which is what saves the allocation next time.
        _list.clear();
    }
    ~ChangedList() {
        _list.clear();
        --Level();
    }
    // A copy would lower the level a second time on destruction without having raised it.
    ChangedList(const ChangedList&) = delete;
    ChangedList& operator=(const ChangedList&) = delete;
    std::vector<Control*>& get() { return _list; }

private:
    static constexpr int kKept = 4;
    static int& Level() {
        static int level = 0;
        return level;
    }
    static std::array<std::vector<Control*>, kKept>& Kept() {
        static std::array<std::vector<Control*>, kKept> kept;
        return kept;
    }
    std::vector<Control*> _own;
    std::vector<Control*>& _list;
};

// Expects controls that already hold their new values and belong to one device, since the first
// one decides the last used device. The list is emptied at the end so that SyncTouches can fill it
// again for its next step.
void Apply(State& s, std::vector<Control*>& changed) {
    if (changed.empty()) return;
    s.last = changed.front()->device().id();
    Access::EvaluateChanged(changed);
    changed.clear();
}

// Applies one event. If its device is gone by now, the lookup gives null, nothing is collected and
// Apply returns at once.
void Process(State& s, const Queued& q) {
    ChangedList kept;
    std::vector<Control*>& changed = kept.get();
    if (q.kind == Queued::Kind::Disconnect) {
        auto it = std::find_if(s.devices.begin(), s.devices.end(), [&](const auto& d) { return d->id() == q.device; });
        if (it == s.devices.end()) return;
        Access::DeviceRemoved(**it);
        // The device leaves the list but stays alive in this local until the function returns, so
        // listeners can still read it while ById no longer finds it. They must not keep the
        // reference.
        std::unique_ptr<Device> gone = std::move(*it);
        s.devices.erase(it);
        ++s.generation;
        if (s.last == gone->id()) s.last = 0;
        if (s.scriptPad == gone->id()) s.scriptPad = -1;
        std::erase(s.connected, gone->id());
        onDeviceChange().InvokeEach(*gone, false);
        return;
    }
    Device* d = nullptr;
    switch (q.kind) {
        case Queued::Kind::Key:
            if ((d = ById(s, s.keyboard))) Set(*d, KeyName(static_cast<Key>(q.code)), {q.down ? 1.f : 0.f, 0.f}, changed);
            break;
        case Queued::Kind::MouseMove:
            if ((d = ById(s, s.mouse))) {
                const Control* pos = d->FindControl("position");
                // The old position has to be read before the new one is written. Moving from {100,
                // 50} to {110, 45} gives a delta of {10, -5}.
                const Vec2 before = pos ? pos->ReadVector2() : Vec2{};
                Set(*d, "delta", q.value - before, changed);
                Set(*d, "position", q.value, changed);
            }
            break;
        case Queued::Kind::MouseButton:
            if ((d = ById(s, s.mouse))) {
                static constexpr const char* kNames[] = {"leftButton", "rightButton", "middleButton"};
                // Position and button go through one Apply, so code reacting to the press already
                // reads the place where it happened.
                Set(*d, "position", q.value, changed);
                Set(*d, kNames[std::clamp(q.code, 0, 2)], {q.down ? 1.f : 0.f, 0.f}, changed);
                if (q.code == 0) Set(*d, "press", {q.down ? 1.f : 0.f, 0.f}, changed);
            }
            break;
        case Queued::Kind::Scroll:
            if ((d = ById(s, s.mouse))) SetStick(*d, "scroll", q.value, changed);
            break;
        case Queued::Kind::PadButton:
            if ((d = ById(s, q.device)) && d->deviceClass() == DeviceClass::Gamepad) {
                // The index is in range because FeedPadButton drops buttons at or above Count
                // before queueing.
                Set(*d, kPadButtonNames[static_cast<size_t>(q.code)], {q.down ? 1.f : 0.f, 0.f}, changed);
                if (q.code >= static_cast<int>(PadButton::DpadUp)) SetDpadFromButtons(*d, changed);
            }
            break;
        case Queued::Kind::PadAxis:
            if ((d = ById(s, q.device)) && d->deviceClass() == DeviceClass::Gamepad) {
                const auto axis = static_cast<PadAxis>(q.code);
                if (axis == PadAxis::LeftTrigger || axis == PadAxis::RightTrigger) {
                    // Triggers run from 0 to 1, so a negative reading counts as released.
                    Set(*d, axis == PadAxis::LeftTrigger ? "leftTrigger" : "rightTrigger",
                        {std::clamp(q.value.x, 0.f, 1.f), 0.f}, changed);
                } else {
                    const std::string stick = axis == PadAxis::LeftX || axis == PadAxis::LeftY ? "leftStick" : "rightStick";
                    Control* c = d->FindControl(stick);
                    // An axis event carries one component, so the other is taken from the stick's
                    // present value. With the stick at {0.5, 0}, a LeftY event of 0.25 gives {0.5,
                    // 0.25}.
                    Vec2 v = c ? c->ReadVector2() : Vec2{};
                    if (axis == PadAxis::LeftX || axis == PadAxis::RightX) v.x = std::clamp(q.value.x, -1.f, 1.f);
                    else v.y = std::clamp(q.value.x, -1.f, 1.f);
                    SetStick(*d, stick, v, changed);
                }
            }
            break;
        case Queued::Kind::PadStick:
            if ((d = ById(s, q.device)) && d->deviceClass() == DeviceClass::Gamepad)
                SetStick(*d, q.code == 0 ? "leftStick" : "rightStick",
                         {std::clamp(q.value.x, -1.f, 1.f), std::clamp(q.value.y, -1.f, 1.f)}, changed);
            break;
        case Queued::Kind::Control:
            if ((d = ById(s, q.device))) {
                // A whole stick is spread over its parts; another path changes that one control.
                if (q.path == "leftStick" || q.path == "rightStick" || q.path == "dpad") SetStick(*d, q.path, q.value, changed);
                else Set(*d, q.path, q.value, changed);
            }
            break;
        // Already handled before the switch; listed so that every kind has a case.
        case Queued::Kind::Disconnect: break;
    }
    Apply(s, changed);
}

// The touchscreen follows the UI pointer's touches, one finger after another.
void SyncTouches(State& s) {
    const std::vector<Touch>& touches = Pointer::touches();
    s.anyTouch = std::any_of(touches.begin(), touches.end(), [](const Touch& t) { return !t.ended; });
    Device* d = Touchscreen(s, !touches.empty());
    // Rebuilt on each Update, and left empty while nobody tracks touches.
    s.touches.clear();
    if (s.trackingCount > 0)
        for (const Touch& t : touches)
            s.touches.push_back({t.fingerId, t.position, t.startPosition, t.delta, t.phase});
    if (!d) return;
    std::vector<Control*> changed;
    for (int slot = 0; slot < kTouchSlots; ++slot) {
        const std::string p = "touch" + std::to_string(slot);
        const Touch* t = Pointer::FindTouch(slot);
        if (t) {
            Set(*d, p + "/delta", t->delta, changed);
            Set(*d, p + "/position", t->position, changed);
            Set(*d, p + "/press", {1.f, 0.f}, changed);
            Apply(s, changed);
        }
        // A finger that ended this frame passes through both blocks, so a tap that began and ended
        // between two updates still gives a press and then a release, each evaluated by its own
        // Apply. The position keeps its last value. For an idle slot nothing changes and Apply
        // does nothing.
        if (!t || t->ended) {
            Set(*d, p + "/delta", {}, changed);
            Set(*d, p + "/press", {}, changed);
            Apply(s, changed);
        }
    }
    // The first touch in the list that has not ended; when it lifts, the next one in the list
    // takes over.
    const Touch* primary = nullptr;
    for (const Touch& t : touches)
        if (!t.ended) {
            primary = &t;
            break;
        }
    // The finger is assigned before the values are set, so the evaluation below sees the right
    // one. -1 means no finger.
    if (Control* c = d->FindControl("primaryTouch/position")) Access::SetTouch(*c, primary ? primary->fingerId : -1);
    if (Control* c = d->FindControl("primaryTouch/press")) Access::SetTouch(*c, primary ? primary->fingerId : -1);
    if (primary) Set(*d, "primaryTouch/position", primary->position, changed);
    Set(*d, "primaryTouch/press", {primary ? 1.f : 0.f, 0.f}, changed);
    Apply(s, changed);
}

void Push(Queued q) {
    // Makes sure the loop hook exists, since without Update nothing would drain the queue.
    Install();
    S().queue.push_back(std::move(q));
}

// The cast matters: std::tolower is undefined for negative values other than EOF, which a plain
// char can hold.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Case-insensitive match in which '*' stands for a run of characters, possibly empty. The whole
// text has to be covered.
bool Glob(std::string_view pattern, std::string_view text) {
    size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && Lower(pattern[p]) == Lower(text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // On a mismatch, go back to the latest star and let it take one more character. "*b"
            // against "abb" first matches the middle b, finds text left over, and succeeds once
            // the star covers "ab".
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The '/'-separated segments of a path, one at a time ("a//b" has an empty middle one).
class SegmentCursor {
public:
    explicit SegmentCursor(std::string_view s) : _s(s) {}
    // After the last segment _at lies one past the end, which tells "finished" from "one empty
    // segment left". So "a/" gives "a" and then an empty segment, and an empty string gives one
    // empty segment.
    bool Next(std::string_view& out) {
        if (_at > _s.size()) return false;
        const size_t end = std::min(_s.find('/', _at), _s.size());
        out = _s.substr(_at, end - _at);
        _at = end + 1;
        return true;
    }
    bool Done() const { return _at > _s.size(); }

private:
    std::string_view _s;
    size_t _at = 0;
};

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

uint64_t DeviceGeneration() { return S().generation; }
void BumpDeviceGeneration() { ++S().generation; }

Device* Access::NewDevice(DeviceClass cls, std::string layout, std::string name, bool isVirtual) {
    auto* d = new Device();
    d->_class = cls;
    d->_layout = std::move(layout);
    d->_name = std::move(name);
    d->_virtual = isVirtual;
    return d;
}

// Controls are held by unique_ptr, so pointers to them stay valid while the list grows. The name
// is the part after the last slash: "leftStick/x" is named "x".
Control* Access::AddControl(Device& d, std::string path, ControlType type, std::vector<std::string> usages, int touch) {
    auto c = std::make_unique<Control>();
    c->_path = std::move(path);
    const size_t slash = c->_path.rfind('/');
    c->_name = slash == std::string::npos ? c->_path : c->_path.substr(slash + 1);
    c->_type = type;
    c->_usages = std::move(usages);
    c->_device = &d;
    c->_touch = touch;
    d._controls.push_back(std::move(c));
    return d._controls.back().get();
}

bool Control::HasUsage(std::string_view usage) const {
    return std::any_of(_usages.begin(), _usages.end(), [&](const std::string& u) { return EqualsIgnoreCase(u, usage); });
}

// Buttons and axes keep their value in x, so an axis at -0.5 has magnitude 0.5.
float Control::Magnitude() const { return _type == ControlType::Vector2 ? _value.Magnitude() : std::fabs(_value.x); }

Control* Device::FindControl(std::string_view path) const {
    for (const auto& c : _controls)
        if (EqualsIgnoreCase(c->path(), path)) return c.get();
    return nullptr;
}

const char* KeyName(Key key) {
    const auto i = static_cast<size_t>(key);
    return i < kKeyNames.size() ? kKeyNames[i] : "";
}

std::vector<Device*> devices() {
    std::vector<Device*> out;
    for (auto& d : S().devices) out.push_back(d.get());
    return out;
}
Device* FindDevice(int id) { return ById(S(), id); }
Device* keyboard() { return ById(S(), S().keyboard); }
Device* mouse() { return ById(S(), S().mouse); }
// New devices are appended, so searching from the back finds the most recently connected gamepad,
// scripted ones included.
Device* gamepad() {
    State& s = S();
    for (auto it = s.devices.rbegin(); it != s.devices.rend(); ++it)
        if ((*it)->deviceClass() == DeviceClass::Gamepad) return it->get();
    return nullptr;
}
Device* touchscreen() { return Touchscreen(S(), false); }
Device* lastUsedDevice() { return ById(S(), S().last); }
// The flag is true for a new device and false for a removed one. The event lives outside State, so
// its listeners survive Reset.
Event<Device&, bool>& onDeviceChange() {
    static Event<Device&, bool> e;
    return e;
}

bool PathMatches(std::string_view path, const Control& control) {
    // Walked segment by segment in place: actions resolve their bindings against every control
    // whenever devices change, and that must not allocate.
    SegmentCursor parts(path);
    std::string_view layout, first;
    if (!parts.Next(layout) || !parts.Next(first)) return false;
    if (layout != "*") {
        // The size test rejects "<>" and also keeps front() and back() off an empty view.
        if (layout.size() < 3 || layout.front() != '<' || layout.back() != '>') return false;
        if (!EqualsIgnoreCase(layout.substr(1, layout.size() - 2), control.device().layout())) return false;
    }
    if (parts.Done() && first.size() > 2 && first.front() == '{' && first.back() == '}')
        return control.HasUsage(first.substr(1, first.size() - 2));
    SegmentCursor own(control.path());
    std::string_view want = first, have;
    for (;;) {
        if (!own.Next(have)) return false;
        if (!Glob(want, have)) return false;
        const bool moreWanted = parts.Next(want);
        if (moreWanted != !own.Done()) return false;
        if (!moreWanted) return true;
    }
}

std::vector<Control*> FindControls(std::string_view path) {
    std::vector<Control*> out;
    for (auto& d : S().devices)
        for (auto& c : d->controls())
            if (PathMatches(path, *c)) out.push_back(c.get());
    return out;
}

// Counted, so several users can track at once; each enable needs one matching disable.
void EnableTouchTracking() { ++S().trackingCount; }
void DisableTouchTracking() {
    State& s = S();
    if (s.trackingCount == 0) {
        Log::Warning("Input: Touch tracking disabled more often than enabled.");
        return;
    }
    if (--s.trackingCount == 0) s.touches.clear();
}
bool touchTrackingEnabled() { return S().trackingCount > 0; }
const std::vector<ActiveTouch>& activeTouches() {
    static const std::vector<ActiveTouch> none;
    // Returns a reference in either case. The list behind it is rewritten by the next Update, so
    // copy what must last longer.
    return S().trackingCount > 0 ? S().touches : none;
}
bool AnyTouchInProgress() { return S().anyTouch; }

void FeedKey(Key key, bool down) {
    if (key == Key::None || key >= Key::Count) return;
    Queued q;
    q.kind = Queued::Kind::Key;
    q.code = static_cast<int>(key);
    q.down = down;
    Push(q);
}
void FeedMouseMove(Vec2 screen) {
    // Pointer gets the event at once, while the mouse controls change when Update drains the
    // queue.
    Pointer::FeedMouseMove(screen);
    Queued q;
    q.kind = Queued::Kind::MouseMove;
    q.value = screen;
    Push(q);
}
void FeedMouseButton(PointerButton button, bool down, Vec2 screen) {
    Pointer::FeedMouseButton(button, down, screen);
    Queued q;
    q.kind = Queued::Kind::MouseButton;
    q.code = static_cast<int>(button);
    q.down = down;
    q.value = screen;
    Push(q);
}
void FeedScroll(Vec2 delta) {
    Queued q;
    q.kind = Queued::Kind::Scroll;
    q.value = delta;
    Push(q);
}
void FeedTouch(int64_t deviceFinger, TouchPhase phase, Vec2 screen) {
    // Touches are not queued here, so Push does not do the installing. SyncTouches reads them back
    // from Pointer.
    Install();
    Pointer::FeedTouch(deviceFinger, phase, screen);
}
int ConnectGamepad(std::string name, bool isVirtual) {
    Install();
    return MakeGamepad(S(), std::move(name), isVirtual)->id();
}
// Queued behind earlier events, so input fed before the disconnect still reaches the device.
void DisconnectDevice(int deviceId) {
    Queued q;
    q.kind = Queued::Kind::Disconnect;
    q.device = deviceId;
    Push(q);
}
void FeedPadButton(int deviceId, PadButton button, bool down) {
    if (button >= PadButton::Count) return;
    Queued q;
    q.kind = Queued::Kind::PadButton;
    q.device = deviceId;
    q.code = static_cast<int>(button);
    q.down = down;
    Push(q);
}
void FeedPadAxis(int deviceId, PadAxis axis, float value) {
    Queued q;
    q.kind = Queued::Kind::PadAxis;
    q.device = deviceId;
    q.code = static_cast<int>(axis);
    // NaN would pass through std::clamp and, being unequal to itself, would count as a change each
    // time. Infinity becomes 0 as well, not full deflection.
    q.value = {std::isfinite(value) ? value : 0.f, 0.f};
    Push(q);
}
void FeedPadStick(int deviceId, PadStick stick, Vec2 value) {
    Queued q;
    q.kind = Queued::Kind::PadStick;
    q.device = deviceId;
    q.code = static_cast<int>(stick);
    q.value = {std::isfinite(value.x) ? value.x : 0.f, std::isfinite(value.y) ? value.y : 0.f};
    Push(q);
}
void FeedControl(int deviceId, std::string_view path, Vec2 value) {
    Queued q;
    q.kind = Queued::Kind::Control;
    q.device = deviceId;
    // Copied because the caller's view may be gone by the time the queue is drained.
    q.path = std::string(path);
    q.value = {std::isfinite(value.x) ? value.x : 0.f, std::isfinite(value.y) ? value.y : 0.f};
    Push(q);
}

// Returns the same pad on each call until it is disconnected, then connects a new one.
int ScriptGamepad() {
    State& s = S();
    if (!ById(s, s.scriptPad)) s.scriptPad = ConnectGamepad("Scripted Gamepad", true);
    return s.scriptPad;
}

// The frame is compared with Time::frameCount(), so a step for a past frame runs at the next
// Update.
void ScriptAt(int64_t frame, std::function<void()> step) {
    Install();
    S().scripts.emplace_back(frame, std::move(step));
}

void Install() {
    State& s = S();
    if (s.installed) return;
    s.installed = true;
    Loop::AddHook(LoopHook::Input, [] { Update(); });
}

void Update() {
    State& s = S();
    // Scripts due now feed this frame's input (they may queue more scripts).
    for (size_t i = 0; i < s.scripts.size();) {
        if (s.scripts[i].first <= Time::frameCount()) {
            // The step is moved out and erased before it runs, because it may call ScriptAt and
            // reallocate the list. The scan then restarts from the front, so a step added for the
            // current frame still runs in this pass.
            auto step = std::move(s.scripts[i].second);
            s.scripts.erase(s.scripts.begin() + static_cast<std::ptrdiff_t>(i));
            step();
            i = 0;
        } else {
            ++i;
        }
    }
    // The pointer updates first, so the touchscreen and the UI see the same fingers.
    Pointer::Update();
    std::vector<Device*> announce;
    for (int id : s.connected)
        if (Device* d = ById(s, id)) announce.push_back(d);
    // Cleared before the listeners run: a pad connected by a listener is announced next frame, and
    // the loop below walks its own list.
    s.connected.clear();
    for (Device* d : announce) onDeviceChange().InvokeEach(*d, true);
    Access::RunInitialChecks();
    // Deltas and scrolls last one frame.
    if (Device* m = ById(s, s.mouse)) {
        ChangedList kept;
        std::vector<Control*>& changed = kept.get();
        Set(*m, "delta", {}, changed);
        SetStick(*m, "scroll", {}, changed);
        if (!changed.empty()) Access::EvaluateChanged(changed);
    }
    while (!s.queue.empty()) {
        // Taken off the queue before processing, since callbacks may feed more events. Those are
        // handled by this same loop.
        Queued q = std::move(s.queue.front());
        s.queue.pop_front();
        Process(s, q);
    }
    SyncTouches(s);
}

void Reset() {
    State& s = S();
    const bool installed = s.installed;
    const uint64_t generation = s.generation;
    for (auto& d : s.devices) Access::DeviceRemoved(*d);
    // Drops queued events, scripts, touches and the tracking count, and restarts ids at 1. An old
    // id can then name a different device, which is why the generation has to carry on.
    s = State{};
    s.generation = generation;  // never reused: a binding resolved before must resolve again
    AddBasicDevices(s);
    // The loop hook is still registered, so forgetting this flag would make Install add a second
    // one.
    s.installed = installed;
    ++s.generation;
    Pointer::Reset();
}

}  // namespace Input
