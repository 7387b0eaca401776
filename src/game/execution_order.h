#pragma once
// Where the game's component types run in every phase (lower first; types not listed run at 0).
// The loadout runs before the character and its weapon slot are created; the combat controls after
// the input router each frame; the unveil overlay after everything.
namespace ExecutionOrder {
inline constexpr int CombatControlsHUD = -60;
inline constexpr int EnemyUpgradeScaler = -60;
inline constexpr int PVPManager = -50;
inline constexpr int PlayerLoadoutSetup = -40;
inline constexpr int Character = -30;
inline constexpr int CrossbowVisuals = -20;
inline constexpr int BowString = 10;
inline constexpr int PlayerCombatControls = 20;
inline constexpr int WeaponUpgradeUnveil = 30;
}  // namespace ExecutionOrder
