/*
 * Hands an enemy's tuning values to the field visitor, each under its own name; a value added to
 * the class stays out of the visitor's reach until it is listed here.
 */
#include "characters/enemies/ai_behavior.h"

void AIBehavior::Inspect(Fields& f) {
    f("TickInterval", TickInterval);
    f("ChaseTarget", ChaseTarget);
    f("KeepDistance", KeepDistance);
    f("WalkDistance", WalkDistance);
    f("AttackTarget", AttackTarget);
    f("MaxShootDistance", MaxShootDistance);
    f("RayCount", RayCount);
    f("RaySpreadAngle", RaySpreadAngle);
    f("ReactionTime", ReactionTime);
    f("BurstDuration", BurstDuration);
    f("BurstPause", BurstPause);
    f("HitChance", HitChance);
}
