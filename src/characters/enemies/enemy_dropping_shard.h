#pragma once
// Tells the scene's weapon-shard target that its enemy died.
#include "platform/event.h"
#include "platform/object.h"

class Character;

class EnemyDroppingShard final : public Component {
public:
    Ref<Character> character;

    // The shard system's drop call for a dead enemy; none while the scene has no shard target
    // (then a death hands on nothing). The shard system installs it.
    static inline void (*tryDropFromEnemy)(Character& character) = nullptr;

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnDied();
    Subscription _onDie;
};
