#pragma once
// The car, the slingshot and the rockets of scenes that carry them: the models and materials of
// the bought tiers, a short camera show when a tier completes, and the rockets button once bought.
#include "platform/event.h"
#include "platform/fields.h"
#include "platform/object.h"
#include "platform/routine.h"

#include <vector>

class Canvas;
class Material;
class SpriteRenderer;
class Upgrade;

class SpecialUpgradeManager final : public Component {
public:
    static constexpr float ShowLeadIn = 1.f;
    static constexpr float ShowHold = 1.2f;

    AssetRef<Upgrade> car;
    AssetRef<Upgrade> slingshot;
    AssetRef<Upgrade> rockets;
    std::vector<Ref<GameObject>> carModels;
    std::vector<Ref<SpriteRenderer>> slingshotsRends;
    std::vector<AssetRef<Material>> slingshotsMats;
    Ref<GameObject> rocketBtn;
    Ref<GameObject> rocketsVisual;
    Ref<GameObject> carPs;
    Ref<GameObject> slingshotPs;
    Ref<GameObject> upgradeCam;
    Ref<Canvas> upgradeCanvas;

    void ApplyRockets();
    void ShowCarModel(int k);
    void ShowSlingshotMaterial(int k);
    void Inspect(Fields& f) override;

protected:
    void OnStart() override;
    void OnDestroy() override;

private:
    Routine PlayShow(bool isCar, int tier);
    Subscription _car, _slingshot, _rockets;
};
