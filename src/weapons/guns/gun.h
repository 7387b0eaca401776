#pragma once
// The firearm weapon: its stats and the ammunition and fire mode the HUD shows. Firing, cycling
// and reloading build on this.
#include "platform/fields.h"
#include "weapons/guns/weapon.h"

// Flags: a gun may offer several.
enum class GunTriggerMode : int { None = 0, Auto = 1, Semi = 2, Burst = 4 };
constexpr int operator|(GunTriggerMode a, GunTriggerMode b) { return static_cast<int>(a) | static_cast<int>(b); }
enum class GunCycleType { SelfCycle = 0, BoltAction = 1, PumpAction = 2 };
enum class GunReloadType { Magazine = 0, Shell = 1 };

struct SelfCycleConfig {
    int FiringModes = GunTriggerMode::Auto | GunTriggerMode::Semi;  // a set of GunTriggerMode flags
    bool IsBurstSemiAuto = false;
    int BurstLength = 3;
    float BurstInterval = 0.2f;
    void Inspect(Fields& f);
};

class GunStats final : public DataAsset {
public:
    GunCycleType CycleType = GunCycleType::SelfCycle;
    bool PushBolt = true;
    ::SelfCycleConfig SelfCycleConfig;
    int RoundsPerMinute = 600;
    int ProjectilesPerShot = 1;
    GunReloadType ReloadType = GunReloadType::Magazine;
    int MaxLoadedAmmo = 30;
    int MaxReserveAmmo = 120;
    bool HasFireMode(GunTriggerMode mode) const { return (static_cast<int>(mode) & SelfCycleConfig.FiringModes) != 0; }
    void Inspect(Fields& f) override;
};

class Gun : public Weapon {
public:
    AssetRef<GunStats> Stats;
    int CurrentLoadedAmmo = 0;
    int CurrentReserveAmmo = 0;
    GunTriggerMode CurrentFireMode = GunTriggerMode::None;

    GunCycleType cycleType() const;
    void Inspect(Fields& f) override;

protected:
    void SetUp() override;
};
