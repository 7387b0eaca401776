/*
 * Gates pattern playback on a flag that mirrors the stored setting. The first live manager
 * registers itself and a later one destroys itself; a toggle writes the setting first and then has
 * ApplySetting read it back, so flag and icon both follow the stored value.
 */
#include "core/services/haptics_manager.h"

#include "platform/fields.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"

void HapticsManager::Inspect(Fields& f) {
    f("coinsSpawn", coinsSpawn);
    f("tap", tap);
    f("success", success);
    f("destruction", destruction);
    f("hitHaptic", hitHaptic);
    f("hardHaptic", hardHaptic);
    f("img", img);
}

void HapticsManager::OnCreate() {
    transform().SetParent(nullptr);
    // A manager destroyed with its scene reads as empty here, so the next scene's one registers.
    if (HapticsManager* existing = _instance.Get(); existing && existing != this) {
        Destroy(&gameObject());
        return;
    }
    _instance = this;
    ApplySetting();
}

void HapticsManager::ApplySetting() {
    // A missing key counts as on; a stored value other than 1 is off.
    useHaptics = Prefs::GetInt(HapticsKey, 1) == 1;
    if (Image* icon = img.Get()) icon->SetColor(Color::White().WithAlpha(useHaptics ? 1.f : OffIconAlpha));
}

void HapticsManager::PlayHaptic(const HapticPatternPair& pattern) {
    if (!useHaptics) return;
    Haptics::Get().Play(pattern);
}

void HapticsManager::ToggleHaptics() {
    useHaptics = !useHaptics;
    Prefs::SetInt(HapticsKey, useHaptics ? 1 : 0);
    ApplySetting();
}
