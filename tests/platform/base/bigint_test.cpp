/*
 * Checks BigInteger's conversions, arithmetic, comparisons and network layout, mostly at the edges
 * where a value outgrows a built-in type. Large expected results are compared as decimal text or
 * against powers of two, so they need no wider built-in type. Failing operations share one
 * pattern: the result is zero or the target stays as it was, and error counts come from a
 * LogCapture opened before the call. The allocation test swaps GMP's memory functions for counting
 * ones, so its values must be built before the counter starts.
 */
#include "platform/base/bigint.h"

#include "platform/log.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Builds values too large for a literal. Bad text fails the calling test but does not stop it.
BigInteger B(const char* text) {
    BigInteger v;
    EXPECT_TRUE(BigInteger::TryParse(text, v)) << text;
    return v;
}

// Powers of two sit on the word and rounding boundaries that the tests below probe.
BigInteger TwoTo(int n) { return BigInteger::Pow(2, n); }

TEST(BigIntegerTest, ConstructsFromEveryIntegerType) {
    EXPECT_EQ(BigInteger().ToString(), "0");
    EXPECT_EQ(BigInteger(-5).ToString(), "-5");
    // The magnitude of this minimum, 2^63, does not fit in int64_t, so a constructor that simply
    // negated the input would overflow.
    EXPECT_EQ(BigInteger(std::numeric_limits<int64_t>::min()).ToString(), "-9223372036854775808");
    EXPECT_EQ(BigInteger(std::numeric_limits<uint64_t>::max()).ToString(), "18446744073709551615");
    EXPECT_EQ(BigInteger(uint8_t{200}).ToString(), "200");
    EXPECT_EQ(BigInteger(short{-300}).ToString(), "-300");
    // Implicit conversion would hide the truncation of a fraction, so a double has to be converted
    // by name.
    static_assert(!std::is_convertible_v<double, BigInteger>, "doubles must go through FromDouble");
    static_assert(!std::is_convertible_v<bool, BigInteger>);
    // std::vector moves elements while growing only if the move cannot throw; otherwise it copies
    // those that can be copied.
    static_assert(std::is_nothrow_move_constructible_v<BigInteger>);
    static_assert(std::is_nothrow_move_assignable_v<BigInteger>);
}

// Accepts an optional sign, leading zeros and surrounding whitespace, and the text that comes back
// is canonical: no plus, no padding and no negative zero.
TEST(BigIntegerTest, ParsesDecimalText) {
    struct Ok {
        const char* text;
        const char* value;
    };
    for (const Ok& c : std::vector<Ok>{{"0", "0"},
                                        {"-0", "0"},
                                        {"+12", "12"},
                                        {"  42\t\n", "42"},
                                        {"007", "7"},
                                        {"-2147483648", "-2147483648"},
                                        {"1234567890123456789012345678901234567890", "1234567890123456789012345678901234567890"},
                                        {"-98765432109876543210", "-98765432109876543210"}}) {
        BigInteger v;
        ASSERT_TRUE(BigInteger::TryParse(c.text, v)) << c.text;
        EXPECT_EQ(v.ToString(), c.value) << c.text;
        EXPECT_EQ(BigInteger::Parse(c.text).ToString(), c.value) << c.text;
    }
    // Whitespace is refused inside a number, as are a second sign, a base prefix, a fraction, an
    // exponent and bytes outside ASCII.
    for (const char* bad : {"", " ", "-", "+", "12a", "1 2", "0x10", "1.5", "--1", "+-1", "1e5", "\xD9\xA3"}) {
        // Starts from a nonzero value so that an untouched target can be told from one reset to
        // zero. Parse has no target to keep and returns zero instead.
        BigInteger v(77);
        EXPECT_FALSE(BigInteger::TryParse(bad, v)) << bad;
        EXPECT_EQ(v, 77) << "a failed parse must leave the target alone: " << bad;
        EXPECT_TRUE(BigInteger::Parse(bad).IsZero()) << bad;
    }
}

TEST(BigIntegerTest, FromDoubleTruncatesTowardZero) {
    EXPECT_EQ(BigInteger::FromDouble(2.9), 2);
    EXPECT_EQ(BigInteger::FromDouble(-2.9), -2);
    EXPECT_EQ(BigInteger::FromDouble(-0.5), 0);
    EXPECT_EQ(BigInteger::FromDouble(-0.0), 0);
    EXPECT_EQ(BigInteger::FromDouble(1e20).ToString(), "100000000000000000000");
    // This is 2^63, one past the largest int64_t, so the conversion cannot go through that type.
    EXPECT_EQ(BigInteger::FromDouble(9223372036854775808.0).ToString(), "9223372036854775808");
    EXPECT_EQ(BigInteger::FromDouble(DBL_MAX).ToDouble(), DBL_MAX);
    {
        LogCapture cap;
        // NaN becomes zero silently, while an infinity below also gives zero but logs one error.
        EXPECT_TRUE(BigInteger::FromDouble(std::nan("")).IsZero());
        EXPECT_EQ(cap.Count(LogLevel::Error), 0);
    }
    for (double inf : {HUGE_VAL, -HUGE_VAL}) {
        // A new capture for each sign, so each infinity has to log its own error.
        LogCapture cap;
        EXPECT_TRUE(BigInteger::FromDouble(inf).IsZero());
        EXPECT_EQ(cap.Count(LogLevel::Error), 1);
    }
}

// Quotient and remainder must satisfy a = b * q + r, as with built-in integers: -7 = 2 * -3 + -1.
// The remainder takes the sign of a, whatever the sign of b.
TEST(BigIntegerTest, DivisionTruncatesAndRemainderFollowsTheDividend) {
    struct Case {
        int64_t a, b, quotient, remainder;
    };
    for (const Case& c : std::vector<Case>{{7, 2, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1}, {6, 3, 2, 0}, {1, 5, 0, 1}, {-1, 5, 0, -1}}) {
        EXPECT_EQ(BigInteger(c.a) / BigInteger(c.b), c.quotient) << c.a << " / " << c.b;
        EXPECT_EQ(BigInteger(c.a) % BigInteger(c.b), c.remainder) << c.a << " % " << c.b;
    }
    BigInteger big = B("-1000000000000000000000000000007");  // -(10^30 + 7)
    // Repeats the rule beyond 64 bits: 10^30 + 7 divided by 10^15 gives 10^15 with 7 left over,
    // both negated.
    EXPECT_EQ((big / B("1000000000000000")).ToString(), "-1000000000000000");
    EXPECT_EQ((big % B("1000000000000000")).ToString(), "-7");
}

TEST(BigIntegerTest, DivisionByZeroLogsAndGivesZero) {
    LogCapture cap;
    EXPECT_TRUE((BigInteger(5) / 0).IsZero());
    EXPECT_TRUE((BigInteger(5) % 0).IsZero());
    // Division and remainder each log once, and the message has to name the cause.
    EXPECT_EQ(cap.Count(LogLevel::Error, "by zero"), 2);
}

TEST(BigIntegerTest, ArithmeticAndCompoundAssignment) {
    BigInteger v = TwoTo(64);
    EXPECT_EQ((v - 1).ToString(), "18446744073709551615");
    EXPECT_EQ((v * v).ToString(), "340282366920938463463374607431768211456");
    EXPECT_EQ((-v).ToString(), "-18446744073709551616");
    // Traced: 2^64 + 10 - 4 is 2^64 + 6, times -3 is -(3 * 2^64 + 18), halved is -(3 * 2^63 + 9),
    // which is the text below. The remainder by 1000 then keeps the minus sign: -433.
    v += 10;
    v -= 4;
    v *= -3;
    v /= 2;
    EXPECT_EQ(v.ToString(), "-27670116110564327433");
    v %= 1000;
    EXPECT_EQ(v, -433);
    ++v;
    EXPECT_EQ(v, -432);
    --v;
    --v;
    EXPECT_EQ(v, -434);
    EXPECT_EQ(1 + BigInteger(2) * 3, 7);
}

TEST(BigIntegerTest, Powers) {
    EXPECT_EQ(BigInteger::Pow(10, 0), 1);
    // Zero to the power zero is defined as one, as in the usual integer convention.
    EXPECT_EQ(BigInteger::Pow(0, 0), 1);
    EXPECT_EQ(BigInteger::Pow(0, 5), 0);
    EXPECT_EQ(BigInteger::Pow(-3, 3), -27);
    EXPECT_EQ(BigInteger::Pow(2, 100).ToString(), "1267650600228229401496703205376");
    LogCapture cap;
    // A negative exponent would give a fraction, so it logs an error and returns zero.
    EXPECT_TRUE(BigInteger::Pow(2, -1).IsZero());
    EXPECT_EQ(cap.Count(LogLevel::Error), 1);
}

TEST(BigIntegerTest, ComparesWithBigAndBuiltInIntegers) {
    const BigInteger int64Max(std::numeric_limits<int64_t>::max());
    // This is 2^63: too large for int64_t but still within uint64_t, so the two comparisons below
    // must go opposite ways.
    const BigInteger aboveInt64 = int64Max + 1;
    EXPECT_GT(aboveInt64, std::numeric_limits<int64_t>::max());
    EXPECT_LT(aboveInt64, std::numeric_limits<uint64_t>::max());
    EXPECT_GT(TwoTo(64), std::numeric_limits<uint64_t>::max());
    // -2^63 is exactly the int64_t minimum, so it has to compare equal, and one less has to
    // compare below it.
    EXPECT_EQ(-aboveInt64, std::numeric_limits<int64_t>::min());
    EXPECT_LT(-aboveInt64 - 1, std::numeric_limits<int64_t>::min());
    EXPECT_TRUE(BigInteger(-5) < 3u);  // mathematical, not the built-in signed/unsigned rule
    EXPECT_TRUE(3 > BigInteger(-5));
    EXPECT_TRUE(BigInteger(7) == 7);
    EXPECT_TRUE(7 == BigInteger(7));
    EXPECT_TRUE(BigInteger(7) != 8);
    EXPECT_TRUE(BigInteger(-2) <= -2);
    // 10^20 against 10^20 - 1, both wider than 64 bits. Comparing them as text would give the
    // wrong order, since '1' sorts before '9'; the negative pair must reverse.
    EXPECT_TRUE(B("100000000000000000000") > B("99999999999999999999"));
    EXPECT_TRUE(B("-100000000000000000000") < B("-99999999999999999999"));
    EXPECT_TRUE((B("123456789012345678901234567890") <=> B("123456789012345678901234567890")) == 0);
}

TEST(BigIntegerTest, SignAbsMinMax) {
    EXPECT_EQ(BigInteger(-9).Sign(), -1);
    EXPECT_EQ(BigInteger(0).Sign(), 0);
    EXPECT_EQ(TwoTo(70).Sign(), 1);
    EXPECT_TRUE(BigInteger().IsZero());
    EXPECT_FALSE(BigInteger(-1).IsZero());
    EXPECT_EQ(BigInteger::Abs(-TwoTo(70)), TwoTo(70));
    EXPECT_EQ(BigInteger::Abs(5), 5);
    // A small built-in value and one wider than 64 bits are mixed, so the choice has to rest on
    // sign and size together.
    EXPECT_EQ(BigInteger::Min(-3, TwoTo(70)), -3);
    EXPECT_EQ(BigInteger::Max(-3, TwoTo(70)), TwoTo(70));
}

TEST(BigIntegerTest, ToDoubleRoundsToNearestEven) {
    struct Case {
        BigInteger value;
        double expected;
    };
    // A double keeps 53 significant bits, so from 2^64 upward neighbours are 2^12 = 4096 apart and
    // half a step is 2^11.
    const double two64 = std::ldexp(1.0, 64);
    // Ties go to the neighbour with the even last bit, and anything beyond half rounds away from
    // zero. At 2^54 the step is 4, so adding 3 gives 2^54 + 4. Negative values mirror positive
    // ones. 10^308 still fits in a double; 10^309 does not and becomes infinity with the sign of
    // the value.
    std::vector<Case> cases = {
        {BigInteger(0), 0.0},
        {BigInteger(-3), -3.0},
        {B("9007199254740993"), 9007199254740992.0},   // 2^53 + 1: tie, to even
        {B("9007199254740995"), 9007199254740996.0},   // 2^53 + 3: tie, to even (up)
        {TwoTo(54) + 3, std::ldexp(1.0, 54) + 4.0},    // above half
        {TwoTo(64) + TwoTo(11), two64},                // exactly half an ulp above 2^64
        {TwoTo(64) + TwoTo(11) + 1, two64 + 4096.0},   // just above half: a dropped low bit decides
        {-(TwoTo(64) + TwoTo(11) + 1), -(two64 + 4096.0)},
        {TwoTo(100), std::ldexp(1.0, 100)},
        {BigInteger::Pow(10, 308), 1e308},
        {BigInteger::Pow(10, 309), HUGE_VAL},
        {-BigInteger::Pow(10, 400), -HUGE_VAL},
        {BigInteger::Pow(10, 5000), HUGE_VAL},
    };
    // Exact comparison is intended: a result one step off is a rounding error.
    for (const Case& c : cases) EXPECT_EQ(c.value.ToDouble(), c.expected) << c.value.ToString();
}

// Out-of-range values clamp to the nearer limit instead of wrapping, so FitsInt64 is the way to
// tell a true limit from a clamped one.
TEST(BigIntegerTest, Int64ConversionSaturates) {
    const BigInteger max(std::numeric_limits<int64_t>::max());
    const BigInteger min(std::numeric_limits<int64_t>::min());
    EXPECT_TRUE(max.FitsInt64());
    EXPECT_TRUE(min.FitsInt64());
    EXPECT_FALSE((max + 1).FitsInt64());
    EXPECT_FALSE((min - 1).FitsInt64());
    EXPECT_EQ(max.ToInt64(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(min.ToInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ((max + 1).ToInt64(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ((min - 1).ToInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(TwoTo(200).ToInt64(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(BigInteger(-12).ToInt64(), -12);
}

TEST(BigIntegerTest, TextInOtherBases) {
    EXPECT_EQ(BigInteger(255).ToString(16), "ff");
    // Negative values print as a minus sign and the digits of the magnitude, not as two's
    // complement.
    EXPECT_EQ(BigInteger(-10).ToString(2), "-1010");
    EXPECT_EQ(TwoTo(64).ToString(16), "10000000000000000");
    // An unsupported base falls back to decimal.
    EXPECT_EQ(BigInteger(42).ToString(99), "42");
}

TEST(BigIntegerTest, CopiesAreIndependentAndMovesKeepValues) {
    BigInteger a = TwoTo(100);
    BigInteger b = a;
    // Changing the copy must leave the source alone, so the two cannot share digits.
    b += 1;
    EXPECT_EQ(a, TwoTo(100));
    EXPECT_EQ(b, TwoTo(100) + 1);
    BigInteger c = std::move(b);
    EXPECT_EQ(c, TwoTo(100) + 1);
    b = BigInteger(3);  // a moved-from value stays usable
    EXPECT_EQ(b, 3);
    a = c;
    EXPECT_EQ(a, c);
    // Self-assignment through a reference: the value must survive even though source and target
    // are the same object.
    const BigInteger& alias = a;
    a = alias;
    EXPECT_EQ(a, TwoTo(100) + 1);
    BigInteger d;
    d = std::move(c);
    EXPECT_EQ(d, TwoTo(100) + 1);
    std::vector<BigInteger> many(100, TwoTo(90));
    // Growing from 100 to 1000 moves the old elements into new storage and fills the rest with
    // default values, which are zero.
    many.resize(1000);  // relocation moves every element
    EXPECT_EQ(many[99], TwoTo(90));
    EXPECT_TRUE(many[999].IsZero());
}

// Counts GMP's allocations while it lives, forwarding to the allocator it replaced.
class GmpAllocationCounter {
public:
    // The current functions are saved before the new ones go in, because Alloc and Realloc forward
    // to them. Only one counter may live at a time: a second would save Alloc as its own target,
    // and Alloc would then call itself without end. The free function stays the original, so
    // blocks allocated before, during or after the counter's life can be released at any point.
    GmpAllocationCounter() {
        mp_get_memory_functions(&s_alloc, &s_realloc, &s_free);
        mp_set_memory_functions(&Alloc, &Realloc, s_free);
        s_count = 0;
    }
    ~GmpAllocationCounter() { mp_set_memory_functions(s_alloc, s_realloc, s_free); }
    // A copy's destructor would put the old functions back while the first counter was still in
    // use.
    GmpAllocationCounter(const GmpAllocationCounter&) = delete;
    GmpAllocationCounter& operator=(const GmpAllocationCounter&) = delete;
    static int Count() { return s_count; }

private:
    static void* Alloc(size_t n) {
        ++s_count;
        return s_alloc(n);
    }
    // Growing a number reallocates, so this counts as an allocation too.
    static void* Realloc(void* p, size_t oldSize, size_t newSize) {
        ++s_count;
        return s_realloc(p, oldSize, newSize);
    }
    // GMP takes plain function pointers with no context argument, so the saved functions and the
    // count have to be static.
    static inline void* (*s_alloc)(size_t) = nullptr;
    static inline void* (*s_realloc)(void*, size_t, size_t) = nullptr;
    static inline void (*s_free)(void*, size_t) = nullptr;
    static inline int s_count = 0;
};

TEST(BigIntegerTest, ZeroAndMovesDoNotAllocate) {
    // Both values are built before the counter exists, so their own allocations are not counted.
    BigInteger a = TwoTo(300);
    BigInteger b = TwoTo(10);
    GmpAllocationCounter counter;
    BigInteger zero;
    BigInteger moved(std::move(a));
    b = std::move(moved);
    // Ends the chain: the digits of 2^300 went from a to moved to b and now to zero, without being
    // copied.
    std::swap(b, zero);
    // Read before the comparison below, because TwoTo(300) allocates.
    EXPECT_EQ(GmpAllocationCounter::Count(), 0);
    EXPECT_EQ(zero, TwoTo(300));
    BigInteger copy = zero;  // the counter does see allocations
    EXPECT_GT(GmpAllocationCounter::Count(), 0);
    EXPECT_EQ(copy, TwoTo(300));
}

using Layout = BigInteger::NetLayout;
using Words = std::vector<uint32_t>;

// A magnitude up to 2^31 - 1 sits in the first field with its sign and has no words. Anything
// larger puts 1 or -1 there and the magnitude in 32-bit words, lowest first: 2^40 is 256 * 2^32,
// so its words are 0 and 256. INT32_MIN takes the long form because its magnitude is 2^31.
TEST(BigIntegerTest, NetLayoutOfKnownValues) {
    struct Case {
        BigInteger value;
        Layout layout;
    };
    std::vector<Case> cases = {
        {BigInteger(0), {0, std::nullopt}},
        {BigInteger(5), {5, std::nullopt}},
        {BigInteger(-7), {-7, std::nullopt}},
        {BigInteger(INT32_MAX), {INT32_MAX, std::nullopt}},
        {BigInteger(INT32_MIN + 1), {INT32_MIN + 1, std::nullopt}},
        {BigInteger(INT32_MIN), {-1, Words{0x80000000u}}},
        {TwoTo(31), {1, Words{0x80000000u}}},
        {BigInteger(UINT32_MAX), {1, Words{0xFFFFFFFFu}}},
        {-BigInteger(UINT32_MAX), {-1, Words{0xFFFFFFFFu}}},
        {TwoTo(32), {1, Words{0u, 1u}}},
        {TwoTo(40), {1, Words{0u, 256u}}},
        {-TwoTo(40), {-1, Words{0u, 256u}}},
        {TwoTo(64), {1, Words{0u, 0u, 1u}}},
        {B("1234567890123456789012345678901234567890"),
         {1, Words{0xce3f0ad2u, 0xacbc5f96u, 0xc0dbf3b8u, 0xa0c92075u, 0x3u}}},
    };
    for (const Case& c : cases) {
        Layout got = c.value.ToNetLayout();
        EXPECT_EQ(got, c.layout) << c.value.ToString();
        // Starts with an unrelated value, so a read that reports success without writing the
        // target is caught.
        BigInteger back(12345);
        std::string error;
        EXPECT_TRUE(BigInteger::FromNetLayout(got, back, &error)) << c.value.ToString() << ": " << error;
        EXPECT_EQ(back, c.value);
    }
}

TEST(BigIntegerTest, NetLayoutRoundTripsAcrossMagnitudes) {
    // Steps of three still land on 96 and 192, both multiples of 32, where subtracting one fills
    // the last word and the power itself opens a new one.
    for (int bits = 0; bits <= 200; bits += 3) {
        for (const BigInteger& v : {TwoTo(bits) - 1, TwoTo(bits), TwoTo(bits) + 1}) {
            // At zero bits the first value is 0, whose negation must also come back as plain zero.
            for (const BigInteger& signedValue : {v, -v}) {
                BigInteger back;
                ASSERT_TRUE(BigInteger::FromNetLayout(signedValue.ToNetLayout(), back)) << signedValue.ToString();
                EXPECT_EQ(back, signedValue);
            }
        }
    }
}

// Each value has one accepted layout, so a second spelling is an error even when its number is
// clear: words 5 and 0 would mean 5, which belongs in the sign field.
TEST(BigIntegerTest, NetLayoutRejectsFormsNeverWritten) {
    struct Bad {
        Layout layout;
        const char* errorFragment;
    };
    // INT32_MIN without words is refused because the writer stores that value as -1 with one word.
    std::vector<Bad> cases = {
        {{1, Words{}}, "empty"},
        {{0, Words{0x80000000u}}, "sign 0"},
        {{2, Words{0u, 1u}}, "sign 2"},
        {{-2, Words{0u, 1u}}, "sign -2"},
        {{1, Words{5u, 0u}}, "high zero"},
        {{1, Words{0u}}, "high zero"},
        {{1, Words{0x7FFFFFFFu}}, "fits the sign field"},  // 2^31 - 1 is always stored in sign
        {{-1, Words{7u}}, "fits the sign field"},
        {{INT32_MIN, std::nullopt}, "-2147483648"},
    };
    for (const Bad& c : cases) {
        BigInteger out(99);
        std::string error;
        EXPECT_FALSE(BigInteger::FromNetLayout(c.layout, out, &error)) << c.errorFragment;
        // Matching a fragment of the message shows that the layout failed for the expected reason
        // and not through some other check.
        EXPECT_NE(error.find(c.errorFragment), std::string::npos) << error;
        EXPECT_EQ(out, 99) << "a rejected layout must leave the target alone";
        EXPECT_FALSE(BigInteger::FromNetLayout(c.layout, out)) << "works without an error text too";
    }
}

}  // namespace
