/*
 * Routes gem operations from purchase code to the manager that installed its function pointers.
 * Each call first finds a live manager, then checks that the hook is set, and answers false or
 * nullptr if either is absent. The log flags are shared by all callers, and Install resets those
 * for a missing manager.
 */
#include "progression/upgrades/gem_manager_link.h"

#include "platform/assets.h"
#include "platform/log.h"

#include <string_view>

namespace {
// Drops the namespaces, so "Upgrades::GemManager" becomes "GemManager" and can be compared with
// TypeName.
std::string_view ShortTypeName(std::string_view name) {
    const size_t at = name.rfind("::");
    return at == std::string_view::npos ? name : name.substr(at + 2);
}

// Each operation says once that the scene has no gem manager, until a manager comes up again.
struct Missing {
    bool spend = false, use = false, claim = false;
};
Missing& Said() {
    static Missing m;
    return m;
}
void NoteNoManager(bool& said, const char* operation) {
    if (said) return;
    said = true;
    Log::Info("Gems: no gem manager in the scene; the gem step of {} is skipped.", operation);
}

// Said once: a manager that exists but cannot be called is a build mistake, not a scene's choice.
void NoteMissingHook(const char* operation) {
    // One flag serves every operation, so only the first missing hook is named in the log.
    static bool said = false;
    if (said) return;
    said = true;
    Log::Warning("Gems: The scene's gem manager offers no {}; the gem step is skipped.", operation);
}
}  // namespace

void GemManagerLink::Install(Component& manager, const Hooks& hooks) {
    _installed = &manager;
    _installedBy = &manager;
    trySpendGems = hooks.trySpendGems;
    tryUseGem = hooks.tryUseGem;
    tryClaimGemOffer = hooks.tryClaimGemOffer;
    gemOfferOwner = hooks.gemOfferOwner;
    // With a manager up again, a later absence is logged anew.
    Said() = {};
}

void GemManagerLink::Uninstall(const Component& manager) {
    // Compares addresses, so a manager whose hooks were already replaced by another's can't remove
    // the newer ones.
    if (_installedBy != &manager) return;
    _installed = nullptr;
    _installedBy = nullptr;
    trySpendGems = nullptr;
    tryUseGem = nullptr;
    tryClaimGemOffer = nullptr;
    gemOfferOwner = nullptr;
}

Component* GemManagerLink::Find() {
    if (Component* m = _installed.Get(); m && m->IsAlive()) return m;
    if (!Assets::IsComponentRegistered(TypeName)) return nullptr;
    // This scan can find a manager that has not installed its hooks; the operations then report a
    // missing hook rather than a missing manager.
    for (Component* c : detail::AllComponentsInCreationOrder())
        if (c->IsAlive() && ShortTypeName(c->typeName()) == TypeName) return c;
    return nullptr;
}

bool GemManagerLink::TrySpendGems(int amount) {
    Component* m = Find();
    if (!m) {
        NoteNoManager(Said().spend, "TrySpendGems");
        return false;
    }
    if (!trySpendGems) {
        NoteMissingHook("TrySpendGems");
        return false;
    }
    return trySpendGems(*m, amount);
}

bool GemManagerLink::TryUseGem() {
    Component* m = Find();
    if (!m) {
        NoteNoManager(Said().use, "TryUseGem");
        return false;
    }
    if (!tryUseGem) {
        NoteMissingHook("TryUseGem");
        return false;
    }
    return tryUseGem(*m);
}

bool GemManagerLink::TryClaimGemOffer(const Upgrade& upgrade) {
    Component* m = Find();
    if (!m) {
        NoteNoManager(Said().claim, "TryClaimGemOffer");
        return false;
    }
    if (!tryClaimGemOffer) {
        NoteMissingHook("TryClaimGemOffer");
        return false;
    }
    return tryClaimGemOffer(*m, upgrade);
}

const Upgrade* GemManagerLink::GemOfferOwner() {
    Component* m = Find();
    // A plain query: it logs nothing, whichever part is absent.
    if (!m || !gemOfferOwner) return nullptr;
    return gemOfferOwner(*m);
}
