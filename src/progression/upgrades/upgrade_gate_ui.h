#pragma once
// The gate panel beside a purchase item: the timer with its progress, the gem skip while it runs,
// and the claim button once a delayed tier is ready.
#include "platform/event.h"
#include "platform/fields.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "progression/upgrades/upgrade_gate.h"

#include <string>

class CanvasGroup;
class Image;
class Label;
class Slider;
class Upgrade;
class UpgradePurchaseItem;

class UpgradeGateUI final : public Component {
public:
    enum class GateState : int32_t { Cooldown = 0, Ready = 1, Claimed = 2 };

    static constexpr float ShowFadeTime = 0.5f;
    static constexpr float ShowStartScale = 0.6f;
    static constexpr float HideEndScale = 0.5f;
    static constexpr float PulseScale = 1.15f;
    static constexpr float PulseTime = 0.35f;

    Ref<UpgradePurchaseItem> shopItem;
    Ref<Slider> upgradeSlider;
    Ref<Image> fillImg;
    Ref<Image> claimBtn;
    Ref<Image> skipBtn;
    Ref<CanvasGroup> panelCanvasGroup;
    Ref<Label> timerTxt;
    Ref<Label> skipCostTxt;
    Ref<GameObject> paidGroup;
    Ref<Label> freeTxt;
    Ref<Label> descTxt;
    float showTime = 0.6f;
    float hideTime = 0.5f;
    GateState state = GateState::Claimed;
    RoutineHandle tick;
    bool visible = false;
    bool initialised = false;
    int64_t shownSecond = -1;

    // The item's upgrade.
    ::Upgrade* Upgrade() const;

    void Skip();
    void Claim();
    void Refresh(bool instant);
    GateState GetGateState() const;
    void SetState(GateState next, bool instant);
    void Show(bool instant);
    void Hide(bool instant);
    void UpdateCountdown();
    // "1h 30m" from an hour on, else "01:35"; negative spans read as 0.
    static std::string FormatTime(TimeSpan t);

    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;
    void OnStart() override;
    void OnDisable() override;

private:
    void OnGateChanged(const std::string& saveName);
    void StopCountdown();
    void KillTweens();
    GameObject* Panel() const;
    Routine Countdown();
    Subscription _changed;
};
