/*
 * Registers the Upgrade data asset type under its file name.
 */
#include "game/game.h"
#include "platform/assets.h"
#include "progression/upgrades/upgrade.h"

void RegisterProgressionTypes() { Assets::RegisterAssetType<Upgrade>("Upgrade"); }
