#pragma once
// Pulls one body part toward a target angle every physics step (a positional catch-up, no motor).
#include "platform/object.h"
#include "platform/routine.h"

class Rigidbody2D;

class Balance final : public Component {
public:
    float TargetRotation = 0.f;  // degrees, world
    float CurrentWeight = 1.f;
    bool Active = true;
    float _force = 100.f;  // catch-up rate per second

    void SetImmediateRotation(float angle);
    void SetBalanceWeight(float w) { CurrentWeight = w; }
    // Lowers the weight to `lastBalance` over duration1, then to 0 over duration2 (per frame).
    Routine FadeOut(float duration1, float duration2, float lastBalance);
    // One phase: from the current weight to 0 over duration1.
    Routine FadeOut(float duration1);

    // The shortest signed turn from `current` to `target`, in (-180, 180].
    static float ShortestDelta(float current, float target);
    void Inspect(Fields& f) override;

protected:
    void OnStart() override;
    void OnFixedStep() override;

private:
    Ref<Rigidbody2D> _rb;
};
