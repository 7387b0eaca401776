#pragma once
// The level-cleared panel shown after a won map: the title with confetti, the main group, and the
// income multiplier doubling (a charge that bursts, or, with a next label and an arrow, the new
// value knocking the old one aside), then one continue button that goes on to the next map.
#include "platform/base/maths.h"
#include "platform/fields.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/tween.h"

#include <string>
#include <vector>

class Button;
class CanvasGroup;
class Label;
class RectTransform;
class UIParticle;

class LevelCompleteManager final : public Component {
public:
    static constexpr float ContinueTransitionDelay = 1.f;
    static constexpr float IncomingMultiplierOffset = 480.f;
    static constexpr float PreviousMultiplierScale = 0.7f;
    static constexpr float UpgradedMultiplierScale = 1.25f;
    // How far past its parent's right edge the title group slides out.
    static constexpr float TitleExitMargin = 32.f;

    Ref<CanvasGroup> canvasGroup;
    Ref<RectTransform> levelClearedParent;
    Ref<Transform> levelText;
    Ref<Transform> clearedText;
    std::vector<Ref<UIParticle>> confettiParticles;
    Ref<CanvasGroup> mainElementsCanvasGroup;
    Ref<Label> currentLevelNumberText;
    Ref<Transform> completeText;
    Ref<Button> continueButton;
    Ref<Label> currentIncomeMultiplierText;
    Ref<Transform> incomeMultiplierPanel;
    Ref<Transform> doubleIncomeHeaderTransform;
    Ref<Label> nextIncomeMultiplierText;
    Ref<Transform> multiplierArrow;
    std::string multiplierKnockSound;
    std::string multiplierExpansionSound;

    float incomePanelDuration = 0.5f;
    float postCascadePause = 0.3f;
    float chargeShrinkScale = 0.8f;
    float chargeShrinkDuration = 0.3f;
    float chargeHoldDuration = 1.f;
    float explosionExpandDuration = 0.4f;
    float doubleHeaderDuration = 0.5f;
    float continueButtonDelay = 0.2f;
    float continueButtonDuration = 0.3f;
    float continueFadeDuration = 0.f;

    // Both the next label and the arrow are set: the impact variant, else the charge variant.
    bool HasMultiplierImpact() const;

    void Show(float beforeMultiplier, int currentLevelNumber);
    void Hide();
    // The continue button's step: runs once per Show.
    void Continue();

    float beforeMultiplier() const { return _beforeMultiplier; }
    bool continuePressed() const { return _continuePressed; }
    UIParticle* rewardEffect() const;
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnDisable() override { CancelPresentation(); }
    void OnDestroy() override;

private:
    void EnterHiddenState();
    void CancelPresentation();
    void Reset();
    bool Live() const { return isActiveAndEnabled(); }
    void StartLevelCleared();
    void StartMainGroup();
    void StartReward();
    // Adds the variant from `t` on; returns the cue at which the header scales in.
    float AddChargeVariant(Sequence& s, float t);
    float AddImpactVariant(Sequence& s, float t);
    void EnableInteraction();
    void StopRewardEffect();
    Routine ContinueRoutine();

    Vec2 _titleStartPosition;
    Vec2 _previousMultiplierPosition;
    Vec2 _nextMultiplierPosition;
    Color _previousMultiplierColor = Color::White();
    float _beforeMultiplier = 0.f;
    bool _continuePressed = false;
    bool _fadeDone = false;
    RoutineHandle _continueRoutine;
    Ref<UIParticle> _rewardEffect;
    Tween _panelFade;
    Subscription _onContinue;
};
