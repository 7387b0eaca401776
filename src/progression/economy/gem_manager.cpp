/*
 * Keeps the gem balance in the stored settings and reports it through two events: onBalanceChanged
 * as soon as the stored number changes, onDisplayBalanceChanged when a shown number should catch
 * up. Spending raises both at once, while adding stores first and lets the flight routine raise
 * the second later. The first manager to come up installs its operations in GemManagerLink,
 * through which purchase code reaches it. A spend the balance can't cover changes nothing and
 * opens the shop after a delay.
 */
#include "progression/economy/gem_manager.h"

#include "platform/assets.h"
#include "platform/base/random.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/tween.h"
#include "platform/ui/ui.h"
#include "presentation/menus/setting_panel.h"
#include "progression/economy/rewarded_ad.h"
#include "progression/upgrades/gem_manager_link.h"

#include <limits>

namespace Upgrades {

int GemManager::GetGems() { return Prefs::GetInt(GemsKey, 0); }

void GemManager::Inspect(Fields& f) {
    f("shopPanel", shopPanel);
    f("canvas", canvas);
    f("spawnRange", spawnRange);
    f("spawnCentre", spawnCentre);
    f("gemIcon", gemIcon);
    f("gemPrefab", gemPrefab);
    f("shopGemAnimationRoot", shopGemAnimationRoot);
    f("shopGemIcon", shopGemIcon);
}

namespace {
GemManager& Manager(Component& c) { return static_cast<GemManager&>(c); }
}  // namespace

void GemManager::OnCreate() {
    // A second manager, created while the first lives, installs nothing but still announces the
    // balance below.
    if (!_instance) {
        _instance = this;
        // From now on the purchase items and the gates pay their gems here: installed before any
        // of them starts, so the first purchase already finds the scene's manager.
        GemManagerLink::Install(*this, {
            [](Component& m, int amount) { return Manager(m).TrySpendGems(amount); },
            [](Component& m) { return Manager(m).TryUseGem(); },
            [](Component& m, const Upgrade& u) { return Manager(m).TryClaimGemOffer(&u); },
            [](const Component& m) { return static_cast<const GemManager&>(m).GemOfferOwner(); },
        });
    }
    onDisplayBalanceChanged.InvokeEach(GetGems());
}

void GemManager::OnDestroy() {
    GemManagerLink::Uninstall(*this);
    if (_instance.Get() == this) _instance = nullptr;
}

void GemManager::SetGems(int balance) {
    if (balance == GetGems()) return;
    Prefs::SetInt(GemsKey, balance);
    onBalanceChanged.InvokeEach(balance);
}

void GemManager::AddGems(int amount) {
    // Summed in 64 bits, because an int addition could overflow before the clamp: 2147483640 plus
    // 10 stops at 2147483647.
    const int64_t sum = static_cast<int64_t>(GetGems()) + amount;
    constexpr int64_t hi = std::numeric_limits<int>::max(), lo = std::numeric_limits<int>::min();
    if (sum > hi || sum < lo)
        Log::Warning("GemManager: adding {} gems to {} leaves the int range; the balance stops at the limit", amount,
                     GetGems());
    SetGems(static_cast<int>(std::clamp(sum, lo, hi)));
    // The balance is already stored here, so the flight is only display; it follows the requested
    // amount, not the clamped gain.
    StartRoutine(FlyGems(amount));
}

bool GemManager::TrySpendGems(int amount) {
    const int balance = GetGems();
    if (balance < amount) {
        StartRoutine(OpenShop());
        return false;
    }
    SetGems(balance - amount);
    onDisplayBalanceChanged.InvokeEach(GetGems());
    return true;
}

bool GemManager::TryUseGem() {
    const int balance = GetGems();
    if (balance < _gemCost) {
        StartRoutine(OpenShop());
        return false;
    }
    // SetGems raises onBalanceChanged while the old price still stands; onGemOfferChanged comes
    // after the increment, so its listeners read the new one. From 3 gems and price 1, two uses
    // cost 1 and 2, and the third, priced 3, fails on an empty balance.
    SetGems(balance - _gemCost);
    ++_gemCost;
    onGemOfferChanged.InvokeEach();
    onDisplayBalanceChanged.InvokeEach(GetGems());
    return true;
}

void GemManager::ResetGemCost() {
    _gemCost = 1;
    onGemOfferChanged.InvokeEach();
}

bool GemManager::TryClaimGemOffer(const Upgrade* upgrade) {
    if (!upgrade) return false;
    // The holder may claim again and still gets true; another upgrade gets false.
    if (_gemOfferOwner) return _gemOfferOwner == upgrade;
    _gemOfferOwner = upgrade;
    onGemOfferChanged.InvokeEach();
    return true;
}

void GemManager::GemRV() {
    // The manager may be gone when the ad ends, so the callback holds a Ref and pays only one that
    // is still there and active.
    Ref<GemManager> self = this;
    RewardedAd::Show([self](bool earned) {
        GemManager* m = self.Get();
        if (earned && m && m->isActiveAndEnabled()) m->AddGems(1);
    });
}

void GemManager::UpdateUi() { onDisplayBalanceChanged.InvokeEach(GetGems()); }

void GemManager::RegisterGemFlightDestination(RectTransform* destination) { gemIcon = destination; }

Routine GemManager::OpenShop() {
    co_await wait::seconds{ShopOpenDelay};
    ShopSettingPanel* shop = shopPanel.Get();
    if (!shop) {
        Log::Info("GemManager: no shop panel in the scene; the shop stays closed.");
        co_return;
    }
    shop->Toggle(1.f);
}

Routine GemManager::FlyGems(int count) {
    for (int i = 0; i < count; ++i) {
        co_await wait::seconds{GemSpawnInterval};
        const float dx = Random::Range(-spawnRange, spawnRange);
        const float dy = Random::Range(-spawnRange, spawnRange);
        // Looked up anew for each gem, because objects may go during the waits. The shop pair is
        // used only when both parts exist and the root is active; otherwise icons fly on the main
        // canvas to gemIcon.
        RectTransform* root = shopGemAnimationRoot.Get();
        RectTransform* shopIcon = shopGemIcon.Get();
        const bool inShop = root && shopIcon && root->gameObject().activeInHierarchy();
        RectTransform* parent = inShop ? root : canvas.Get();
        RectTransform* target = inShop ? shopIcon : gemIcon.Get();
        const Template* tmpl = gemPrefab.Get();
        // A missing piece skips this icon but not the loop, so the display event at the end still
        // comes.
        if (!tmpl || !parent || !target || !spawnCentre) continue;
        GameObject* gem = Assets::Instantiate(*tmpl, &parent->transform());
        if (!gem) continue;
        gem->transform().SetPosition(spawnCentre->transform().position() + Vec2{dx, dy});
        Ref<GameObject> keep = gem;
        Tweens::Move(gem->transform(), target->transform().position(), GemFlightDuration)
            .SetEase(Ease::InCirc)
            .SetDelay(Random::Range(0.05f, 0.3f))
            .OnComplete([keep] {
                if (GameObject* g = keep.Get()) Destroy(g);
            });
    }
    // Raised once the last icon is spawned, not when it lands: three gems take about 0.09 s,
    // though each flight lasts 0.5 s. A count of zero or less comes here directly.
    onDisplayBalanceChanged.InvokeEach(GetGems());
}

}  // namespace Upgrades
