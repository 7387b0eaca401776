/*
 * Registers two gun effect components and two config asset types, so that asset files can name
 * them by these strings.
 */
#include "game/game.h"
#include "platform/assets.h"
#include "weapons/guns/gun_effect_config.h"
#include "weapons/guns/hitscan.h"
#include "weapons/guns/reload.h"

void RegisterGunTypes() {
    Assets::RegisterComponent<BulletVisual>("BulletVisual");
    Assets::RegisterComponent<DespawnAfter>("DespawnAfter");
    Assets::RegisterAssetType<GunEffectConfig>("GunEffectConfig");
    Assets::RegisterAssetType<GunImpactConfig>("GunImpactConfig");
}
