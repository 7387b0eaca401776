/*
 * Plays the bursts and sounds for purchases, which the purchase items report through the shared
 * instance. OnStart places both particle systems above the player once, and Upgraded then picks
 * the effect by whether a tier was completed.
 */
#include "progression/upgrades/upgrade_general_ui.h"

#include "platform/particles.h"
#include "presentation/hud/ui_audio_manager.h"
#include "progression/upgrades/upgrade.h"

void UpgradeGeneralUi::Inspect(Fields& f) {
    f("incomeUpgrade", incomeUpgrade);
    f("player", player);
    f("bigUpgradeClip", bigUpgradeClip);
    f("smallUpgradeClip", smallUpgradeClip);
    f("smallPs", smallPs);
    f("bigPs", bigPs);
}

void UpgradeGeneralUi::OnCreate() {
    // A second component in the scene does not replace the first while that one lives.
    if (!_instance) _instance = this;
}

void UpgradeGeneralUi::OnStart() {
    Transform* p = player.Get();
    if (!p) return;
    const Vec2 above = p->position() + Vec2{0.f, EffectHeight};
    for (ParticleSystem* ps : {smallPs.Get(), bigPs.Get()})
        if (ps) ps->transform().SetPosition(above);
}

void UpgradeGeneralUi::Upgraded(bool bigUpgrade, const Upgrade* upgrade) {
    // Every plain purchase rings, the income one too; a tier has its own bigger sound below.
    if (!bigUpgrade && !smallUpgradeClip.empty())
        if (UIAudioManager* audio = UIAudioManager::Instance()) audio->PlaySound(smallUpgradeClip, 1.f);
    // The income upgrade stops here: it gets the plain sound above but no burst and no tier sound.
    if (upgrade && upgrade == incomeUpgrade.Get()) return;
    if (ParticleSystem* ps = bigUpgrade ? bigPs.Get() : smallPs.Get()) ps->Play();
    if (!bigUpgrade || bigUpgradeClip.empty()) return;
    if (UIAudioManager* audio = UIAudioManager::Instance()) audio->PlaySound(bigUpgradeClip, 1.f);
}
