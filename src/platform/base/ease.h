#pragma once
// Easing curves: progress in [0, 1] mapped to an eased fraction (0 at the start, 1 at the end;
// overshooting curves leave [0, 1] in between). Punch goes out and comes back to 0.
#include <cstdint>
#include <string_view>

namespace Ease {
enum Type : uint8_t {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
    Punch,  // sin(pi t): out to 1 at the middle and back to 0 at the end
    Count
};

// Overshoot of the Back family, also the amplitude of the Elastic family (below 1 counts as 1).
inline constexpr float kDefaultOvershoot = 1.70158f;

// The eased value at progress `t` (clamped to [0, 1]; exactly 0 and 1 at the ends, 0 at both
// ends for Punch). `overshootOrAmplitude`: Back's overshoot, Elastic's amplitude. `period`:
// Elastic's period as a fraction of the progress; 0 picks 0.3 (0.45 for InOutElastic).
float Evaluate(Type ease, float t, float overshootOrAmplitude = kDefaultOvershoot, float period = 0.f);

// The same for a tween: `elapsed` of `duration` seconds, with `period` in seconds (0: 0.3 of the
// duration, 0.45 for InOutElastic). A duration of 0 or less gives the end value.
float EvaluateTimed(Type ease, float elapsed, float duration, float overshootOrAmplitude, float period);

// The decaying oscillation of punch tweens, as a multiple of the punch (0 at both ends).
// `vibrato` (at least 1) outward swings; between them, swings past the start scaled by
// `elasticity` (0..1: 0 never crosses the start, 1 swings back as far as forward). Each swing
// is smaller than the one before, linearly down to nothing at the end.
float PunchShape(float t, int vibrato, float elasticity);

// "OutBack" for logs and data files; "Unknown" past the end.
const char* Name(Type ease);
// The ease named `name`; false (and `out` untouched) when there is none.
bool FromName(std::string_view name, Type& out);
}  // namespace Ease
