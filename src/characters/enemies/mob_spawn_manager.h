#pragma once
// The scene's enemy registry (the spawner timeline arrives with the enemy spawning work).
#include "core/util/singleton.h"
#include "platform/event.h"

#include <vector>

class Character;

class MobSpawnManager final : public SingletonOf<MobSpawnManager> {
public:
    Event<Character*> onMobSpawned;
    // Adds a living enemy once; it leaves the list when it dies.
    void RegisterMob(Character* mob);
    std::vector<Character*> GetAliveEnemies() const;

private:
    struct Entry {
        Ref<Character> mob;
        Subscription onDie;
    };
    std::vector<Entry> _alive;
};
