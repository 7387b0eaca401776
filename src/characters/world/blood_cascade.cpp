/*
 * Turns blood particles into splats and ties a running cascade to the health of the character it
 * bleeds from. A cascade draws its bleed rate when made, Initialize adds that rate to the
 * character's health component, and Lifetime later gives back the negative, so the rate must stay
 * unchanged in between. OnFrame ends the emission early once the blood is gone. Both effects pass
 * their particle collisions through a random check and CardinalDirection to PlaceSplatIfAny.
 */
#include "characters/world/blood_cascade.h"

#include "characters/body/character.h"
#include "characters/body/character_health.h"
#include "characters/world/object_pool_manager.h"
#include "characters/world/splat_manager.h"
#include "platform/base/random.h"
#include "platform/fields.h"
#include "platform/particles.h"

#include <cmath>

Vec2 CardinalDirection(Vec2 n) {
    // A tie goes to the vertical axis, and a zero normal gives {0, -1}. For example {0.8, 0.6}
    // becomes {1, 0}, a wall.
    if (std::fabs(n.x) > std::fabs(n.y)) return {n.x > 0.f ? 1.f : -1.f, 0.f};
    return {0.f, n.y > 0.f ? 1.f : -1.f};
}

bool PlaceSplatIfAny(Vec2 position, bool horizontal) {
    SplatManager* splats = SplatManager::TryInstance();
    return splats && splats->PlaceBloodSplat(position, horizontal);
}

// ---- cascade ----------------------------------------------------------------------------------

void BloodCascade::Inspect(Fields& f) { f("_spawnProbability", _spawnProbability); }

// The pool calls this again when it first hands out an instance made ahead, so it must take the
// same random draws as OnCreate does.
void BloodCascade::DrawAsMade() { _bleedRate = Random::Range(1.f, 2.f); }

void BloodCascade::OnCreate() {
    DrawAsMade();
    _particleSystem = GetComponent<ParticleSystem>();
    if (ParticleSystem* ps = _particleSystem.Get()) {
        ps->collision = true;
        _collisions = ps->onParticleCollision.Subscribe([this](const ParticleCollision& c) { OnParticleCollision(c); });
    }
}

void BloodCascade::Initialize(Character& character) {
    // Each cascade bleeds at its own rate, a reused one too.
    if (_pooled) _bleedRate = Random::Range(1.f, 2.f);
    _pooled = false;
    _character = &character;
    if (CharacterHealth* h = character.Health.Get()) h->UpdateBleedRate(_bleedRate);
    if (ParticleSystem* ps = _particleSystem.Get(); ps && !ps->isEmitting()) ps->Play();
}

void BloodCascade::OnFrame() {
    Character* c = _character.Get();
    CharacterHealth* h = c ? c->Health.Get() : nullptr;
    ParticleSystem* ps = _particleSystem.Get();
    // Only the emission stops here; the bleed rate stays on the character until Lifetime takes it
    // off.
    if (h && ps && h->Blood <= 0.f && ps->isEmitting()) ps->Stop();
}

Routine BloodCascade::Lifetime(float lifetime) {
    co_await wait::seconds{lifetime};
    if (ParticleSystem* ps = _particleSystem.Get()) ps->Stop();
    if (Character* c = _character.Get())
        if (CharacterHealth* h = c->Health.Get()) h->UpdateBleedRate(-_bleedRate);
    co_await wait::seconds{1.f};
    // A pooled cascade waits for its next wound off the part it bled from, so a part holds only
    // the cascades it shows; one made outside the pool is simply removed.
    GameObject& self = gameObject();
    if (!ObjectPoolManager::Knows(self.name)) {
        Destroy(&self);
        co_return;
    }
    // With no character OnFrame has nothing to check, and _pooled makes the next Initialize draw a
    // new rate.
    _character = nullptr;
    _pooled = true;
    if (Transform* idle = ObjectPoolManager::GetPoolParent(PoolType::Effect)) transform().SetParent(idle, true);
    ObjectPoolManager::ReturnObjectToPool(&self);
}

void BloodCascade::OnParticleCollision(const ParticleCollision& collision) {
    if (Random::Fraction() > _spawnProbability) return;
    const Vec2 d = CardinalDirection(collision.normal);
    if (d.y != 0.f) {
        // The shift is straight down by up to 0.06, whatever the sign of d.y; the wall case below
        // moves along the normal instead.
        PlaceSplatIfAny(collision.point + Vec2{0.f, -Random::Range(0.f, FLOOR_OFFSET)}, true);
    } else {
        PlaceSplatIfAny(collision.point + d * Random::Range(0.f, WALL_OFFSET), false);
    }
}

// ---- burst ------------------------------------------------------------------------------------

void BloodSplat::Inspect(Fields& f) { f("_spawnProbability", _spawnProbability); }

void BloodSplat::OnCreate() {
    _particleSystem = GetComponent<ParticleSystem>();
    if (ParticleSystem* ps = _particleSystem.Get()) {
        ps->collision = true;
        _collisions = ps->onParticleCollision.Subscribe([this](const ParticleCollision& c) { OnParticleCollision(c); });
    }
}

void BloodSplat::OnParticleCollision(const ParticleCollision& collision) {
    if (Random::Fraction() > _spawnProbability) return;
    const Vec2 d = CardinalDirection(collision.normal);
    const bool horizontal = d.y != 0.f;
    // Both offsets are negative, so d * offset points against the normal: with d {0, 1} and an
    // offset of -0.03 the splat lies 0.03 below the contact.
    const float offset = Random::Range(horizontal ? FLOOR_OFFSET : WALL_OFFSET, 0.f);
    PlaceSplatIfAny(collision.point + d * offset, horizontal);
}
