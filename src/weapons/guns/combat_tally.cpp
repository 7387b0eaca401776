/*
 * Ignores a null shooter, so shots and hits with no character behind them stay untallied.
 */
#include "weapons/guns/combat_tally.h"

#include "characters/body/character.h"

void CombatTally::NoteShot(const Character* shooter) {
    if (shooter && shooter->IsPlayer) ++_shots;
}

void CombatTally::NoteHit(const Character* shooter) {
    if (shooter && shooter->IsPlayer) ++_hits;
}
