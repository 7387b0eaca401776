#pragma once
// The in-game question whether the player wants to rate the game: shown once per install when
// the round manager of map 1 asks for it, recorded in the save file as soon as it opens; "yes"
// opens the platform's rating dialog.
#include "platform/event.h"
#include "platform/object.h"
#include "platform/tween.h"

class Button;
class CanvasGroup;

class RateGameWindowCanvas final : public Component {
public:
    static constexpr float FadeDuration = 0.5f;

    Ref<CanvasGroup> canvasGroup;
    Ref<Button> yesButton;
    Ref<Button> noButton;

    void Toggle(bool on);
    void OnYes();
    void OnNo();
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void OnTriggered();
    Tween _fade;
    Subscription _trigger, _yes, _no;
};
