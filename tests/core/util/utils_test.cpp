/*
 * Pins the exact results of the Utils helpers: short text for large numbers, multipliers and
 * floats, plus conversions, whole square roots, time progress and bounds. The letter notation is
 * tested at each stage, from digit count to group of three, to suffix letter, to finished text, so
 * a failure shows which stage went wrong. Most tests are tables whose failure message prints the
 * input. The time progress test alone depends on shared state, the game clock, and resets it
 * before and after.
 */
#include "core/util/utils.h"

#include "platform/time.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Builds values too long for a built-in integer literal. A failed parse is reported with EXPECT
// because ASSERT cannot be used in a function that returns a value.
BigInteger B(const char* text) {
    BigInteger v;
    EXPECT_TRUE(BigInteger::TryParse(text, v)) << text;
    return v;
}

TEST(UtilsTest, Constants) {
    EXPECT_EQ(Utils::DefaultWholeNumberTolerance, 0.001f);
    EXPECT_EQ(Utils::Thousand, 1000.f);
    EXPECT_EQ(Utils::Million, 1000000.f);
    EXPECT_EQ(Utils::Billion, 1000000000.f);
    EXPECT_EQ(Utils::DIGIT_GROUP_DEFAULT_LENGTH, 3);
}

TEST(UtilsTest, FormatNumber) {
    struct Case {
        BigInteger number;
        const char* text;
    };
    // Up to four digits are shown whole; longer numbers keep their first three digits and a
    // letter. 12345 has five digits, so it falls in the second group of three and becomes 12.3K.
    // Trailing zeros after the point go, so 1010000 gives 1.01M but 1000000 gives 1M. The minus
    // sign is not counted as a digit: -1234 stays whole.
    const std::vector<Case> cases = {
        {0, "0"},
        {999, "999"},
        {1234, "1234"},
        {9999, "9999"},
        {10000, "10K"},
        {12000, "12K"},
        {12345, "12.3K"},
        {99999, "99.9K"},  // the dropped digit is never rounded up
        {100000, "100K"},
        {123456, "123K"},
        {999999, "999K"},
        {1234567, "1.23M"},
        {1000000, "1M"},
        {1010000, "1.01M"},
        {1999999999, "1.99B"},
        {B("1234567890123"), "1.23T"},
        {B("1234567890123456"), "1.23Q"},
        {B("1234567890123456789"), "1.23Z"},
        {B("1234567890123456789012"), "1.23ZA"},  // 22 digits
        {B("1000000000000000000000"), "1ZA"},
        {B("1000000000000000000000000"), "1ZB"},      // 25 digits, group 9
        {BigInteger::Pow(10, 99), "1ZZA"},             // 100 digits, group 34
        {-12345, "-12.3K"},
        {-1234, "-1234"},
        {-999999, "-999K"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utils::FormatNumber(c.number), c.text) << c.number;
}

TEST(UtilsTest, ToStringWithLetterHonoursTheLimit) {
    struct Case {
        BigInteger number;
        int limit;
        const char* text;
    };
    // The limit is the largest digit count still shown whole: 12345 fits a limit of 5, while
    // 123456 has six digits and becomes 123K.
    const std::vector<Case> cases = {
        {12345, 5, "12345"},
        {123456, 5, "123K"},
        {1234, 3, "1.23K"},
        {999, 3, "999"},
        {5, 0, "5"},   // shorter than three digits: shown whole
        {-5, 0, "-5"},
        {42, 1, "42"},
        {1234567, 6, "1.23M"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utils::ToStringWithLetter(c.number, c.limit), c.text) << c.number << " / " << c.limit;
}

TEST(UtilsTest, GetDigitsAmount) {
    // Zero counts as one digit and a sign as none. A power of ten has one digit more than its
    // exponent, hence 31 for 10^30.
    EXPECT_EQ(Utils::GetDigitsAmount(0), 1);
    EXPECT_EQ(Utils::GetDigitsAmount(-1), 1);
    EXPECT_EQ(Utils::GetDigitsAmount(12345), 5);
    EXPECT_EQ(Utils::GetDigitsAmount(-12345), 5);
    EXPECT_EQ(Utils::GetDigitsAmount(BigInteger::Pow(10, 30)), 31);
}

TEST(UtilsTest, GetSuffixLetterForDigitsAmount) {
    // No letter is given while the digits fit the limit. Beyond it the group is the digit count
    // divided by three, rounded up: 5 and 6 give group 2 (K), 7 gives group 3 (M) and 22 gives
    // group 8 (ZA).
    EXPECT_EQ(Utils::GetSuffixLetterForDigitsAmount(4, 4), "");
    EXPECT_EQ(Utils::GetSuffixLetterForDigitsAmount(5, 4), "K");
    EXPECT_EQ(Utils::GetSuffixLetterForDigitsAmount(6, 4), "K");
    EXPECT_EQ(Utils::GetSuffixLetterForDigitsAmount(7, 4), "M");
    EXPECT_EQ(Utils::GetSuffixLetterForDigitsAmount(3, 2), "");  // group 1 has no letter
    EXPECT_EQ(Utils::GetSuffixLetterForDigitsAmount(22, 4), "ZA");
    EXPECT_EQ(Utils::GetSuffixLetterForDigitsAmount(22, 22), "");
}

TEST(UtilsTest, GetSuffixLetterForGroup) {
    struct Case {
        int group;
        const char* letter;
    };
    // Groups 2 to 7 have single letters. From 8 on, a last letter runs from A to Z after a leading
    // Z, so 33 is ZZ. Each further 26 groups add another Z: 34 is ZZA, 59 is ZZZ and 60 is ZZZA.
    const std::vector<Case> cases = {
        {-1, ""}, {0, ""}, {1, ""}, {2, "K"}, {3, "M"}, {4, "B"}, {5, "T"}, {6, "Q"}, {7, "Z"},
        {8, "ZA"}, {9, "ZB"}, {33, "ZZ"}, {34, "ZZA"}, {59, "ZZZ"}, {60, "ZZZA"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utils::GetSuffixLetterForGroup(c.group), c.letter) << c.group;
}

TEST(UtilsTest, FormatMultiplier) {
    struct Case {
        float multiplier;
        float tolerance;
        bool compact;
        const char* text;
    };
    // A value closer to a whole number than the tolerance loses its decimals; others get one
    // decimal, so 2.002 with tolerance 0.001 reads x2.0. Halves round away from zero in that
    // decimal (1.25 gives 1.3). The compact form also drops a zero decimal: 2048 becomes 2.048,
    // then 2.0, then x2K.
    const std::vector<Case> cases = {
        {2.f, 0.001f, false, "x2"},
        {2.5f, 0.001f, false, "x2.5"},
        {2.0004f, 0.001f, false, "x2"},
        {2.002f, 0.001f, false, "x2.0"},
        {0.5f, 0.001f, false, "x0.5"},
        {1.25f, 0.001f, false, "x1.3"},
        {2.5f, 0.6f, false, "x2"},  // the nearest whole number of 2.5 is 2 (ties to even)
        {1500.f, 0.001f, true, "x1.5K"},
        {2048.f, 0.001f, true, "x2K"},
        {12.f, 0.001f, true, "x12"},
        {1999.f, 0.001f, true, "x2K"},
        {2500000.f, 0.001f, true, "x2.5M"},
        {1e9f, 0.001f, true, "x1B"},
        {1.5e9f, 0.001f, true, "x1.5B"},
        {999.5f, 0.001f, true, "x999.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils::FormatMultiplier(c.multiplier, c.tolerance, c.compact), c.text) << c.multiplier;
    EXPECT_EQ(Utils::FormatMultiplier(3.f), "x3");
    EXPECT_EQ(Utils::FormatMultiplier(1.75f), "x1.8");
}

TEST(UtilsTest, FormatCompactNumber) {
    // The second argument is the most decimals kept: 1.234 becomes 1.23K with two and 1K with
    // none.
    EXPECT_EQ(Utils::FormatCompactNumber(1234.f, 2), "1.23K");
    EXPECT_EQ(Utils::FormatCompactNumber(1234.f, 0), "1K");
    EXPECT_EQ(Utils::FormatCompactNumber(1000.f, 2), "1K");
    EXPECT_EQ(Utils::FormatCompactNumber(1250.f, 1), "1.3K");
    // The unit is chosen before rounding. 999999 is below a million, so it is divided by a
    // thousand, and 999.999 then rounds to 1000 without moving on to M.
    EXPECT_EQ(Utils::FormatCompactNumber(999999.f, 1), "1000K");
    EXPECT_EQ(Utils::FormatCompactNumber(12.25f, 1), "12.3");
    // Negative values are not scaled, whatever their size.
    EXPECT_EQ(Utils::FormatCompactNumber(-5000.f, 1), "-5000");
}

TEST(UtilsTest, FormatFloat) {
    struct Case {
        float value;
        float tolerance;
        const char* text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A tiny negative that counts as whole prints 0 without a sign, while 0.04 is too far from
    // zero for the tolerance and keeps its decimal as 0.0. Large values are written out without an
    // exponent. With the wide tolerance, ties go to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4.
    const std::vector<Case> cases = {
        {3.f, 0.001f, "3"},
        {2.9995f, 0.001f, "3"},
        {-0.0004f, 0.001f, "0"},
        {0.25f, 0.001f, "0.3"},
        {-0.25f, 0.001f, "-0.3"},
        {0.04f, 0.001f, "0.0"},
        {1e10f, 0.001f, "10000000000"},
        {2.5f, 0.6f, "2"},
        {3.5f, 0.6f, "4"},
        {nan, 0.001f, "NaN"},
        {std::numeric_limits<float>::infinity(), 0.001f, "Infinity"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utils::FormatFloat(c.value, c.tolerance), c.text) << c.value;
}

TEST(UtilsTest, IsApproximatelyWholeNumber) {
    EXPECT_TRUE(Utils::IsApproximatelyWholeNumber(2.f, 0.001f));
    EXPECT_TRUE(Utils::IsApproximatelyWholeNumber(2.0009f, 0.001f));
    EXPECT_FALSE(Utils::IsApproximatelyWholeNumber(2.0011f, 0.001f));
    EXPECT_TRUE(Utils::IsApproximatelyWholeNumber(-3.0004f, 0.001f));
    EXPECT_FALSE(Utils::IsApproximatelyWholeNumber(2.5f, 0.5f));  // strictly below the tolerance
    EXPECT_FALSE(Utils::IsApproximatelyWholeNumber(std::numeric_limits<float>::quiet_NaN(), 1.f));
    // Since the distance must be strictly below the tolerance, a tolerance of zero rejects even an
    // exact whole number.
    EXPECT_FALSE(Utils::IsApproximatelyWholeNumber(2.f, 0.f));
}

TEST(UtilsTest, ToFiniteFloat) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Utils::ToFiniteFloat(1.5), 1.5f);
    EXPECT_EQ(Utils::ToFiniteFloat(0.1), 0.1f);
    EXPECT_EQ(Utils::ToFiniteFloat(1e300), FLT_MAX);
    EXPECT_EQ(Utils::ToFiniteFloat(HUGE_VAL), FLT_MAX);
    EXPECT_EQ(Utils::ToFiniteFloat(static_cast<double>(FLT_MAX)), FLT_MAX);
    EXPECT_EQ(Utils::ToFiniteFloat(-1e300), -inf);  // only the top is capped
    EXPECT_EQ(Utils::ToFiniteFloat(-HUGE_VAL), -inf);
    // Neighbouring floats at this size are 2^104 apart. An excess of 2^102 is a quarter step and
    // rounds back to -FLT_MAX; 2^103 in the next check is exactly half a step, and that tie goes
    // to infinity.
    EXPECT_EQ(Utils::ToFiniteFloat(-(static_cast<double>(FLT_MAX) + 0x1p102)), -FLT_MAX);
    EXPECT_EQ(Utils::ToFiniteFloat(-(static_cast<double>(FLT_MAX) + 0x1p103)), -inf);
    EXPECT_TRUE(std::isnan(Utils::ToFiniteFloat(std::nan(""))));
}

TEST(UtilsTest, FloorSquareRoot) {
    struct Case {
        BigInteger n;
        BigInteger root;
    };
    // The square has 41 digits, far more than a double can hold, so a root taken in floating point
    // would miss the difference between square - 1 and square.
    const BigInteger base = BigInteger::Pow(10, 20) + 1;
    const BigInteger square = base * base;
    const std::vector<Case> cases = {
        {0, 0}, {1, 1}, {-5, -5}, {2, 1}, {3, 1}, {4, 2}, {10, 3}, {15, 3}, {16, 4}, {99, 9},
        {square, base}, {square - 1, base - 1}, {square + 1, base},
        {B("10000000000000000000200000000000000000001"), base},
    };
    for (const Case& c : cases) EXPECT_EQ(Utils::FloorSquareRoot(c.n), c.root) << c.n;
    // Tests the definition itself, r * r <= n < (r + 1) * (r + 1), and stops at the first n that
    // breaks it.
    for (int n = 2; n < 3000; ++n) {
        BigInteger r = Utils::FloorSquareRoot(n);
        ASSERT_TRUE(r * r <= n && (r + 1) * (r + 1) > n) << n;
    }
}

TEST(UtilsTest, GetTimeProgressFollowsGameTime) {
    TimeControl::Reset();
    // A span that ends at or before its start counts as finished, so its length is never used as a
    // divisor.
    EXPECT_EQ(Utils::GetTimeProgress(3.f, 3.f), 1.f);
    EXPECT_EQ(Utils::GetTimeProgress(5.f, 2.f), 1.f);
    EXPECT_EQ(Utils::GetTimeProgress(0.f, 2.f), 0.f);
    // Quarter seconds are exact in binary, so the clock reaches exactly 1 and the checks below can
    // compare for equality: (1 - 0.5) / (1.5 - 0.5) is 0.5.
    for (int i = 0; i < 4; ++i) TimeControl::BeginFrame(0.25f, 0.25f);
    ASSERT_EQ(Time::time(), 1.f);
    EXPECT_EQ(Utils::GetTimeProgress(0.f, 2.f), 0.5f);
    EXPECT_EQ(Utils::GetTimeProgress(0.5f, 1.5f), 0.5f);
    EXPECT_EQ(Utils::GetTimeProgress(2.f, 4.f), 0.f);   // not started yet
    EXPECT_EQ(Utils::GetTimeProgress(0.f, 0.5f), 1.f);  // already over
    EXPECT_EQ(Utils::GetTimeProgress(1.f, 1.f), 1.f);
    // Scaled time: half speed for two more frames adds a quarter second.
    Time::SetTimeScale(0.5f);
    TimeControl::BeginFrame(0.25f, 0.25f);
    TimeControl::BeginFrame(0.25f, 0.25f);
    // The two slowed frames bring the clock to 1.25, half of 2.5.
    EXPECT_EQ(Utils::GetTimeProgress(0.f, 2.5f), 0.5f);
    // Clears the clock and the half-speed scale, which later tests in this process would otherwise
    // inherit.
    TimeControl::Reset();
}

TEST(UtilsTest, ClampToInt) {
    struct Case {
        float value;
        int result;
    };
    // NaN and negatives become 0, fractions are cut off, and everything from 2^31 up becomes the
    // largest int. Casting such out-of-range floats straight to int is undefined in C++, so the
    // limits matter at the exact edge.
    const std::vector<Case> cases = {
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {-1.f, 0},
        {0.f, 0},
        {0.9f, 0},
        {1.9f, 1},
        {123456.7f, 123456},
        {2147483520.f, 2147483520},  // the largest float below 2^31
        {2147483648.f, 2147483647},
        {3e9f, 2147483647},
        {std::numeric_limits<float>::infinity(), 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(Utils::ClampToInt(c.value), c.result) << c.value;
}

TEST(UtilsTest, GetBounds) {
    // Without vertices the second argument is used as the full size of a box around the origin, so
    // the extents are half of it.
    Bounds empty = Utils::GetBounds({}, Vec3(2.f, 4.f, 6.f));
    EXPECT_EQ(empty.center, Vec3(0.f, 0.f, 0.f));
    EXPECT_EQ(empty.extents, Vec3(1.f, 2.f, 3.f));
    EXPECT_EQ(empty.Size(), Vec3(2.f, 4.f, 6.f));

    const std::vector<Vec3> none;
    EXPECT_EQ(Utils::GetBounds(none, Vec3(1.f, 1.f, 1.f)), Bounds(Vec3(), Vec3(1.f, 1.f, 1.f)));

    const std::vector<Vec3> one = {{1.f, 2.f, 3.f}};
    // One vertex is enough to ignore the fallback size: the box shrinks to that point.
    Bounds single = Utils::GetBounds(one, Vec3(9.f, 9.f, 9.f));
    EXPECT_EQ(single.center, Vec3(1.f, 2.f, 3.f));
    EXPECT_EQ(single.extents, Vec3(0.f, 0.f, 0.f));

    // Each axis finds its own limits: the lowest x comes from the third vertex and the lowest z
    // from the second. On z that gives -2 to 1, so centre -0.5 and extent 1.5.
    const std::vector<Vec3> several = {{0.f, 0.f, 0.f}, {2.f, 4.f, -2.f}, {-2.f, 1.f, 1.f}, {1.f, 1.f, 0.f}};
    Bounds box = Utils::GetBounds(several, Vec3());
    EXPECT_EQ(box.Min(), Vec3(-2.f, 0.f, -2.f));
    EXPECT_EQ(box.Max(), Vec3(2.f, 4.f, 1.f));
    EXPECT_EQ(box.center, Vec3(0.f, 2.f, -0.5f));
    EXPECT_EQ(box.extents, Vec3(2.f, 2.f, 1.5f));

    // Away from the origin the box still starts at the first vertex, not at zero.
    const std::vector<Vec3> offset = {{10.f, 10.f, 10.f}, {12.f, 11.f, 10.f}};
    Bounds far = Utils::GetBounds(offset, Vec3());
    EXPECT_EQ(far.Min(), Vec3(10.f, 10.f, 10.f));
    EXPECT_EQ(far.Max(), Vec3(12.f, 11.f, 10.f));
}

}  // namespace
