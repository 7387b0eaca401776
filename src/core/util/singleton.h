#pragma once
// The two singleton bases through which scene managers are reached.
#include "platform/fields.h"
#include "platform/base/format.h"
#include "platform/log.h"
#include "platform/object.h"

#include <mutex>
#include <string>

namespace singleton_detail {
// "TavrolKit" for TavrolKit, "AudioManager" for Vrelk::AudioManager.
std::string ShortTypeName(std::type_index type);
}

// Non-generic base: holds the process-wide quitting flag.
class Singleton : public Component {
public:
    // True once the application has begun to quit; false again whenever one of these is enabled.
    static inline bool Quitting = false;

protected:
    void OnEnable() final {
        Quitting = false;
        OnEnabled();
    }
    void OnApplicationQuit() override { Quitting = true; }
    // Enable hook for subclasses (the base keeps OnEnable for the quitting flag).
    virtual void OnEnabled() {}
};

template <class T>
class SingletonOf : public Singleton {
public:
    bool _persistent = false;

    // The cached instance, else the first active instance in creation order (the others' objects
    // are destroyed); none while the application quits.
    static T* Instance() {
        if (Quitting) return nullptr;
        std::lock_guard<std::mutex> lock(Lock);
        if (T* cached = _instance.Get()) return cached;
        std::vector<T*> found = FindObjectsOfType<T>();
        if (found.empty()) {
            _instance = nullptr;
            return nullptr;
        }
        _instance = found.front();
        for (size_t i = 1; i < found.size(); ++i) Destroy(&found[i]->gameObject());
        return _instance.Get();
    }

    void Inspect(Fields& f) override { f("_persistent", _persistent); }

protected:
    // Runs at the end of the creation step (not for a duplicate that destroys itself).
    virtual void OnAwake() {}

    void OnCreate() final {
        if (_persistent) {
            T* existing = Instance();
            if (existing && static_cast<Component*>(existing) != static_cast<Component*>(this)) {
                const std::string type = singleton_detail::ShortTypeName(typeid(T));
                Log::Warning(Format(
                    "[{0}<{1}>] An instance of {2} already exists in the scene. The new instance on {3} will be "
                    "destroyed. Please ensure only one instance of this singleton exists in the scene.",
                    "Singleton", type, type, gameObject().name));
                Destroy(&gameObject());
                return;
            }
            DontDestroyOnLoad(&gameObject());
        }
        OnAwake();
    }

private:
    static inline Ref<T> _instance;
    static inline std::mutex Lock;
};

namespace Vrelk {
// Scene-service base: found on first use; a later duplicate destroys itself silently.
template <class T>
class Singleton : public Component {
public:
    // Logs "No instance of {0} found in the scene!" when there is none.
    static T* Instance() {
        if (T* p = _instance.Get()) return p;
        _instance = FindObjectOfType<T>();
        if (T* p = _instance.Get()) return p;
        Log::Error(Format("No instance of {0} found in the scene!", singleton_detail::ShortTypeName(typeid(T))));
        return nullptr;
    }
    // The registered instance without a search or an error line, for callers that drop their work
    // silently (every instance registers itself when it is created, so this is the hot path).
    static T* TryInstance() { return _instance.Get(); }

protected:
    // The creation step; overrides call the base.
    virtual void SetUpInstance() {
        T* existing = _instance.Get();
        if (existing && static_cast<Component*>(existing) != static_cast<Component*>(this)) {
            Destroy(&gameObject());
            return;
        }
        _instance = static_cast<T*>(this);
    }
    void OnCreate() override { SetUpInstance(); }

private:
    static inline Ref<T> _instance;
};
}  // namespace Vrelk
