#pragma once
// The process-wide hub through which a round's start and end reach every subsystem.
#include "platform/event.h"

class GameEvents {
public:
    static Event<>& GameStart();
    static Event<>& LevelComplete();
    static Event<>& PlayerDied();
    // Call the listeners in subscription order; nothing happens without listeners.
    static void RaiseGameStart();
    static void RaiseLevelComplete();
    static void RaisePlayerDied();
};
