#pragma once
#include "platform/fields.h"

// An enemy's tuning asset. The brain's full tuning arrives with the enemy brain; the hit chance
// is what a shooter's ray reads today.
class AIBehavior final : public DataAsset {
public:
    float HitChance = 1.f;
    void Inspect(Fields& f) override { f("HitChance", HitChance); }
};
