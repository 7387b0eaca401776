/*
 * Maps a pair of component and method names to a function in one process-wide table and runs lists
 * of calls through it. Register fills the table, and registering the same pair again replaces the
 * earlier function. Invoke resolves the target first, then the function, which checks the
 * component and argument itself and reports a refusal by returning false.
 */
#include "platform/persistent_call.h"

#include "platform/log.h"

#include <map>

namespace {
using Key = std::pair<std::string, std::string>;
// The table is built on first use, so Register can run during static initialisation in other
// sources.
std::map<Key, PersistentCalls::Method, std::less<>>& Registry() {
    static std::map<Key, PersistentCalls::Method, std::less<>> r = [] {
        std::map<Key, PersistentCalls::Method, std::less<>> m;
        // SetActive acts on the object itself, not on a component, so it is entered here by hand.
        m[{"GameObject", "SetActive"}] = [](GameObject& go, const nlohmann::json& arg) {
            if (!arg.is_boolean()) return false;
            go.SetActive(arg.get<bool>());
            return true;
        };
        return m;
    }();
    return r;
}
}  // namespace

void PersistentCall::Inspect(Fields& f) {
    f("target", target);
    f("component", component);
    f("method", method);
    f("arg", arg);
}

namespace PersistentCalls {
void Register(std::string component, std::string method, Method run) {
    Registry()[{std::move(component), std::move(method)}] = std::move(run);
}

void Invoke(const std::vector<PersistentCall>& calls, std::string_view where) {
    for (const PersistentCall& call : calls) {
        GameObject* go = call.target.Get();
        if (!go) {
            Log::Warning("PersistentCall: {}: the target of {}.{} is gone; call skipped", where, call.component, call.method);
            continue;
        }
        auto it = Registry().find(Key{call.component, call.method});
        if (it == Registry().end()) {
            Log::Warning("PersistentCall: {}: no bound method {}.{}; call skipped", where, call.component, call.method);
            continue;
        }
        if (!it->second(*go, call.arg))
            Log::Warning("PersistentCall: {}: {}.{} on '{}' skipped (component missing or argument {} of the wrong type)", where,
                         call.component, call.method, go->name, call.arg.dump());
    }
}
}  // namespace PersistentCalls
