#pragma once
// Counts the player's shots, the rays of them that hit a character (one per victim) and the
// enemies that died, for the run's summary. The guns report every shot and hit; only the
// player's are counted.
class Character;

class CombatTally {
public:
    static void NoteShot(const Character* shooter);
    static void NoteHit(const Character* shooter);
    static void NoteKill() { ++_kills; }
    static int Shots() { return _shots; }
    static int Hits() { return _hits; }
    static int Kills() { return _kills; }
    static void Reset() { _shots = _hits = _kills = 0; }

private:
    static inline int _shots = 0;
    static inline int _hits = 0;
    static inline int _kills = 0;
};
