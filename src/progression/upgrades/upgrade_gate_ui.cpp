/*
 * Shows the gate of one purchase item's upgrade as a panel that is cooling down, ready to claim or
 * hidden. Refresh reads the state from UpgradeGate and calls SetState when the panel no longer
 * matches it. While a timer runs, a routine updates the slider and labels frame by frame and
 * refreshes once the time is up. Gate changes arrive through onChanged between OnEnable and
 * OnDisable. Each tween is owned by the object it animates, so killing by that object stops the
 * old animation before another starts.
 */
#include "progression/upgrades/upgrade_gate_ui.h"

#include "platform/base/clock.h"
#include "platform/tween.h"
#include "platform/ui/ui.h"
#include "progression/upgrades/upgrade.h"
#include "progression/upgrades/upgrade_purchase_item.h"

#include <cmath>
#include <fmt/format.h>

void UpgradeGateUI::Inspect(Fields& f) {
    f("shopItem", shopItem);
    f("upgradeSlider", upgradeSlider);
    f("fillImg", fillImg);
    f("claimBtn", claimBtn);
    f("skipBtn", skipBtn);
    f("panelCanvasGroup", panelCanvasGroup);
    f("timerTxt", timerTxt);
    f("skipCostTxt", skipCostTxt);
    f("paidGroup", paidGroup);
    f("freeTxt", freeTxt);
    f("descTxt", descTxt);
    f("showTime", showTime);
    f("hideTime", hideTime);
}

::Upgrade* UpgradeGateUI::Upgrade() const {
    const UpgradePurchaseItem* item = shopItem.Get();
    return item ? item->GetUpgrade() : nullptr;
}

GameObject* UpgradeGateUI::Panel() const {
    CanvasGroup* g = panelCanvasGroup.Get();
    return g ? &g->gameObject() : nullptr;
}

void UpgradeGateUI::OnEnable() {
    _changed = UpgradeGate::onChanged().Subscribe([this](const std::string& saveName) { OnGateChanged(saveName); });
    // The first enable leaves the panel to OnStart; later ones rebuild at once what OnDisable
    // stopped.
    if (initialised) Refresh(true);
}

void UpgradeGateUI::OnStart() { Refresh(true); }

void UpgradeGateUI::OnDisable() {
    _changed = {};
    StopCountdown();
    KillTweens();
    // With visible reset, the next Refresh finds a gated panel out of step and builds it again,
    // countdown included.
    visible = false;
}

void UpgradeGateUI::OnGateChanged(const std::string& saveName) {
    const ::Upgrade* u = Upgrade();
    // The event is raised for whichever upgrade changed, so others are filtered out by saveName.
    if (u && u->saveName == saveName) Refresh(false);
}

void UpgradeGateUI::StopCountdown() {
    if (tick) StopRoutine(tick);
    tick = {};
}

void UpgradeGateUI::KillTweens() {
    if (GameObject* p = Panel()) Tweens::Kill(p);
    if (Image* b = claimBtn.Get()) Tweens::Kill(&b->gameObject());
    if (Image* b = skipBtn.Get()) Tweens::Kill(&b->gameObject());
}

UpgradeGateUI::GateState UpgradeGateUI::GetGateState() const {
    const ::Upgrade* u = Upgrade();
    // An item without an upgrade counts as claimed, which hides the panel.
    if (!u || !UpgradeGate::IsGated(*u)) return GateState::Claimed;
    if (UpgradeGate::HasPending(*u) && UpgradeGate::Remaining(*u).count() == 0) return GateState::Ready;
    return GateState::Cooldown;
}

void UpgradeGateUI::Refresh(bool instant) {
    const GateState next = GetGateState();
    const GameObject* panel = Panel();
    // Claimed is checked against the panel object itself, because visible turns false when hiding
    // begins while the object stays active until the fade ends.
    const bool agrees = next == GateState::Claimed ? !(panel && panel->activeSelf()) : visible;
    if (initialised && next == state && agrees) {
        UpdateCountdown();
        return;
    }
    SetState(next, instant);
}

void UpgradeGateUI::SetState(GateState next, bool instant) {
    // Set before UpdateCountdown runs below, which returns early unless the state is Cooldown.
    state = next;
    initialised = true;
    if (next == GateState::Claimed) {
        StopCountdown();
        Hide(instant);
        return;
    }
    const bool ready = next == GateState::Ready;
    if (Image* b = claimBtn.Get()) b->gameObject().SetActive(ready);
    if (Image* b = skipBtn.Get()) b->gameObject().SetActive(!ready);
    if (Image* fill = fillImg.Get())
        if (Image* shown = ready ? claimBtn.Get() : skipBtn.Get()) fill->SetColor(shown->color());
    if (ready)
        if (Slider* s = upgradeSlider.Get()) s->SetValueWithoutNotify(1.f);
    if (Label* d = descTxt.Get()) {
        const ::Upgrade* u = Upgrade();
        d->SetText(ready ? "Ready!" : (u && UpgradeGate::HasPending(*u)) ? "Upgrading..." : "Cooling down...");
    }
    if (!visible) {
        Show(instant);
        if (ready) {
            StopCountdown();
            return;
        }
    } else if (ready) {
        if (Image* b = claimBtn.Get()) {
            Transform& t = b->transform();
            Tweens::Kill(&b->gameObject());
            // The pulse starts from full size; restarting on a half-grown button would make it
            // swing between the wrong scales. It loops without end until its tweens are killed.
            t.SetLocalScale({1.f, 1.f});
            Tweens::Scale(t, PulseScale, PulseTime)
                .SetEase(Ease::Type::InOutSine)
                .SetLoops(-1, LoopType::Yoyo)
                .SetOwner(&b->gameObject());
        }
        StopCountdown();
        return;
    }
    // Remaining is never negative, so -1 matches no real second and forces the labels to be
    // written.
    shownSecond = -1;
    UpdateCountdown();
    StopCountdown();
    if (gameObject().activeInHierarchy() && isActiveAndEnabled()) tick = StartRoutine(Countdown());
}

Routine UpgradeGateUI::Countdown() {
    for (;;) {
        const ::Upgrade* u = Upgrade();
        if (!u || UpgradeGate::Remaining(*u).count() <= 0) break;
        UpdateCountdown();
        co_await wait::frames{1};
    }
    // The handle is dropped first: Refresh can reach StopCountdown, which would otherwise stop the
    // very routine that is running this line.
    tick = {};
    Refresh(false);
}

void UpgradeGateUI::UpdateCountdown() {
    if (state != GateState::Cooldown) return;
    const ::Upgrade* u = Upgrade();
    if (!u) return;
    const TimeSpan remaining = UpgradeGate::Remaining(*u);
    const double r = static_cast<double>(remaining.count()) / static_cast<double>(Clock::TicksPerSecond);
    const double d = static_cast<double>(UpgradeGate::Duration(*u).count()) / static_cast<double>(Clock::TicksPerSecond);
    // The bar fills as time passes: 90 of 300 seconds left gives 1 - 0.3 = 0.7. A gate of zero
    // length shows full instead of dividing by zero.
    if (Slider* s = upgradeSlider.Get()) s->SetValueWithoutNotify(d == 0.0 ? 1.f : static_cast<float>(1.0 - r / d));
    const int64_t second = static_cast<int64_t>(std::ceil(r));
    // The slider moves on each call, but the texts and the skip price are redone only when the
    // rounded-up second changes.
    if (second == shownSecond) return;
    shownSecond = second;
    if (Label* t = timerTxt.Get()) t->SetText(FormatTime(remaining));
    const int cost = UpgradeGate::SkipGemCost(*u);
    if (Label* c = skipCostTxt.Get()) c->SetText(std::to_string(cost));
    if (GameObject* g = paidGroup.Get()) g->SetActive(cost > 0);
    if (Label* free = freeTxt.Get()) free->gameObject().SetActive(cost == 0);
}

std::string UpgradeGateUI::FormatTime(TimeSpan t) {
    const int64_t ticks = std::max<int64_t>(0, t.count());
    const int64_t totalSeconds = ticks / Clock::TicksPerSecond;
    const int64_t hours = totalSeconds / 3600;
    const int64_t minutes = totalSeconds / 60 % 60;
    const int64_t seconds = totalSeconds % 60;
    // Seconds are dropped from an hour on: 3725 seconds give 1 hour and 62 % 60 = 2 minutes, "1h
    // 02m".
    if (hours >= 1) return fmt::format("{}h {:02}m", hours, minutes);
    return fmt::format("{:02}:{:02}", minutes, seconds);
}

void UpgradeGateUI::Show(bool instant) {
    // Set even when there is no panel, so Refresh doesn't take a missing panel for one that still
    // has to be shown.
    visible = true;
    GameObject* panel = Panel();
    if (!panel) return;
    CanvasGroup* g = panelCanvasGroup.Get();
    panel->SetActive(true);
    // A hide may still be running, and its completion would switch off the panel just opened.
    Tweens::Kill(panel);
    g->interactable = true;
    g->blocksRaycasts = true;
    Transform& t = panel->transform();
    if (instant) {
        g->alpha = 1.f;
        t.SetLocalScale({1.f, 1.f});
        return;
    }
    // The tween can outlive the group, so it holds a Ref and checks it at each step.
    Ref<CanvasGroup> ref = g;
    g->alpha = 0.f;
    Tweens::To([ref] { return ref ? ref->alpha : 0.f; }, [ref](float a) { if (ref) ref->alpha = a; }, 1.f, ShowFadeTime)
        .SetOwner(panel);
    t.SetLocalScale({ShowStartScale, ShowStartScale});
    Tweens::Scale(t, 1.f, showTime).SetEase(Ease::Type::OutBack).SetOwner(panel);
}

void UpgradeGateUI::Hide(bool instant) {
    GameObject* panel = Panel();
    if (!visible && (!panel || !panel->activeSelf())) return;
    visible = false;
    if (!panel) return;
    CanvasGroup* g = panelCanvasGroup.Get();
    Tweens::Kill(panel);
    // Input is cut when the fade begins, so a button on its way out can't be pressed.
    g->interactable = false;
    g->blocksRaycasts = false;
    if (instant) {
        panel->SetActive(false);
        if (Image* b = claimBtn.Get()) Tweens::Kill(&b->gameObject());
        if (Image* b = skipBtn.Get()) Tweens::Kill(&b->gameObject());
        return;
    }
    Ref<CanvasGroup> ref = g;
    Ref<GameObject> panelRef = panel;
    Tweens::Scale(panel->transform(), HideEndScale, hideTime).SetEase(Ease::Type::InBack).SetOwner(panel);
    Tweens::To([ref] { return ref ? ref->alpha : 0.f; }, [ref](float a) { if (ref) ref->alpha = a; }, 0.f, hideTime)
        .SetOwner(panel)
        .OnComplete([panelRef] {
            // The object is switched off only after the fade completes, or the animation would not
            // be seen.
            if (panelRef) panelRef->SetActive(false);
        });
}

void UpgradeGateUI::Skip() {
    const ::Upgrade* u = Upgrade();
    if (u && UpgradeGate::TrySkip(*u)) {
        Refresh(false);
        return;
    }
    if (Image* b = skipBtn.Get()) {
        Tweens::Kill(&b->gameObject(), true);
        // A missing upgrade, a timer already over and gems that can't be spent all end in the same
        // shake.
        UpgradePurchaseItem::PunchFailure(b->transform()).SetOwner(&b->gameObject());
    }
}

void UpgradeGateUI::Claim() {
    if (state != GateState::Ready) return;
    // The item checks the stored gate again through TryClaim before it applies the level, so this
    // panel's state alone never grants one.
    if (UpgradePurchaseItem* item = shopItem.Get()) item->ClaimPending();
    Refresh(false);
}
