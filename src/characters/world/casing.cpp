/*
 * Runs one throw of a pooled shell, from a visible sprite to a particle and back to the pool.
 * OnEnable resets the state for each use, Play hands the drawing over to the particle system, and
 * DisableLater returns the object after the delay read in OnCreate.
 */
#include "characters/world/casing.h"

#include "characters/world/audio_manager.h"
#include "characters/world/object_pool_manager.h"
#include "platform/particles.h"
#include "platform/render.h"

void Casing::Inspect(Fields& f) {
    f("_volume", _volume);
    f("_impactClip", _impactClip);
}

void Casing::OnCreate() {
    _spriteRenderer = GetComponent<SpriteRenderer>();
    _particleSystem = GetComponent<ParticleSystem>();
    if (ParticleSystem* ps = _particleSystem.Get()) {
        // Takes the upper end of the lifetime range, so the longest-lived shell isn't cut off.
        _disableDelay = ps->startLifetime.UpperConstant();
        _onParticleCollision = ps->onParticleCollision.Subscribe([this](const ParticleCollision& c) { OnParticleCollision(c); });
    }
}

void Casing::OnEnable() {
    if (SpriteRenderer* sr = _spriteRenderer.Get()) sr->SetEnabled(true);
    _hasPlayedSound = false;
}

void Casing::Play() {
    // Moved to the pool's holder first, so the shell no longer hangs on the object that threw it.
    if (Transform* holder = ObjectPoolManager::GetPoolParent(PoolType::Casing)) transform().SetParent(holder, true);
    if (SpriteRenderer* sr = _spriteRenderer.Get()) sr->SetEnabled(false);
    if (ParticleSystem* ps = _particleSystem.Get()) ps->Play();
    StartRoutine(DisableLater());
}

Routine Casing::DisableLater() {
    co_await wait::seconds{_disableDelay};
    ObjectPoolManager::ReturnObjectToPool(&gameObject());
    StopAllRoutines();
}

void Casing::OnParticleCollision(const ParticleCollision&) {
    if (_hasPlayedSound) return;
    AudioManager::Play(_impactClip, transform().position(), _volume);
    // Later bounces stay silent until OnEnable clears this for the next use.
    _hasPlayedSound = true;
}
