#pragma once
// The player's ammunition count and fire-mode icon.
#include "core/util/singleton.h"
#include "platform/object.h"

#include <string>

class Gun;
class Image;
class Label;
class Weapon;

class WeaponUI final : public Vrelk::Singleton<WeaponUI> {
public:
    Ref<::Gun> Gun;  // the player's held weapon when it is a gun
    Ref<Label> _loadedAmmoText, _reserveAmmoText;
    Ref<Image> _fireModeImage;
    std::string _fullAutoIcon, _semiAutoIcon, _burstIcon;  // sprite names

    void SetWeapon(Weapon* weapon);
    void UpdateAmmoUI();
    void UpdateFireModeIcon();
    void Inspect(Fields& f) override;
};
