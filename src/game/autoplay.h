#pragma once
// The --autoplay bot: taps the start control, aims at the nearest living enemy through the
// scripted mouse (the same path a player's mouse takes) with a human reaction delay and aim noise
// drawn from the seeded game randomness, and takes the panels' default choices. Runs repeat
// exactly under a fixed seed and time step.
#include "platform/base/maths.h"

class Character;

namespace Autoplay {
void Install();
void Uninstall();
bool Installed();

// The bot's state, for tests.
struct Stats {
    int taps = 0;         // start and continue taps given
    int aimMoves = 0;     // scripted mouse moves
    int targets = 0;      // enemies acquired
    Vec2 lastAim;         // the last aimed world point
};
const Stats& stats();
}  // namespace Autoplay
