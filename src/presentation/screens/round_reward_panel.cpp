/*
 * Fills the reward texts and titles and plays a reveal in which each assigned coin image flies,
 * grows and turns into its place. The sequence is built once on creation from the pose the images
 * have in the layout, then restarted on each enable, paused on disable and killed on destroy. Show
 * writes the content first and activates the object last, so the panel opens with its texts
 * already set.
 */
#include "presentation/screens/round_reward_panel.h"

#include "platform/ui/ui.h"

void RoundRewardPanel::FlyingCoin::Inspect(Fields& f) {
    f("target", target);
    f("launchOffset", launchOffset);
    f("launchRotation", launchRotation);
}

void RoundRewardPanel::Inspect(Fields& f) {
    f("amountText", amountText);
    f("multiplierText", multiplierText);
    f("bountyTitle", bountyTitle);
    f("newRecordTitle", newRecordTitle);
    f("highScoreIndicator", highScoreIndicator);
    f("flyingCoins", flyingCoins);
}

void RoundRewardPanel::OnCreate() { BuildReveal(); }

void RoundRewardPanel::BuildReveal() {
    _reveal = Tweens::NewSequence();
    for (size_t i = 0; i < flyingCoins.size(); ++i) {
        RectTransform* rect = flyingCoins[i].target.Get();
        if (!rect) continue;  // its slot stays empty
        // The delay follows the list index: coin 2 starts at 0.24 s and lands at 0.94 s.
        const float at = RevealStagger * static_cast<float>(i);
        // The pose read here is where the tweens end, so this must run while the images rest in
        // their layout places; during a reveal it would record a displaced pose as home.
        const Vec2 home = rect->anchoredPosition();
        const Vec2 scale = rect->transform().localScale();
        const float angle = rect->transform().localRotation();
        _reveal.Insert(at, Tweens::To([rect] { return rect->anchoredPosition(); },
                                      [rect](Vec2 p) { rect->SetAnchoredPosition(p); }, home, RevealDuration)
                               .From(home + flyingCoins[i].launchOffset)
                               .SetTarget(rect)
                               .SetEase(Ease::OutCubic));
        _reveal.Insert(at, Tweens::Scale(rect->transform(), scale, RevealDuration)
                               .From(scale * RevealStartScale)
                               .SetEase(Ease::OutCubic));
        _reveal.Insert(at, Tweens::LocalRotate(rect->transform(), angle, RevealDuration)
                               .From(angle + flyingCoins[i].launchRotation)
                               .SetEase(Ease::OutCubic));
    }
    // Without auto-kill off, the finished sequence could not be restarted on the next enable.
    _reveal.SetUpdate(UpdateMode::Unscaled).SetAutoKill(false).SetOwner(this);
    _reveal.Pause();
}

void RoundRewardPanel::OnEnable() { _reveal.Restart(); }
void RoundRewardPanel::OnDisable() { _reveal.Pause(); }
void RoundRewardPanel::OnDestroy() { _reveal.Kill(); }

void RoundRewardPanel::Show(const std::string& amount, const std::string& multiplier) {
    if (Label* l = amountText.Get()) l->SetText(amount);
    if (Label* l = multiplierText.Get()) l->SetText(multiplier);
    GameObject* indicator = highScoreIndicator.Get();
    // A missing indicator counts as no record, so the bounty title shows. The two titles always
    // get opposite states.
    const bool newRecord = indicator && indicator->activeSelf();
    if (GameObject* t = newRecordTitle.Get()) t->SetActive(newRecord);
    if (GameObject* t = bountyTitle.Get()) t->SetActive(!newRecord);
    gameObject().SetActive(true);
}
