/*
 * Maps progress from 0 to 1 onto eased progress, for animation. Evaluate handles both ends first,
 * so the formulas in its switch only see a t strictly between 0 and 1. EvaluateTimed turns seconds
 * into that fraction and forwards to it, while PunchShape is a separate decaying swing that starts
 * and ends at 0. The name table is indexed by the Type value and serves lookups in both
 * directions.
 */
#include "platform/base/ease.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi * 0.5f;
constexpr float kTwoPi = kPi * 2.f;

// Four arcs of one parabola, each shifted to its own low point. Because 7.5625 is 2.75 squared,
// the arcs meet at exactly 1: at t = 2/2.75 the second gives 0.25 + 0.75 and the third 0.0625 +
// 0.9375.
float BounceOut(float t) {
    if (t < 1.f / 2.75f) return 7.5625f * t * t;
    if (t < 2.f / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}
float BounceIn(float t) { return 1.f - BounceOut(1.f - t); }

// Phase shift that makes an elastic curve start (or end) exactly on its line.
float ElasticShift(float& amplitude, float period) {
    // asin(1 / amplitude) exists only for amplitudes of at least 1, so smaller ones are raised to
    // 1 in the caller's variable too. The shift is then a quarter period, 0.075 for a period of
    // 0.3.
    if (amplitude < 1.f) {
        amplitude = 1.f;
        return period / 4.f;
    }
    // An amplitude of 2 gives asin(0.5), a twelfth of a turn, so the shift is period / 12.
    return period / kTwoPi * std::asin(1.f / amplitude);
}

// The order must match the Type values, since Name and FromName convert by index. The assertion
// below checks only the number of entries, not their order.
const char* const kNames[] = {
    "Linear",
    "InSine", "OutSine", "InOutSine",
    "InQuad", "OutQuad", "InOutQuad",
    "InCubic", "OutCubic", "InOutCubic",
    "InQuart", "OutQuart", "InOutQuart",
    "InQuint", "OutQuint", "InOutQuint",
    "InExpo", "OutExpo", "InOutExpo",
    "InCirc", "OutCirc", "InOutCirc",
    "InBack", "OutBack", "InOutBack",
    "InElastic", "OutElastic", "InOutElastic",
    "InBounce", "OutBounce", "InOutBounce",
    "Punch",
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == Ease::Count);
}  // namespace

namespace Ease {
float Evaluate(Type ease, float t, float s, float period) {
    if (!(t > 0.f)) return 0.f;  // NaN counts as the start
    // Returning here makes the end exact and keeps the square roots of the circular curves from
    // seeing a negative number. Punch ends back at 0.
    if (t >= 1.f) return ease == Punch ? 0.f : 1.f;
    switch (ease) {
    case Linear: return t;
    case InSine: return 1.f - std::cos(t * kHalfPi);
    case OutSine: return std::sin(t * kHalfPi);
    case InOutSine: return -0.5f * (std::cos(kPi * t) - 1.f);
    case InQuad: return t * t;
    case OutQuad: return -t * (t - 2.f);
    // The InOut curves double t, run the In shape at half height, then a shifted Out shape. Here t
    // = 0.75 becomes 1.5, then 0.5, and gives -0.5 * (0.5 * -1.5 - 1) = 0.875.
    case InOutQuad:
        t *= 2.f;
        if (t < 1.f) return 0.5f * t * t;
        t -= 1.f;
        return -0.5f * (t * (t - 2.f) - 1.f);
    case InCubic: return t * t * t;
    case OutCubic: t -= 1.f; return t * t * t + 1.f;
    case InOutCubic:
        t *= 2.f;
        if (t < 1.f) return 0.5f * t * t * t;
        t -= 2.f;
        return 0.5f * (t * t * t + 2.f);
    case InQuart: return t * t * t * t;
    // t is now negative, but its fourth power is positive, so the sign is flipped here; the odd
    // powers need no flip.
    case OutQuart: t -= 1.f; return -(t * t * t * t - 1.f);
    case InOutQuart:
        t *= 2.f;
        if (t < 1.f) return 0.5f * t * t * t * t;
        t -= 2.f;
        return -0.5f * (t * t * t * t - 2.f);
    case InQuint: return t * t * t * t * t;
    case OutQuint: t -= 1.f; return t * t * t * t * t + 1.f;
    case InOutQuint:
        t *= 2.f;
        if (t < 1.f) return 0.5f * t * t * t * t * t;
        t -= 2.f;
        return 0.5f * (t * t * t * t * t + 2.f);
    // Just above t = 0 this is about 0.001, not 0; the exact 0 at the start comes from the early
    // return.
    case InExpo: return std::pow(2.f, 10.f * (t - 1.f));
    case OutExpo: return 1.f - std::pow(2.f, -10.f * t);
    case InOutExpo:
        t *= 2.f;
        if (t < 1.f) return 0.5f * std::pow(2.f, 10.f * (t - 1.f));
        return 0.5f * (2.f - std::pow(2.f, -10.f * (t - 1.f)));
    case InCirc: return -(std::sqrt(1.f - t * t) - 1.f);
    case OutCirc: t -= 1.f; return std::sqrt(1.f - t * t);
    case InOutCirc:
        t *= 2.f;
        if (t < 1.f) return -0.5f * (std::sqrt(1.f - t * t) - 1.f);
        t -= 2.f;
        return 0.5f * (std::sqrt(1.f - t * t) + 1.f);
    // Goes below 0 while t is less than s / (s + 1). With s = 1 and t = 0.25 it gives 0.0625 *
    // -0.5 = -0.03125.
    case InBack: return t * t * ((s + 1.f) * t - s);
    case OutBack: t -= 1.f; return t * t * ((s + 1.f) * t + s) + 1.f;
    case InOutBack:
        // Each half is drawn at half height, so the overshoot is enlarged to make up for it. With
        // s = 1.70158 the dip stays at about 10 percent, as in InBack.
        s *= 1.525f;
        t *= 2.f;
        if (t < 1.f) return 0.5f * (t * t * ((s + 1.f) * t - s));
        t -= 2.f;
        return 0.5f * (t * t * ((s + 1.f) * t + s) + 2.f);
    case InElastic: {
        // A period of 0 or less selects the default. ElasticShift may also raise s, so it has to
        // run before s is used below.
        float p = period > 0.f ? period : 0.3f;
        float shift = ElasticShift(s, p);
        t -= 1.f;
        return -(s * std::pow(2.f, 10.f * t) * std::sin((t - shift) * kTwoPi / p));
    }
    case OutElastic: {
        float p = period > 0.f ? period : 0.3f;
        float shift = ElasticShift(s, p);
        return s * std::pow(2.f, -10.f * t) * std::sin((t - shift) * kTwoPi / p) + 1.f;
    }
    case InOutElastic: {
        float p = period > 0.f ? period : 0.45f;
        float shift = ElasticShift(s, p);
        // t now runs from -1 to 1, and the two branches meet at 0, where both give 0.5.
        t = t * 2.f - 1.f;
        if (t < 0.f) return -0.5f * (s * std::pow(2.f, 10.f * t) * std::sin((t - shift) * kTwoPi / p));
        return s * std::pow(2.f, -10.f * t) * std::sin((t - shift) * kTwoPi / p) * 0.5f + 1.f;
    }
    case InBounce: return BounceIn(t);
    case OutBounce: return BounceOut(t);
    case InOutBounce:
        if (t < 0.5f) return BounceIn(t * 2.f) * 0.5f;
        return BounceOut(t * 2.f - 1.f) * 0.5f + 0.5f;
    case Punch: return std::sin(kPi * t);
    case Count: break;
    }
    // Reached for Count or a value outside the list, which then behave as Linear.
    return t;
}

float EvaluateTimed(Type ease, float elapsed, float duration, float overshootOrAmplitude, float period) {
    // A zero, negative or NaN duration counts as finished: 1, or 0 for Punch.
    if (!(duration > 0.f)) return Evaluate(ease, 1.f, overshootOrAmplitude, 0.f);
    // The period is in the same unit as the duration and becomes a fraction of it: 0.5 over 2
    // gives 0.25. Passing 0 on lets Evaluate choose its default.
    return Evaluate(ease, elapsed / duration, overshootOrAmplitude, period > 0.f ? period / duration : 0.f);
}

float PunchShape(float t, int vibrato, float elasticity) {
    if (!(t > 0.f) || t >= 1.f) return 0.f;
    // The count is odd, so the motion begins and ends with an outward swing. A vibrato of 3 gives
    // 5 half-swings with sizes 1, 0.8, 0.6, 0.4 and 0.2.
    const int swings = 2 * std::max(1, vibrato) - 1;  // outward and backward half-swings
    const float u = t * static_cast<float>(swings);
    // For t just below 1 the product can round up to `swings`, which would start a swing of size 0
    // past the last one.
    const int k = std::min(static_cast<int>(u), swings - 1);
    const float within = u - static_cast<float>(k);
    const float size = static_cast<float>(swings - k) / static_cast<float>(swings);
    const float side = (k % 2 == 0) ? 1.f : -std::clamp(elasticity, 0.f, 1.f);
    // With vibrato 3, elasticity 0.5 and t = 0.3: u is 1.5, k is 1, size is 0.8 and side is -0.5,
    // so the result is about -0.4.
    return side * size * std::sin(kPi * within);
}

const char* Name(Type ease) { return ease < Count ? kNames[ease] : "Unknown"; }

bool FromName(std::string_view name, Type& out) {
    // The match is exact, including case, and `out` is untouched when no name fits.
    for (int i = 0; i < Count; ++i)
        if (name == kNames[i]) {
            out = static_cast<Type>(i);
            return true;
        }
    return false;
}
}  // namespace Ease
