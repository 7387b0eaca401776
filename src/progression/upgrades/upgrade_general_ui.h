#pragma once
// The scene's purchase feedback: a small or a big burst over the player, a sound for a tier and,
// when the scene gives one, a lighter sound for every other purchase.
#include "platform/fields.h"
#include "platform/object.h"

#include <string>

class ParticleSystem;
class Upgrade;

class UpgradeGeneralUi final : public Component {
public:
    static constexpr float EffectHeight = 1.5f;

    AssetRef<Upgrade> incomeUpgrade;
    Ref<Transform> player;
    std::string bigUpgradeClip;
    // Played for a purchase that completes no tier (none when empty).
    std::string smallUpgradeClip;
    Ref<ParticleSystem> smallPs;
    Ref<ParticleSystem> bigPs;

    // The first one created in the scene, while it lives.
    static UpgradeGeneralUi* instance() { return _instance.Get(); }
    void Upgraded(bool bigUpgrade, const Upgrade* upgrade);
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnStart() override;

private:
    static inline Ref<UpgradeGeneralUi> _instance;
};
