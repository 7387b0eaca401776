#include "characters/body/balance.h"

#include "characters/body/step_hints.h"

#include "platform/fields.h"
#include "platform/base/maths.h"
#include "platform/physics/physics.h"
#include "platform/time.h"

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
// Per balance: itself, its body, the body's engine body, and where its handle looks the body up.
StepHints<4> g_hints;
StepHints<4>& Hints() { return g_hints; }
constexpr size_t kHintsAhead = 4;
}  // namespace

void Balance::OnFixedStep() {
    StepHints<4>& hints = Hints();
    const size_t turn = hints.Begin(kHintsAhead);
    if (!Active || CurrentWeight <= 0.f) return;
    Rigidbody2D* rb = _rb.Get();
    if (!rb) return;
    hints.Record(turn, {this, rb, rb->native(), step_hints::SlotOf(rb)});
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
