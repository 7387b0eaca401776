/*
 * Turns numbers into short display texts and holds small numeric helpers. Big integers are
 * measured by their decimal digits, which choose both the scaling and the suffix letter, while
 * floats are compared with fixed thresholds. The helpers settle their edge cases, such as empty
 * ranges or out-of-range values, before they divide or convert.
 */
#include "core/util/utils.h"

#include "platform/base/format.h"
#include "platform/time.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {
constexpr float MinComponent(float a, float b) { return a < b ? a : b; }
constexpr float MaxComponent(float a, float b) { return a > b ? a : b; }
}  // namespace

void Bounds::Encapsulate(Vec3 point) {
    Vec3 lo = Min(), hi = Max();
    SetMinMax({MinComponent(lo.x, point.x), MinComponent(lo.y, point.y), MinComponent(lo.z, point.z)},
              {MaxComponent(hi.x, point.x), MaxComponent(hi.y, point.y), MaxComponent(hi.z, point.z)});
}

std::string Utils::FormatNumber(const BigInteger& number) { return ToStringWithLetter(number, 4); }

std::string Utils::ToStringWithLetter(const BigInteger& number, int maxDigitsWithoutSuffixLetter) {
    const int digits = GetDigitsAmount(number);
    if (digits <= maxDigitsWithoutSuffixLetter) return number.ToString();

    const int group = DIGIT_GROUP_DEFAULT_LENGTH;
    // The leading three digits; a number shorter than that (only with a limit below 2) is
    // scaled up instead, which leaves it whole after the scaling below.
    BigInteger leading = digits >= group ? number / BigInteger::Pow(10, digits - group)
                                         : number * BigInteger::Pow(10, group - digits);
    const auto head = static_cast<float>(leading.ToDouble());
    // 12345 has 5 digits, so leading is 123 and shift is 3 * 1 - 2 = 1, giving 12.3. Six digits
    // give shift 0 and seven give 2.
    const int shift = group * ((digits - 1) / group) - (digits - group);  // 0, 1 or 2
    const float scale = shift == 0 ? 1.f : (shift == 1 ? 10.f : 100.f);
    const float value = head / scale;
    return FormatValue(value) + GetSuffixLetterForDigitsAmount(digits, maxDigitsWithoutSuffixLetter);
}

int Utils::GetDigitsAmount(const BigInteger& number) {
    return static_cast<int>(number.ToString().size()) - (number.Sign() < 0 ? 1 : 0);
}

std::string Utils::GetSuffixLetterForDigitsAmount(int digitsAmount, int maxDigitsWithoutSuffixLetter) {
    if (digitsAmount <= maxDigitsWithoutSuffixLetter) return "";
    // Division rounded up: 4 digits give 6 / 3 = 2, "K", and 7 give 9 / 3 = 3, "M".
    const int group = (digitsAmount + DIGIT_GROUP_DEFAULT_LENGTH - 1) / DIGIT_GROUP_DEFAULT_LENGTH;
    return GetSuffixLetterForGroup(group);
}

std::string Utils::GetSuffixLetterForGroup(int currentGroup) {
    switch (currentGroup) {
        case 2: return "K";
        case 3: return "M";
        case 4: return "B";
        case 5: return "T";
        case 6: return "Q";
        case 7: return "Z";
        default: break;
    }
    if (currentGroup < 8) return "";
    // Group 8 gives 0 and "ZA", group 33 gives 25 and "ZZ"; group 34 gives 26, which adds one more
    // Z and starts again at A, "ZZA".
    const int beyond = currentGroup - 8;
    return "Z" + std::string(static_cast<size_t>(beyond / 26), 'Z') + static_cast<char>('A' + beyond % 26);
}

std::string Utils::FormatMultiplier(float multiplier, float tolerance, bool compactNumber) {
    return "x" + (compactNumber ? FormatCompactNumber(multiplier, 1) : FormatFloat(multiplier, tolerance));
}

std::string Utils::FormatCompactNumber(float value, int decimalPlaces) {
    // A negative count is raised to 0 first, as converting it to size_t would ask for an enormous
    // string.
    const std::string pattern = "0." + std::string(static_cast<size_t>(std::max(0, decimalPlaces)), '#');
    if (value >= Billion) return FormatValue(value / Billion, pattern) + "B";
    if (value >= Million) return FormatValue(value / Million, pattern) + "M";
    if (value >= Thousand) return FormatValue(value / Thousand, pattern) + "K";
    return FormatFloat(value, DefaultWholeNumberTolerance);
}

std::string Utils::FormatFloat(float value, float tolerance) {
    // With the default tolerance 2.9995 is 0.0005 from 3 and prints as "3", while 2.5 keeps its
    // decimal. Whole values go through BigInteger, so they are not bound to the range of int.
    if (IsApproximatelyWholeNumber(value, tolerance))
        return BigInteger::FromDouble(static_cast<double>(std::nearbyint(value))).ToString();
    return FormatValue(value, "0.0");
}

bool Utils::IsApproximatelyWholeNumber(float value, float tolerance) {
    // The comparison is strict, so a tolerance of 0 rejects even exact whole numbers.
    return std::fabs(value - std::nearbyint(value)) < tolerance;
}

float Utils::ToFiniteFloat(double value) {
    if (value > static_cast<double>(FLT_MAX)) return FLT_MAX;
    // Narrowing rounds to -infinity from here down; spelled out since the cast would be undefined.
    constexpr double kNegativeOverflow = -(static_cast<double>(FLT_MAX) + 0x1p103);
    // The added 2^103 is half a float step at this size; values nearer zero than the limit still
    // round to a finite float.
    if (value <= kNegativeOverflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

BigInteger Utils::FloorSquareRoot(const BigInteger& number) {
    if (number <= 1) return number;
    BigInteger x = number;
    BigInteger y = (number + 1) / 2;
    // Newton's method from above: the estimate falls until it stops shrinking. For 10, x goes 10,
    // 5, 3, and the next y is 3 again, so 3 is returned.
    while (y < x) {
        x = y;
        y = (x + number / x) / 2;
    }
    return x;
}

float Utils::GetTimeProgress(float start, float end) {
    // Also keeps the division below from having a zero divisor.
    if (start >= end) return 1.f;
    return Mathf::Clamp01((Time::time() - start) / (end - start));
}

int Utils::ClampToInt(float value) {
    // Written as a negation so that NaN, which fails every comparison, also returns 0.
    if (!(value > 0.f)) return 0;
    // The limit is 2^31 because float cannot hold 2147483647; the next float below it is
    // 2147483520, which fits in an int.
    if (value >= 2147483648.f) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

Bounds Utils::GetBounds(std::span<const Vec3> vertices, Vec3 emptySize) {
    if (vertices.empty()) return Bounds(Vec3(), emptySize);
    // Starting at a vertex and not at the origin keeps (0, 0, 0) from stretching the box.
    Bounds bounds(vertices[0], Vec3());
    for (const Vec3& v : vertices) bounds.Encapsulate(v);
    return bounds;
}
