/*
 * Shows the bought tiers of the car and slingshot, and the rockets once bought. At start it
 * applies the stored tiers without a show and subscribes to the upgrades; afterwards a completed
 * tier plays a timed sequence that swaps the model or material, while a rockets purchase takes
 * effect at once.
 */
#include "progression/upgrades/special_upgrade_manager.h"

#include "platform/render.h"
#include "platform/ui/ui.h"
#include "progression/upgrades/upgrade.h"

#include <algorithm>
#include <memory>

void SpecialUpgradeManager::Inspect(Fields& f) {
    f("car", car);
    f("slingshot", slingshot);
    f("rockets", rockets);
    f("carModels", carModels);
    f("slingshotsRends", slingshotsRends);
    f("slingshotsMats", slingshotsMats);
    f("rocketBtn", rocketBtn);
    f("rocketsVisual", rocketsVisual);
    f("carPs", carPs);
    f("slingshotPs", slingshotPs);
    f("upgradeCam", upgradeCam);
    f("upgradeCanvas", upgradeCanvas);
}

void SpecialUpgradeManager::OnStart() {
    ApplyRockets();
    if (Upgrade* u = car.Get()) {
        _car = u->onSpecialUpgrade.Subscribe([this](int k) { StartRoutine(PlayShow(true, k)); });
        ShowCarModel(u->GetSpecialIndex());
    }
    if (Upgrade* u = slingshot.Get()) {
        _slingshot = u->onSpecialUpgrade.Subscribe([this](int k) { StartRoutine(PlayShow(false, k)); });
        ShowSlingshotMaterial(u->GetSpecialIndex());
    }
    if (Upgrade* u = rockets.Get()) _rockets = u->onUpgradeChanged.Subscribe([this] { ApplyRockets(); });
}

void SpecialUpgradeManager::OnDestroy() {
    // The handlers capture this, so the subscriptions must not outlive the component.
    _car = {};
    _slingshot = {};
    _rockets = {};
}

void SpecialUpgradeManager::ApplyRockets() {
    const Upgrade* u = rockets.Get();
    // This method only switches things on: with no rockets bought, both objects keep the state
    // they had.
    if (!u || u->GetIndex() <= 0) return;
    if (GameObject* b = rocketBtn.Get()) b->SetActive(true);
    if (GameObject* v = rocketsVisual.Get()) v->SetActive(true);
}

void SpecialUpgradeManager::ShowCarModel(int k) {
    if (carModels.empty()) return;
    // A tier past the list keeps the last model: with 3 models, tier 5 gives index 2. The empty
    // check above is needed because the upper bound would otherwise be -1.
    const size_t chosen = static_cast<size_t>(std::clamp(k, 0, static_cast<int>(carModels.size()) - 1));
    for (size_t i = 0; i < carModels.size(); ++i)
        if (GameObject* m = carModels[i].Get()) m->SetActive(i == chosen);
}

void SpecialUpgradeManager::ShowSlingshotMaterial(int k) {
    if (slingshotsMats.empty()) return;
    const size_t chosen = static_cast<size_t>(std::clamp(k, 0, static_cast<int>(slingshotsMats.size()) - 1));
    const Material* m = slingshotsMats[chosen].Get();
    // Each renderer gets its own copy, so changing one material later leaves the others and the
    // asset alone. An empty slot clears the material.
    for (const Ref<SpriteRenderer>& r : slingshotsRends)
        if (SpriteRenderer* sr = r.Get()) sr->material = m ? std::make_shared<Material>(*m) : nullptr;
}

Routine SpecialUpgradeManager::PlayShow(bool isCar, int tier) {
    if (GameObject* cam = upgradeCam.Get()) cam->SetActive(true);
    if (Canvas* c = upgradeCanvas.Get()) c->SetEnabled(false);
    co_await wait::seconds{ShowLeadIn};
    GameObject* effect = (isCar ? carPs : slingshotPs).Get();
    if (effect) effect->SetActive(true);
    // Swapped after the 1 s lead-in, with the effect on; the normal view returns 1.2 s later.
    if (isCar) ShowCarModel(tier);
    else ShowSlingshotMaterial(tier);
    co_await wait::seconds{ShowHold};
    // The references are read again, as their objects may have gone during the hold.
    if (GameObject* e = (isCar ? carPs : slingshotPs).Get()) e->SetActive(false);
    if (GameObject* cam = upgradeCam.Get()) cam->SetActive(false);
    if (Canvas* c = upgradeCanvas.Get()) c->SetEnabled(true);
}
