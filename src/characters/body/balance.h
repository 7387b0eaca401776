#pragma once
// Pulls one body part toward a target angle every physics step (a positional catch-up, no motor).
// The pulls of every balance run from one pass (see balance_system.h), after the other
// components' physics-step hooks: a pull follows whatever those set this step.
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/routine.h"

#include <array>
#include <cstddef>
#include <cstdint>

class BalanceSystem;
class Rigidbody2D;

class Balance final : public Component {
public:
    ~Balance() override;
    // Balances come from pooled blocks in creation order, so the pass over them reads memory
    // front to back rather than hopping round the heap.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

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
    static float ShortestDelta(float current, float target) {
        float d = Mathf::Repeat(target - current, 360.f);
        if (d >= 360.f) d -= 360.f;
        if (d > 180.f) d -= 360.f;
        return d;
    }
    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;
    void OnStart() override;
    void OnDisable() override;

private:
    friend class BalanceSystem;
    // This step's pull; `reached` gets what it touched (for the next step's prefetch). Defined
    // with the pass, its one caller, so the common case runs inline there.
    inline void Pull(float dt, std::array<const void*, 3>& reached);
    // Looks the body up afresh (after a death) and returns where its handle slot sits; kept out
    // of line so the pull's common case saves no registers for it.
    [[gnu::noinline, gnu::cold]] const void* LookUpBody();
    void FindBody();

    Ref<Rigidbody2D> _rb;
    uint32_t _rbSlot = 0;  // where _rb looks the body up
    // What _rb resolved to when last looked up, good while nothing has been destroyed since (a
    // handle resolves differently only after a death): the pull skips the slot table.
    Rigidbody2D* _rbKnown = nullptr;
    uint64_t _rbDeaths = ~uint64_t{0};  // never a count reached: the first pull looks up
    bool _started = false;
    bool _listed = false;
};
