/*
 * Passes a dying enemy to the installed drop function; it listens only while enabled, and a death
 * with no function installed does nothing.
 */
#include "characters/enemies/enemy_dropping_shard.h"

#include "characters/body/character.h"

void EnemyDroppingShard::OnCreate() { character = GetComponent<Character>(); }

void EnemyDroppingShard::OnEnable() {
    if (Character* c = character.Get()) _onDie = c->onDie.Subscribe([this] { OnDied(); });
}

void EnemyDroppingShard::OnDisable() { _onDie.Reset(); }

void EnemyDroppingShard::OnDied() {
    Character* c = character.Get();
    if (c && tryDropFromEnemy) tryDropFromEnemy(*c);
}
