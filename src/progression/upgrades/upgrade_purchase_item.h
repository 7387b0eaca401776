#pragma once
// One upgrade offer between rounds: buys with coins (or the scene's gem offer), applies the level,
// and puts a completed tier behind the timed gate of the current gate mode.
#include "platform/base/bigint.h"
#include "platform/fields.h"
#include "platform/object.h"
#include "platform/tween.h"

#include <functional>

class Upgrade;

class UpgradePurchaseItem final : public Component {
public:
    static constexpr float ShakeDegrees = 30.f;
    static constexpr float ShakeDuration = 0.2f;
    static constexpr int ShakeVibrato = 8;
    static constexpr float ShakeElasticity = 1.f;

    AssetRef<::Upgrade> upgrade;
    float baseRotation = 0.f;
    Tween rotationTween;

    // `pay` returns whether it paid.
    bool TryBuy(const std::function<bool()>& pay);
    // The coin button.
    void Upgrade();
    // The gem button.
    void GemUpgrade();
    void ApplyLevel(bool applyNow, bool bigUpgrade);
    void ClaimPending();
    bool CanUseGemOffer() const;
    BigInteger GetUpgradeCost() const;
    ::Upgrade* GetUpgrade() const;
    void Unlock(int index);
    void RefreshConditions();
    // Punches a transform's rotation like a refused purchase (used by the gate panel too).
    static Tween PunchFailure(Transform& target);

    void Inspect(Fields& f) override;
    // Lets the condition enablers under an item read its price.
    static void Install();

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDisable() override;

private:
    void Shake();
};
