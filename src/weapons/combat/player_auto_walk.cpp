/*
 * Moves the character in a fixed direction on each fixed step once the game-start event has set
 * the started flag. Level completion leaves that flag alone and instead zeroes the walk speed and
 * disables the legs.
 */
#include "weapons/combat/player_auto_walk.h"

#include "characters/body/character.h"
#include "characters/body/character_movement.h"
#include "characters/body/legs_controller.h"
#include "core/flow/game_events.h"
#include "platform/fields.h"

void PlayerAutoWalk::Inspect(Fields& f) {
    f("walkDirection", walkDirection);
    f("started", started);
}

void PlayerAutoWalk::OnCreate() { _character = GetComponent<Character>(); }

void PlayerAutoWalk::OnStart() {
    _onGameStart = GameEvents::GameStart().Subscribe([this] { Walk(); });
    _onLevelComplete = GameEvents::LevelComplete().Subscribe([this] { StopWalk(); });
}

void PlayerAutoWalk::OnDestroy() {
    // Both callbacks capture a raw this, so the subscriptions must not outlive the component.
    _onGameStart = {};
    _onLevelComplete = {};
}

void PlayerAutoWalk::Walk() { started = true; }

void PlayerAutoWalk::StopWalk() {
    Character* c = _character.Get();
    if (!c) return;
    if (CharacterMovement* m = c->Movement.Get()) m->WalkSpeed = 0.f;
    if (LegsController* legs = c->LegsController.Get()) legs->SetEnabled(false);
}

void PlayerAutoWalk::OnFixedStep() {
    Character* c = _character.Get();
    if (!started || !c || !c->IsConscious) return;
    if (CharacterMovement* m = c->Movement.Get()) m->Move(walkDirection);
}
