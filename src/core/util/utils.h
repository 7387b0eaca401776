#pragma once
// The number texts the player sees (coins, prices, rewards, multipliers) and a few small maths
// helpers shared by the game. Everything is single precision where the game computes in float.
#include "platform/base/bigint.h"
#include "platform/base/maths.h"

#include <span>
#include <string>

// Axis-aligned box held as centre and half extents.
struct Bounds {
    Vec3 center;
    Vec3 extents;

    constexpr Bounds() = default;
    // From a centre and a full size (the extents are half of it).
    constexpr Bounds(Vec3 center_, Vec3 size) : center(center_), extents(size * 0.5f) {}

    constexpr Vec3 Size() const { return extents * 2.f; }
    constexpr Vec3 Min() const { return center - extents; }
    constexpr Vec3 Max() const { return center + extents; }
    constexpr void SetMinMax(Vec3 min, Vec3 max) {
        extents = (max - min) * 0.5f;
        center = min + extents;
    }
    // Grows the box just enough to hold `point`.
    void Encapsulate(Vec3 point);
    constexpr bool operator==(const Bounds&) const = default;
};

class Utils {
public:
    static constexpr float DefaultWholeNumberTolerance = 0.001f;
    static constexpr float Thousand = 1e3f;
    static constexpr float Million = 1e6f;
    static constexpr float Billion = 1e9f;
    static constexpr int DIGIT_GROUP_DEFAULT_LENGTH = 3;

    // The standard text of coins, prices and rewards: ToStringWithLetter(number, 4).
    static std::string FormatNumber(const BigInteger& number);
    // Plain decimal up to `maxDigitsWithoutSuffixLetter` digits; above that the leading three
    // digits (dropped, never rounded) scaled to 1-3 integer digits plus a group letter:
    // 12345 -> "12.3K", 1234567 -> "1.23M".
    static std::string ToStringWithLetter(const BigInteger& number, int maxDigitsWithoutSuffixLetter);
    // Digits of the decimal text, the minus sign not counted.
    static int GetDigitsAmount(const BigInteger& number);
    // "" up to the limit, else the letter of group ceil(digitsAmount / 3).
    static std::string GetSuffixLetterForDigitsAmount(int digitsAmount, int maxDigitsWithoutSuffixLetter);
    // "" (groups 1 and below), K, M, B, T, Q, Z, then "ZA".."ZZ", "ZZA".. from group 8.
    static std::string GetSuffixLetterForGroup(int currentGroup);
    // "x" + FormatCompactNumber(multiplier, 1) when compact, else "x" + FormatFloat(multiplier, tolerance).
    static std::string FormatMultiplier(float multiplier, float tolerance = DefaultWholeNumberTolerance,
                                        bool compactNumber = false);
    // From 1e3 up: scaled by 1e3/1e6/1e9 with at most `decimalPlaces` decimals (no trailing
    // zeros) and K/M/B; below 1e3: FormatFloat(value, 0.001).
    static std::string FormatCompactNumber(float value, int decimalPlaces);
    // A whole number (within `tolerance`) as a plain integer, else one decimal ("0.0").
    static std::string FormatFloat(float value, float tolerance = DefaultWholeNumberTolerance);
    // |value - nearest whole number (ties to even)| < tolerance.
    static bool IsApproximatelyWholeNumber(float value, float tolerance = DefaultWholeNumberTolerance);
    // Capped above at the largest finite float, then narrowed (so -1e300 still gives -infinity).
    static float ToFiniteFloat(double value);
    // Integer square root rounded down; values <= 1 (negatives too) come back unchanged.
    static BigInteger FloorSquareRoot(const BigInteger& number);
    // Progress of game time through [start, end], clamped to [0, 1]; 1 when start >= end.
    static float GetTimeProgress(float start, float end);
    // 0 for NaN and values <= 0, 2147483647 from 2^31 up, else truncated toward zero.
    static int ClampToInt(float value);
    // The smallest box holding every vertex, grown from a zero-size box at the first one.
    // No vertices: centre (0, 0, 0) and full size `emptySize` (extents emptySize / 2).
    static Bounds GetBounds(std::span<const Vec3> vertices, Vec3 emptySize);
};
