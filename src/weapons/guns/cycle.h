#pragma once
// Chambering the next round: the self-cycling bolt's own back-and-forth, the bolt worked by the
// front hand, the forend pumped by the back hand, and cocking an emptied gun after a new magazine.
// Every routine runs on the gun, so stopping the gun's routines cuts it short.
#include "platform/base/maths.h"
#include "platform/routine.h"

class Gun;
class Transform;

struct AnimationUtility {
    // Moves the local position in a straight line over `duration` seconds of game time, then
    // exactly onto the target. A missing object only waits the time out.
    static Routine MoveTo(Ref<Transform> obj, Vec2 targetPos, float duration);
};

struct Cycle {
    static constexpr float BOLT_MOVE_DURATION = 0.035f;
    static constexpr float HAND_TO_BOLT_DURATION = 0.2f;
    static constexpr float GRAB_DELAY = 0.1f;
    static constexpr float COCK_PULL_DURATION = 0.15f;
    static constexpr float BOLT_PAUSE_DURATION = 0.25f;
    static constexpr float BOLT_CYCLE_MOVE_DURATION = 0.1f;
    static constexpr float HAND_TO_GUN_DURATION = 0.15f;
    static constexpr float AUTO_CYCLE_DELAY = 0.3f;
    static constexpr float FOREND_MOVE_DURATION = 0.08f;
    static constexpr float FOREND_PAUSE_DURATION = 0.15f;
    static constexpr float CockDuration = 0.85f;

    static float GetCycleSpeed(const Gun& g);
    static float BoltDuration(const Gun& g);
    static float ForendDuration(const Gun& g);
    static float PushDuration(const Gun& g);

    static Routine CockGun(Gun& g);
    static Routine MoveBolt(Gun& g);
    static Routine PullBolt(Gun& g, bool playSound);
    static Routine PushBolt(Gun& g, bool playSound);
    static Routine CycleBolt(Gun& g, bool ejectCasing);
    static Routine CycleForend(Gun& g, bool ejectShell);
};
