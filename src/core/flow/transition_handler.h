#pragma once
// The circle wipe between scenes: it opens when a scene starts and closes before the next scene
// loads. One handler per scene; the newest one alive is the instance.
#include "platform/object.h"

#include <string>
#include <string_view>

class Fields;
class RectTransform;
class Scene;
class Tween;

class TransitionHandler final : public Component {
public:
    // Circle sizes in canvas units: closed covers the whole screen, open clears it.
    static constexpr float kClosedSize = 0.f;
    static constexpr float kOpenSize = 3000.f;
    static constexpr float kOpenDelay = 0.5f;  // seconds before the opening wipe starts
    static constexpr float kWipeTime = 0.5f;   // seconds either wipe takes

    // The live handler; nullptr once it (or its object) is destroyed, so callers must check.
    static TransitionHandler* instance() { return _instance.Get(); }

    // Editor data.
    Ref<GameObject> transitionUi;  // the wipe overlay, hidden while no wipe runs
    Ref<RectTransform> circle;     // the circular opening whose size is animated

    // Closes the wipe, then loads the named scene (single load). Ignored while a transition is
    // already under way, so a double tap cannot queue two loads.
    void PlayTransition(std::string_view sceneName);
    // The same for a loaded scene, reloaded by its build index.
    void PlayTransition(const Scene& scene);
    // From a PlayTransition that was taken until the scene is replaced (or its load failed).
    bool IsTransitioning() const { return _transitioning; }

    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;

private:
    // Closes the wipe toward a scene named, or (from a loaded scene) at its build index when it has one.
    void Close(std::string_view name, bool fromScene, int index);
    bool LoadTarget() const;
    static std::string Describe(std::string_view name, bool fromScene, int index);
    void Open(float delay);
    void SetCircleSize(float size) const;
    void KillWipe() const;
    // Shows the overlay and tweens the circle from one size to the other (the caller adds its
    // delay and completion).
    Tween StartWipe(GameObject& ui, RectTransform& c, float from, float to);

    static inline Ref<TransitionHandler> _instance;
    bool _transitioning = false;
    std::string _targetName;
    bool _targetFromScene = false;
    int _targetIndex = -1;
};
