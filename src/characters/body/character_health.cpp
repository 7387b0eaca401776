#include "characters/body/character_health.h"

#include "platform/fields.h"

void CharacterHealth::Inspect(Fields& f) { f("MaxHealth", MaxHealth); }
