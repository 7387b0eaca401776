#pragma once
// Walks the character in a fixed direction from the round's start until the level is complete
// (or it loses consciousness).
#include "platform/event.h"
#include "platform/object.h"

class Character;

class PlayerAutoWalk final : public Component {
public:
    float walkDirection = -1.f;  // toward negative x
    bool started = false;

    void Walk();
    void StopWalk();
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFixedStep() override;
    void OnDestroy() override;

private:
    Ref<Character> _character;
    Subscription _onGameStart, _onLevelComplete;
};
