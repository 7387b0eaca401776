#include "presentation/screens/level_complete_manager.h"

#include "core/flow/game_manager.h"
#include "platform/base/format.h"
#include "platform/routine.h"
#include "platform/tween.h"
#include "platform/ui/ui.h"

namespace {
void SetGroup(CanvasGroup* g, float alpha, bool interactable, bool blocks) {
    if (!g) return;
    g->alpha = alpha;
    g->interactable = interactable;
    g->blocksRaycasts = blocks;
}
}  // namespace

void LevelCompleteManager::Inspect(Fields& f) {
    f("canvasGroup", canvasGroup);
    f("mainElementsCanvasGroup", mainElementsCanvasGroup);
    f("currentLevelNumberText", currentLevelNumberText);
    f("continueButton", continueButton);
    f("continueFadeDuration", continueFadeDuration);
    f("showFadeDuration", showFadeDuration);
}

void LevelCompleteManager::OnCreate() {
    if (Button* b = continueButton.Get()) _onContinue = b->onClick.Subscribe([this] { Continue(); });
    EnterHiddenState();
}

void LevelCompleteManager::EnterHiddenState() {
    SetGroup(canvasGroup.Get(), 0.f, false, false);
    SetGroup(mainElementsCanvasGroup.Get(), 0.f, false, false);
}

void LevelCompleteManager::CancelPresentation() {
    Tweens::Kill(this);
    if (_continueRoutine) StopRoutine(_continueRoutine);
    _continueRoutine = {};
}

void LevelCompleteManager::Show(float beforeMultiplier, int currentLevelNumber) {
    _beforeMultiplier = beforeMultiplier;
    _continuePressed = false;
    gameObject().SetActive(true);
    CancelPresentation();
    if (Label* l = currentLevelNumberText.Get()) l->SetText(Format("LEVEL {0}", currentLevelNumber));
    if (Button* b = continueButton.Get()) b->SetInteractable(false);
    EnterHiddenState();

    CanvasGroup* panel = canvasGroup.Get();
    CanvasGroup* main = mainElementsCanvasGroup.Get();
    auto enable = [this] {
        if (!isActiveAndEnabled()) return;
        SetGroup(canvasGroup.Get(), 1.f, true, true);
        SetGroup(mainElementsCanvasGroup.Get(), 1.f, true, true);
        if (Button* b = continueButton.Get()) b->SetInteractable(true);
    };
    if (!panel && !main) {
        enable();
        return;
    }
    Tweens::Value(0.f, 1.f, showFadeDuration, [panel, main](float a) {
        if (panel) panel->alpha = a;
        if (main) main->alpha = a;
    })
        .SetOwner(this)
        .OnComplete(enable);
}

void LevelCompleteManager::Hide() {
    CancelPresentation();
    EnterHiddenState();
}

void LevelCompleteManager::Continue() {
    if (_continuePressed) return;
    _continuePressed = true;
    _continueRoutine = StartRoutine(ContinueRoutine());
}

Routine LevelCompleteManager::ContinueRoutine() {
    if (Button* b = continueButton.Get()) b->SetInteractable(false);
    if (CanvasGroup* m = mainElementsCanvasGroup.Get()) m->interactable = false;
    if (continueFadeDuration > 0.f) {
        CanvasGroup* panel = canvasGroup.Get();
        if (panel) {
            panel->interactable = false;
            _fadeDone = false;
            Tweens::Value(panel->alpha, 0.f, continueFadeDuration, [panel](float a) { panel->alpha = a; })
                .SetEase(Ease::InOutSine)
                .SetUpdate(UpdateMode::Unscaled)
                .SetOwner(this)
                .OnComplete([this] { _fadeDone = true; });
            co_await wait::until{[this] { return _fadeDone; }};
        }
    } else {
        co_await wait::seconds{ContinueTransitionDelay};
    }
    _continueRoutine = {};
    GameManager* gm = GameManager::instance();
    if (!gm) gm = FindObjectOfType<GameManager>();
    if (gm) gm->LoadLevel();
}
