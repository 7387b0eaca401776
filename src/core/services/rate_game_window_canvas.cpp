/*
 * Opens and closes the rating question by fading a CanvasGroup. The game's trigger event leads to
 * OnTriggered, which consults the save before it calls Toggle(true), and both buttons go through
 * Toggle(false). The subscriptions are made in OnEnable and dropped in OnDisable.
 */
#include "core/services/rate_game_window_canvas.h"

#include "core/flow/game_manager.h"
#include "core/save/persistent_data_manager.h"
#include "platform/fields.h"
#include "platform/rating.h"
#include "platform/ui/ui.h"

void RateGameWindowCanvas::Inspect(Fields& f) {
    f("canvasGroup", canvasGroup);
    f("yesButton", yesButton);
    f("noButton", noButton);
}

void RateGameWindowCanvas::OnCreate() {
    // Hidden through the group rather than by disabling the object, which would drop the trigger
    // subscription.
    if (CanvasGroup* g = canvasGroup.Get()) {
        g->alpha = 0.f;
        g->interactable = false;
        g->blocksRaycasts = false;
    }
}

void RateGameWindowCanvas::OnEnable() {
    _trigger = GameManager::onTriggeredShowRateGameWindowCanvas().Subscribe([this] { OnTriggered(); });
    if (Button* b = yesButton.Get()) _yes = b->onClick.Subscribe([this] { OnYes(); });
    if (Button* b = noButton.Get()) _no = b->onClick.Subscribe([this] { OnNo(); });
}

void RateGameWindowCanvas::OnDisable() {
    _trigger = {};
    _yes = {};
    _no = {};
}

void RateGameWindowCanvas::OnDestroy() { _fade.Kill(); }

void RateGameWindowCanvas::OnTriggered() {
    PersistentDataManager* save = PersistentDataManager::Instance();
    if (!save || save->persistentData.hasShownRatePrompt) return;
    Toggle(true);
}

void RateGameWindowCanvas::Toggle(bool on) {
    // Ends a fade still running, so two tweens do not drive the same alpha. The new one reads its
    // start from the group: closing at alpha 0.6 fades from 0.6 to 0.
    _fade.Kill();
    CanvasGroup* g = canvasGroup.Get();
    if (g) {
        // Input switches at once, without waiting for the fade to end.
        g->interactable = on;
        g->blocksRaycasts = on;
        Ref<CanvasGroup> ref = g;
        _fade = Tweens::To([ref] { return ref ? ref->alpha : 0.f; }, [ref](float a) { if (ref) ref->alpha = a; },
                           on ? 1.f : 0.f, FadeDuration)
                    .SetUpdate(UpdateMode::Unscaled)
                    .SetOwner(&gameObject());
    }
    if (on) {
        // Recorded before the player answers: closing the game with the window open still counts.
        if (PersistentDataManager* save = PersistentDataManager::Instance()) {
            save->persistentData.hasShownRatePrompt = true;
            save->Save();
        }
    }
}

void RateGameWindowCanvas::OnYes() {
    Toggle(false);
    Rating::Get().RequestReview();
}

void RateGameWindowCanvas::OnNo() { Toggle(false); }
