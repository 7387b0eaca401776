#pragma once
// The common fade of a panel: above half it catches input and is shown; at half or below it lets
// input through but stays active.
#include "platform/event.h"
#include "platform/object.h"
#include "platform/tween.h"

class CanvasGroup;

class SettingPanel : public Component {
public:
    Ref<CanvasGroup> group;
    virtual void Toggle(float value);
    void Inspect(Fields& f) override;

protected:
    Tween fade;
};

class ShopSettingPanel final : public SettingPanel {
public:
    static Event<>& onShown();
    static Event<>& onClosed();
    void Toggle(float value) override;
};
