/*
 * Checks angle, noise, damping and colour helpers, and two random generators: one an object with
 * its own seed, the other static. Expected values are literals or bounds, so a changed convention,
 * such as the sign of a half turn, shows up here. State carries over between calls in two places:
 * SmoothDamp updates the velocity variable it is handed, and the static generator continues from
 * the last Seed call.
 */
#include "platform/base/maths.h"
#include "platform/base/random.h"

#include <gtest/gtest.h>

TEST(Maths, AngleHelpersTakeTheShortWay) {
    struct Case {
        float from, to, delta;
    };
    // Results lie above -180 and up to 180: 0 to 190 gives 190 - 360 = -170, and 90 to -90 gives
    // 180, not -180. Whole turns drop out, so -720 to 30 is 30.
    const Case cases[] = {{0, 190, -170}, {350, 10, 20}, {10, 350, -20}, {0, 180, 180}, {-720, 30, 30}, {90, -90, 180}};
    for (auto c : cases) EXPECT_NEAR(Mathf::DeltaAngle(c.from, c.to), c.delta, 1e-4f) << c.from << " -> " << c.to;
    // The result is not wrapped: 350 plus half of the 20 degree gap is 360, not 0.
    EXPECT_NEAR(Mathf::LerpAngle(350.f, 10.f, 0.5f), 360.f, 1e-4f);
    EXPECT_NEAR(Mathf::WrapAngle(190.f), -170.f, 1e-4f);
    EXPECT_NEAR(Mathf::MoveTowardsAngle(350.f, 10.f, 5.f), 355.f, 1e-4f);
    EXPECT_NEAR(Vec2::SignedAngle({1, 0}, {0, -1}), -90.f, 1e-4f);
}

TEST(Maths, PerlinNoiseStaysInAboutZeroToOneAndIsSmooth) {
    float lo = 1.f, hi = 0.f;
    for (int i = 0; i < 200; ++i)
        for (int j = 0; j < 50; ++j) {
            float v = Mathf::PerlinNoise(i * 0.37f, j * 0.53f);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    EXPECT_GE(lo, -0.05f);
    EXPECT_LE(hi, 1.05f);
    EXPECT_LT(lo, 0.25f) << "covers the range";
    EXPECT_GT(hi, 0.75f);
    EXPECT_NEAR(Mathf::PerlinNoise(3.1f, 2.f), Mathf::PerlinNoise(3.1001f, 2.f), 1e-3f);
    EXPECT_FLOAT_EQ(Mathf::PerlinNoise(5.f, 7.f), 0.5f) << "zero at lattice points";
}

TEST(Maths, SmoothDampApproachesWithoutOvershootAndKeepsItsRate) {
    float v = 0.f, x = 0.f;
    for (int i = 0; i < 300; ++i) {
        // v must survive from step to step, since it holds the current speed. 300 steps of 0.02
        // cover 6 time units, twenty times the smoothing time.
        x = Mathf::SmoothDamp(x, 10.f, v, 0.3f, 0.02f);
        ASSERT_LE(x, 10.f);
    }
    EXPECT_NEAR(x, 10.f, 1e-3f);
    float rate = 3.f;
    EXPECT_FLOAT_EQ(Mathf::SmoothDamp(2.f, 10.f, rate, 0.3f, 0.f), 2.f);
    EXPECT_FLOAT_EQ(rate, 3.f);
    EXPECT_FLOAT_EQ(Mathf::SmoothDamp(2.f, 10.f, rate, 0.3f, -1.f), 2.f);
    // The speed limit caps how fast it closes in.
    float v2 = 0.f, y = 0.f;
    // Ten steps of 0.02 last 0.2, so at speed 5 y may reach 1 at the most.
    for (int i = 0; i < 10; ++i) y = Mathf::SmoothDamp(y, 100.f, v2, 0.1f, 5.f, 0.02f);
    EXPECT_LE(y, 5.f * 0.2f + 1e-3f);
}

TEST(Maths, ColourFromHex) {
    EXPECT_EQ(Color::FromHex("#FF0000"), (Color{1, 0, 0, 1}));
    EXPECT_NEAR(Color::FromHex("#00000080").a, 128.f / 255.f, 1e-6f);
    EXPECT_EQ(Color::FromHex("red", Color::Black()), Color::Black());
    EXPECT_EQ(Color::FromHex("#12345", Color::Black()), Color::Black());
}

TEST(SeededRandom, MatchesTheReferenceSequence) {
    struct Case {
        int32_t seed;
        int32_t first[3];
    };
    const Case cases[] = {{0, {1559595546, 1755192844, 1649316166}}, {12345, {143337951, 150666398, 1663795458}}};
    for (const Case& c : cases) {
        SeededRandom r(c.seed);
        for (int32_t expected : c.first) EXPECT_EQ(r.Next(), expected) << "seed " << c.seed;
    }
    // Negative seeds use the magnitude; the smallest int does not overflow.
    SeededRandom a(-12345), b(12345);
    EXPECT_EQ(a.Next(), b.Next());
    // The magnitude, 2147483648, does not fit in int32_t.
    SeededRandom m(std::numeric_limits<int32_t>::min());
    int32_t v = m.Next();
    EXPECT_GE(v, 0);
    SeededRandom d(0);
    double x = d.NextDouble();
    EXPECT_DOUBLE_EQ(x, 1559595546 * (1.0 / 2147483647.0));
}

TEST(SeededRandom, RangesStayInsideTheirBounds) {
    SeededRandom r(7);
    for (int i = 0; i < 1000; ++i) {
        int v = r.Next(3, 9);
        ASSERT_GE(v, 3);
        ASSERT_LT(v, 9);
        ASSERT_EQ(r.Next(0), 0);
        // The span of 4000000000 is wider than int32_t can hold.
        int big = r.Next(-2000000000, 2000000000);
        ASSERT_GE(big, -2000000000);
        ASSERT_LT(big, 2000000000);
    }
}

TEST(UnseededRandom, SeedingMakesItRepeatableAndRangesHoldTheirEnds) {
    Random::Seed(42);
    float a = Random::Value();
    Random::Seed(42);
    EXPECT_EQ(Random::Value(), a);
    for (int i = 0; i < 2000; ++i) {
        float f = Random::Range(-1.f, 1.f);
        ASSERT_GE(f, -1.f);
        ASSERT_LE(f, 1.f);
        int n = Random::Range(0, 3);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 3);
        Vec2 p = Random::InsideUnitCircle();
        ASSERT_LE(p.SqrMagnitude(), 1.0001f);
    }
    // An empty integer range gives back its lower end.
    EXPECT_EQ(Random::Range(5, 5), 5);
}
