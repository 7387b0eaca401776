#pragma once
// Hit points of a destructible prop: at 0 it announces its end and its object is destroyed.
#include "platform/event.h"
#include "platform/object.h"

struct RaycastHit2D;

class ObjectHealth final : public Component {
public:
    float health = 0.f;
    float startingHealth = 0.f;  // copied at start
    Event<> onDie;

    // `hit` and `force` are accepted for the callers' sake and not used.
    void TakeDamage(const RaycastHit2D& hit, float dmg, float force);
    float Health() const { return health; }
    void Inspect(Fields& f) override;

protected:
    void OnStart() override;

private:
    // The object lingers until the end of the frame; a second hit before then must not end it again.
    bool _died = false;
};
