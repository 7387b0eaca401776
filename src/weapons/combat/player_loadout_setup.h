#pragma once
// Arms the player for the current map's era: the era's weapon (or the gun upgrade's tier weapon),
// the fire scheduler, the fire-rate upgrade in force, the skin, the maximum health, the idle
// facing and, in the aim-line bucket, one aim line of the era's length.
#include "platform/event.h"
#include "platform/fields.h"
#include "platform/object.h"

#include <vector>

class AimLine;
class AutoFireController;
class Character;
class CharacterHealth;
class MachineGunAutoFireController;
class SkinConfig;
class Upgrade;
class WeaponManager;

// One era's arming.
struct WeaponLoadout {
    Ref<GameObject> weapon;                 // the era's base weapon, a child of the slot's holder
    std::vector<Ref<GameObject>> tierWeapons;  // one per gun-upgrade tier; slots may be empty
    float aimLineLength = 2.f;
    // The way the idle player faces on this era's maps, whatever scene came before: −1 left, 1 right.
    float facing = -1.f;

    const std::vector<Ref<GameObject>>& TierWeapons() const { return tierWeapons; }
    // The base weapon without tier weapons, else the tier weapon at clamp(tier, 0, count − 1), or the
    // base weapon when that slot is empty.
    GameObject* GetTierWeapon(int tier) const;
    void Inspect(Fields& f);
};

class PlayerLoadoutSetup final : public Component {
public:
    std::vector<WeaponLoadout> weaponLoadouts;  // indexed by the era 0..8
    TemplateRef aimLinePrefab;
    std::vector<AssetRef<SkinConfig>> skinConfigs;  // one per era
    std::vector<int> machineGunMaps;
    std::vector<int> thrownMaps;
    AssetRef<Upgrade> defaultFirerate, thrownFirerate, gunUpgrade;
    float minHealth = 400.f;
    float maxHealth = 1200.f;
    int healthCapUpgrades = 40;
    // A round fires far fewer shots than this; the held weapon's reserve is topped up to it (0: keep
    // the weapon's own reserve).
    int roundReserveAmmo = 0;

    Upgrade* ActiveFirerateUpgrade() const { return _activeFirerate; }
    Upgrade* ReloadSpeedUpgrade() const;

    void OnWeaponTierUpgraded(int tier);
    void OnCombatStarted();
    void RefreshWeaponTier(int tier);

    // The era this object was armed for, and its entry (none when the table lacks it).
    int eraIndex() const { return _eraIndex; }
    const WeaponLoadout* activeLoadout() const { return _activeLoadout; }
    GameObject* activeWeapon() const { return _activeWeapon.Get(); }
    bool usesWeaponTiers() const { return _usesWeaponTiers; }
    bool combatStarted() const { return _combatStarted; }
    AimLine* aimLine() const;
    // The idle facing this object was given (−1 left, 1 right).
    float facing() const { return _facing; }

    // The maximum health for these purchase counts.
    float HealthFor(int gunPurchases, int fireRatePurchases) const;
    // The entry for era `index`, or none (logged) when the table has no usable entry there.
    const WeaponLoadout* LoadoutAt(int index) const;

    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

private:
    void ConfigureWeapon(int i);
    void ConfigureAutoFire(int i);
    void ConfigureActiveFirerateUpgrade(int i);
    void ConfigureSkin(int i);
    void ConfigureHealth();
    void ConfigureFacing();
    void ConfigureAimLine();
    void TopUpReserve();
    bool OwnerIsPlayer() const;
    bool OwnerIsConscious() const;

    Ref<Character> _character;
    Ref<CharacterHealth> _health;
    Ref<WeaponManager> _weaponManager;
    Ref<AutoFireController> _singleShot;
    Ref<MachineGunAutoFireController> _machineGun;
    const WeaponLoadout* _activeLoadout = nullptr;
    Ref<GameObject> _activeWeapon;
    Ref<AimLine> _aimLine;
    Upgrade* _activeFirerate = nullptr;
    int _eraIndex = 0;
    float _facing = -1.f;
    bool _usesWeaponTiers = false;
    bool _combatStarted = false;
    Subscription _onTier, _onGameStart;
};
