/*
 * Registers the gun and weapon UI components, and the gun stats and gun audio data asset types.
 */
#include "game/game.h"
#include "platform/assets.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/gun_audio_config.h"
#include "weapons/guns/weapon_ui.h"

void RegisterWeaponTypes() {
    Assets::RegisterComponent<Gun>("Gun");
    Assets::RegisterComponent<WeaponUI>("WeaponUI");
    Assets::RegisterAssetType<GunStats>("GunStats");
    Assets::RegisterAssetType<GunAudioConfig>("GunAudioConfig");
}
