#pragma once
// Hit points of a character: every change is announced, a hit that leaves some plays a grunt and
// a blink, and one that leaves none kills through Character::Die. A badly hurt character stands
// a little lower.
#include "platform/event.h"
#include "platform/object.h"

#include <string>

class Character;

class CharacterHealth final : public Component {
public:
    float MaxHealth = 100.f;
    // Read by the blood effects. Nothing drains it: the bleeding hooks below are kept inert.
    float Blood = 100.f;
    static constexpr float MaxBleedRate = 5.f;
    std::string gruntClip;
    float gruntVolume = 0.4f;
    bool playOnDeath = false;
    Event<float, float> onTakeDamage;  // current, maximum

    // `instant` skips the sagging death; hit points may fall below 0, and every later hit on a
    // dead character calls Die again (which is harmless).
    void TakeDamage(float damage, bool instant);
    // Changes only the maximum (at least 0.001); called before start to give full hit points.
    void SetMaxHealth(float value);
    float GetMaxHealth() const { return MaxHealth; }
    float GetHealth() const { return _currentHealth; }
    // Each blood cascade reports its bleed rate here; no bleeding follows in this game.
    void UpdateBleedRate(float) {}
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;

private:
    float _currentHealth = 100.f;
    Ref<Character> _character;
};
