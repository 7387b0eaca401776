#include "weapons/guns/gun.h"

void SelfCycleConfig::Inspect(Fields& f) {
    f("FiringModes", FiringModes);
    f("IsBurstSemiAuto", IsBurstSemiAuto);
    f("BurstLength", BurstLength);
    f("BurstInterval", BurstInterval);
}

void GunStats::Inspect(Fields& f) {
    f.Enum("CycleType", CycleType,
           {{"SelfCycle", GunCycleType::SelfCycle}, {"BoltAction", GunCycleType::BoltAction}, {"PumpAction", GunCycleType::PumpAction}});
    f("PushBolt", PushBolt);
    f("SelfCycleConfig", SelfCycleConfig);
    f("RoundsPerMinute", RoundsPerMinute);
    f("ProjectilesPerShot", ProjectilesPerShot);
    f.Enum("ReloadType", ReloadType, {{"Magazine", GunReloadType::Magazine}, {"Shell", GunReloadType::Shell}});
    f("MaxLoadedAmmo", MaxLoadedAmmo);
    f("MaxReserveAmmo", MaxReserveAmmo);
}

void Gun::Inspect(Fields& f) {
    Weapon::Inspect(f);
    f("Stats", Stats);
}

GunCycleType Gun::cycleType() const {
    const GunStats* s = Stats.Get();
    return s ? s->CycleType : GunCycleType::SelfCycle;
}

void Gun::SetUp() {
    Weapon::SetUp();
    static const GunStats defaults;
    const GunStats& s = Stats.Get() ? *Stats.Get() : defaults;
    CurrentLoadedAmmo = s.MaxLoadedAmmo;
    CurrentReserveAmmo = s.MaxReserveAmmo;
    CurrentFireMode = GunTriggerMode::None;
    if (s.CycleType == GunCycleType::SelfCycle)
        for (GunTriggerMode mode : {GunTriggerMode::Auto, GunTriggerMode::Semi, GunTriggerMode::Burst})
            if (s.HasFireMode(mode)) {
                CurrentFireMode = mode;
                break;
            }
}
