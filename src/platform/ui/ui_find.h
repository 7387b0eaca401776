#pragma once
// GetComponent for the UI's component types, made for the layout, draw and hit-test passes, which
// test the type of every element many times a frame. A type test asks only about the component's
// dynamic type, so its answer is remembered per dynamic type (by its type_info) in a small table:
// a look-up there is much cheaper than comparing type names or walking the class tree.
#include "platform/object.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace ui_detail {
struct TypeVerdict {
    const std::type_info* type = nullptr;
    std::ptrdiff_t offset = 0;  // from the component to its T part, when it has one
    bool yes = false;
};

// One table per tested type and kind of test; a slot holds the last dynamic type met there.
constexpr size_t kVerdictSlots = 256;  // room for every type a scene's UI holds, mostly
template <class T, bool Exact>
std::array<TypeVerdict, kVerdictSlots>& Verdicts() {
    static std::array<TypeVerdict, kVerdictSlots> table;
    return table;
}

inline size_t SlotOf(const std::type_info* t) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(t) * 0x9E3779B97F4A7C15ull) >> 56);
}

// Whether the dynamic type of `c` is exactly T.
template <class T>
bool IsExactly(const Component& c) {
    const std::type_info* t = &typeid(c);
    if (t == &typeid(T)) return true;
    TypeVerdict& v = Verdicts<T, true>()[SlotOf(t)];
    if (v.type != t) {
        v.type = t;
        v.yes = *t == typeid(T);
    }
    return v.yes;
}
}  // namespace ui_detail

// The first live T on `go`, as GameObject::GetComponent<T>() finds it.
template <class T>
T* UiFind(const GameObject& go) {
    static_assert(std::is_final_v<T>, "only a final type is found by its exact type");
    for (const auto& c : go.components()) {
        Component* p = c.get();
        if (ui_detail::IsExactly<T>(*p) && p->IsAlive()) return static_cast<T*>(p);
    }
    return nullptr;
}

// Exactly a T (and so a T at all, T being final), else nullptr.
template <class T>
T* UiAs(Component* c) {
    static_assert(std::is_final_v<T>, "only a final type is found by its exact type");
    return c && ui_detail::IsExactly<T>(*c) ? static_cast<T*>(c) : nullptr;
}

// dynamic_cast<T*>(c). Where the dynamic type has a T part, it lies at the same place in every
// object of that type (the components use no virtual bases), so that place is remembered too.
template <class T>
T* UiCast(Component* c) {
    if (!c) return nullptr;
    const std::type_info* t = &typeid(*c);
    ui_detail::TypeVerdict& v = ui_detail::Verdicts<T, false>()[ui_detail::SlotOf(t)];
    if (v.type != t) {
        T* cast = dynamic_cast<T*>(c);
        v.type = t;
        v.yes = cast != nullptr;
        v.offset = cast ? reinterpret_cast<char*>(cast) - reinterpret_cast<char*>(c) : 0;
        return cast;
    }
    if (!v.yes) return nullptr;
    T* p = reinterpret_cast<T*>(reinterpret_cast<char*>(c) + v.offset);
    assert(p == dynamic_cast<T*>(c));
    return p;
}

// The first live T on `go` or above it, as GameObject::GetComponentInParent<T>() finds it.
template <class T>
T* UiFindInParent(const GameObject& go) {
    for (const Transform* t = &go.transform(); t; t = t->parent())
        if (T* p = UiFind<T>(t->gameObject())) return p;
    return nullptr;
}
