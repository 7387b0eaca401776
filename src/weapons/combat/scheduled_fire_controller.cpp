#include "weapons/combat/scheduled_fire_controller.h"

#include "characters/body/character.h"
#include "progression/upgrades/upgrade.h"
#include "weapons/guns/weapon.h"

void ScheduledFireController::Begin() {}
void ScheduledFireController::StopFiring() {}
void ScheduledFireController::UpdateFireRate() {}
void ScheduledFireController::SetUpgrade(const AssetRef<Upgrade>& value) { upgrade = value; }
void ScheduledFireController::Inspect(Fields& f) { f("upgrade", upgrade); }
void ScheduledFireController::OnCreate() {}
void ScheduledFireController::OnStart() {}
void ScheduledFireController::OnDisable() {}
void ScheduledFireController::OnDestroy() {}
