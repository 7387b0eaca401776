#pragma once
// An enemy that flies: gravity off for its whole body, its lower torso steered toward a point
// above the player and, once close enough, straight at the player; wings flap the whole time.
// Death gives the body its weight back and it falls; the round's win stops the steering.
#include "platform/event.h"
#include "platform/object.h"
#include "platform/tween.h"

#include <vector>

class Character;
class Rigidbody2D;

class FlyingMob final : public Component {
public:
    Ref<Transform> player;  // followed; set when it starts
    Ref<Character> character;
    float speed = 4.f;
    float hoverHeight = 5.f;
    float attackDistance = 3.f;
    float flapTime = 0.35f;  // seconds per wing stroke
    Ref<Transform> leftWing, rightWing;

    // The round is won: the mob stops steering (and keeps drifting).
    void StopBehaviour();
    // Where the lower torso heads now, given its position and the player's.
    Vec2 Goal(Vec2 lowerTorso, Vec2 playerPosition) const;

    void Inspect(Fields& f) override;

protected:
    void OnStart() override;
    void OnFixedStep() override;
    void OnDisable() override;

private:
    void Flap();
    void OnDied();
    Subscription _onDie, _onLevelComplete;
    std::vector<Ref<Rigidbody2D>> _bodies;  // those whose gravity was switched off
    std::vector<Tween> _flaps;
};
