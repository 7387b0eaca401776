#pragma once
#include "platform/fields.h"

// An enemy's tuning: how often it decides, how it keeps its distance, and how it shoots.
class AIBehavior final : public DataAsset {
public:
    float TickInterval = 0.3f;  // seconds between decisions
    bool ChaseTarget = false;
    float KeepDistance = 10.f;  // horizontal distance held to the player
    float WalkDistance = 20.f;  // beyond this it runs
    bool AttackTarget = false;
    float MaxShootDistance = 20.f;  // longest shot, also each clean-shot ray's length
    int RayCount = 5;               // below 2 counts as 1
    float RaySpreadAngle = 20.f;    // degrees, the whole fan
    float ReactionTime = 0.75f;
    float BurstDuration = 0.5f;  // 0 or less: no bursts
    float BurstPause = 0.5f;
    float HitChance = 0.5f;  // chance that this enemy's hitscan shot hits

    void Inspect(Fields& f) override;
};
