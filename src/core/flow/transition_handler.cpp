/*
 * Covers and uncovers the screen by tweening the size of one rect, and loads a scene once the
 * covering wipe has finished. Both PlayTransition overloads go through Close, which stores the
 * target in the handler's fields; LoadTarget reads it back when the tween completes. Open and
 * Close share StartWipe, so either one replaces a wipe still pending on the same circle. A load
 * that fails after the wipe clears _transitioning and runs Open again, so another transition can
 * then be requested.
 */
#include "core/flow/transition_handler.h"

#include "platform/fields.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "platform/ui/ui.h"

#include <utility>

void TransitionHandler::Inspect(Fields& f) {
    f("transitionUi", transitionUi);
    f("circle", circle);
}

void TransitionHandler::OnCreate() {
    // An additive load brings a second handler: the newer one wins and takes the old overlay away.
    if (TransitionHandler* old = _instance.Get(); old && old != this) {
        // When both handlers sit on one object, destroying that object would take the new handler
        // with it, so only the old component goes.
        if (&old->gameObject() == &gameObject()) Destroy(old);
        else Destroy(&old->gameObject());
    }
    _instance = this;
    Open(kOpenDelay);
}

void TransitionHandler::SetCircleSize(float size) const {
    if (RectTransform* c = circle.Get()) c->SetSizeDelta({size, size});
}

void TransitionHandler::KillWipe() const {
    // Finds the tween by its target, so this works only because StartWipe tags each wipe with the
    // circle.
    if (RectTransform* c = circle.Get()) Tweens::Kill(c);
}

Tween TransitionHandler::StartWipe(GameObject& ui, RectTransform& c, float from, float to) {
    KillWipe();
    ui.SetActive(true);
    // Set before the tween starts, because Open delays its tween: the circle must already be at
    // kClosedSize during that wait.
    SetCircleSize(from);
    Ref<RectTransform> target = &c;
    return Tweens::To([target] { return target ? target->sizeDelta() : Vec2{}; },
                      [target](Vec2 v) {
                          if (target) target->SetSizeDelta(v);
                      },
                      Vec2{to, to}, kWipeTime)
        .SetEase(Ease::OutQuad)
        .SetTarget(&c)
        .SetOwner(this);
}

void TransitionHandler::Open(float delay) {
    GameObject* ui = transitionUi.Get();
    RectTransform* c = circle.Get();
    if (!ui || !c) {
        Log::Warning("TransitionHandler: {} is missing its overlay or circle; no wipe.", gameObject().name);
        // Without a circle nothing would ever hide the overlay, so it is hidden here.
        if (ui) ui->SetActive(false);
        return;
    }
    Ref<GameObject> overlay = ui;
    StartWipe(*ui, *c, kClosedSize, kOpenSize)
        .SetDelay(delay)
        .OnComplete([overlay] {
            if (overlay) overlay->SetActive(false);
        });
}

std::string TransitionHandler::Describe(std::string_view name, bool fromScene, int index) {
    std::string what = "\"" + std::string(name) + "\"";
    if (fromScene) what += " (build index " + std::to_string(index) + ")";
    return what;
}

bool TransitionHandler::LoadTarget() const {
    // A negative index means the scene has no known build index, and the name is used instead.
    if (_targetFromScene && _targetIndex >= 0) return Scenes::LoadScene(_targetIndex, LoadSceneMode::Single);
    return Scenes::LoadScene(_targetName, LoadSceneMode::Single);
}

// The target is kept in the handler (no new transition can replace it before the wipe has closed), so
// the wipe's completion holds no copies of it.
void TransitionHandler::Close(std::string_view name, bool fromScene, int index) {
    if (_transitioning) {
        Log::Info("TransitionHandler: a transition is already under way; ignoring the one to {}",
                  Describe(name, fromScene, index));
        return;
    }
    _transitioning = true;
    _targetName.assign(name);
    _targetFromScene = fromScene;
    _targetIndex = index;
    GameObject* ui = transitionUi.Get();
    RectTransform* c = circle.Get();
    if (!ui || !c) {
        Log::Warning("TransitionHandler: {} is missing its overlay or circle; loading {} without the wipe.",
                     gameObject().name, Describe(_targetName, _targetFromScene, _targetIndex));
        // The flag is cleared only on failure; after a successful request it keeps blocking
        // further transitions.
        if (!LoadTarget()) _transitioning = false;
        return;
    }
    StartWipe(*ui, *c, kOpenSize, kClosedSize).OnComplete([this] {
        if (LoadTarget()) return;
        // The scene could not be loaded: open again so the player is not left in the dark.
        Log::Warning("TransitionHandler: could not load {}; opening the wipe again",
                     Describe(_targetName, _targetFromScene, _targetIndex));
        _transitioning = false;
        Open(0.f);
    });
}

void TransitionHandler::PlayTransition(std::string_view sceneName) { Close(sceneName, false, -1); }

void TransitionHandler::PlayTransition(const Scene& scene) {
    Log::Info("playing transition");
    // A scene without a build index of its own is looked up by name; if that also gives a negative
    // index, LoadTarget loads by name.
    int index = scene.buildIndex() >= 0 ? scene.buildIndex() : Scenes::BuildIndexOf(scene.name());
    Close(scene.name(), true, index);
}
