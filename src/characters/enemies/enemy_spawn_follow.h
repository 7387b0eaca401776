#pragma once
// Keeps a spawn point at a fixed horizontal offset from the player once the round starts,
// standing on the ground below its starting height.
#include "platform/base/maths.h"
#include "platform/fields.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/physics/physics.h"

class EnemySpawnFollow final : public Component {
public:
    LayerMask groundMask = LayerMask::None();
    Ref<Transform> player;
    Vec3 myPos;
    bool started = false;
    float offset = 0.f;

    void Inspect(Fields& f) override;

protected:
    void OnStart() override;
    void OnFrame() override;

private:
    Subscription startAction;
};
