#pragma once
#include "characters/enemies/ai_behavior.h"
#include "platform/object.h"

// The brain every non-player character gets. Steering and attacks arrive with the enemy brain;
// today it carries the behaviour asset.
class AIBrain final : public Component {
public:
    AssetRef<AIBehavior> Behavior;
    void Inspect(Fields& f) override { f("Behavior", Behavior); }
};
