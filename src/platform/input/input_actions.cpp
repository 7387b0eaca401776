/*
 * Turns changes of device controls into started, performed and canceled events of actions, and
 * builds those actions from a JSON table. Enabling an action adds it to one process-wide list and
 * resolves its bindings into entries, which stay cached until the device generation, the mask or
 * the device filter changes. EvaluateChanged walks a snapshot of that list for an input event,
 * picks the strongest entry of an affected action and steps its phase. Since listeners run in the
 * middle of this, a shared token per action tells the walk whether the action still exists.
 */
#include "platform/input/input_internal.h"

#include "platform/log.h"
#include "platform/time.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace Input {

// One way an action can be driven: a single control, or a composite of parts.
struct Action::Entry {
    enum class Kind : uint8_t { Control, Vector2D, Axis1D };
    Kind kind = Kind::Control;
    // Set only for the Control kind; the composite kinds leave it null and use parts instead. The
    // pointer is borrowed from the device, so entries have to be dropped when a device goes.
    Control* control = nullptr;
    struct Part {
        std::string name;
        std::vector<Control*> controls;
    };
    // EnsureResolved stores only parts that reach at least one control, and no composite without
    // parts, so Strongest finds a control in every stored entry.
    std::vector<Part> parts;

    bool Contains(const Control* c) const {
        if (kind == Kind::Control) return control == c;
        for (const Part& p : parts)
            if (std::find(p.controls.begin(), p.controls.end(), c) != p.controls.end()) return true;
        return false;
    }
    // Several controls, or several parts of the same name, do not add up: the largest magnitude
    // wins, so W and the up arrow held together still give "up" a value of 1. A part that is
    // missing reads 0.
    float PartValue(std::string_view name) const {
        float v = 0.f;
        for (const Part& p : parts)
            if (EqualsIgnoreCase(p.name, name))
                for (const Control* c : p.controls) v = std::max(v, c->Magnitude());
        return v;
    }
    Vec2 Value() const {
        switch (kind) {
            case Kind::Control: return control->ReadVector2();
            case Kind::Vector2D: {
                // Opposite parts cancel out: left and right both held give x = 0. Up and right
                // give (1, 1), normalized to about (0.71, 0.71). A partial actuation is stretched
                // as well, so up at 0.3 alone gives (0, 1), and the length is either 0 or 1.
                Vec2 v{PartValue("right") - PartValue("left"), PartValue("up") - PartValue("down")};
                // Keys give digital directions: a diagonal is as long as a straight line.
                return v.Magnitude() > 1e-6f ? v.Normalized() : Vec2{};
            }
            case Kind::Axis1D: return {PartValue("positive") - PartValue("negative"), 0.f};
        }
        return {};
    }
    float Magnitude() const {
        if (kind == Kind::Control) return control->Magnitude();
        // Measured on the combined value, not on the parts, so a composite whose opposite parts
        // are both held counts as at rest.
        const Vec2 v = Value();
        return kind == Kind::Vector2D ? v.Magnitude() : std::fabs(v.x);
    }
    // The part control with the largest actuation (the first on ties).
    const Control* Strongest() const {
        if (kind == Kind::Control) return control;
        const Control* best = nullptr;
        for (const Part& p : parts)
            for (const Control* c : p.controls)
                if (!best || c->Magnitude() > best->Magnitude()) best = c;
        return best;
    }
};

namespace {

// Enabled actions with a token that reads false once the action is gone, so a callback may
// disable or destroy anything without the evaluation touching freed memory.
struct Live {
    // Not owned, and it may dangle in a snapshot; test the token before following it.
    Action* action;
    std::shared_ptr<bool> alive;
};
std::vector<Live>& Enabled() {
    static std::vector<Live> v;
    return v;
}
// One token per action, made at its first Enable and reused by later ones, so an older snapshot
// and a new list entry share the same flag. Only the action's destructor sets it to false.
std::map<const Action*, std::shared_ptr<bool>>& Tokens() {
    static std::map<const Action*, std::shared_ptr<bool>> m;
    return m;
}

// Listener calls under way: an action enabled from inside one is resolved when next evaluated, as
// the evaluation that called the listener may still be walking the bound controls.
int g_listening = 0;

bool GroupsContain(std::string_view groups, std::string_view group) {
    size_t start = 0;
    // Runs one step past the end so that the last group, which has no ';' after it, is compared
    // too: "Pad;Touch" is split at index 3 and at index 9, its size.
    for (size_t i = 0; i <= groups.size(); ++i)
        if (i == groups.size() || groups[i] == ';') {
            if (EqualsIgnoreCase(groups.substr(start, i - start), group)) return true;
            start = i + 1;
        }
    return false;
}

}  // namespace

bool Binding::InGroup(std::string_view group) const { return GroupsContain(groups, group); }

bool BindingMask::Matches(const Binding& b) const {
    // Path and groups must both pass when both are given. The path is compared as text, without
    // wildcards, while one shared group is enough for the groups.
    if (!path.empty() && !EqualsIgnoreCase(path, b.path)) return false;
    if (groups.empty()) return true;
    size_t start = 0;
    for (size_t i = 0; i <= groups.size(); ++i)
        if (i == groups.size() || groups[i] == ';') {
            if (b.InGroup(std::string_view(groups).substr(start, i - start))) return true;
            start = i + 1;
        }
    return false;
}

bool ControlScheme::SupportsDevice(const Device& device) const {
    for (const DeviceRequirement& r : devices) {
        std::string_view p = r.devicePath;
        // Strips the angle brackets so that "<Gamepad>" compares with the layout "Gamepad"; a path
        // without them is compared as it is. Optional requirements count here just like mandatory
        // ones.
        if (p.size() >= 2 && p.front() == '<' && p.back() == '>') p = p.substr(1, p.size() - 2);
        if (p == "*" || EqualsIgnoreCase(p, device.layout())) return true;
    }
    return false;
}

// ---- Action ----------------------------------------------------------------------------------

namespace {

// A filter that is set but empty allows no device, unlike an unset one, which allows them all.
bool DeviceAllowed(const ActionAsset& asset, const Device& d) {
    const auto& ids = asset.deviceIds();
    return !ids || std::find(ids->begin(), ids->end(), d.id()) != ids->end();
}

bool MaskAllows(const ActionAsset& asset, const Binding& b) { return !asset.bindingMask() || asset.bindingMask()->Matches(b); }

// The result keeps the order of FindControls. That order becomes the order of the entries and so
// decides which of two equally actuated controls wins when neither drives the action yet.
std::vector<Control*> Resolve(const ActionAsset& asset, const Binding& b) {
    std::vector<Control*> out;
    if (!MaskAllows(asset, b)) return out;
    for (Control* c : FindControls(b.path))
        if (DeviceAllowed(asset, c->device())) out.push_back(c);
    return out;
}

}  // namespace

struct Evaluator {
    static void EnsureResolved(Action& a) {
        // The cached entries hold for one device generation. SetBindingMask, SetDevices and
        // DeviceRemoved store 0 here to force a rebuild, which relies on 0 matching no current
        // generation.
        if (a._resolvedFor == DeviceGeneration()) return;
        a._resolvedFor = DeviceGeneration();
        a._entries.clear();
        const ActionAsset& asset = a._map->asset();
        const std::vector<Binding>& all = a._map->_bindings;
        for (size_t k = 0; k < a._bindingIndices.size(); ++k) {
            const Binding& b = all[a._bindingIndices[k]];
            // Parts are taken in by the inner loop of the composite before them, so the outer loop
            // passes over them.
            if (b.isPartOfComposite) continue;
            if (!b.isComposite) {
                // Each control a plain binding reaches becomes an entry of its own: a path that
                // matches two gamepads gives two entries competing for the action.
                for (Control* c : Resolve(asset, b)) {
                    auto e = std::make_unique<Action::Entry>();
                    e->control = c;
                    a._entries.push_back(std::move(e));
                }
                continue;
            }
            auto e = std::make_unique<Action::Entry>();
            e->kind = EqualsIgnoreCase(b.path, "1DAxis") ? Action::Entry::Kind::Axis1D : Action::Entry::Kind::Vector2D;
            // Parts belong to the composite directly before them in the action's own list, and the
            // first binding that is not a part ends the run. The mask is checked on the parts
            // only, so the composite's own groups have no effect.
            for (size_t j = k + 1; j < a._bindingIndices.size() && all[a._bindingIndices[j]].isPartOfComposite; ++j) {
                const Binding& part = all[a._bindingIndices[j]];
                std::vector<Control*> controls = Resolve(asset, part);
                if (!controls.empty()) e->parts.push_back({part.name, std::move(controls)});
            }
            // A composite whose parts were all filtered out is left out, as Strongest would have
            // no control to return for it.
            if (!e->parts.empty()) a._entries.push_back(std::move(e));
        }
        // The driving control may have been filtered out by the rebuild. It is looked up by
        // address only and never read, because its device may no longer exist.
        if (a._active) {
            bool still = false;
            for (auto& e : a._entries) still = still || e->Contains(a._active);
            if (!still) a._active = nullptr;
        }
    }

    // Fires one phase; false when the action was disabled or destroyed by a listener.
    static bool Fire(Action& a, const std::shared_ptr<bool>& alive, ActionPhase phase, const Control* c, Vec2 v) {
        // Set before the call, so a listener that asks the action for its phase sees the one being
        // delivered.
        a._phase = phase;
        const CallbackContext ctx(a, phase, c, v, Time::unscaledTime());
        Action::Callback& cb = phase == ActionPhase::Started     ? a.started
                               : phase == ActionPhase::Performed ? a.performed
                                                                 : a.canceled;
        ++g_listening;
        cb.Invoke(ctx);
        --g_listening;
        // The token has to be tested first: if a listener destroyed the action, reading its phase
        // would touch freed memory. Callers must stop using the action when this returns false.
        return *alive && a.enabled();
    }

    // Re-evaluates an action after `changed` (nullptr: every control, for the initial check).
    static void Evaluate(Action& a, const std::shared_ptr<bool>& alive, const Control* changed) {
        EnsureResolved(a);
        // A pass-through action has no strongest entry and never gets started or canceled here. An
        // input event performs it once, through the first entry holding the changed control, even
        // when that control returns to 0. The initial check performs it for each entry that is not
        // at rest.
        if (a._type == ActionType::PassThrough) {
            for (auto& e : a._entries) {
                if (changed ? !e->Contains(changed) : e->Magnitude() <= 0.f) continue;
                const Control* c = changed ? changed : e->Strongest();
                a._value = e->Value();
                a._active = c;
                if (!Fire(a, alive, ActionPhase::Performed, c, a._value)) return;
                if (changed) return;
            }
            return;
        }
        // An event from a control this action does not use must not move its phase.
        if (changed) {
            bool bound = false;
            for (auto& e : a._entries) bound = bound || e->Contains(changed);
            if (!bound) return;
        }
        // The strongest entry drives the action; on a tie the one already driving it stays.
        const Action::Entry* best = nullptr;
        float bestMag = 0.f;
        for (auto& e : a._entries) {
            const float m = e->Magnitude();
            const bool holds = a._active && e->Contains(a._active);
            // The first entry is taken even at magnitude 0, so an action at rest still has a value
            // to read. With two keys at 1, the one pressed first keeps the action although the
            // other may come earlier in the list.
            if (!best || m > bestMag || (m == bestMag && holds)) {
                best = e.get();
                bestMag = m;
            }
        }
        const Vec2 v = best ? best->Value() : Vec2{};
        // The changed control is reported only if it belongs to the winning entry. When a stick
        // moves to 0.4 while a key holds the action at 1, the key is reported.
        const Control* c = best && changed && best->Contains(changed) ? changed : (best ? best->Strongest() : changed);
        if (!c) c = changed;
        // A trigger bound to a Button action starts it at 0.6, stays silent at 0.9 and cancels it
        // at 0.4; bound to a Value action, the same trigger would start at 0.1 and perform at each
        // new value.
        const bool actuated = a._type == ActionType::Button ? bestMag >= 0.5f : bestMag > 0.f;
        if (actuated) {
            if (!a.inProgress()) {
                // Value and control are stored before firing, so listeners can read them from the
                // action as well as from the context. Started and performed follow each other in
                // the same evaluation, unless a started listener disables or destroys the action.
                a._value = v;
                a._active = c;
                if (!Fire(a, alive, ActionPhase::Started, c, v)) return;
                if (!Fire(a, alive, ActionPhase::Performed, c, v)) return;
            } else if (a._type == ActionType::Value && !(v == a._value)) {
                a._value = v;
                a._active = c;
                if (!Fire(a, alive, ActionPhase::Performed, c, v)) return;
            } else {
                // Reached by a held button, whose value follows the control without an event, and
                // by a Value action whose value stayed the same.
                a._value = v;
            }
        } else if (a.inProgress()) {
            a._value = {};
            // Without a changed control, the one that was driving the action is reported. It is
            // cleared only after the listeners ran, so activeControl still answers inside a
            // canceled callback.
            const Control* from = changed ? changed : a._active;
            if (!Fire(a, alive, ActionPhase::Canceled, from, {})) return;
            // Canceled lasts only for the callback. The early return above matters, as otherwise
            // an action disabled by its listener would be put back to Waiting while missing from
            // the enabled list.
            a._phase = ActionPhase::Waiting;
            a._active = nullptr;
        } else if (a._type == ActionType::Button) {
            // A button below the threshold keeps its raw value for ReadFloat: a trigger pulled to
            // 0.3 reads 0.3 though the action is still Waiting.
            a._value = v;
        }
    }
};

namespace {
// The enabled actions as a pass found them (listeners may enable or disable some on the way).
// The lists are kept from pass to pass, one per nesting level, so a pass takes no new storage.
class Snapshot {
public:
    // The level is read before it is raised, so the outermost pass uses kept list 0 and the fourth
    // nested one list 3; deeper passes fall back to _own. A nested pass therefore never overwrites
    // the list an outer one is walking.
    Snapshot() : _list(Level() < kKept ? Kept()[Level()] : _own) {
        ++Level();
        // Copying the entries also copies the shared tokens, which keeps each flag readable after
        // its action is destroyed.
        _list = Enabled();
    }
    ~Snapshot() {
        // Clearing keeps the vector's capacity for the next pass at this level.
        _list.clear();  // lets go of the tokens now
        --Level();
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    const std::vector<Live>& list() const { return _list; }

private:
    static constexpr int kKept = 4;
    static int& Level() {
        static int level = 0;
        return level;
    }
    static std::array<std::vector<Live>, kKept>& Kept() {
        static std::array<std::vector<Live>, kKept> kept;
        return kept;
    }
    // Must stay declared before _list, which may be bound to it in the constructor.
    std::vector<Live> _own;
    std::vector<Live>& _list;
};
}  // namespace

void Access::EvaluateChanged(const std::vector<Control*>& changed) {
    const Snapshot snapshot;
    for (const Live& l : snapshot.list()) {
        // A listener called earlier in this pass may have destroyed or disabled the action.
        // Actions enabled during the pass are not in the snapshot and first react to the next
        // event.
        if (!*l.alive || !l.action->enabled()) continue;
        Action& a = *l.action;
        // Has to come before the entries are searched, as they may be stale or, for an action
        // enabled inside a listener, not built yet.
        Evaluator::EnsureResolved(a);
        for (const Control* c : changed) {
            bool bound = false;
            for (auto& e : a._entries) bound = bound || e->Contains(c);
            if (!bound) continue;
            Evaluator::Evaluate(a, l.alive, c);
            break;  // one event changes one input; its first bound control stands for it
        }
    }
}

void Access::RunInitialChecks() {
    // Skips copying the list in the usual case where no action waits for its check.
    if (std::none_of(Enabled().begin(), Enabled().end(), [](const Live& l) { return l.action->_pendingInitialCheck; }))
        return;
    const Snapshot snapshot;
    for (const Live& l : snapshot.list()) {
        if (!*l.alive || !l.action->enabled() || !l.action->_pendingInitialCheck) continue;
        // Cleared before evaluating, so a listener that disables and enables the action again can
        // ask for a new check without losing it.
        l.action->_pendingInitialCheck = false;
        Evaluator::Evaluate(*l.action, l.alive, nullptr);
    }
}

// Cancels the actions this device was driving and drops cached pointers to its controls. The
// cancel carries no control, so listeners get a null device from the context.
void Access::DeviceRemoved(const Device& d) {
    const std::vector<Live> snapshot = Enabled();
    for (const Live& l : snapshot) {
        if (!*l.alive || !l.action->enabled()) continue;
        Action& a = *l.action;
        if (a._active && &a._active->device() == &d) {
            // Cleared before firing, so a listener finds no pointer to the departing device
            // through activeControl.
            a._active = nullptr;
            a._value = {};
            if (a.inProgress()) {
                if (!Evaluator::Fire(a, l.alive, ActionPhase::Canceled, nullptr, {})) continue;
                a._phase = ActionPhase::Waiting;
            }
        }
        // Done for every action still enabled, since any of its entries may point into the device
        // even if another device was driving it.
        a._resolvedFor = 0;
        a._entries.clear();
    }
    // Disabled actions are not in the list above and may still hold old entries; the new
    // generation makes them resolve again before use.
    BumpDeviceGeneration();
}

// Marks the token first, so passes under way skip this action, then removes it from the shared
// tables. No canceled event is raised here; the asset's destructor disables its actions beforehand
// for that.
Action::~Action() {
    auto it = Tokens().find(this);
    if (it != Tokens().end()) {
        *it->second = false;
        Tokens().erase(it);
    }
    std::erase_if(Enabled(), [this](const Live& l) { return l.action == this; });
}

std::vector<const Binding*> Action::bindings() const {
    std::vector<const Binding*> out;
    for (size_t i : _bindingIndices) out.push_back(&_map->_bindings[i]);
    return out;
}

std::vector<const Control*> Action::controls() const {
    // Resolving only refreshes a cache, so it is allowed from a const method. A control reached by
    // two bindings is listed twice.
    auto& self = const_cast<Action&>(*this);
    Evaluator::EnsureResolved(self);
    std::vector<const Control*> out;
    for (auto& e : _entries) {
        if (e->kind == Entry::Kind::Control) out.push_back(e->control);
        for (auto& p : e->parts) out.insert(out.end(), p.controls.begin(), p.controls.end());
    }
    return out;
}

// Reads the bound controls directly instead of the phase, so a key already held when the action
// was enabled counts as pressed while the phase is still Waiting. Parts of a composite are judged
// one by one.
bool Action::IsPressed() const {
    float m = 0.f;
    for (const Control* c : controls()) m = std::max(m, c->Magnitude());
    return enabled() && m >= 0.5f;
}

void Action::Enable() {
    if (enabled()) return;
    Install();
    _phase = ActionPhase::Waiting;
    _value = {};
    _active = nullptr;
    _pendingInitialCheck = _initialStateCheck;
    auto& token = Tokens()[this];
    if (!token) token = std::make_shared<bool>(true);
    // Appended at the end, so actions react to an event in the order they were enabled. The early
    // return at the top keeps an action from being listed twice.
    Enabled().push_back({this, token});
    // Find the bound controls now, as a scene enables its actions while it loads, rather than at
    // the first input of play. What they resolve to is the same either way: every change of
    // devices, mask or device filter resolves them again.
    if (g_listening == 0) Evaluator::EnsureResolved(*this);
}

void Action::Disable() {
    if (!enabled()) return;
    // A copy, not a reference: if a canceled listener destroys the action, its table entry is
    // erased but the flag can still be read below.
    auto token = Tokens()[this];
    if (!token) token = std::make_shared<bool>(true);
    if (inProgress()) {
        _value = {};
        _phase = ActionPhase::Canceled;
        const CallbackContext ctx(*this, ActionPhase::Canceled, nullptr, {}, Time::unscaledTime());
        canceled.Invoke(ctx);
        // No member may be touched past this point once the action is gone.
        if (!*token) return;
    }
    _phase = ActionPhase::Disabled;
    _active = nullptr;
    _pendingInitialCheck = false;
    std::erase_if(Enabled(), [this](const Live& l) { return l.action == this; });
}

// ---- ActionMap -------------------------------------------------------------------------------

Action* ActionMap::FindAction(std::string_view nameOrId) const {
    for (auto& a : _actions)
        if (EqualsIgnoreCase(a->name(), nameOrId) || a->id() == nameOrId) return a.get();
    return nullptr;
}

void ActionMap::Enable() {
    for (auto& a : _actions) a->Enable();
}
void ActionMap::Disable() {
    for (auto& a : _actions) a->Disable();
}
bool ActionMap::enabled() const {
    // The empty test is needed because all_of is true for an empty list, which would make a map
    // without actions count as enabled.
    return !_actions.empty() && std::all_of(_actions.begin(), _actions.end(), [](const auto& a) { return a->enabled(); });
}

// ---- ActionAsset -----------------------------------------------------------------------------

namespace {
// A missing key and a value of another type both give an empty string, so the checks in FromJson
// need only test for empty.
std::string Str(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
bool Flag(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}
}  // namespace

std::unique_ptr<ActionAsset> ActionAsset::FromJson(std::string_view text, std::string& error) {
    using nlohmann::json;
    // The last argument turns exceptions off: malformed text gives a discarded value, which is
    // tested next.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "the table is not a JSON object";
        return nullptr;
    }
    // Built on the heap at once, because maps and actions keep raw pointers to their owners. On an
    // error return the unique_ptr frees everything made so far.
    std::unique_ptr<ActionAsset> asset(new ActionAsset());
    asset->_name = Str(doc, "name");
    // One set for the whole table: a map, an action and a binding may not share an id, even across
    // maps.
    std::set<std::string> ids;
    auto uniqueId = [&](const std::string& id, const std::string& what) {
        if (id.empty()) {
            error = what + " has no id";
            return false;
        }
        if (!ids.insert(id).second) {
            error = what + " repeats the id '" + id + "'";
            return false;
        }
        return true;
    };
    const json maps = doc.value("maps", json::array());
    if (!maps.is_array()) {
        error = "\"maps\" is not a list";
        return nullptr;
    }
    for (const json& m : maps) {
        if (!m.is_object()) {
            error = "a map is not an object";
            return nullptr;
        }
        std::unique_ptr<ActionMap> map(new ActionMap());
        map->_asset = asset.get();
        map->_name = Str(m, "name");
        map->_id = Str(m, "id");
        if (map->_name.empty() || asset->FindActionMap(map->_name)) {
            error = "a map has no name or repeats one ('" + map->_name + "')";
            return nullptr;
        }
        if (!uniqueId(map->_id, "map '" + map->_name + "'")) return nullptr;
        for (const json& aj : m.value("actions", json::array())) {
            std::unique_ptr<Action> a(new Action());
            a->_map = map.get();
            a->_name = Str(aj, "name");
            a->_id = Str(aj, "id");
            a->_controlType = Str(aj, "expectedControlType");
            a->_initialStateCheck = Flag(aj, "initialStateCheck");
            const std::string type = Str(aj, "type");
            if (type == "Button") a->_type = ActionType::Button;
            else if (type == "Value") a->_type = ActionType::Value;
            else if (type == "PassThrough") a->_type = ActionType::PassThrough;
            else {
                error = "action '" + a->_name + "' has the unknown type '" + type + "'";
                return nullptr;
            }
            if (a->_name.empty() || map->FindAction(a->_name)) {
                error = "an action of map '" + map->_name + "' has no name or repeats one ('" + a->_name + "')";
                return nullptr;
            }
            if (!uniqueId(a->_id, "action '" + a->_name + "'")) return nullptr;
            map->_actions.push_back(std::move(a));
        }
        bool inComposite = false;
        for (const json& bj : m.value("bindings", json::array())) {
            Binding b;
            b.id = Str(bj, "id");
            b.name = Str(bj, "name");
            b.path = Str(bj, "path");
            b.groups = Str(bj, "groups");
            b.action = Str(bj, "action");
            b.isComposite = Flag(bj, "isComposite");
            b.isPartOfComposite = Flag(bj, "isPartOfComposite");
            if (!uniqueId(b.id, "a binding of '" + b.action + "'")) return nullptr;
            // Actions are read before bindings, so every binding can be tied to its action here.
            // The name given may also be the action's id.
            Action* a = map->FindAction(b.action);
            if (!a) {
                error = "a binding names the unknown action '" + b.action + "' in map '" + map->_name + "'";
                return nullptr;
            }
            // A composite opens a run that further parts keep open and a plain binding closes:
            // composite, up, down, plain is accepted, while another part after the plain one is
            // rejected.
            if (b.isPartOfComposite && !inComposite) {
                error = "the composite part '" + b.name + "' of '" + b.action + "' follows no composite";
                return nullptr;
            }
            if (b.isComposite && !EqualsIgnoreCase(b.path, "2DVector") && !EqualsIgnoreCase(b.path, "1DAxis")) {
                error = "the composite of '" + b.action + "' has the unknown kind '" + b.path + "'";
                return nullptr;
            }
            if (b.isComposite) inComposite = true;
            else if (!b.isPartOfComposite) inComposite = false;
            // The size before the push is the index the binding will get. Indices are stored
            // because pointers would not survive the growth of the vector.
            a->_bindingIndices.push_back(map->_bindings.size());
            map->_bindings.push_back(std::move(b));
        }
        asset->_maps.push_back(std::move(map));
    }
    for (const json& sj : doc.value("controlSchemes", json::array())) {
        ControlScheme s;
        s.name = Str(sj, "name");
        s.bindingGroup = Str(sj, "bindingGroup");
        for (const json& dj : sj.value("devices", json::array())) s.devices.push_back({Str(dj, "devicePath"), Flag(dj, "isOptional")});
        asset->_schemes.push_back(std::move(s));
    }
    return asset;
}

// Runs before the members are destroyed, so canceled listeners of actions in progress still find
// the maps and bindings intact.
ActionAsset::~ActionAsset() { Disable(); }

ActionMap* ActionAsset::FindActionMap(std::string_view nameOrId) const {
    for (auto& m : _maps)
        if (EqualsIgnoreCase(m->name(), nameOrId) || m->id() == nameOrId) return m.get();
    return nullptr;
}

Action* ActionAsset::FindAction(std::string_view name) const {
    // Split at the first slash: "Player/Jump" looks for "Jump" in the map "Player" only. If that
    // map is unknown the result is null, without trying the other maps.
    if (const size_t slash = name.find('/'); slash != std::string_view::npos) {
        ActionMap* m = FindActionMap(name.substr(0, slash));
        return m ? m->FindAction(name.substr(slash + 1)) : nullptr;
    }
    for (auto& m : _maps)
        if (Action* a = m->FindAction(name)) return a;
    return nullptr;
}

const ControlScheme* ActionAsset::FindControlScheme(std::string_view name) const {
    for (const ControlScheme& s : _schemes)
        if (EqualsIgnoreCase(s.name, name)) return &s;
    return nullptr;
}

int ActionAsset::FindBinding(const BindingMask& mask, Action*& action) const {
    action = nullptr;
    for (auto& m : _maps)
        for (auto& a : m->actions()) {
            const std::vector<const Binding*> list = a->bindings();
            for (size_t i = 0; i < list.size(); ++i)
                if (!list[i]->isComposite && mask.Matches(*list[i])) {
                    action = a.get();
                    return static_cast<int>(i);
                }
        }
    return -1;
}

std::vector<Action*> ActionAsset::AllActions() const {
    std::vector<Action*> out;
    for (auto& m : _maps)
        for (auto& a : m->actions()) out.push_back(a.get());
    return out;
}

std::vector<const Binding*> ActionAsset::AllBindings() const {
    std::vector<const Binding*> out;
    // The pointers lead into the maps' own tables and are valid only as long as the asset lives.
    for (auto& m : _maps)
        for (const Binding& b : m->bindings()) out.push_back(&b);
    return out;
}

void ActionAsset::SetBindingMask(std::optional<BindingMask> mask) {
    _mask = std::move(mask);
    // Only marks the cached entries as stale, so no event is fired here; each action applies the
    // new mask when it is next resolved.
    for (Action* a : AllActions()) a->_resolvedFor = 0;
}

void ActionAsset::SetDevices(std::optional<std::vector<int>> deviceIds) {
    _devices = std::move(deviceIds);
    for (Action* a : AllActions()) a->_resolvedFor = 0;
}

void ActionAsset::Enable() {
    for (auto& m : _maps) m->Enable();
}
void ActionAsset::Disable() {
    for (auto& m : _maps) m->Disable();
}
bool ActionAsset::enabled() const {
    // One map without actions is enough to make this false, as such a map never counts as enabled.
    return !_maps.empty() && std::all_of(_maps.begin(), _maps.end(), [](const auto& m) { return m->enabled(); });
}

}  // namespace Input
