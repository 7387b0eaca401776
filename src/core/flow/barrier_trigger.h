#pragma once
// The finish line: the player's body entering the trigger wins the round.
#include "platform/fields.h"
#include "platform/object.h"

class BarrierTrigger final : public Component {
public:
    // Brought down behind the player when set; without it the player shrinks away into the trigger.
    Ref<Transform> barrier;
    void Inspect(Fields& f) override { f("barrier", barrier); }

protected:
    void OnTriggerEnter2D(Collider2D& other) override;
};
