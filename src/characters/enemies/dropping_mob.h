#pragma once
// An enemy that comes down on a rope. It hangs, probing below its torso, until the ground is in
// reach: then it lands, lets go of the rope and wakes its brain. Shooting the rope or killing the
// mob cuts it loose at once. A crawler hung from it waits for the landing event.
#include "platform/event.h"
#include "platform/object.h"
#include "platform/physics/physics.h"

class AIBrain;
class Character;
class ObjectHealth;

class DroppingMob final : public Component {
public:
    Event<> onLanded;
    Ref<ObjectHealth> ropeHealth;
    Ref<GameObject> rope;  // joined to the mob by a hinge joint
    LayerMask groundMask = LayerMask::None();
    Ref<Transform> torsoPos;  // the probe starts here (the mob's own position when unset)
    float landDist = 1.f;
    float spawnTime = 0.f;  // game time when it started

    // Lets the rope go and wakes the brain: the mob falls free and starts acting.
    void DropRope();
    // The mob died hanging: it falls, and stops probing.
    void Die();
    // Ground in reach: the landing event, the rope let go, the brain awake, probing over.
    void Landed();

    void Inspect(Fields& f) override;

protected:
    void OnStart() override;
    void OnFrame() override;

private:
    void DestroyRopeHinges();
    void WakeBrain();
    Subscription _onRopeDie, _onDie;
};
