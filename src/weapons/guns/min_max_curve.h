#pragma once
// Tuning curves: a keyframed curve with Hermite tangents, and a value that is a constant, a curve,
// or a random pick between two constants or two curves.
#include "platform/fields.h"

#include <vector>

struct Keyframe {
    float time = 0.f;
    float value = 0.f;
    float inTangent = 0.f;
    float outTangent = 0.f;
};

struct AnimationCurve {
    std::vector<Keyframe> keys;  // sorted by time

    // Hermite between neighbouring keys; the first or last value outside them; 0 without keys.
    float Evaluate(float t) const;
    // Stored as a list of [time, value] or [time, value, inTangent, outTangent].
    void Read(const nlohmann::json& j, const std::string& where);
};

enum class MinMaxCurveMode { Constant = 0, Curve = 1, TwoCurves = 2, TwoConstants = 3 };

struct MinMaxCurve {
    MinMaxCurveMode mode = MinMaxCurveMode::Constant;
    float constantMin = 0.f, constantMax = 0.f;
    float curveMultiplier = 1.f;
    AnimationCurve curveMin, curveMax;

    // The value at t in [0, 1]; the random forms draw their blend once per call.
    float Evaluate(float t) const;
    void Inspect(Fields& f);
};
