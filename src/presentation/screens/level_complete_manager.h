#pragma once
// The level-cleared panel shown after a won map, with the continue button that goes on to the
// next map. Today it fades in with its level label; the title, confetti and income-multiplier
// animations join it with the rest of the end-of-round screens.
#include "platform/fields.h"
#include "platform/object.h"

class Button;
class CanvasGroup;
class Label;

class LevelCompleteManager final : public Component {
public:
    static constexpr float ContinueTransitionDelay = 1.f;

    Ref<CanvasGroup> canvasGroup;
    Ref<CanvasGroup> mainElementsCanvasGroup;
    Ref<Label> currentLevelNumberText;
    Ref<Button> continueButton;
    float continueFadeDuration = 0.f;
    float showFadeDuration = 0.3f;

    void Show(float beforeMultiplier, int currentLevelNumber);
    void Hide();
    // The continue button's step: runs once per Show.
    void Continue();

    float beforeMultiplier() const { return _beforeMultiplier; }
    bool continuePressed() const { return _continuePressed; }
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnDisable() override { CancelPresentation(); }
    void OnDestroy() override { CancelPresentation(); }

private:
    void EnterHiddenState();
    void CancelPresentation();
    Routine ContinueRoutine();

    float _beforeMultiplier = 0.f;
    bool _continuePressed = false;
    bool _fadeDone = false;
    RoutineHandle _continueRoutine;
    Subscription _onContinue;
};
