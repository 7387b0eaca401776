#pragma once
// A stream of blood from a hit body part: its particles leave splats where they land, it stops
// when the character has no blood left, and it ends a while after it was attached (back to the
// pool, detached from the part, when the pool made it).
#include "characters/world/object_pool_manager.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/routine.h"

class Character;
class ParticleSystem;
struct ParticleCollision;

class BloodCascade final : public Component, public DrawsAsMade {
public:
    static constexpr float FLOOR_OFFSET = 0.06f;
    static constexpr float WALL_OFFSET = 0.025f;
    float _spawnProbability = 0.8f;

    void Initialize(Character& character);
    // Waits `lifetime` seconds, stops emitting (emitted drops finish) and removes the effect 1 s later.
    Routine Lifetime(float lifetime);
    void Inspect(Fields& f) override;
    void DrawAsMade() override;

protected:
    void OnCreate() override;
    void OnFrame() override;

private:
    void OnParticleCollision(const ParticleCollision& collision);
    Ref<Character> _character;
    Ref<ParticleSystem> _particleSystem;
    Subscription _collisions;
    float _bleedRate = 1.f;
    bool _pooled = false;  // back in the pool: a new rate when it is next attached
};

// A burst of blood drops that leave splats just inside the surfaces they hit.
class BloodSplat final : public Component {
public:
    static constexpr float FLOOR_OFFSET = -0.05f;
    static constexpr float WALL_OFFSET = -0.05f;
    float _spawnProbability = 0.8f;
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;

private:
    void OnParticleCollision(const ParticleCollision& collision);
    Ref<ParticleSystem> _particleSystem;
    Subscription _collisions;
};

// The side a surface faces: the normal's larger axis, by its sign.
Vec2 CardinalDirection(Vec2 normal);
// A splat where a drop met a surface; dropped silently in a scene without a SplatManager.
bool PlaceSplatIfAny(Vec2 position, bool horizontal);
