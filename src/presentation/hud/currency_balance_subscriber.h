#pragma once
// A balance label that follows the coin or the gem counter's displayed value.
#include "platform/event.h"
#include "platform/fields.h"
#include "platform/object.h"

class CoinManager;
class Label;
namespace Upgrades {
class GemManager;
}

class CurrencyBalanceSubscriber final : public Component {
public:
    Ref<Label> label;
    Ref<CoinManager> coinPresentation;
    Ref<Upgrades::GemManager> gemPresentation;

    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Show(const std::string& text);
    Subscription _coins, _gems;
};
