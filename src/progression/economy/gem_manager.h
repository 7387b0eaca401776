#pragma once
// Gems: a small balance in the stored settings, earned through a rewarded ad and spent on gem
// offers, gate skips and duel searches. A short balance opens the shop. One upgrade item at a
// time carries the gem offer, whose price rises with every use during the scene.
#include "platform/event.h"
#include "platform/fields.h"
#include "platform/object.h"
#include "platform/routine.h"

class RectTransform;
class ShopSettingPanel;
class Upgrade;

namespace Upgrades {

class GemManager final : public Component {
public:
    static constexpr const char* GemsKey = "Gems";
    static constexpr float GemSpawnInterval = 0.03f;
    static constexpr float GemFlightDuration = 0.5f;
    static constexpr float ShopOpenDelay = 0.6f;

    // The scene's gem manager (the first one alive wins).
    static GemManager* instance() { return _instance.Get(); }
    static int GetGems();

    Ref<ShopSettingPanel> shopPanel;
    Ref<RectTransform> canvas;
    float spawnRange = 60.f;
    Ref<RectTransform> spawnCentre;
    Ref<RectTransform> gemIcon;
    TemplateRef gemPrefab;
    Ref<RectTransform> shopGemAnimationRoot;
    Ref<RectTransform> shopGemIcon;

    Event<int> onBalanceChanged;
    Event<int> onDisplayBalanceChanged;
    Event<> onGemOfferChanged;

    void SetGems(int balance);
    // Adds (saturating at the int range) and flies that many gems in.
    void AddGems(int amount);
    // A short balance opens the shop after a moment and fails.
    bool TrySpendGems(int amount);
    // Pays the gem offer's price, which then rises by one.
    bool TryUseGem();
    int GetGemCost() const { return _gemCost; }
    void ResetGemCost();
    // The first upgrade to claim keeps the offer for the scene.
    bool TryClaimGemOffer(const Upgrade* upgrade);
    const Upgrade* GemOfferOwner() const { return _gemOfferOwner; }
    // A rewarded ad for one gem (a scene button).
    void GemRV();
    void UpdateUi();
    void RegisterGemFlightDestination(RectTransform* destination);

    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    Routine FlyGems(int count);
    Routine OpenShop();

    static inline Ref<GemManager> _instance;
    int _gemCost = 1;
    const Upgrade* _gemOfferOwner = nullptr;
};

}  // namespace Upgrades
