#include "characters/enemies/mob_spawn_manager.h"

#include "characters/body/character.h"

void MobSpawnManager::RegisterMob(Character* mob) {
    if (!mob) return;
    for (auto& e : _alive)
        if (e.mob.Get() == mob) return;
    Entry e;
    e.mob = mob;
    e.onDie = mob->onDie.Subscribe([this, mob] {
        std::erase_if(_alive, [mob](const Entry& x) { return x.mob.Get() == mob || !x.mob; });
    });
    _alive.push_back(std::move(e));
    onMobSpawned.Invoke(mob);
}

std::vector<Character*> MobSpawnManager::GetAliveEnemies() const {
    std::vector<Character*> out;
    for (auto& e : _alive)
        if (Character* c = e.mob.Get()) out.push_back(c);
    return out;
}
