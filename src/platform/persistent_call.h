#pragma once
// Calls bound in the editor: a scene control (a button's click, say) names a target object, a
// component type on it and a method registered for that type, with an optional argument.
//   "onClick": [{"target": {"ref": 7}, "component": "Door", "method": "Open"},
//               {"target": {"ref": 9}, "component": "GameObject", "method": "SetActive", "arg": false}]
// Methods are looked up when the call fires, so a scene may be read before its types register.
#include "platform/fields.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

struct PersistentCall {
    Ref<GameObject> target;
    std::string component;  // a registered component type name, or "GameObject"
    std::string method;
    nlohmann::json arg;     // null for a call without argument
    void Inspect(Fields& f);
};

namespace PersistentCalls {
// Runs one bound method on `target`; false when the target lacks the component or the argument
// has the wrong type (the method then does not run).
using Method = std::function<bool(GameObject& target, const nlohmann::json& arg)>;
void Register(std::string component, std::string method, Method run);

template <class T>
void Register(std::string component, std::string method, void (T::*fn)()) {
    Register(std::move(component), std::move(method), [fn](GameObject& go, const nlohmann::json&) {
        T* c = go.GetComponent<T>();
        if (!c) return false;
        (c->*fn)();
        return true;
    });
}
template <class T, class A>
void Register(std::string component, std::string method, void (T::*fn)(A)) {
    using Arg = std::remove_cvref_t<A>;
    Register(std::move(component), std::move(method), [fn](GameObject& go, const nlohmann::json& arg) {
        T* c = go.GetComponent<T>();
        if (!c) return false;
        if constexpr (std::is_same_v<Arg, bool>) {
            if (!arg.is_boolean()) return false;
        } else if constexpr (std::is_arithmetic_v<Arg>) {
            if (!arg.is_number()) return false;
        } else if constexpr (std::is_same_v<Arg, std::string> || std::is_same_v<Arg, std::string_view>) {
            if (!arg.is_string()) return false;
        }
        (c->*fn)(arg.get<std::conditional_t<std::is_same_v<Arg, std::string_view>, std::string, Arg>>());
        return true;
    });
}

// Fires every call in order. A dead target, an unknown method or a bad argument is logged as a
// warning and skipped; the others still run.
void Invoke(const std::vector<PersistentCall>& calls, std::string_view where);
}  // namespace PersistentCalls
