/*
 * Checks the easing curves at their fixed points, against reference values, for symmetry and for
 * the effect of their parameters, and then the lookup between curves and names. The endpoint and
 * name tests walk the enum from 0 up to Ease::Count through At, so a curve added before Count is
 * covered by both without a change here. Evaluate takes progress from 0 to 1, while EvaluateTimed
 * takes seconds and a duration. Punch is the exception to the usual path from 0 to 1: it ends back
 * at 0.
 */
#include "platform/base/ease.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
constexpr float kTol = 1e-5f;

Ease::Type At(int i) { return static_cast<Ease::Type>(i); }

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOneExactly) {
    for (int i = 0; i < Ease::Count; ++i) {
        SCOPED_TRACE(Ease::Name(At(i)));
        const float end = At(i) == Ease::Punch ? 0.f : 1.f;
        // The ends are compared exactly, not within kTol. A plain 1 - 2^(-10t) would stop at about
        // 0.99902 for t = 1 and fail here, so such a curve has to treat its ends separately.
        EXPECT_EQ(Ease::Evaluate(At(i), 0.f), 0.f);
        EXPECT_EQ(Ease::Evaluate(At(i), 1.f), end);
        // Progress outside [0, 1] is clamped; NaN counts as the start.
        EXPECT_EQ(Ease::Evaluate(At(i), -0.5f), 0.f);
        EXPECT_EQ(Ease::Evaluate(At(i), 1.5f), end);
        EXPECT_EQ(Ease::Evaluate(At(i), std::numeric_limits<float>::quiet_NaN()), 0.f);
    }
}

TEST(Ease, InOutCurvesPassTheMiddleAtOneHalf) {
    const Ease::Type inOut[] = {Ease::InOutSine, Ease::InOutQuad,  Ease::InOutCubic,   Ease::InOutQuart,
                                Ease::InOutQuint, Ease::InOutExpo, Ease::InOutCirc,    Ease::InOutBack,
                                Ease::InOutElastic, Ease::InOutBounce};
    for (Ease::Type e : inOut) {
        SCOPED_TRACE(Ease::Name(e));
        EXPECT_NEAR(Ease::Evaluate(e, 0.5f), 0.5f, kTol);
    }
    EXPECT_EQ(Ease::Evaluate(Ease::Linear, 0.5f), 0.5f);
    // Punch with its default shape is half a sine wave, so it peaks halfway and has come back to 0
    // at the end.
    EXPECT_EQ(Ease::Evaluate(Ease::Punch, 0.5f), 1.f);
}

// Rows with three values use the default overshoot and a period of 0. The fourth value is the
// overshoot for back curves and the amplitude for elastic ones; the fifth matters to elastic
// curves.
struct Known {
    Ease::Type ease;
    float t;
    float expected;
    float overshootOrAmplitude = Ease::kDefaultOvershoot;
    float period = 0.f;
};

// Reference values computed independently in double precision from the closed forms.
TEST(Ease, MatchesKnownValues) {
    // OutBack at 0.5 with overshoot 1.8 is 1 + 2.8 * (-0.5)^3 + 1.8 * (-0.5)^2 = 1 - 0.35 + 0.45 =
    // 1.1. OutBounce at 0.5 lies on its second arc: 7.5625 * (0.5 - 1.5 / 2.75)^2 + 0.75 =
    // 0.765625.
    const Known table[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::InSine, 0.5f, 0.2928932f},
        {Ease::InSine, 0.25f, 0.0761205f},
        {Ease::OutSine, 0.5f, 0.7071068f},
        {Ease::InOutSine, 0.25f, 0.1464466f},
        {Ease::InQuad, 0.25f, 0.0625f},
        {Ease::OutQuad, 0.25f, 0.4375f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuart, 0.5f, 0.9375f},
        {Ease::InOutQuart, 0.25f, 0.03125f},
        {Ease::InQuint, 0.5f, 0.03125f},
        {Ease::OutQuint, 0.5f, 0.96875f},
        {Ease::InOutQuint, 0.25f, 0.015625f},
        {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutExpo, 0.5f, 0.96875f},
        {Ease::InOutExpo, 0.25f, 0.015625f},
        {Ease::InOutExpo, 0.75f, 0.984375f},
        {Ease::InCirc, 0.5f, 0.1339746f},
        {Ease::OutCirc, 0.5f, 0.8660254f},
        {Ease::InOutCirc, 0.25f, 0.0669873f},
        {Ease::InOutCirc, 0.75f, 0.9330127f},
        {Ease::InBack, 0.5f, -0.0876975f},
        {Ease::OutBack, 0.5f, 1.0876975f},
        {Ease::OutBack, 0.5f, 1.1f, 1.8f},
        {Ease::InOutBack, 0.25f, -0.0996818f},
        {Ease::InOutBack, 0.75f, 1.0996818f},
        {Ease::OutElastic, 0.25f, 0.7008444f},
        {Ease::OutElastic, 0.5f, 0.9783663f},
        {Ease::OutElastic, 0.75f, 1.0055243f},
        {Ease::OutElastic, 0.3f, 0.9220638f, 1.f, 0.35f},
        {Ease::InElastic, 0.25f, -0.0055243f},
        {Ease::InElastic, 0.5f, -0.0528837f},
        {Ease::InElastic, 0.75f, -0.1223789f},
        {Ease::InOutElastic, 0.25f, 0.0257967f},
        {Ease::InOutElastic, 0.75f, 1.0018578f},
        {Ease::OutBounce, 0.25f, 0.4726562f},
        {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::OutBounce, 0.8f, 0.94f},
        {Ease::OutBounce, 0.95f, 0.9845312f},
        {Ease::InBounce, 0.5f, 0.234375f},
        {Ease::InOutBounce, 0.25f, 0.1171875f},
        {Ease::InOutBounce, 0.75f, 0.8828125f},
        {Ease::Punch, 0.25f, 0.7071068f},
    };
    for (const Known& k : table) {
        SCOPED_TRACE(testing::Message() << Ease::Name(k.ease) << " at " << k.t);
        EXPECT_NEAR(Ease::Evaluate(k.ease, k.t, k.overshootOrAmplitude, k.period), k.expected, kTol);
    }
}

TEST(Ease, InCurvesMirrorTheirOutCurves) {
    const Ease::Type pairs[][2] = {{Ease::InSine, Ease::OutSine},   {Ease::InQuad, Ease::OutQuad},
                                   {Ease::InCubic, Ease::OutCubic}, {Ease::InQuart, Ease::OutQuart},
                                   {Ease::InQuint, Ease::OutQuint}, {Ease::InCirc, Ease::OutCirc},
                                   {Ease::InBack, Ease::OutBack},   {Ease::InBounce, Ease::OutBounce}};
    // An In curve is its Out curve turned half a turn about (0.5, 0.5): InQuad at 0.25 is 0.0625,
    // and OutQuad at 0.75 is 1 - 0.0625 = 0.9375.
    for (const auto& p : pairs)
        for (float t = 0.05f; t < 1.f; t += 0.1f) {
            SCOPED_TRACE(testing::Message() << Ease::Name(p[0]) << " at " << t);
            EXPECT_NEAR(Ease::Evaluate(p[0], t), 1.f - Ease::Evaluate(p[1], 1.f - t), 1e-4f);
        }
}

TEST(Ease, ElasticAmplitudeBelowOneCountsAsOne) {
    // The amplitude of 0.2 is raised to 1 before it is used, so both calls must give identical
    // results, not merely close ones.
    for (float t : {0.1f, 0.3f, 0.6f})
        EXPECT_EQ(Ease::Evaluate(Ease::OutElastic, t, 0.2f, 0.35f), Ease::Evaluate(Ease::OutElastic, t, 1.f, 0.35f));
    // A larger amplitude overshoots further.
    EXPECT_GT(Ease::Evaluate(Ease::OutElastic, 0.1f, 1.70158f), Ease::Evaluate(Ease::OutElastic, 0.1f, 1.f));
}

TEST(Ease, TimedEvaluationTakesThePeriodInSeconds) {
    // 0.65 s tween, elastic period 0.35 s: at 0.195 s (30 %) the curve is at 0.3 with period 0.35/0.65.
    EXPECT_NEAR(Ease::EvaluateTimed(Ease::OutElastic, 0.195f, 0.65f, 1.f, 0.35f),
                Ease::Evaluate(Ease::OutElastic, 0.3f, 1.f, 0.35f / 0.65f), 1e-6f);
    // Period 0 is the default share of the duration, whatever the duration.
    EXPECT_NEAR(Ease::EvaluateTimed(Ease::OutElastic, 1.f, 4.f, 1.f, 0.f), Ease::Evaluate(Ease::OutElastic, 0.25f, 1.f, 0.f),
                1e-6f);
    // With a duration of 0 there is no progress to divide out, so the curve counts as finished
    // even at time 0.
    EXPECT_EQ(Ease::EvaluateTimed(Ease::InQuad, 0.f, 0.f, 1.70158f, 0.f), 1.f);
    EXPECT_EQ(Ease::EvaluateTimed(Ease::OutQuad, 0.5f, 1.f, 1.70158f, 0.f), 0.75f);
}

TEST(Ease, PunchShapeSwingsOutAndDecays) {
    // One vibration without elasticity: a single swing out and back.
    for (float t : {0.1f, 0.25f, 0.5f, 0.8f}) EXPECT_NEAR(Ease::PunchShape(t, 1, 0.f), std::sin(3.14159265f * t), 1e-6f);
    for (int vibrato : {1, 4, 8}) {
        SCOPED_TRACE(vibrato);
        EXPECT_EQ(Ease::PunchShape(0.f, vibrato, 1.f), 0.f);
        EXPECT_EQ(Ease::PunchShape(1.f, vibrato, 1.f), 0.f);
        float lowest = 0.f, highest = 0.f;
        // About ten thousand samples come close enough to a peak for the 1e-4 tolerance below,
        // even with the narrower swings of vibrato 8.
        for (float t = 0.f; t <= 1.f; t += 0.0001f) {
            lowest = std::min(lowest, Ease::PunchShape(t, vibrato, 0.f));
            highest = std::max(highest, Ease::PunchShape(t, vibrato, 0.f));
        }
        EXPECT_EQ(lowest, 0.f) << "without elasticity it never crosses the start";
        EXPECT_NEAR(highest, 1.f, 1e-4f);
    }
    // Two vibrations with full elasticity: +1 swing, -2/3 swing back, +1/3 swing out.
    EXPECT_NEAR(Ease::PunchShape(1.f / 6.f, 2, 1.f), 1.f, 1e-5f);
    // Two vibrations make three half swings, which peak at 1/6, 1/2 and 5/6 of the time and lose a
    // third of the height each time.
    EXPECT_NEAR(Ease::PunchShape(0.5f, 2, 1.f), -2.f / 3.f, 1e-5f);
    EXPECT_NEAR(Ease::PunchShape(5.f / 6.f, 2, 1.f), 1.f / 3.f, 1e-5f);
    // Elasticity scales the backward swing, so 0.5 turns -2/3 into -1/3.
    EXPECT_NEAR(Ease::PunchShape(0.5f, 2, 0.5f), -1.f / 3.f, 1e-5f);
}

TEST(Ease, NamesRoundTrip) {
    for (int i = 0; i < Ease::Count; ++i) {
        Ease::Type back = Ease::Linear;
        ASSERT_TRUE(Ease::FromName(Ease::Name(At(i)), back));
        EXPECT_EQ(back, At(i));
    }
    // A failed lookup must leave the caller's value alone, so callers can preset a fallback.
    Ease::Type untouched = Ease::OutBack;
    EXPECT_FALSE(Ease::FromName("Flash", untouched));
    EXPECT_EQ(untouched, Ease::OutBack);
    // Count is one past the last curve; it gets a fixed text instead of a curve's name.
    EXPECT_STREQ(Ease::Name(Ease::Count), "Unknown");
}
}  // namespace
