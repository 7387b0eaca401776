#pragma once
// How the upgrade purchase and the gate reach the scene's gem manager without naming its class:
// the manager installs its operations as hooks when it comes up and takes them away when it goes.
// A scene without one simply has no gem step: the callers skip gem offers and refuse what only
// gems can pay, and say so once in the log.
#include "platform/object.h"

class Upgrade;

struct GemManagerLink {
    static constexpr const char* TypeName = "GemManager";

    // Installed by the gem manager. Each receives the manager component `Find` returned.
    static inline bool (*trySpendGems)(Component& manager, int amount) = nullptr;
    static inline bool (*tryUseGem)(Component& manager) = nullptr;
    static inline bool (*tryClaimGemOffer)(Component& manager, const Upgrade& upgrade) = nullptr;
    static inline const Upgrade* (*gemOfferOwner)(const Component& manager) = nullptr;

    struct Hooks {
        bool (*trySpendGems)(Component&, int);
        bool (*tryUseGem)(Component&);
        bool (*tryClaimGemOffer)(Component&, const Upgrade&);
        const Upgrade* (*gemOfferOwner)(const Component&);
    };
    // The scene's manager puts its hooks in (replacing any) and takes them out again; Uninstall
    // by any other component changes nothing.
    static void Install(Component& manager, const Hooks& hooks);
    static void Uninstall(const Component& manager);

    // The scene's gem manager: the one that installed the hooks while it lives, else the first
    // live component of the registered type "GemManager"; nullptr when there is none.
    static Component* Find();

    // The operations through the scene's manager; false (nothing happens) when it is missing or
    // has not installed the hook.
    static bool TrySpendGems(int amount);
    static bool TryUseGem();
    static bool TryClaimGemOffer(const Upgrade& upgrade);
    // The upgrade holding the gem offer; nullptr without a manager.
    static const Upgrade* GemOfferOwner();

private:
    static inline Ref<Component> _installed;
    // Who installed them, for Uninstall: the handle above already reads empty while its object
    // is being destroyed.
    static inline const Component* _installedBy = nullptr;
};
