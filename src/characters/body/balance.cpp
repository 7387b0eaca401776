#include "characters/body/balance.h"

#include "platform/fields.h"
#include "platform/base/maths.h"
#include "platform/physics/physics.h"
#include "platform/time.h"

#include <vector>

float Balance::ShortestDelta(float current, float target) {
    float d = Mathf::Repeat(target - current, 360.f);
    if (d >= 360.f) d -= 360.f;
    if (d > 180.f) d -= 360.f;
    return d;
}

void Balance::OnStart() { _rb = GetComponent<Rigidbody2D>(); }

void Balance::SetImmediateRotation(float angle) {
    TargetRotation = angle;
    if (!_rb) _rb = GetComponent<Rigidbody2D>();
    if (Active && _rb) _rb->SetRotation(angle);
}

namespace {
// The balances of a crowd step one after another in the same order every step, each reaching
// through its body to the engine body: memory scattered wide. Where each one's bodies sat last
// step is kept in step order, and a balance asks for those of the one a few places after it, so
// they have arrived when that one steps. Hints only, never dereferenced.
struct BodyHint {
    const void* body = nullptr;
    const void* native = nullptr;
    uint32_t slot = 0;
};
struct StepHints {
    std::vector<BodyHint> hints;
    int64_t step = -1;
    size_t next = 0;
};
constexpr size_t kHintsAhead = 4;

StepHints& Hints() {
    static StepHints h = [] {
        StepHints s;
        s.hints.reserve(4096);  // a large crowd's worth, so a growing one seldom reallocates
        return s;
    }();
    return h;
}
}  // namespace

void Balance::OnFixedStep() {
    StepHints& plan = Hints();
    const int64_t step = Time::fixedStepCount();
    if (plan.step != step) {
        plan.step = step;
        plan.next = 0;
    }
    const size_t k = plan.next++;
    if (k + kHintsAhead < plan.hints.size()) {
        const BodyHint& h = plan.hints[k + kHintsAhead];
        __builtin_prefetch(h.body);
        __builtin_prefetch(h.native);
        const std::vector<detail::SlotEntry>& slots = detail::Slots();
        if (h.slot < slots.size()) __builtin_prefetch(&slots[h.slot]);
    }
    if (k >= plan.hints.size()) plan.hints.resize(k + 1);

    if (!Active || CurrentWeight <= 0.f) return;
    Rigidbody2D* rb = _rb.Get();
    if (!rb) return;
    plan.hints[k] = {rb, rb->native(), rb->SlotIndex()};
    if (rb->type() != BodyType::Dynamic) return;
    const float current = rb->rotation();
    const float delta = ShortestDelta(current, TargetRotation);
    const float fraction = Mathf::Clamp(_force * CurrentWeight * Time::fixedDeltaTime(), 0.f, 1.f);
    rb->MoveRotation(current + delta * fraction);
}

Routine Balance::FadeOut(float duration1, float duration2, float lastBalance) {
    const float start = CurrentWeight;
    float t = 0.f;
    while (t < duration1 && Active) {
        t += Time::deltaTime();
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
