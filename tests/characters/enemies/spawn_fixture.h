#pragma once
// Humanoids from the real templates, a seeded generator, and helpers for the spawners' scenes.
#include "characters/body/character_fixture.h"
#include "characters/enemies/enemy_spawner.h"
#include "characters/enemies/mob_spawn_manager.h"
#include "platform/base/random.h"
#include "platform/settings.h"

#include <algorithm>
#include <vector>

class SpawnTest : public CharacterTest {
protected:
    void SetUp() override {
        CharacterTest::SetUp();
        Prefs::UseMemory();
        Random::Seed(7);
    }

    // Every enemy character that is not being destroyed.
    static std::vector<Character*> Enemies() {
        std::vector<Character*> out;
        for (Character* c : FindObjectsOfType<Character>(true))
            if (!c->IsPlayer && c->gameObject().IsAlive()) out.push_back(c);
        return out;
    }

    // A switched-off spawner at `x` on the ground.
    static EnemySpawner* MakeSpawner(float x, const char* tmpl = "characters/enemy") {
        GameObject* go = CreateGameObject("Spawner");
        go->SetActive(false);  // the editor's values are in place before it is first switched on
        go->transform().SetPosition({x, 0.3f});
        auto* s = go->AddComponent<EnemySpawner>();
        s->_enemyPrefab.name = tmpl;
        s->SetEnabled(false);
        go->SetActive(true);
        return s;
    }
};
