/*
 * Shows the held gun's ammunition and fire mode, reading them from the gun only when called, so
 * code that changes either must call the matching update afterwards.
 */
#include "weapons/guns/weapon_ui.h"

#include "core/experiments/weapons_visual_upgrades_config.h"
#include "platform/ui/ui.h"
#include "weapons/guns/gun.h"

#include <string>

void WeaponUI::Inspect(Fields& f) {
    f("_loadedAmmoText", _loadedAmmoText);
    f("_reserveAmmoText", _reserveAmmoText);
    f("_fireModeImage", _fireModeImage);
    f("_fullAutoIcon", _fullAutoIcon);
    f("_semiAutoIcon", _semiAutoIcon);
    f("_burstIcon", _burstIcon);
}

void WeaponUI::SetWeapon(Weapon* weapon) {
    // A null weapon, or one that is not a Gun, gives null here, which both updates take as nothing
    // to show.
    Gun = dynamic_cast<::Gun*>(weapon);
    UpdateAmmoUI();
    UpdateFireModeIcon();
}

void WeaponUI::UpdateAmmoUI() {
    ::Gun* gun = Gun.Get();
    // With no gun, the texts are blanked only when the upgrades are on; otherwise they stay as
    // they were.
    if (!gun && !WeaponsVisualUpgradesConfig::HasWeaponUpgrades()) return;
    if (Label* loaded = _loadedAmmoText.Get()) loaded->SetText(gun ? std::to_string(gun->CurrentLoadedAmmo) : "");
    if (Label* reserve = _reserveAmmoText.Get()) reserve->SetText(gun ? std::to_string(gun->CurrentReserveAmmo) : "");
}

void WeaponUI::UpdateFireModeIcon() {
    ::Gun* gun = Gun.Get();
    Image* image = _fireModeImage.Get();
    if (WeaponsVisualUpgradesConfig::HasWeaponUpgrades() && image) image->SetEnabled(gun != nullptr);
    if (!gun || !image) return;
    // Tested before the mode, so a gun that does not cycle itself shows the semi-automatic icon
    // even if its mode says Burst or Auto.
    if (gun->cycleType() != GunCycleType::SelfCycle) image->SetSprite(_semiAutoIcon);
    else if (gun->CurrentFireMode == GunTriggerMode::Burst) image->SetSprite(_burstIcon);
    else if (gun->CurrentFireMode == GunTriggerMode::Auto) image->SetSprite(_fullAutoIcon);
    else image->SetSprite(_semiAutoIcon);
}
