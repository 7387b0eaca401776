/*
 * Keeps the hit-point count from start to death: each hit is subtracted and announced before its
 * outcome is decided, so listeners hear the lowered value, possibly negative, ahead of the grunt
 * or of Character::Die.
 */
#include "characters/body/character_health.h"

#include "characters/body/character.h"
#include "characters/body/character_skin.h"
#include "characters/body/torso_height_controller.h"
#include "platform/base/maths.h"
#include "platform/fields.h"
#include "presentation/hud/ui_audio_manager.h"

#include <algorithm>

void CharacterHealth::Inspect(Fields& f) {
    f("MaxHealth", MaxHealth);
    f("gruntClip", gruntClip);
    f("gruntVolume", gruntVolume);
    f("playOnDeath", playOnDeath);
}

void CharacterHealth::OnCreate() {
    Blood = 100.f;
    _character = GetComponent<Character>();
}

void CharacterHealth::OnStart() { _currentHealth = MaxHealth; }

void CharacterHealth::SetMaxHealth(float value) { MaxHealth = std::max(value, 0.001f); }

void CharacterHealth::TakeDamage(float damage, bool instant) {
    _currentHealth -= damage;
    onTakeDamage.InvokeEach(_currentHealth, MaxHealth);
    auto grunt = [this] {
        if (gruntClip.empty()) return;
        if (UIAudioManager* audio = UIAudioManager::Instance()) audio->PlaySound(gruntClip, gruntVolume);
    };
    Character* c = _character.Get();
    if (_currentHealth > 0.f) {
        grunt();
        if (c && c->CharacterSkin) c->CharacterSkin->HandleGetHit();
        return;
    }
    if (c) c->Die(instant);
    if (playOnDeath) grunt();
}

void CharacterHealth::OnFrame() {
    Character* c = BodyOf(_character);
    if (!c || MaxHealth <= 0.f) return;
    // Maps health linearly onto 0.95 to 1: 50 of 100 points gives 0.975. The clamp holds the
    // result at 0.95 once hits push the count below 0, and the check above keeps a zero maximum
    // out of the division.
    c->HeightController->Multiplier = 0.95f + 0.05f * Mathf::Clamp(_currentHealth / MaxHealth, 0.f, 1.f);
}
