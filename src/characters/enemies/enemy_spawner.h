#pragma once
// Creates enemies from one template while it is switched on: one at a time (the next after the
// last one's corpse is cleared) or on a fixed interval. Clears corpses once the player is away and
// removes an enemy's dropped gun after a while unless the player took it.
#include "platform/event.h"
#include "platform/fields.h"
#include "platform/object.h"
#include "platform/routine.h"

class Character;
class Gun;

class EnemySpawner final : public Component {
public:
    TemplateRef _enemyPrefab;
    float _respawnDelay = 7.5f;
    bool _onlySpawnOneAtATime = true;
    float _spawnInterval = 5.f;
    float _minSpawnDistance = 3.f;
    float _gunDespawnTime = 30.f;
    Ref<Character> _player;

    // Stops every spawn, corpse clearing and gun despawner of this spawner; it stays switched on.
    void EndRoutine();
    // 2D distance from here to the player's lower torso; +infinity without a player.
    float DistanceToPlayer() const;

    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    Routine SingleLoop();
    Routine IntervalLoop();
    Routine SpawnEnemy();
    Routine GunDespawner(Ref<Gun> gun, Ref<Character> owner);

    Subscription _onPlayerSpawned, _onPlayerDespawned, _onPlayerDied, _onLevelComplete;
};
