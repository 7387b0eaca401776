#pragma once
// How the upgrade purchase and the gate reach the scene's gem manager without naming its class:
// the manager is found by its registered type name, and its operations are hooks it installs
// when it registers. A scene without one (or a build where it does not exist yet) simply has no
// gem step: the callers skip gem offers and refuse what only gems can pay.
class Component;
class Upgrade;

struct GemManagerLink {
    static constexpr const char* TypeName = "GemManager";

    // Installed by the gem manager. Each receives the manager component `Find` returned.
    static inline bool (*trySpendGems)(Component& manager, int amount) = nullptr;
    static inline bool (*tryUseGem)(Component& manager) = nullptr;
    static inline bool (*tryClaimGemOffer)(Component& manager, const Upgrade& upgrade) = nullptr;
    static inline const Upgrade* (*gemOfferOwner)(const Component& manager) = nullptr;

    // The scene's gem manager: the first live component of the registered type "GemManager",
    // or nullptr when that type is not registered or none exists.
    static Component* Find();

    // The operations through the scene's manager; false (nothing happens) when it is missing or
    // has not installed the hook.
    static bool TrySpendGems(int amount);
    static bool TryUseGem();
    static bool TryClaimGemOffer(const Upgrade& upgrade);
    // The upgrade holding the gem offer; nullptr without a manager.
    static const Upgrade* GemOfferOwner();
};
