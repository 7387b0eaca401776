/*
 * Tests number settings that hold either a constant or a range to draw from at random. The draws
 * come from the shared random source, so each test that compares or counts them seeds it first and
 * is repeatable. Besides the limits of the ranges, the tests pin how many draws are consumed,
 * because an extra one would change every later result from the same seed.
 */
#include "core/util/dynamic_value.h"

#include "platform/base/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <type_traits>

namespace {

// Reordering the modes or changing their type fails here at compile time instead of quietly
// changing their numeric values.
static_assert(std::is_same_v<std::underlying_type_t<DynamicValueMode>, int32_t>);
static_assert(static_cast<int32_t>(DynamicValueMode::Constant) == 0);
static_assert(static_cast<int32_t>(DynamicValueMode::BetweenTwoConstants) == 1);

TEST(DynamicValueTest, ConstantModeReturnsValueWithoutDrawing) {
    // The ranges leave out the constants, so a value drawn by mistake could not pass for the right
    // one.
    DynamicFloat f{.Mode = DynamicValueMode::Constant, .Value = 2.5f, .MinValue = 10.f, .MaxValue = 20.f};
    DynamicInt i{.Mode = DynamicValueMode::Constant, .Value = 7, .MinValue = 100, .MaxValue = 200};
    Random::Seed(99);
    EXPECT_EQ(f.GetValue(), 2.5f);
    EXPECT_EQ(i.GetValue(), 7);
    // The next number after both reads must equal the first number after a fresh seed, which holds
    // only if neither read drew anything.
    uint32_t next = Random::Engine()();
    Random::Seed(99);
    EXPECT_EQ(Random::Engine()(), next) << "a constant must not consume random draws";
}

TEST(DynamicValueTest, IntDrawsIncludeBothEnds) {
    Random::Seed(1234);
    DynamicInt v{.Mode = DynamicValueMode::BetweenTwoConstants, .Value = 0, .MinValue = 2, .MaxValue = 4};
    std::set<int> seen;
    for (int n = 0; n < 3000; ++n) {
        int x = v.GetValue();
        ASSERT_TRUE(x >= 2 && x <= 4) << x;
        seen.insert(x);
    }
    EXPECT_EQ(seen, (std::set<int>{2, 3, 4}));
}

TEST(DynamicValueTest, IntEdgeRanges) {
    Random::Seed(5);
    DynamicInt same{.Mode = DynamicValueMode::BetweenTwoConstants, .MinValue = 6, .MaxValue = 6};
    EXPECT_EQ(same.GetValue(), 6);
    DynamicInt reversed{.Mode = DynamicValueMode::BetweenTwoConstants, .MinValue = 6, .MaxValue = 3};
    // Reversed limits are not swapped: the result is MinValue, here 6.
    EXPECT_EQ(reversed.GetValue(), 6);
    // An exclusive upper limit of MaxValue + 1 would overflow int here, yet both values must still
    // come up.
    DynamicInt top{.Mode = DynamicValueMode::BetweenTwoConstants, .MinValue = INT_MAX - 1, .MaxValue = INT_MAX};
    std::set<int> seen;
    for (int n = 0; n < 200; ++n) seen.insert(top.GetValue());
    EXPECT_EQ(seen, (std::set<int>{INT_MAX - 1, INT_MAX}));
}

TEST(DynamicValueTest, IntDrawsMatchTheSharedSource) {
    DynamicInt v{.Mode = DynamicValueMode::BetweenTwoConstants, .MinValue = -10, .MaxValue = 10};
    Random::Seed(77);
    std::vector<int> drawn;
    for (int n = 0; n < 50; ++n) drawn.push_back(v.GetValue());
    Random::Seed(77);
    // Range leaves out its upper limit, so 11 stands for an inclusive 10. Each value must cost the
    // same draws as one Range call, or the two sequences drift apart.
    for (int n = 0; n < 50; ++n) EXPECT_EQ(drawn[static_cast<size_t>(n)], Random::Range(-10, 11));
}

TEST(DynamicValueTest, FloatDrawsStayInsideAndSpanTheRange) {
    Random::Seed(2024);
    DynamicFloat v{.Mode = DynamicValueMode::BetweenTwoConstants, .Value = 0.f, .MinValue = 1.5f, .MaxValue = 2.5f};
    // Both start beyond the opposite end of the range, so the first draw replaces them.
    float lo = 10.f, hi = -10.f;
    for (int n = 0; n < 20000; ++n) {
        float x = v.GetValue();
        ASSERT_TRUE(x >= 1.5f && x <= 2.5f) << x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    // With 20000 draws over a width of 1, about 20 fall within each thousandth, so missing either
    // end is very unlikely.
    EXPECT_LT(lo, 1.501f);
    EXPECT_GT(hi, 2.499f);
}

TEST(DynamicValueTest, FloatReachesBothEnds) {
    // Between two adjacent floats every draw lands on one end or the other.
    const float a = 1.f, b = std::nextafter(1.f, 2.f);
    DynamicFloat v{.Mode = DynamicValueMode::BetweenTwoConstants, .MinValue = a, .MaxValue = b};
    Random::Seed(8);
    std::set<float> seen;
    for (int n = 0; n < 200; ++n) seen.insert(v.GetValue());
    // A draw that always stayed below MaxValue could only ever give a.
    EXPECT_EQ(seen, (std::set<float>{a, b}));
    DynamicFloat point{.Mode = DynamicValueMode::BetweenTwoConstants, .MinValue = 3.25f, .MaxValue = 3.25f};
    EXPECT_EQ(point.GetValue(), 3.25f);
}

}  // namespace
