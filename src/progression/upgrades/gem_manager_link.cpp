#include "progression/upgrades/gem_manager_link.h"

#include "platform/assets.h"
#include "platform/log.h"
#include "platform/object.h"

#include <string_view>

namespace {
std::string_view ShortTypeName(std::string_view name) {
    const size_t at = name.rfind("::");
    return at == std::string_view::npos ? name : name.substr(at + 2);
}

// Said once: a manager that exists but cannot be called is a build mistake, not a scene's choice.
void NoteMissingHook(const char* operation) {
    static bool said = false;
    if (said) return;
    said = true;
    Log::Warning("Gems: The scene's gem manager offers no {}; the gem step is skipped.", operation);
}
}  // namespace

Component* GemManagerLink::Find() {
    if (!Assets::IsComponentRegistered(TypeName)) return nullptr;
    for (Component* c : detail::AllComponentsInCreationOrder())
        if (c->IsAlive() && ShortTypeName(c->typeName()) == TypeName) return c;
    return nullptr;
}

bool GemManagerLink::TrySpendGems(int amount) {
    Component* m = Find();
    if (!m) return false;
    if (!trySpendGems) {
        NoteMissingHook("TrySpendGems");
        return false;
    }
    return trySpendGems(*m, amount);
}

bool GemManagerLink::TryUseGem() {
    Component* m = Find();
    if (!m) return false;
    if (!tryUseGem) {
        NoteMissingHook("TryUseGem");
        return false;
    }
    return tryUseGem(*m);
}

bool GemManagerLink::TryClaimGemOffer(const Upgrade& upgrade) {
    Component* m = Find();
    if (!m) return false;
    if (!tryClaimGemOffer) {
        NoteMissingHook("TryClaimGemOffer");
        return false;
    }
    return tryClaimGemOffer(*m, upgrade);
}

const Upgrade* GemManagerLink::GemOfferOwner() {
    Component* m = Find();
    if (!m || !gemOfferOwner) return nullptr;
    return gemOfferOwner(*m);
}
