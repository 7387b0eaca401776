#pragma once
// A spent shell: the particle system throws it, one landing sound plays, and after the shell's
// lifetime the object goes back to its pool.
#include "platform/event.h"
#include "platform/fields.h"
#include "platform/object.h"
#include "platform/routine.h"

#include <string>

class ParticleSystem;
class SpriteRenderer;
struct ParticleCollision;

class Casing final : public Component {
public:
    float _volume = 1.f;
    std::string _impactClip;
    bool _hasPlayedSound = false;
    Ref<SpriteRenderer> _spriteRenderer;
    Ref<ParticleSystem> _particleSystem;
    float _disableDelay = 0.f;  // seconds; the shell particle's start lifetime

    // Throws the shell from where the caller holds the casing.
    void Play();
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnEnable() override;

private:
    Routine DisableLater();
    void OnParticleCollision(const ParticleCollision& collision);

    Subscription _onParticleCollision;
};
