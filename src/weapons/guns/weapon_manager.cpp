#include "weapons/guns/weapon_manager.h"

#include "platform/fields.h"

void WeaponManager::Inspect(Fields& f) { f("WeaponHolder", WeaponHolder); }
