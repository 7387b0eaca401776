/*
 * Checks composite format strings, which combine indexed placeholders with alignment, standard
 * specs and custom number patterns. Most tests are tables passed to RunTable, which compares the
 * text and also requires that nothing was logged as an error. The remaining tests compare the ways
 * in: Format and FormatComposite return text, FormatInto and FormatCompositeInto overwrite a
 * string the caller keeps, and FormatValue and TryFormatValue handle one value. Malformed input
 * and allocation counts have tests of their own, and the last test changes the process-wide C
 * locale and restores it.
 */
#include "platform/base/format.h"

#include "alloc_count.h"
#include "platform/base/bigint.h"
#include "platform/log.h"

#include "alloc_count.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* format;
    std::vector<FormatArg> args;
    const char* expected;
};

// The span is built explicitly from the row's vector, so a row may hold no arguments at all. The
// log check catches a format that produces the right text but still reports an error.
void RunTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        LogCapture cap;
        EXPECT_EQ(FormatComposite(c.format, std::span<const FormatArg>(c.args)), c.expected) << "format: " << c.format;
        EXPECT_EQ(cap.Count(LogLevel::Error), 0) << "format: " << c.format;
    }
}

const float kNaNf = std::numeric_limits<float>::quiet_NaN();
const float kInff = std::numeric_limits<float>::infinity();
const double kInf = std::numeric_limits<double>::infinity();

TEST(FormatTest, DefaultFloatTextIsShortestAtSevenDigits) {
    // Seven significant digits are kept and trailing zeros dropped: 12.3456789 becomes 12.34568.
    // The exponent form starts where the whole part needs more than seven digits, so 1234567 stays
    // plain and 12345678 doesn't, and below 0.0001 at the small end. Negative zero loses its sign.
    RunTable({
        {"{0}", {1.5f}, "1.5"},
        {"{0}", {0.1f}, "0.1"},
        {"{0}", {-0.25f}, "-0.25"},
        {"{0}", {100000000.f}, "1E+08"},
        {"{0}", {1e-6f}, "1E-06"},
        {"{0}", {12.3456789f}, "12.34568"},
        {"{0}", {1.f / 3.f}, "0.3333333"},
        {"{0}", {1234567.f}, "1234567"},
        {"{0}", {12345678.f}, "1.234568E+07"},
        {"{0}", {0.0001f}, "0.0001"},
        {"{0}", {1e-5f}, "1E-05"},
        {"{0}", {3e38f}, "3E+38"},
        {"{0}", {12.f}, "12"},
        {"{0}", {0.f}, "0"},
        {"{0}", {-0.f}, "0"},
        {"{0}", {kNaNf}, "NaN"},
        {"{0}", {kInff}, "Infinity"},
        {"{0}", {-kInff}, "-Infinity"},
    });
}

TEST(FormatTest, DefaultDoubleTextIsShortestAtFifteenDigits) {
    // Fifteen digits hide the binary error, so 0.1 + 0.2 shows as 0.3. A whole part of fifteen
    // digits still prints plainly, while 1e15 has sixteen and takes an exponent.
    RunTable({
        {"{0}", {0.1 + 0.2}, "0.3"},
        {"{0}", {1.0 / 3.0}, "0.333333333333333"},
        {"{0}", {2.5}, "2.5"},
        {"{0}", {123456789012345.0}, "123456789012345"},
        {"{0}", {1e15}, "1E+15"},
        {"{0}", {1e100}, "1E+100"},
        {"{0}", {1e-5}, "1E-05"},
        {"{0}", {0.00012}, "0.00012"},
        {"{0}", {-0.0}, "0"},
        {"{0}", {-kInf}, "-Infinity"},
    });
}

TEST(FormatTest, IntegersBoolsAndTextByDefault) {
    const std::string owned = "owned";
    // Booleans ignore a number pattern, so 0.00 still gives True. The null pointer is cast to
    // const char* so that it is taken as text, and it prints as nothing.
    RunTable({
        {"{0}", {0}, "0"},
        {"{0}", {-42}, "-42"},
        {"{0}", {std::numeric_limits<int64_t>::min()}, "-9223372036854775808"},
        {"{0}", {std::numeric_limits<uint64_t>::max()}, "18446744073709551615"},
        {"{0} {1}", {true, false}, "True False"},
        {"{0:0.00}", {true}, "True"},
        {"{0}|{1}|{2}|{3}", {"lit", std::string_view("view"), owned, 'c'}, "lit|view|owned|c"},
        {"[{0}]", {static_cast<const char*>(nullptr)}, "[]"},
    });
}

TEST(FormatTest, CustomPatternsRoundHalfAwayFromZero) {
    // The sign is dropped when rounding leaves nothing but zeros: -0.001 with 0.00 is 0.00, not
    // -0.00. A 0 in the pattern forces a digit and a # doesn't, so zero with a lone # gives empty
    // text and 0.5 with #.## gives .5.
    RunTable({
        {"{0:0.00}", {0.125}, "0.13"},
        {"{0:0.00}", {-0.125}, "-0.13"},
        {"{0:0}", {2.5}, "3"},
        {"{0:0}", {-2.5}, "-3"},
        {"{0:0}", {0.5}, "1"},
        {"{0:0}", {0.4}, "0"},
        {"{0:0.00}", {1.005}, "1.01"},
        {"{0:0.00}", {3}, "3.00"},
        {"{0:0.00}", {1234.5}, "1234.50"},
        {"{0:0.00}", {-0.001}, "0.00"},
        {"{0:0.00}", {9.999}, "10.00"},
        {"{0:0.#}", {1.25f}, "1.3"},
        {"{0:0.#}", {1.f}, "1"},
        {"{0:0.#}", {2.04f}, "2"},
        {"{0:0.##}", {1.5f}, "1.5"},
        {"{0:0.##}", {0.999f}, "1"},
        {"{0:0.}", {2.5f}, "3"},
        {"{0:00}", {5}, "05"},
        {"{0:00}", {123}, "123"},
        {"{0:00}", {-5}, "-05"},
        {"{0:000}", {7}, "007"},
        {"{0:00}", {7.6f}, "08"},
        {"{0:00.00}", {5.0}, "05.00"},
        {"{0:#}", {0}, ""},
        {"{0:#}", {12.5}, "13"},
        {"{0:0}", {0}, "0"},
        {"{0:#.##}", {0.5}, ".5"},
    });
}

// A float is first taken at its 7-digit decimal value, which the pattern then rounds; an exact
// binary tie at the 7th (15th) digit goes away from zero.
TEST(FormatTest, FloatArgumentsRoundFromTheirSevenDigitValue) {
    // Rounding happens twice. 0.35f is slightly off 0.35 in binary, but its seven-digit value is
    // exactly 0.35, which 0.0 then rounds to 0.4. 16777215f has eight digits, and the dropped 5 is
    // a tie that goes up to 1.677722E+07.
    RunTable({
        {"{0:0.00}", {2.675f}, "2.68"},  // 2.67499995... shows as 2.675
        {"{0:0.00}", {2.675}, "2.68"},   // 15 digits: 2.67500000000000
        {"{0:0.00}", {1.005f}, "1.01"},
        {"{0:F2}", {0.125f}, "0.13"},
        {"{0:F1}", {0.05f}, "0.1"},
        {"{0:F1}", {2.25f}, "2.3"},
        {"{0:0.0}", {0.35f}, "0.4"},
        {"{0}", {0.00048828125f}, "0.0004882813"},  // 2^-11, exactly 8 digits ending in 5
        {"{0}", {16777215.f}, "1.677722E+07"},
        {"{0}", {2.384185791015625e-7}, "2.38418579101563E-07"},  // 2^-22, exactly 16 digits
        {"{0}", {-0.00048828125f}, "-0.0004882813"},
    });
}

TEST(FormatTest, CustomPatternFeatures) {
    // Commas just before the point, or at the end of a pattern without one, each divide by 1000:
    // 1234567890 with two of them is 1234.56789, shown as 1235. Sections stand for positive,
    // negative and zero, and the choice follows the rounded value, so -0.001 lands in the zero
    // section at two decimals.
    RunTable({
        {"{0:#,##0}", {1234567}, "1,234,567"},
        {"{0:#,#}", {1234567}, "1,234,567"},
        {"{0:#,##0.00}", {-1234.567}, "-1,234.57"},
        {"{0:#,##0}", {999}, "999"},
        {"{0:0,,}", {1234567890}, "1235"},
        {"{0:0,.0}", {1550}, "1.6"},
        {"{0:0.0,}", {1550}, "1550.0"},  // a comma after the point neither groups nor scales
        {"{0:0%}", {0.256}, "26%"},
        {"{0:0.0\xE2\x80\xB0}", {0.0123}, "12.3\xE2\x80\xB0"},
        {"{0:0.00E+00}", {12345.0}, "1.23E+04"},
        {"{0:0.0e0}", {0.000123}, "1.2e-4"},
        {"{0:0E-00}", {5}, "5E00"},
        {"{0:'#'0}", {5}, "#5"},
        {"{0:\"n=\"0}", {5}, "n=5"},
        {"{0:\\#0}", {5}, "#5"},
        {"{0:0 pts}", {12}, "12 pts"},
        {"{0:#,##0.00;(#,##0.00);zero}", {1234.567}, "1,234.57"},
        {"{0:#,##0.00;(#,##0.00);zero}", {-1234.567}, "(1,234.57)"},
        {"{0:#,##0.00;(#,##0.00);zero}", {0.0}, "zero"},
        {"{0:#,##0.00;(#,##0.00);zero}", {-0.001}, "zero"},
        {"{0:0;minus 0}", {-3}, "minus 3"},
    });
}

TEST(FormatTest, StandardSpecs) {
    // Without a precision, F, N, P and C use two decimals and E uses six. X shows a negative
    // number at the width of its type, so int -1 has 8 digits and int64_t -1 has 16. The currency
    // literals are split because a hex escape takes in every hex digit after it and would swallow
    // the amount.
    RunTable({
        {"{0:F1}", {3.14159}, "3.1"},
        {"{0:F2}", {1.005}, "1.01"},
        {"{0:F0}", {2.5}, "3"},
        {"{0:F0}", {-0.4}, "0"},
        {"{0:F}", {3.14159}, "3.14"},
        {"{0:f3}", {2}, "2.000"},
        {"{0:F2}", {-1.5f}, "-1.50"},
        {"{0:F1}", {0.04}, "0.0"},
        {"{0:N2}", {1234567.891}, "1,234,567.89"},
        {"{0:N0}", {-1234.5}, "-1,235"},
        {"{0:N}", {1000}, "1,000.00"},
        {"{0:n1}", {0.05}, "0.1"},
        {"{0:D}", {7}, "7"},
        {"{0:D5}", {-42}, "-00042"},
        {"{0:d3}", {12345}, "12345"},
        {"{0:P0}", {0.5}, "50 %"},
        {"{0:P1}", {-0.12345}, "-12.3 %"},
        {"{0:P}", {0.123456}, "12.35 %"},
        {"{0:P0}", {12.345}, "1,235 %"},
        {"{0:P0}", {0.5f}, "50 %"},
        {"{0:G}", {1.5}, "1.5"},
        {"{0:G3}", {12345}, "1.23E+04"},
        {"{0:g3}", {12345.0}, "1.23e+04"},
        {"{0:G2}", {0.000123}, "0.00012"},
        {"{0:G17}", {0.1}, "0.10000000000000001"},
        {"{0:G}", {0.1f}, "0.1"},
        {"{0:G9}", {0.1f}, "0.100000001"},
        {"{0:E}", {1234.5678}, "1.234568E+003"},
        {"{0:e2}", {0.000123}, "1.23e-004"},
        {"{0:E0}", {5}, "5E+000"},
        {"{0:R}", {0.1f}, "0.1"},
        {"{0:R}", {0.1 + 0.2}, "0.30000000000000004"},
        {"{0:X}", {255}, "FF"},
        {"{0:x8}", {255}, "000000ff"},
        {"{0:X}", {-1}, "FFFFFFFF"},
        {"{0:X}", {int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
        {"{0:X4}", {uint32_t{0xABCu}}, "0ABC"},
        {"{0:C}", {-1234.5}, "(\xC2\xA4" "1,234.50)"},
        {"{0:C0}", {12}, "\xC2\xA4" "12"},
    });
}

TEST(FormatTest, AlignmentPadsWithSpaces) {
    // The width is a minimum, so 12345 in a field of 2 comes out whole. Padding follows the spec:
    // 3.14159 with 8:F2 becomes 3.14 behind four spaces. A negative width puts the spaces on the
    // right.
    RunTable({
        {"[{0,5}]", {42}, "[   42]"},
        {"[{0,-5}]", {42}, "[42   ]"},
        {"[{0,8:F2}]", {3.14159}, "[    3.14]"},
        {"[{0,-8:0.0}]", {2.f}, "[2.0     ]"},
        {"[{0,2}]", {12345}, "[12345]"},
        {"[{0,3}]", {"\xC3\xA9"}, "[  \xC3\xA9]"},  // one character, two bytes
        {"[{0 , 4 }]", {1}, "[   1]"},
        {"[{0,-6}|{1,6}]", {"ab", true}, "[ab    |  True]"},
    });
}

TEST(FormatTest, BracesEscapeAndIndicesRepeat) {
    // Doubled braces are read in pairs from the left: in {{{0}}} the first two give a literal
    // brace and the third opens the placeholder. In {0:0}}} the first closing brace ends the
    // placeholder and the other two give a literal one.
    RunTable({
        {"{{{0}}}", {7}, "{7}"},
        {"{{0}}", {7}, "{0}"},
        {"}}{{", {}, "}{"},
        {"no placeholders", {}, "no placeholders"},
        {"{1}-{0}-{1}", {"a", "b"}, "b-a-b"},
        {"{0:0}}}", {2}, "2}"},
    });
}

TEST(FormatTest, BigIntegerArguments) {
    const BigInteger big = BigInteger::Parse("1234567890123456789012");
    const BigInteger negative = BigInteger::Parse("-98765432109876543210");
    const BigInteger twoTo64 = BigInteger::Parse("18446744073709551616");
    const BigInteger b255(255), bMinus256(-256), bMinus1(-1), b12(12), bZero(0), bMinus129(-129), b128(128);
    // Hex for a BigInteger is two's complement of no fixed width, so the first digit carries the
    // sign. 255 needs a leading 0, since FF alone would read as -1; -129 is F7F, as 0xF7F - 0x1000
    // = -129. The precision of D counts digits without the sign: five zeros and twenty digits make
    // D25.
    RunTable({
        {"{0}", {twoTo64}, "18446744073709551616"},
        {"{0}", {negative}, "-98765432109876543210"},
        {"{0:N0}", {big}, "1,234,567,890,123,456,789,012"},
        {"{0:D25}", {negative}, "-0000098765432109876543210"},
        {"{0:0.00}", {b12}, "12.00"},
        {"{0:F1}", {b12}, "12.0"},
        {"{0,6}", {b12}, "    12"},
        {"{0:E2}", {big}, "1.23E+021"},
        {"{0:X}", {b255}, "0FF"},
        {"{0:X}", {b128}, "080"},
        {"{0:X}", {bMinus256}, "F00"},
        {"{0:X}", {bMinus129}, "F7F"},
        {"{0:x}", {bMinus1}, "f"},
        {"{0:X}", {bZero}, "0"},
        {"{0}", {bZero}, "0"},
    });
}

TEST(FormatTest, VariadicAndListFormsAgree) {
    BigInteger coins(1500);
    // The variadic form and the braced list must give the same text for the same mix of types,
    // here a BigInteger, a float and a bool.
    EXPECT_EQ(Format("{0} coins, {1:0.0}x, {2}", coins, 1.25f, true), "1500 coins, 1.3x, True");
    EXPECT_EQ(FormatComposite("{0} coins, {1:0.0}x, {2}", {coins, 1.25f, true}), "1500 coins, 1.3x, True");
    EXPECT_EQ(Format("plain"), "plain");
    EXPECT_EQ(FormatValue(2.5f, "0.00"), "2.50");
    EXPECT_EQ(FormatValue(100000000.f), "1E+08");
}

TEST(FormatTest, FormattingIntoOneKeptLineGivesFormatsTextAndReusesItsRoom) {
    const std::string name = "Soldier Enemy With A Long Name";
    const BigInteger coins(123456789);
    std::string line;
    FormatInto(line, "[RoundDebug] Round ended. Success={0} Time={1:0.00}s Coins={2} Name={3,-32}|", true, 61.255f,
               coins, name);
    EXPECT_EQ(line, Format("[RoundDebug] Round ended. Success={0} Time={1:0.00}s Coins={2} Name={3,-32}|", true,
                           61.255f, coins, name));
    FormatInto(line, "plain");
    EXPECT_EQ(line, "plain");
    {
        LogCapture cap;
        // A malformed format replaces the kept line with the format itself and logs one error; the
        // previous text doesn't survive.
        FormatInto(line, "broken {1}", 5);
        EXPECT_EQ(line, "broken {1}");
        EXPECT_EQ(cap.Count(LogLevel::Error), 1);
    }
    // The line's own text may go back in, whole or in part.
    FormatInto(line, "{0}-{1}", name, 7);
    // The argument refers to the string being written, so clearing that string before reading its
    // arguments would lose the name.
    FormatInto(line, "<{0}>", line);
    EXPECT_EQ(line, "<" + name + "-7>");
    // Here the argument is a view into the middle of the line: seven characters from index 1 skip
    // the opening bracket and give Soldier.
    FormatInto(line, "[{0}]", std::string_view(line).substr(1, 7));
    EXPECT_EQ(line, "[Soldier]");

    FormatInto(line, "{0} {1:0.00} {2} {3}", name, 2.5f, coins, true);  // the line has grown to such lines
    // Counting starts after a line of this shape has been written once, so what is measured is the
    // steady state: ten more lines, with a BigInteger among the arguments, must not allocate at
    // all.
    const long before = TestAllocations();
    for (int i = 0; i < 10; ++i) FormatInto(line, "{0} {1:0.00} {2} {3}", name, 0.5f * static_cast<float>(i), coins, i > 4);
    EXPECT_EQ(TestAllocations() - before, 0);
    FormatInto(line, "{0} {1:0.00}", name, 4.5f);
    EXPECT_EQ(line, name + " 4.50");
}

TEST(FormatTest, MalformedFormatsLogOnceAndComeBackUnchanged) {
    struct Bad {
        const char* format;
        std::vector<FormatArg> args;
    };
    // The last row shows that index 0 is already out of range when there are no arguments. D and X
    // refuse floating-point values, and R refuses an integer.
    const std::vector<Bad> cases = {
        {"{1}", {1}},              // index out of range
        {"value {0", {1}},         // unclosed
        {"value }", {1}},          // lone closing brace
        {"{x}", {1}},              // no index
        {"{0,}", {1}},             // alignment without digits
        {"{0,-x}", {1}},
        {"{0:0{0}", {1}},          // '{' inside a spec
        {"{0 x}", {1}},
        {"{0:D}", {1.5}},          // D is for integers only
        {"{0:X}", {1.5f}},
        {"{0:Q}", {1}},            // unknown standard letter
        {"{0:R}", {5}},
        {"{0}", {}},
    };
    for (const Bad& c : cases) {
        LogCapture cap;
        // The whole format comes back, not just the part up to the fault, and the log entry quotes
        // it so the faulty string can be found.
        EXPECT_EQ(FormatComposite(c.format, std::span<const FormatArg>(c.args)), c.format);
        EXPECT_EQ(cap.Count(LogLevel::Error), 1) << c.format;
        EXPECT_TRUE(cap.Contains(LogLevel::Error, c.format)) << c.format;
        // Written into kept text, neither the old text nor what was written before the fault stays.
        std::string kept = "an earlier line, long enough to live on the heap";
        // The kept string starts with longer text, so leftovers from it would show after the
        // shorter format is written.
        FormatCompositeInto(kept, c.format, std::span<const FormatArg>(c.args));
        EXPECT_EQ(kept, c.format);
    }
}

TEST(FormatTest, FormattingIntoKeptTextMatchesAndReusesItsRoom) {
    const std::string name = "Soldier Enemy";
    std::string line = "stale text that must not survive";
    FormatInto(line, "[Debug] {0} at ({1:F2}, {2:0.00}) moved={3} left={4,6}", name, 1.005f, -2.5, true, 7);
    EXPECT_EQ(line, Format("[Debug] {0} at ({1:F2}, {2:0.00}) moved={3} left={4,6}", name, 1.005f, -2.5, true, 7));
    FormatInto(line, "short");
    EXPECT_EQ(line, "short");
    // The seven-digit value of 12.345f is 12.345, a tie at two decimals, so it goes up to 12.35.
    FormatInto(line, "{0:0.00}s of {1}", 12.345f, BigInteger(1500));
    EXPECT_EQ(line, "12.35s of 1500");
    const auto write = [&](int i) {
        FormatInto(line, "[Debug] {0} Time={1:0.00}s Delay={2:0.00}s Flag={3} Position=({4:F2}, {5:F2}, {6:F2})", name,
                   12.5f * static_cast<float>(i), 0.25f, false, -110.96f, 8.5f, 0.f);
    };
    // The warm-up must come before the count is taken, or the growth of the string would be
    // charged to the later calls.
    write(0);  // the first line this long takes its room
    const long before = TestAllocations();
    write(1);
    write(2);
    EXPECT_EQ(TestAllocations() - before, 0);
    EXPECT_EQ(line, "[Debug] Soldier Enemy Time=25.00s Delay=0.25s Flag=False Position=(-110.96, 8.50, 0.00)");
}

TEST(FormatTest, BadSpecForOneValue) {
    std::string out = "untouched";
    // D accepts integers only. TryFormatValue reports that through its result and leaves out
    // alone, which a caller may rely on to keep an earlier value.
    EXPECT_FALSE(TryFormatValue(1.5, "D2", out));
    EXPECT_EQ(out, "untouched");
    LogCapture cap;
    // FormatValue has no format string to hand back, so after logging it falls back to the value's
    // default text, unlike the composite calls.
    EXPECT_EQ(FormatValue(1.5, "D2"), "1.5");
    EXPECT_EQ(cap.Count(LogLevel::Error), 1);
    // Non-finite values keep their names whatever the format string.
    EXPECT_EQ(FormatValue(kNaNf, "0.00"), "NaN");
    EXPECT_EQ(FormatValue(-kInf, "F2"), "-Infinity");
}

// Formatting must not follow the C locale's decimal point.
TEST(FormatTest, IndependentOfTheCLocale) {
    // Covers the places where a locale could interfere: a custom pattern, the default text, digit
    // grouping and percent.
    auto check = [] {
        EXPECT_EQ(Format("{0:0.00}|{1}|{2:N1}|{3:P1}", 1.5, 2.25f, 1234.5, 0.125), "1.50|2.25|1,234.5|12.5 %");
    };
    check();
    // Copied into a string, because later setlocale calls may overwrite the text behind the
    // returned pointer.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "ru_RU.UTF-8", "de_DE"}) {
        // setlocale returns null for a locale that isn't installed. The decimal point is checked
        // as well, since a locale without a comma would prove nothing; it stays active until the
        // next call, which is why the restore below is unconditional.
        if (std::setlocale(LC_ALL, name) && std::string(std::localeconv()->decimal_point) == ",") {
            found = name;
            break;
        }
    }
    if (found) check();
    // The restore comes before the skip, because GTEST_SKIP returns from the test. A failed EXPECT
    // inside check doesn't return early, so the locale is put back in that case too.
    std::setlocale(LC_ALL, saved.c_str());
    if (!found) GTEST_SKIP() << "no comma-decimal locale installed; checked the C locale only";
}

}  // namespace
