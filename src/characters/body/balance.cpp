/*
 * Holds a balance's life cycle and weight fades, while the pull itself runs in BalanceSystem's
 * pass. Enabling and disabling join and leave that pass, and OnStart finds the body and sets the
 * flag the pass waits for. The fades only change CurrentWeight, which scales the next pulls.
 */
#include "characters/body/balance.h"

#include "characters/body/balance_system.h"

#include "platform/fields.h"
#include "platform/base/maths.h"
#include "platform/physics/physics.h"
#include "platform/time.h"

Balance::~Balance() {
    // A world torn down without the usual callbacks still must not leave the pass a dangling entry.
    if (_listed) BalanceSystem::Get().Remove(*this);
}

void Balance::OnEnable() { BalanceSystem::Get().Add(*this); }
void Balance::OnDisable() { BalanceSystem::Get().Remove(*this); }

void Balance::FindBody() {
    Rigidbody2D* rb = GetComponent<Rigidbody2D>();
    _rb = rb;
    _rbSlot = rb ? rb->SlotIndex() : 0;
    // A stamp that matches no death count, so the next pull looks the body up instead of using an
    // old pointer.
    _rbDeaths = ~uint64_t{0};
}

void Balance::OnStart() {
    FindBody();
    _started = true;
}

void Balance::SetImmediateRotation(float angle) {
    TargetRotation = angle;
    // May be called before OnStart, when the body has not been found yet.
    if (!_rb) FindBody();
    if (Active && _rb) _rb->SetRotation(angle);
}

const void* Balance::LookUpBody() {
    _rbKnown = _rb.Get();
    // Pointer and death count are stored together: the pointer is reused only while the count
    // stays the same.
    _rbDeaths = detail::g_deaths;
    const std::vector<detail::SlotEntry>& slots = detail::Slots();
    return _rbSlot < slots.size() ? &slots[_rbSlot] : nullptr;
}

Routine Balance::FadeOut(float duration1, float duration2, float lastBalance) {
    const float start = CurrentWeight;
    float t = 0.f;
    while (t < duration1 && Active) {
        t += Time::deltaTime();
        // From 1 to a lastBalance of 0.4, halfway through gives 1 - 0.6 * 0.5 = 0.7.
        CurrentWeight = start + (lastBalance - start) * Mathf::Clamp01(duration1 > 0.f ? t / duration1 : 1.f);
        co_await wait::frames(1);
    }
    CurrentWeight = lastBalance;
    t = 0.f;
    while (t < duration2 && Active) {
        t += Time::deltaTime();
        CurrentWeight = lastBalance * (1.f - Mathf::Clamp01(duration2 > 0.f ? t / duration2 : 1.f));
        co_await wait::frames(1);
    }
    // Clearing Active ends either loop early, so the weight still finishes at 0.
    CurrentWeight = 0.f;
}

Routine Balance::FadeOut(float duration1) {
    const float start = CurrentWeight;
    float t = 0.f;
    while (t < duration1 && Active) {
        t += Time::deltaTime();
        CurrentWeight = start * (1.f - Mathf::Clamp01(duration1 > 0.f ? t / duration1 : 1.f));
        co_await wait::frames(1);
    }
    CurrentWeight = 0.f;
}

void Balance::Inspect(Fields& f) {
    f("TargetRotation", TargetRotation);
    f("CurrentWeight", CurrentWeight);
    f("Active", Active);
    f("_force", _force);
}
