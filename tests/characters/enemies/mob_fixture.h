#pragma once
// Small scenes built in code for the special mobs: flat static ground with its top at y = 0, and
// helpers for bodiless characters, bodies and body parts.
#include "characters/body/body_part.h"
#include "characters/body/character.h"
#include "characters/body/character_health.h"
#include "engine_fixture.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/physics/physics.h"
#include "platform/time.h"
#include "platform/tween.h"

class MobTest : public EngineTest {
protected:
    GameObject* ground = nullptr;
    LayerMask groundMask;

    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
        PlayerManager::ResetStatics();
        ground = CreateGameObject("Ground");
        ground->SetLayer(Assets::LayerFromName("Ground"));
        ground->transform().SetPosition({0.f, -5.f});
        ground->AddComponent<BoxCollider2D>()->SetSize({200.f, 10.f});
        groundMask = LayerMask::GetMask({"Ground"});
    }
    void TearDown() override {
        Tweens::Reset();
        PlayerManager::ResetStatics();
        EngineTest::TearDown();
    }

    // One frame of exactly one physics step.
    static void Step(int frames = 1) { Frames(frames, 0.02f); }
    static void Seconds(float s) { Step(static_cast<int>(s / 0.02f + 0.5f)); }

    // A character without a humanoid rig, with hit points.
    static Character* MakeCharacter(const char* name, bool player, float maxHealth = 100000.f) {
        GameObject* go = CreateGameObject(name);
        if (player) go->tag = "Player";
        // Built inactive, so the character and its health find each other when created.
        go->SetActive(false);
        auto* health = go->AddComponent<CharacterHealth>();
        health->MaxHealth = maxHealth;
        auto* c = go->AddComponent<Character>();
        c->IsPlayer = player;
        go->SetActive(true);
        return c;
    }
    // A dynamic box body, optionally weightless.
    static Rigidbody2D* MakeBody(const char* name, Vec2 at, Transform* parent, float gravity = 1.f, float mass = 1.f) {
        GameObject* go = CreateGameObject(name, parent);
        go->transform().SetPosition(at);
        auto* rb = go->AddComponent<Rigidbody2D>();
        rb->mass = mass;
        rb->gravityScale = gravity;
        rb->freezeRotation = true;
        go->AddComponent<BoxCollider2D>()->SetSize({0.4f, 0.4f});
        return rb;
    }
    // A body part of `owner` on its own weightless body.
    static BodyPart* MakePart(Character* owner, Vec2 at, const char* tag, float mass = 2.f) {
        Rigidbody2D* rb = MakeBody("Part", at, nullptr, 0.f, mass);
        rb->gameObject().tag = tag;
        auto* part = rb->gameObject().AddComponent<BodyPart>();
        part->Character = owner;
        return part;
    }
};
