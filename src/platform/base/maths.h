/*
 * Defines small value types for points, directions and colours, plus scalar helpers for clamping,
 * blending, angles and damped motion. The types are plain floats copied by value; apart from the
 * compound assignments, their operators return new values. The angle helpers build on each other:
 * Repeat wraps a value, DeltaAngle uses it to find the shorter way round, and the angle versions
 * of blending and stepping work on that difference.
 */
#pragma once
// Value types and small maths for a 2D world. Angles are in degrees unless a name says otherwise.
#include <algorithm>
#include <cmath>
#include <limits>

namespace Mathf {
// These constants come ahead of Vec2, whose angle methods use them; the rest of Mathf follows
// further down because SmoothDamp takes a Vec2.
inline constexpr float PI = 3.14159265358979f;
inline constexpr float Deg2Rad = PI / 180.f;
inline constexpr float Rad2Deg = 180.f / PI;
// The gap between 1 and the next float, not the smallest positive float.
inline constexpr float Epsilon = std::numeric_limits<float>::epsilon();
inline constexpr float Infinity = std::numeric_limits<float>::infinity();
}  // namespace Mathf

struct Vec2 {
    float x = 0.f;
    float y = 0.f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vec2 Zero() { return {0.f, 0.f}; }
    static constexpr Vec2 One() { return {1.f, 1.f}; }
    static constexpr Vec2 Up() { return {0.f, 1.f}; }
    static constexpr Vec2 Down() { return {0.f, -1.f}; }
    static constexpr Vec2 Right() { return {1.f, 0.f}; }
    static constexpr Vec2 Left() { return {-1.f, 0.f}; }

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    constexpr Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    constexpr Vec2& operator/=(float s) { x /= s; y /= s; return *this; }
    // Compares exactly, so results that are equal on paper may still differ here by rounding.
    constexpr bool operator==(const Vec2&) const = default;

    float SqrMagnitude() const { return x * x + y * y; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }
    // Unit vector, or zero for a vector too short to normalise.
    Vec2 Normalized() const {
        float m = Magnitude();
        return m > 1e-5f ? Vec2{x / m, y / m} : Vec2{};
    }

    static constexpr float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
    // Positive when b lies counter-clockwise of a, which gives SignedAngle its sign.
    static constexpr float Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
    static float Distance(Vec2 a, Vec2 b) { return (a - b).Magnitude(); }
    static constexpr Vec2 Scale(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
    static constexpr Vec2 Lerp(Vec2 a, Vec2 b, float t) {
        t = std::clamp(t, 0.f, 1.f);
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    // Without the clamp, t outside 0..1 runs past the ends: from 0 to 10 with t = 1.5 gives 15.
    static constexpr Vec2 LerpUnclamped(Vec2 a, Vec2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
    static Vec2 MoveTowards(Vec2 current, Vec2 target, float maxDelta) {
        Vec2 d = target - current;
        float m = d.Magnitude();
        // Returns the target itself, so it is reached exactly; the zero test keeps a negative
        // maxDelta from dividing by a zero length.
        if (m <= maxDelta || m == 0.f) return target;
        return current + d / m * maxDelta;
    }
    // Unsigned angle between two directions, 0..180.
    static float Angle(Vec2 from, Vec2 to) {
        float denom = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
        // A zero vector has no direction; the angle counts as 0 instead of dividing by zero.
        if (denom < 1e-15f) return 0.f;
        // Rounding can push the ratio just past 1, where acos gives NaN.
        float c = std::clamp(Dot(from, to) / denom, -1.f, 1.f);
        return std::acos(c) * Mathf::Rad2Deg;
    }
    // Signed angle from `from` to `to`, counter-clockwise positive, -180..180.
    static float SignedAngle(Vec2 from, Vec2 to) {
        float a = Angle(from, to);
        // From (1, 0) to (0, -1) the cross product is -1, giving -90. From (1, 0) to (-1, 0) it is
        // 0, giving +180.
        return Cross(from, to) < 0.f ? -a : a;
    }
    // A quarter turn counter-clockwise: (1, 0) becomes (0, 1).
    static constexpr Vec2 Perpendicular(Vec2 v) { return {-v.y, v.x}; }
    static Vec2 FromAngle(float degrees) {
        float r = degrees * Mathf::Deg2Rad;
        return {std::cos(r), std::sin(r)};
    }
    // The vector rotated counter-clockwise by `degrees`.
    Vec2 Rotated(float degrees) const {
        float r = degrees * Mathf::Deg2Rad;
        float c = std::cos(r), s = std::sin(r);
        return {x * c - y * s, x * s + y * c};
    }
    // Direction angle in degrees, -180..180 (atan2).
    float AngleDegrees() const { return std::atan2(y, x) * Mathf::Rad2Deg; }
};
constexpr Vec2 operator*(float s, Vec2 v) { return {v.x * s, v.y * s}; }

struct Vec3 {
    float x = 0.f, y = 0.f, z = 0.f;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0.f) : x(x_), y(y_), z(z_) {}
    // Implicit, so a Vec2 can be passed where a Vec3 is expected; z becomes 0.
    constexpr Vec3(Vec2 v) : x(v.x), y(v.y), z(0.f) {}
    constexpr Vec2 XY() const { return {x, y}; }
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vec3&) const = default;
};

// Linear RGBA colour with components in 0..1.
struct Color {
    // The default is opaque white, which leaves another colour unchanged when multiplied with it.
    float r = 1.f, g = 1.f, b = 1.f, a = 1.f;
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color White() { return {1.f, 1.f, 1.f, 1.f}; }
    static constexpr Color Black() { return {0.f, 0.f, 0.f, 1.f}; }
    static constexpr Color Clear() { return {0.f, 0.f, 0.f, 0.f}; }
    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    static constexpr Color Lerp(Color a, Color b, float t) {
        t = std::clamp(t, 0.f, 1.f);
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
    // Multiplies alpha as well, and does not clamp the result.
    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    // "#RRGGBB" or "#RRGGBBAA"; `fallback` for anything else.
    static Color FromHex(const char* hex, Color fallback = White());
};

namespace Mathf {
// `lo` must not exceed `hi`. A NaN passes through, as both comparisons are false.
constexpr float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
constexpr int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
constexpr float Clamp01(float v) { return Clamp(v, 0.f, 1.f); }
constexpr float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
constexpr float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// Also works for a descending range: InverseLerp(20, 10, 15) is -5 / -10 = 0.5. Equal ends give 0
// rather than a division by zero.
constexpr float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.f; }
// Zero counts as positive, so the result is never 0.
inline float Sign(float v) { return v >= 0.f ? 1.f : -1.f; }
inline bool Approximately(float a, float b) {
    // The tolerance grows with the values: at 1000 it is 0.001. Near zero the fixed part, about
    // 9.5e-7, takes over, as a relative one would shrink to nothing.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8.f);
}
inline float MoveTowards(float current, float target, float maxDelta) {
    // Returning the target stops the last step from passing it.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}
// t wrapped into [0, length).
inline float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.f, length); }
inline float PingPong(float t, float length) {
    // Rises to `length` and falls back: with length 3, t = 4 gives 3 - |4 - 3| = 2.
    t = Repeat(t, length * 2.f);
    return length - std::fabs(t - length);
}
// Shortest signed difference between two angles, -180..180.
inline float DeltaAngle(float current, float target) {
    // From 350 to 10 the difference -340 wraps to 20; from 10 to 350 it is 340 and becomes -20.
    float d = Repeat(target - current, 360.f);
    if (d > 180.f) d -= 360.f;
    return d;
}
inline float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
inline float MoveTowardsAngle(float current, float target, float maxDelta) {
    float d = DeltaAngle(current, target);
    if (-maxDelta < d && d < maxDelta) return target;
    // Steps along the shorter way without wrapping the result: from 350 towards 10 by at most 15
    // gives 365.
    return MoveTowards(current, current + d, maxDelta);
}
// Angle wrapped into (-180, 180].
inline float WrapAngle(float a) {
    a = Repeat(a, 360.f);
    return a > 180.f ? a - 360.f : a;
}
// Smooth 2D gradient noise with values in about [0, 1].
float PerlinNoise(float x, float y);
// Critically damped approach of `current` to `target` (Game Programming Gems 4). Keeps
// `velocity` between calls and never overshoots. With dt <= 0 the value and rate are kept.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float dt);
// The fifth argument here is dt, not maxSpeed; the speed is left unlimited.
inline float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    return SmoothDamp(current, target, velocity, smoothTime, Infinity, dt);
}
float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float maxSpeed, float dt);
Vec2 SmoothDamp(Vec2 current, Vec2 target, Vec2& velocity, float smoothTime, float maxSpeed, float dt);
}  // namespace Mathf
