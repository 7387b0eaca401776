#pragma once
// GetComponent for the UI's final component types: an exact type check in place of a cast, which
// the layout and draw passes make for every element, many times over.
#include "platform/object.h"

#include <type_traits>
#include <typeinfo>

// The first live T on `go`, as GameObject::GetComponent<T>() finds it.
template <class T>
T* UiFind(const GameObject& go) {
    static_assert(std::is_final_v<T>, "only a final type is found by its exact type");
    for (const auto& c : go.components()) {
        Component* p = c.get();
        if (typeid(*p) == typeid(T) && p->IsAlive()) return static_cast<T*>(p);
    }
    return nullptr;
}

// Exactly a T (and so a T at all, T being final), else nullptr.
template <class T>
T* UiAs(Component* c) {
    static_assert(std::is_final_v<T>, "only a final type is found by its exact type");
    return c && typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
}

// The first live T on `go` or above it, as GameObject::GetComponentInParent<T>() finds it.
template <class T>
T* UiFindInParent(const GameObject& go) {
    for (const Transform* t = &go.transform(); t; t = t->parent())
        if (T* p = UiFind<T>(t->gameObject())) return p;
    return nullptr;
}
