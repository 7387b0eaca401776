/*
 * Each event is a function-local static built on first access, so code in other files can
 * subscribe even during static initialisation.
 */
#include "core/flow/game_events.h"

Event<>& GameEvents::GameStart() {
    static Event<> e;
    return e;
}
Event<>& GameEvents::LevelComplete() {
    static Event<> e;
    return e;
}
Event<>& GameEvents::PlayerDied() {
    static Event<> e;
    return e;
}
void GameEvents::RaiseGameStart() { GameStart().Invoke(); }
void GameEvents::RaiseLevelComplete() { LevelComplete().Invoke(); }
void GameEvents::RaisePlayerDied() { PlayerDied().Invoke(); }
