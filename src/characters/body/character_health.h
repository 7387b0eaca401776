#pragma once
#include "platform/event.h"
#include "platform/object.h"

// Hit points of a character (damage arrives with the damage and health work).
class CharacterHealth final : public Component {
public:
    float MaxHealth = 100.f;
    Event<float, float> onTakeDamage;  // current, maximum
    void Inspect(Fields& f) override;
};
