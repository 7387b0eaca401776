#pragma once
// The scene's enemy registry and the timeline that switches its spawners on and off after the
// round starts.
#include "core/util/singleton.h"
#include "platform/event.h"
#include "platform/routine.h"

#include <vector>

class Character;
class EnemySpawner;

// One entry of the timeline: its spawner runs while startTime < elapsed <= stopTime.
struct MobSpawner {
    Ref<EnemySpawner> spawner;
    float startTime = 0.f;
    float stopTime = 0.f;
    void Inspect(Fields& f);
};

class MobSpawnManager final : public SingletonOf<MobSpawnManager> {
public:
    std::vector<MobSpawner> spawners;
    bool isSpawning = false;
    Event<Character*> onMobSpawned;

    // Restarts the timeline from 0 (the round started).
    void Spawn();
    // Ends the timeline and switches every spawner off (the round was won).
    void StopSpawning();
    // Adds a living enemy once; it leaves the list when it dies.
    void RegisterMob(Character* mob);
    // The living enemies as they are now. A snapshot: the caller may kill (or destroy) while it
    // walks it, and the registry is unaffected.
    std::vector<Character*> GetAliveEnemies();
    // The timeline's elapsed game time (0 while none runs).
    float elapsed() const { return _elapsed; }

    void Inspect(Fields& f) override;

protected:
    void OnAwake() override;
    void OnStart() override;

private:
    struct Entry {
        Ref<Character> mob;
        Subscription onDie;
    };
    Routine Timeline();
    void Forget(const Character* mob);

    RoutineHandle spawnRoutine;
    float _elapsed = 0.f;
    std::vector<Entry> _alive;
    Subscription _onGameStart, _onLevelComplete;
};
