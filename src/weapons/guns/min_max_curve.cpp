/*
 * Evaluates tuning values over a parameter t and reads them from asset JSON. MinMaxCurve picks a
 * form by its mode and relies on AnimationCurve for the curved ones. Keys must be in time order:
 * Read sorts them, and code that fills them by hand has to do the same.
 */
#include "weapons/guns/min_max_curve.h"

#include "platform/base/random.h"
#include "platform/log.h"

#include <algorithm>

float AnimationCurve::Evaluate(float t) const {
    if (keys.empty()) return 0.f;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // With t strictly between the first and last time, this stops at the first key at or after t.
    size_t i = 1;
    while (i < keys.size() && keys[i].time < t) ++i;
    const Keyframe& a = keys[i - 1];
    const Keyframe& b = keys[i];
    const float span = b.time - a.time;
    if (span <= 0.f) return b.value;
    const float s = (t - a.time) / span;
    const float s2 = s * s, s3 = s2 * s;
    // Tangents are slopes per unit of time, so `span` scales them to the segment. At s = 0.5 the
    // weights are 0.5, 0.125, 0.5 and -0.125.
    const float h00 = 2.f * s3 - 3.f * s2 + 1.f;
    const float h10 = s3 - 2.f * s2 + s;
    const float h01 = -2.f * s3 + 3.f * s2;
    const float h11 = s3 - s2;
    return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
}

void AnimationCurve::Read(const nlohmann::json& j, const std::string& where) {
    if (!j.is_array()) {
        Log::Warning("Assets: {}: a curve is a list of keys; kept as it was", where);
        return;
    }
    // Filled aside, so a bad key halfway leaves the old curve whole.
    std::vector<Keyframe> read;
    for (const auto& k : j) {
        if (!k.is_array() || (k.size() != 2 && k.size() != 4) ||
            !std::all_of(k.begin(), k.end(), [](const nlohmann::json& v) { return v.is_number(); })) {
            Log::Warning("Assets: {}: a curve key is [time, value] or [time, value, in, out]; curve kept as it was", where);
            return;
        }
        Keyframe key{k[0].get<float>(), k[1].get<float>(), 0.f, 0.f};
        if (k.size() == 4) {
            key.inTangent = k[2].get<float>();
            key.outTangent = k[3].get<float>();
        }
        read.push_back(key);
    }
    // Stable, so keys sharing a time keep their listed order and can form a step.
    std::stable_sort(read.begin(), read.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    keys = std::move(read);
}

float MinMaxCurve::Evaluate(float t) const {
    switch (mode) {
        // Constants are used as stored; the multiplier scales the curve forms alone.
        case MinMaxCurveMode::Constant: return constantMax;
        case MinMaxCurveMode::TwoConstants: return Random::Range(constantMin, constantMax);
        case MinMaxCurveMode::Curve: return curveMax.Evaluate(t) * curveMultiplier;
        case MinMaxCurveMode::TwoCurves: {
            const float lo = curveMin.Evaluate(t), hi = curveMax.Evaluate(t);
            // One draw blends both curves: 2 and 6 with a draw of 0.25 give 3, before the
            // multiplier.
            return (lo + (hi - lo) * Random::Value()) * curveMultiplier;
        }
    }
    return 0.f;
}

void MinMaxCurve::Inspect(Fields& f) {
    f.Enum("mode", mode,
           {{"Constant", MinMaxCurveMode::Constant}, {"Curve", MinMaxCurveMode::Curve},
            {"TwoCurves", MinMaxCurveMode::TwoCurves}, {"TwoConstants", MinMaxCurveMode::TwoConstants}});
    f("constantMin", constantMin);
    f("constantMax", constantMax);
    f("curveMultiplier", curveMultiplier);
    nlohmann::json curve;
    f("curveMin", curve);
    if (!curve.is_null()) curveMin.Read(curve, f.where() + ".curveMin");
    // Cleared so curveMin's keys can't be read into curveMax when the second field leaves `curve`
    // untouched.
    curve = nullptr;
    f("curveMax", curve);
    if (!curve.is_null()) curveMax.Read(curve, f.where() + ".curveMax");
}
