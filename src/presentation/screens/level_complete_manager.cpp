/*
 * Runs the level-cleared panel as a chain of timed sequences: title and confetti, the main group,
 * the multiplier reward, then the continue button. Show cancels what is running, resets the layout
 * and starts the first; a finished sequence calls the method that builds the next. The component
 * owns the sequences, so CancelPresentation, reached from Show, Hide, disable and destroy, can
 * stop the chain midway. The button stays unusable until EnableInteraction; Continue then starts a
 * routine that waits out a fade or delay and has the game manager load the level.
 */
#include "presentation/screens/level_complete_manager.h"

#include "core/flow/game_manager.h"
#include "core/util/utils.h"
#include "platform/base/format.h"
#include "platform/log.h"
#include "platform/ui/ui.h"
#include "presentation/hud/ui_audio_manager.h"
#include "presentation/hud/ui_vfx_manager.h"

#include <algorithm>

namespace {
void SetGroup(CanvasGroup* g, float alpha, bool interactable, bool blocks) {
    if (!g) return;
    g->alpha = alpha;
    g->interactable = interactable;
    g->blocksRaycasts = blocks;
}
std::string Multiplier(float value) { return Utils::FormatMultiplier(value, 0.001f, false); }
void SetScale(Transform* t, float s) {
    if (t) t->SetLocalScale({s, s});
}
RectTransform* RectOf(Label* l) { return l ? UI::RectOf(l->gameObject()) : nullptr; }
Tween ScaleTo(Transform& t, float s, float duration, Ease::Type ease) {
    return Tweens::Scale(t, s, duration).SetEase(ease);
}
Tween AnchoredX(RectTransform* r, float x, float duration) {
    return Tweens::To([r] { return r->anchoredPosition().x; },
                      [r](float v) { r->SetAnchoredPosition({v, r->anchoredPosition().y}); }, x, duration)
        .SetTarget(r);
}
Tween Anchored(RectTransform* r, Vec2 p, float duration) {
    return Tweens::To([r] { return r->anchoredPosition(); }, [r](Vec2 v) { r->SetAnchoredPosition(v); }, p, duration)
        .SetTarget(r);
}
void PlaySound(const std::string& clip, float volume) {
    if (UIAudioManager* a = UIAudioManager::Instance()) a->PlaySound(clip, volume);
}
}  // namespace

void LevelCompleteManager::Inspect(Fields& f) {
    f("canvasGroup", canvasGroup);
    f("levelClearedParent", levelClearedParent);
    f("levelText", levelText);
    f("clearedText", clearedText);
    f("confettiParticles", confettiParticles);
    f("mainElementsCanvasGroup", mainElementsCanvasGroup);
    f("currentLevelNumberText", currentLevelNumberText);
    f("completeText", completeText);
    f("continueButton", continueButton);
    f("currentIncomeMultiplierText", currentIncomeMultiplierText);
    f("incomeMultiplierPanel", incomeMultiplierPanel);
    f("doubleIncomeHeaderTransform", doubleIncomeHeaderTransform);
    f("nextIncomeMultiplierText", nextIncomeMultiplierText);
    f("multiplierArrow", multiplierArrow);
    f("multiplierKnockSound", multiplierKnockSound);
    f("multiplierExpansionSound", multiplierExpansionSound);
    f("incomePanelDuration", incomePanelDuration);
    f("postCascadePause", postCascadePause);
    f("chargeShrinkScale", chargeShrinkScale);
    f("chargeShrinkDuration", chargeShrinkDuration);
    f("chargeHoldDuration", chargeHoldDuration);
    f("explosionExpandDuration", explosionExpandDuration);
    f("doubleHeaderDuration", doubleHeaderDuration);
    f("continueButtonDelay", continueButtonDelay);
    f("continueButtonDuration", continueButtonDuration);
    f("continueFadeDuration", continueFadeDuration);
}

bool LevelCompleteManager::HasMultiplierImpact() const { return nextIncomeMultiplierText && multiplierArrow; }

UIParticle* LevelCompleteManager::rewardEffect() const { return _rewardEffect.Get(); }

void LevelCompleteManager::OnCreate() {
    // Rest positions and colour are taken before any sequence moves or tints these objects; Reset
    // goes back to them on a repeated Show.
    if (RectTransform* title = levelClearedParent.Get()) _titleStartPosition = title->anchoredPosition();
    if (HasMultiplierImpact()) {
        if (RectTransform* r = RectOf(currentIncomeMultiplierText.Get())) _previousMultiplierPosition = r->anchoredPosition();
        if (RectTransform* r = RectOf(nextIncomeMultiplierText.Get())) _nextMultiplierPosition = r->anchoredPosition();
        if (Label* l = currentIncomeMultiplierText.Get()) _previousMultiplierColor = l->color();
    }
    _onContinue = {};
    if (Button* b = continueButton.Get()) _onContinue = b->onClick.Subscribe([this] { Continue(); });
    EnterHiddenState();
}

void LevelCompleteManager::OnDestroy() {
    CancelPresentation();
    _onContinue = {};
}

void LevelCompleteManager::EnterHiddenState() {
    SetGroup(canvasGroup.Get(), 0.f, false, false);
    SetGroup(mainElementsCanvasGroup.Get(), 0.f, false, false);
}

// Charge and merge are played without a parent, which gives the scene's own effects, so this
// switches the effect off rather than destroying it.
void LevelCompleteManager::StopRewardEffect() {
    if (UIParticle* fx = _rewardEffect.Get()) {
        fx->Stop();
        fx->gameObject().SetActive(false);
    }
    _rewardEffect = nullptr;
}

// Stops the owned sequences, the waiting continue routine, the reward effect, the fade and the
// confetti. Scales, positions and alphas stay where they were cut off, so a new presentation needs
// Reset afterwards. _continuePressed is left alone too; Show clears it.
void LevelCompleteManager::CancelPresentation() {
    Tweens::Kill(this);
    if (_continueRoutine) StopRoutine(_continueRoutine);
    _continueRoutine = {};
    StopRewardEffect();
    _panelFade.Kill();
    for (const Ref<UIParticle>& c : confettiParticles)
        if (UIParticle* p = c.Get()) p->Stop();
}

void LevelCompleteManager::Show(float beforeMultiplier, int currentLevelNumber) {
    _beforeMultiplier = beforeMultiplier;
    _continuePressed = false;
    // Activation comes first because StartLevelCleared gives up when the component is not live,
    // and cancelling comes before Reset so that no old tween can write over the reset values.
    gameObject().SetActive(true);
    CancelPresentation();
    if (Label* l = currentLevelNumberText.Get()) l->SetText(Format("LEVEL {0}", currentLevelNumber));
    Reset();
    SetGroup(mainElementsCanvasGroup.Get(), 0.f, false, false);
    StartLevelCleared();
}

void LevelCompleteManager::Reset() {
    if (RectTransform* title = levelClearedParent.Get()) title->SetAnchoredPosition(_titleStartPosition);
    for (Transform* t : {levelText.Get(), clearedText.Get(), completeText.Get(), incomeMultiplierPanel.Get(),
                         doubleIncomeHeaderTransform.Get()})
        SetScale(t, 0.f);
    if (Label* l = currentLevelNumberText.Get()) SetScale(&l->transform(), 0.f);
    if (Button* b = continueButton.Get()) {
        SetScale(&b->transform(), 0.f);
        b->SetInteractable(false);
    }
    Label* current = currentIncomeMultiplierText.Get();
    if (current) current->SetText(Multiplier(_beforeMultiplier));
    if (!HasMultiplierImpact()) return;
    if (RectTransform* r = RectOf(current)) {
        // The old value starts in the place the new one will take, at full size and in its own
        // colour; the knock later moves it to _previousMultiplierPosition.
        r->SetAnchoredPosition(_nextMultiplierPosition);
        SetScale(&r->transform(), 1.f);
        current->SetColor(_previousMultiplierColor);
    }
    Label* next = nextIncomeMultiplierText.Get();
    // HasMultiplierImpact has just shown that next and the arrow are set. A _beforeMultiplier of
    // 1.5 puts 3 in this label, which waits transparent, 480 units to the right of its rest
    // position.
    next->SetText(Multiplier(2.f * _beforeMultiplier));
    if (RectTransform* r = RectOf(next)) {
        r->SetAnchoredPosition(_nextMultiplierPosition + Vec2{IncomingMultiplierOffset, 0.f});
        SetScale(&r->transform(), 1.f);
    }
    Color c = next->color();
    c.a = 0.f;
    next->SetColor(c);
    SetScale(multiplierArrow.Get(), 0.f);
    // A presentation cut off in mid-spin leaves the arrow turned.
    multiplierArrow->SetLocalRotation(0.f);
}

void LevelCompleteManager::StartLevelCleared() {
    if (!Live()) return;
    // Visible and catching clicks, but not yet interactable.
    SetGroup(canvasGroup.Get(), 1.f, false, true);
    Sequence s = Tweens::NewSequence().SetOwner(this);
    s.InsertCallback(0.f, [this] {
        if (!Live()) return;
        if (UIAudioManager* a = UIAudioManager::Instance()) a->PlayConfetti();
        for (const Ref<UIParticle>& c : confettiParticles)
            if (UIParticle* p = c.Get()) p->Play();
    });
    if (Transform* t = levelText.Get()) s.Insert(0.f, ScaleTo(*t, 1.f, 1.f, Ease::OutElastic));
    if (Transform* t = clearedText.Get()) s.Insert(0.25f, ScaleTo(*t, 1.f, 1.f, Ease::OutElastic));
    // An empty tween from 1.25 to 1.35 s fixes the length, so the next stage starts at 1.35 s even
    // when a text is not set.
    s.Insert(1.25f, Tweens::DelayedCall(0.1f, [] {}));
    s.AppendCallback([this] { StartMainGroup(); });
}

void LevelCompleteManager::StartMainGroup() {
    if (!Live()) return;
    Sequence s = Tweens::NewSequence().SetOwner(this);
    if (RectTransform* title = levelClearedParent.Get()) {
        if (RectTransform* parent = title->parentRect()) {
            const Rect bounds = UI::CalculateRelativeRectTransformBounds(parent->transform(), title->transform());
            // Moves the title by the distance from its left edge to 32 units past the parent's
            // right edge. With an anchored x of 0, a parent xMax of 540 and a bounds xMin of -200,
            // x is 0 + 540 + 200 + 32 = 772, which takes the left edge to 572.
            const float x = title->anchoredPosition().x + parent->rect().xMax() - bounds.xMin() + TitleExitMargin;
            s.Insert(0.f, AnchoredX(title, x, 0.5f).SetEase(Ease::InBack));
        }
    }
    s.Insert(0.5f, Tweens::DelayedCall(0.2f, [] {}));
    if (CanvasGroup* g = mainElementsCanvasGroup.Get())
        s.Insert(0.5f, Tweens::To([g] { return g->alpha; }, [g](float a) { g->alpha = a; }, 1.f, 0.2f).SetTarget(g));
    if (Label* l = currentLevelNumberText.Get()) s.Insert(0.5f, Tweens::Scale(l->transform(), 1.f, 0.2f));
    if (Transform* t = completeText.Get()) s.Insert(0.5f, Tweens::Scale(*t, 1.f, 0.2f));
    s.AppendCallback([this] { StartReward(); });
}

// Builds the reward on one clock. With the default durations t is 0.5 + 0.3 = 0.8 s and the charge
// cue is 0.8 + 0.3 + 1 = 2.1 s. The header, if set, is full size at 2.6 s, and after the 0.2 s
// delay and 0.3 s of button growth input opens at 3.1 s.
void LevelCompleteManager::StartReward() {
    if (!Live()) return;
    Sequence s = Tweens::NewSequence().SetOwner(this);
    if (Transform* p = incomeMultiplierPanel.Get())
        s.Insert(0.f, ScaleTo(*p, 1.f, incomePanelDuration, Ease::OutBack));
    const float t = incomePanelDuration + postCascadePause;
    s.Insert(0.f, Tweens::DelayedCall(t, [] {}));
    const float cue = HasMultiplierImpact() ? AddImpactVariant(s, t) : AddChargeVariant(s, t);
    if (Transform* h = doubleIncomeHeaderTransform.Get())
        s.Insert(cue, ScaleTo(*h, 1.f, doubleHeaderDuration, Ease::OutBack));
    // Appended steps start after the last inserted one ends, so a longer variant pushes the button
    // back: by default the impact variant's growth ends at 0.8 + 1.96 + 1.125 = 3.885 s, and input
    // opens at 4.385 s.
    s.AppendInterval(continueButtonDelay);
    if (Button* b = continueButton.Get()) s.Append(Tweens::Scale(b->transform(), 1.f, continueButtonDuration));
    else s.AppendInterval(continueButtonDuration);
    s.AppendCallback([this] { EnableInteraction(); });
}

float LevelCompleteManager::AddChargeVariant(Sequence& s, float t) {
    s.InsertCallback(t, [this] {
        if (!Live()) return;
        if (UIVFXManager* vfx = UIVFXManager::Instance()) _rewardEffect = vfx->PlayCharge(nullptr, 1.f, 1.f);
        if (UIAudioManager* a = UIAudioManager::Instance()) a->PlayCharge();
    });
    Transform* panel = incomeMultiplierPanel.Get();
    if (panel) s.Insert(t, ScaleTo(*panel, chargeShrinkScale, chargeShrinkDuration, Ease::InSine));
    const float cue = t + chargeShrinkDuration + chargeHoldDuration;
    s.Insert(t, Tweens::DelayedCall(chargeShrinkDuration + chargeHoldDuration, [] {}));
    s.InsertCallback(cue, [this] {
        if (!Live()) return;
        // The charge has to be stopped before _rewardEffect is overwritten, or nothing here could
        // stop it any more.
        StopRewardEffect();
        if (UIVFXManager* vfx = UIVFXManager::Instance()) _rewardEffect = vfx->PlayMerge(nullptr, 1.f, 1.f);
        if (UIAudioManager* a = UIAudioManager::Instance()) a->PlayMerge();
        // This variant reuses the one label: with 1.5 before, it turns to 3 at the burst.
        if (Label* l = currentIncomeMultiplierText.Get()) l->SetText(Multiplier(2.f * _beforeMultiplier));
    });
    if (panel) s.Insert(cue, ScaleTo(*panel, 1.f, explosionExpandDuration, Ease::OutElastic));
    return cue;
}

float LevelCompleteManager::AddImpactVariant(Sequence& s, float t) {
    Label* current = currentIncomeMultiplierText.Get();
    Label* next = nextIncomeMultiplierText.Get();
    RectTransform* currentRect = RectOf(current);
    RectTransform* nextRect = RectOf(next);
    Transform* arrow = multiplierArrow.Get();
    // Half the summed widths is the distance between centres at which two centred labels touch:
    // widths of 120 and 160 give 140, so the slide ends as the edges meet and the knock starts
    // there. The widths are right only because Reset has already set both texts.
    const float w = (current ? current->preferredWidth() : 0.f) + next->preferredWidth();
    s.Insert(t, Tweens::To([next] { return next->color().a; },
                           [next](float a) {
                               Color c = next->color();
                               c.a = a;
                               next->SetColor(c);
                           },
                           1.f, 0.18f)
                    .SetTarget(next));
    if (nextRect) {
        s.Insert(t, AnchoredX(nextRect, _nextMultiplierPosition.x + w / 2.f, 0.55f).SetEase(Ease::InCubic));
        s.Insert(t + 0.55f, Anchored(nextRect, _nextMultiplierPosition, 0.65f).SetEase(Ease::OutElastic, 1.f, 0.35f));
    }
    s.InsertCallback(t + 0.55f, [this] {
        if (Live()) PlaySound(multiplierKnockSound, 0.9f);
    });
    if (currentRect) {
        s.Insert(t + 0.55f, Anchored(currentRect, _previousMultiplierPosition, 0.5f).SetEase(Ease::OutBack, 1.8f));
        s.Insert(t + 0.55f, Tweens::Scale(currentRect->transform(), PreviousMultiplierScale, 0.5f));
        s.Insert(t + 0.55f, Tweens::To([current] { return current->color(); }, [current](Color c) { current->SetColor(c); },
                                       Color{0.6f, 0.66f, 0.74f, 1.f}, 0.5f)
                                .SetTarget(current));
    }
    // Starts after the new value has settled, at t + 0.55 + 0.65 = t + 1.2.
    s.Insert(t + 1.38f, ScaleTo(*arrow, 1.f, 0.25f, Ease::OutBack));
    s.Insert(t + 1.38f, Tweens::LocalRotate(*arrow, -360.f, 0.4f, RotateMode::Beyond360).SetEase(Ease::OutCubic));
    const float cue = t + 1.96f;
    s.InsertCallback(cue, [this] {
        if (Live()) PlaySound(multiplierExpansionSound, 1.f);
    });
    if (nextRect)
        s.Insert(cue, ScaleTo(nextRect->transform(), UpgradedMultiplierScale, 1.125f, Ease::InOutSine));
    return cue;
}

void LevelCompleteManager::EnableInteraction() {
    if (!Live()) return;
    // Passes the group's own alpha back, so only the input flags change.
    SetGroup(canvasGroup.Get(), canvasGroup ? canvasGroup->alpha : 1.f, true, true);
    if (CanvasGroup* m = mainElementsCanvasGroup.Get()) {
        m->interactable = true;
        m->blocksRaycasts = true;
    }
    if (Button* b = continueButton.Get()) b->SetInteractable(true);
}

void LevelCompleteManager::Hide() {
    CancelPresentation();
    EnterHiddenState();
}

void LevelCompleteManager::Continue() {
    if (_continuePressed) return;
    // Set before the routine starts, so a second click does nothing until Show, or the fallback at
    // the end of ContinueRoutine, clears it.
    _continuePressed = true;
    _continueRoutine = StartRoutine(ContinueRoutine());
}

Routine LevelCompleteManager::ContinueRoutine() {
    if (Button* b = continueButton.Get()) b->SetInteractable(false);
    if (CanvasGroup* m = mainElementsCanvasGroup.Get()) m->interactable = false;
    CanvasGroup* panel = canvasGroup.Get();
    const float alphaBefore = panel ? panel->alpha : 1.f;
    if (continueFadeDuration > 0.f && panel) {
        panel->interactable = false;
        // Cleared before the fade is made; a true left from an earlier fade would end the wait at
        // once.
        _fadeDone = false;
        // Runs on unscaled time, so a time scale of zero cannot hold up the fade and the wait that
        // depends on it.
        _panelFade = Tweens::Value(panel->alpha, 0.f, continueFadeDuration, [panel](float a) { panel->alpha = a; })
                         .SetEase(Ease::InOutSine)
                         .SetUpdate(UpdateMode::Unscaled)
                         .SetOwner(this)
                         .OnComplete([this] { _fadeDone = true; });
        co_await wait::until{[this] { return _fadeDone; }};
    } else {
        co_await wait::seconds{ContinueTransitionDelay};
    }
    // Dropped before LoadLevel: if that disables this panel, CancelPresentation must not find a
    // handle to the routine that is still running.
    _continueRoutine = {};
    GameManager* gm = GameManager::instance();
    if (!gm) gm = FindObjectOfType<GameManager>();
    if (gm) {
        gm->LoadLevel();
        co_return;
    }
    // Without a round manager nothing can load the next map: give the player the panel back
    // rather than leave a faded, dead screen.
    Log::Warning("LevelCompleteManager: no round manager in the scene; the continue button stays usable");
    _continuePressed = false;
    // A finished fade left the alpha at 0, so the value from before it is needed to make the panel
    // visible again.
    SetGroup(panel, alphaBefore, true, true);
    if (CanvasGroup* m = mainElementsCanvasGroup.Get()) m->interactable = true;
    if (Button* b = continueButton.Get()) b->SetInteractable(true);
}
