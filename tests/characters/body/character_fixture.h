#pragma once
// A headless world with the game's types, flat static ground and humanoids from the real template.
#include "characters/body/character.h"
#include "engine_fixture.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/physics/physics.h"

class CharacterTest : public EngineTest {
protected:
    GameObject* ground = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
        PlayerManager::ResetStatics();
        ground = CreateGameObject("Ground");
        ground->SetLayer(Assets::LayerFromName("Ground"));
        auto* box = ground->AddComponent<BoxCollider2D>();
        box->SetSize({200.f, 10.f});
        box->offset = {0.f, -5.f};
        box->SetEnabled(false);
        box->SetEnabled(true);  // rebuild with the offset
    }

    Character* Spawn(const char* tmpl, Vec2 at) {
        const Template* t = Assets::GetTemplate(tmpl);
        EXPECT_NE(t, nullptr) << tmpl;
        if (!t) return nullptr;
        GameObject* go = Assets::Instantiate(*t, at);
        Character* c = go ? go->GetComponent<Character>() : nullptr;
        // Nobody aims in these tests: no aim direction means no turning round.
        if (c) {
            c->AimMode = AimMode::Direction;
            c->AimDirectionInput = {};
        }
        return c;
    }

    static void Seconds(float s) { Loop::RunSeconds(s, 0.02f); }
};
