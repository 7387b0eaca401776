/*
 * Shares the link from a widget to its upgrade in a base class and leaves the drawing to
 * subclasses. The base subscribes on enable, calls Refresh at once and again on changes, and
 * unsubscribes on disable. A subclass that overrides OnEnable or OnDisable has to call the base
 * version too.
 */
#pragma once
// Upgrade widgets that keep in step with one purchase item's upgrade: its level and its price
// with the gem offer.
#include "platform/event.h"
#include "platform/fields.h"
#include "platform/object.h"

#include <string>

class GameObject;
class Image;
class Label;
class Upgrade;
class UpgradePurchaseItem;
namespace Upgrades {
class GemManager;
}

class UpgradeSubscriber : public Component {
public:
    Ref<UpgradePurchaseItem> item;

    UpgradePurchaseItem* Item() const;
    ::Upgrade* GetUpgrade() const;
    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    virtual void OnUpgradeChanged() { Refresh(); }
    virtual void Refresh() = 0;

private:
    Subscription _changed;
};

class UpgradeLevelSubscriber final : public UpgradeSubscriber {
public:
    Ref<Label> label;
    std::string prefix;

    void Inspect(Fields& f) override;

protected:
    void Refresh() override;
};

class UpgradePriceSubscriber final : public UpgradeSubscriber {
public:
    Ref<Label> coinCostText;
    Ref<Label> gemCostText;
    Ref<Image> coinPurchaseImage;
    float unaffordableOpacity = 0.4f;
    Ref<GameObject> gemPurchaseButton;
    // Optional: when set, it and the gem button are shown in turn; when not, only the gem button
    // is switched.
    Ref<GameObject> coinPurchaseButton;

    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;
    void OnStart() override;
    void OnDisable() override;
    void Refresh() override;

private:
    void AttachGemManager();
    void ShowAffordability();
    void ShowGemOffer();

    // Cleared on disable; a set value also marks the offer subscription as made.
    Ref<Upgrades::GemManager> _gemManager;
    Subscription _coins, _offer;
};
