#pragma once
// Runs a crawler at the player: its body is driven along the ground toward the player's lower
// torso until its bite reaches, while its feet step after it. A crawler still hanging from its
// rope (its stepping switched off) waits.
#include "platform/object.h"

class Character;
class CrawlingMob;
class Rigidbody2D;

class CrawlerChase final : public Component {
public:
    Ref<CrawlingMob> crawler;
    Ref<Character> character;
    Ref<Rigidbody2D> rb;
    float speed = 3.5f;          // units a second
    float stopDistance = 0.4f;   // horizontal gap from body to player at which it stops

    // The horizontal velocity toward a player `dx` away (player x − body x).
    float ChaseVelocity(float dx) const;

    void Inspect(Fields& f) override;

protected:
    void OnFixedStep() override;
};
