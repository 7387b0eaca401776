/*
 * Drives the tween system frame by frame with chosen frame times and checks values, handles,
 * callbacks, log warnings and heap use. A typical test builds tweens on fresh transforms or
 * locals, advances the loop with Frames(n, dt), then compares against values worked out by hand.
 * Tweens, the default ease, the random generator and the time scale are shared global state, so
 * the fixture sets a known starting point and drops leftover tweens at the end. Callbacks mostly
 * capture locals by reference, which works because the tweens are dropped or finished before those
 * locals could be used again.
 */
#include "platform/tween.h"

#include "alloc_count.h"
#include "engine_fixture.h"
#include "platform/log.h"
#include "platform/base/random.h"
#include "platform/time.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
// A power of two, so sums of it carry no rounding error. A 1 s tween therefore ends on exactly the
// fourth frame, and many tests can compare with plain equality.
constexpr float kQuarter = 0.25f;  // frame times that add up exactly

// Tests here rely on these defaults: a tween without SetEase runs OutQuad, and shakes draw from a
// generator with a fixed seed.
class TweenTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The tween pool outlives a single test, so anything left from before has to go first.
        Tweens::Reset();
        // The default ease is global. Expected values such as 0.75 at half time depend on it being
        // OutQuad.
        Tweens::SetDefaultEase(Ease::OutQuad);
        Random::Seed(1234);
    }
    // Callbacks may capture the test's locals, which are gone by now: drop without calling them.
    void TearDown() override {
        Tweens::Reset();
        EngineTest::TearDown();
    }
    // The reference points into the game object and is good only while that object lives. Names
    // need not be unique: loops below call this repeatedly with the same one.
    static Transform& NewTransform(const char* name = "target") { return CreateGameObject(name)->transform(); }
};

// ---- timing -----------------------------------------------------------------------------------

TEST_F(TweenTest, MoveLandsExactlyOnItsTargetAndEnds) {
    Transform& t = NewTransform();
    // Neither 0.1 nor 5.3 has an exact float form, so start + (end - start) could miss the target
    // by a rounding step. The equality check below demands the end value itself.
    t.SetPosition({0.1f, 7.f});
    int completed = 0, killed = 0;
    Tween tw = Tweens::MoveX(t, 5.3f, 0.5f).SetEase(Ease::OutBack).OnComplete([&] { ++completed; }).OnKill([&] {
        ++killed;
    });
    // 0.5 s is 30 frames at 60 Hz: 29 stop just short of the end, and two more are sure to pass
    // it.
    Frames(29);  // 60 Hz
    EXPECT_TRUE(tw.IsActive());
    EXPECT_NE(t.position().x, 5.3f);
    Frames(2);
    EXPECT_EQ(t.position().x, 5.3f);
    EXPECT_EQ(t.position().y, 7.f) << "a MoveX leaves y alone";
    EXPECT_FALSE(tw.IsActive());
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(killed, 1);
    // Further frames must not fire the completion again.
    Frames(3);
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, EndsOnTheFrameItsTimeIsUpDespiteFloatFrameTimes) {
    // Three frames of 0.1f add up to a hair less than 0.3f.
    const struct {
        float duration, dt;
        int frames;
    } cases[] = {{0.3f, 0.1f, 3}, {0.5f, 1.f / 60.f, 30}, {1.f, 0.1f, 10}, {0.6f, 0.2f, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " s in frames of " << c.dt);
        Transform& t = NewTransform();
        Tween tw = Tweens::MoveX(t, 1.f, c.duration);
        // One frame short of the duration the tween must still run. A rounding tolerance so wide
        // that it swallowed a whole frame would fail here, while one too narrow fails on the next
        // frame.
        Frames(c.frames - 1, c.dt);
        EXPECT_TRUE(tw.IsActive());
        Frames(1, c.dt);
        EXPECT_FALSE(tw.IsActive());
        EXPECT_EQ(t.position().x, 1.f);
    }
}

TEST_F(TweenTest, DefaultEaseIsOutQuadAndLinearIsLinear) {
    Transform& a = NewTransform("a");
    Transform& b = NewTransform("b");
    Tweens::MoveX(a, 1.f, 1.f);
    Tweens::MoveY(b, 4.f, 1.f).SetEase(Ease::Linear);
    Frames(2, kQuarter);
    // OutQuad at half time gives 1 - (1 - 0.5)^2 = 0.75, while linear gives half of 4.
    EXPECT_FLOAT_EQ(a.position().x, 0.75f);
    EXPECT_FLOAT_EQ(b.position().y, 2.f);
}

TEST_F(TweenTest, DelayComesFirstAndStartValuesAreReadAfterIt) {
    Transform& t = NewTransform();
    int started = 0;
    // The delay takes two quarter frames, so the tween proper runs from 0.5 s to 1.5 s, which is
    // frames 2 to 6.
    Tween tw = Tweens::MoveX(t, 2.f, 1.f).SetEase(Ease::Linear).SetDelay(0.5f).OnStart([&] { ++started; });
    Frames(1, kQuarter);
    EXPECT_EQ(t.position().x, 0.f);
    t.SetPosition({1.f, 0.f});  // moved during the delay: the tween starts from here
    // This frame ends exactly with the delay. The tween starts with nothing elapsed, fires OnStart
    // and reads x = 1 as its start.
    Frames(1, kQuarter);
    EXPECT_EQ(started, 1);
    EXPECT_FLOAT_EQ(t.position().x, 1.f);
    EXPECT_FLOAT_EQ(tw.Elapsed(), 0.f);
    Frames(2, kQuarter);
    // Halfway from the start it read: 1 + (2 - 1) * 0.5 = 1.5. A start read at creation would have
    // given 1. Elapsed() leaves the delay out.
    EXPECT_FLOAT_EQ(t.position().x, 1.5f);
    EXPECT_FLOAT_EQ(tw.Elapsed(), 0.5f);
    Frames(2, kQuarter);
    EXPECT_EQ(t.position().x, 2.f);
    EXPECT_FALSE(tw.IsActive());
    EXPECT_EQ(started, 1);
}

// One row of the loop table, played frame by frame against a list of expected positions.
struct LoopCase {
    const char* name;
    // -1 loops without end.
    int loops;
    LoopType type;
    float delay;
    std::vector<float> xs;  // x after each 0.25 s frame; the tween runs 0 -> 4 linear over 1 s
    // Whether the handle is still active one frame after the last entry of xs.
    bool activeAfter;
};

TEST_F(TweenTest, LoopsRestartOrComeBack) {
    // At an inner loop boundary a restarting tween already shows the start of the next loop, so
    // frame 4 gives 0 and not 4. A yoyo shows 4 there, since the way out ends where the way back
    // begins. Only the very last boundary of a restarting tween shows the end value.
    const LoopCase cases[] = {
        {"restart x2", 2, LoopType::Restart, 0.f, {1, 2, 3, 0, 1, 2, 3, 4}, false},
        {"yoyo x2", 2, LoopType::Yoyo, 0.f, {1, 2, 3, 4, 3, 2, 1, 0}, false},
        {"yoyo x3", 3, LoopType::Yoyo, 0.f, {1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4}, false},
        {"restart x2, delay only before the first loop", 2, LoopType::Restart, 0.5f, {0, 0, 1, 2, 3, 0, 1, 2, 3, 4}, false},
        {"yoyo for ever", -1, LoopType::Yoyo, 0.f, {1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 3}, true},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        Transform& t = NewTransform();
        Tween tw = Tweens::MoveX(t, 4.f, 1.f).SetEase(Ease::Linear).SetDelay(c.delay).SetLoops(c.loops, c.type);
        for (size_t f = 0; f < c.xs.size(); ++f) {
            Frames(1, kQuarter);
            EXPECT_FLOAT_EQ(t.position().x, c.xs[f]) << "frame " << f + 1;
        }
        // One frame beyond the list: finished tweens must not write again, and the endless one
        // must still be running.
        Frames(1, kQuarter);
        EXPECT_EQ(tw.IsActive(), c.activeAfter);
        // The endless row has moved on in the extra frame, so its last listed value no longer
        // applies.
        if (c.loops > 0) {
            EXPECT_EQ(t.position().x, c.xs.back()) << "stays at its final value";
        }
        // Needed for the endless row, which would otherwise run on through the rest of the test.
        // For the rows that have ended, the handle is stale and the call does nothing.
        tw.Kill();
    }
}

TEST_F(TweenTest, EndlessLoopCountsLoopsAndNeverCompletes) {
    Transform& t = NewTransform();
    int completed = 0;
    Tween tw = Tweens::LocalRotate(t, -360.f, 0.5f, RotateMode::Beyond360).SetEase(Ease::Linear).SetLoops(-1).OnComplete(
        [&] { ++completed; });
    // 10 * 0.25 s = 2.5 s, which is five loops of 0.5 s. This also stops exactly on a loop
    // boundary, where the fifth loop must already count as done.
    Frames(10, kQuarter);
    EXPECT_TRUE(tw.IsPlaying());
    EXPECT_EQ(tw.CompletedLoops(), 5);
    // Passing true includes the loops, so an endless tween reports infinity.
    EXPECT_EQ(tw.Duration(true), Mathf::Infinity);
    EXPECT_EQ(completed, 0);
}

TEST_F(TweenTest, UnscaledTweensRunWhileTimeIsStopped) {
    Transform& a = NewTransform("game");
    Transform& b = NewTransform("unscaled");
    Time::SetTimeScale(0.f);
    Tween game = Tweens::MoveX(a, 1.f, 0.5f);
    Tween unscaled = Tweens::MoveX(b, 1.f, 0.5f).SetUpdate(UpdateMode::Unscaled);
    // 40 frames at 60 Hz are about 0.67 s, enough for the unscaled tween to finish. The other
    // tween gets no time at all but still counts as playing, since a stopped clock is not a pause.
    Frames(40);
    EXPECT_EQ(a.position().x, 0.f);
    EXPECT_TRUE(game.IsPlaying());
    EXPECT_EQ(b.position().x, 1.f);
    EXPECT_FALSE(unscaled.IsActive());
    Time::SetTimeScale(0.5f);
    // At half speed two quarter frames give 0.25 s of game time, half of the 0.5 s tween. OutQuad
    // turns that half into 0.75.
    Frames(2, kQuarter);
    EXPECT_FLOAT_EQ(a.position().x, 0.75f) << "half-speed game time: half of the tween in two quarter frames";
    Frames(2, kQuarter);
    EXPECT_EQ(a.position().x, 1.f);
}

// Both tweens write the same x, so the result depends on the order. As written the second ends on
// 2.5 + 17.5 * 0.25 = 6.875; in the opposite order it would reach 5 first, and the other would
// then give 5 + 5 * 0.25 = 6.25.
TEST_F(TweenTest, TweensUpdateInCreationOrderSoTheLastOneWins) {
    Transform& t = NewTransform();
    Tweens::MoveX(t, 10.f, 1.f).SetEase(Ease::Linear);
    Tweens::MoveX(t, 20.f, 1.f).SetEase(Ease::Linear);
    Frames(1, kQuarter);
    // The second read the first's value (2.5) at its start and moved on from there.
    EXPECT_FLOAT_EQ(t.position().x, 2.5f + (20.f - 2.5f) * 0.25f);
}

TEST_F(TweenTest, ZeroAndInvalidDurationsLandOnTheFirstUpdate) {
    Transform& t = NewTransform();
    // The warning is logged by the creating call itself, so the capture has to exist before it.
    LogCapture cap;
    // A negative duration is reported but not refused: the tween is created, acts as if it took no
    // time and lands on its target at the next update.
    Tween bad = Tweens::ScaleX(t, 3.f, -1.f);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "invalid duration"));
    Frames(1);
    EXPECT_EQ(t.localScale().x, 3.f);
    EXPECT_FALSE(bad.IsActive());
}

// ---- transform tweens -----------------------------------------------------------------------------

struct RotationCase {
    const char* name;
    float from;
    float to;
    RotateMode mode;
    float half;  // angle halfway, linear
    // Where the turn ends as a running angle, not wrapped. From 170 to -170 the short way is +20,
    // so the end is 190, though it points the same way as -170.
    float end;
};

TEST_F(TweenTest, RotationsTakeTheShortWayOrTheNumericOne) {
    // Beyond360 interpolates the plain numbers, so 10 to 730 passes 370 halfway. Shortest first
    // reduces the difference to the nearer direction: 0 to 270 becomes -90, with -45 halfway, and
    // 0 to -360 becomes no turn at all.
    const RotationCase cases[] = {
        {"full turn, not the shortest way", 0.f, -360.f, RotateMode::Beyond360, -180.f, -360.f},
        {"two turns", 10.f, 730.f, RotateMode::Beyond360, 370.f, 730.f},
        {"to -360 the short way does not move", 0.f, -360.f, RotateMode::Shortest, 0.f, 0.f},
        {"270 the short way is -90", 0.f, 270.f, RotateMode::Shortest, -45.f, -90.f},
        {"across 180", 170.f, -170.f, RotateMode::Shortest, 180.f, 190.f},
    };
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Transform& t = NewTransform();
        t.SetLocalRotation(c.from);
        Tweens::LocalRotate(t, c.to, 1.f, c.mode).SetEase(Ease::Linear);
        Frames(2, kQuarter);
        EXPECT_NEAR(t.localRotation(), c.half, 1e-4f);
        Frames(2, kQuarter);
        EXPECT_NEAR(t.localRotation(), c.end, 1e-4f);
    }
}

TEST_F(TweenTest, FullTurnPassesThroughEveryQuarter) {
    Transform& t = NewTransform();
    std::vector<float> seen;
    Tween tw = Tweens::Rotate(t, -360.f, 1.f, RotateMode::Beyond360).SetEase(Ease::OutCubic).OnStep([&] {
        seen.push_back(t.rotation());
    });
    // The 1 s turn needs 60 frames, and one more makes sure it has ended.
    Frames(61);
    EXPECT_FALSE(tw.IsActive());
    ASSERT_FALSE(seen.empty());
    // World rotation may be reported wrapped; unwrap and check the total turn.
    float total = 0.f, prev = 0.f;
    for (float a : seen) {
        // DeltaAngle picks the shorter way between two samples, so the sum is right only while
        // each step stays under 180 degrees. The largest step here is the first, as OutCubic is
        // fastest at its start: 360 * (1 - (59/60)^3), about 18 degrees.
        total += Mathf::DeltaAngle(prev, a);
        prev = a;
    }
    EXPECT_NEAR(total, -360.f, 1e-3f);
}

TEST_F(TweenTest, RelativeMovesAndScalesAddToTheStart) {
    Transform& t = NewTransform();
    t.SetLocalPosition({3.f, 1.f});
    t.SetLocalScale({2.f, 2.f});
    // With SetRelative the given value is an offset: (3, 1) + (2, -1) = (5, 0), and the scale goes
    // from 2 to 2.5 on both axes.
    Tweens::LocalMove(t, {2.f, -1.f}, 0.5f).SetRelative();
    Tweens::Scale(t, 0.5f, 0.5f).SetRelative();
    Frames(2, kQuarter);
    EXPECT_EQ(t.localPosition(), Vec2(5.f, 0.f));
    EXPECT_EQ(t.localScale(), Vec2(2.5f, 2.5f));
}

TEST_F(TweenTest, FromJumpsToTheStartAtOnce) {
    Transform& t = NewTransform();
    t.SetLocalScale({2.f, 2.f});
    t.SetLocalPosition({4.f, 0.f});
    // From(value) replaces the start and keeps 2 as the target, so halfway lies (1.1 + 2) / 2 =
    // 1.55.
    Tweens::Scale(t, 2.f, 1.f).From(Vec2{1.1f, 1.1f}).SetEase(Ease::Linear);
    // From() without a value swaps the ends: the given 10 becomes the start and the current
    // position the target, with 7 halfway.
    Tweens::LocalMoveX(t, 10.f, 1.f).From().SetEase(Ease::Linear);  // from 10 back to 4
    EXPECT_EQ(t.localScale(), Vec2(1.1f, 1.1f)) << "applied before any frame";
    // No frame may run before this check. A start applied only at the first update would let the
    // old value show for a frame.
    EXPECT_EQ(t.localPosition().x, 10.f);
    Frames(2, kQuarter);
    EXPECT_FLOAT_EQ(t.localScale().x, 1.55f);
    EXPECT_FLOAT_EQ(t.localPosition().x, 7.f);
    Frames(2, kQuarter);
    EXPECT_EQ(t.localScale(), Vec2(2.f, 2.f));
    EXPECT_EQ(t.localPosition().x, 4.f);
}

TEST_F(TweenTest, PathPassesThroughEveryWaypointInOrderAtAnEvenSpeed) {
    const std::vector<Vec2> points = {{1.f, 1.f}, {2.f, 0.f}, {3.f, 1.f}, {5.f, 1.f}};
    // The speed evens out as the length table gets finer; stepping the curve parameter evenly
    // instead would vary it by a factor of more than 2 on this path.
    const struct {
        // How finely the length table divides the curve; a coarser table is allowed a larger ratio
        // below.
        int resolution;
        float maxSpeedRatio;
    } cases[] = {{10, 1.5f}, {50, 1.05f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resolution);
        Transform& t = NewTransform();
        Tweens::Path(t, points, 1.f, c.resolution).SetEase(Ease::Linear);
        std::vector<Vec2> track;
        // The 1 s path is sampled at 500 even times. With a linear ease, equal frame times should
        // give nearly equal distances, so the step lengths measure the speed directly.
        for (int f = 0; f < 500; ++f) {
            Frames(1, 1.f / 500.f);
            track.push_back(t.position());
        }
        EXPECT_EQ(t.position(), points.back()) << "lands exactly on the last point";
        float minStep = 1e9f, maxStep = 0.f;
        // Starts at 1 because each step needs the sample before it. The step from the path's
        // starting point to the first sample is not measured.
        for (size_t i = 1; i < track.size(); ++i) {
            const float step = Vec2::Distance(track[i - 1], track[i]);
            minStep = std::min(minStep, step);
            maxStep = std::max(maxStep, step);
        }
        EXPECT_LT(maxStep, minStep * c.maxSpeedRatio) << "even speed along the curve";
        size_t lastHit = 0;
        // The track holds only samples, so a waypoint is matched to its nearest one. On a curve
        // that really passes through the point, the nearest sample is less than one step away.
        for (const Vec2& p : points) {
            size_t best = 0;
            for (size_t i = 0; i < track.size(); ++i)
                if (Vec2::Distance(track[i], p) < Vec2::Distance(track[best], p)) best = i;
            EXPECT_LT(Vec2::Distance(track[best], p), maxStep) << "passes through (" << p.x << ", " << p.y << ")";
            // Comparing indices catches a path that visits the points in the wrong order, which
            // the distance check alone would accept.
            EXPECT_GE(best, lastHit) << "in order";
            lastHit = best;
        }
    }
}

TEST_F(TweenTest, CatmullRomSegmentsJoinAtTheirPoints) {
    const Vec2 a{0.f, 0.f}, b{1.f, 2.f}, c{3.f, 1.f}, d{4.f, 4.f};
    // The curve runs between the two middle points, and the outer two only shape it. Hitting b and
    // c exactly is what lets neighbouring segments meet without a gap.
    EXPECT_EQ(CatmullRom(a, b, c, d, 0.f), b);
    EXPECT_EQ(CatmullRom(a, b, c, d, 1.f), c);
    // On a straight, evenly spaced line the curve is the line itself.
    Vec2 mid = CatmullRom({0.f, 0.f}, {1.f, 0.f}, {2.f, 0.f}, {3.f, 0.f}, 0.5f);
    // Halfway between the middle points 1 and 2.
    EXPECT_FLOAT_EQ(mid.x, 1.5f);
    EXPECT_EQ(mid.y, 0.f);
}

TEST_F(TweenTest, LocalPathStartsFromTheLocalPosition) {
    GameObject* parent = CreateGameObject("parent");
    // The parent's offset separates the two spaces: the child is at x = 1 locally and x = 101 in
    // the world. A path that read the world position as its start would bulge far to the side.
    parent->transform().SetPosition({100.f, 0.f});
    Transform& t = CreateGameObject("child", &parent->transform())->transform();
    t.SetLocalPosition({1.f, 0.f});
    Tweens::LocalPath(t, {{1.f, 1.f}, {1.f, 2.f}}, 0.5f, 10).SetEase(Ease::InOutSine);
    // InOutSine is 0.5 at half time, so the child should be near the middle waypoint. The curve
    // and its length table are approximate here, hence the tolerance.
    Frames(1, kQuarter);
    EXPECT_NEAR(t.localPosition().x, 1.f, 0.05f) << "bulges only a little off the vertical line";
    EXPECT_NEAR(t.localPosition().y, 1.f, 0.05f);
    Frames(1, kQuarter);
    // At the end both are exact: the local waypoint itself, and the same point plus the parent's
    // 100.
    EXPECT_EQ(t.localPosition(), Vec2(1.f, 2.f));
    EXPECT_EQ(t.position(), Vec2(101.f, 2.f));
}

TEST_F(TweenTest, JumpHopsAndComesBackToTheGroundLine) {
    Transform& t = NewTransform();
    t.SetPosition({0.f, 1.f});
    // Two hops of height 2 in 1 s, so each takes 0.5 s. After 1/8 s the line is at y = 1 + 2 *
    // 0.125 = 1.25 and the hop at f = 0.25, adding 2 * 4 * 0.25 * 0.75 = 1.5. After 0.5 s the
    // first hop has landed and only the line's y = 2 remains.
    Tweens::Jump(t, {4.f, 3.f}, 2.f, 2, 1.f).SetEase(Ease::Linear);
    // After each 1/8 s: (x, y) with the line from (0, 1) to (4, 3) plus the hop 2 * 4 f (1 - f).
    const Vec2 expected[] = {{0.5f, 1.25f + 1.5f}, {1.f, 1.5f + 2.f}, {1.5f, 1.75f + 1.5f}, {2.f, 2.f},
                             {2.5f, 2.25f + 1.5f}, {3.f, 2.5f + 2.f}, {3.5f, 2.75f + 1.5f}, {4.f, 3.f}};
    for (const Vec2& e : expected) {
        Frames(1, 0.125f);
        EXPECT_NEAR(t.position().x, e.x, 1e-5f);
        EXPECT_NEAR(t.position().y, e.y, 1e-5f);
    }
    EXPECT_EQ(t.position(), Vec2(4.f, 3.f));
}

TEST_F(TweenTest, PunchScaleGoesOutAndBackToTheStart) {
    Transform& t = NewTransform();
    t.SetLocalScale({2.f, 2.f});
    // Both bounds start outside the range the scale can take, so the first sample replaces them.
    float highest = 0.f, lowest = 10.f;
    Tweens::PunchScale(t, {0.25f, 0.25f}, 0.3f, 1, 0.f).OnStep([&] {
        highest = std::max(highest, t.localScale().x);
        lowest = std::min(lowest, t.localScale().x);
    });
    // Small frames catch the top of the punch to within the tolerance, and 0.4 s is well past the
    // 0.3 s it takes.
    Frames(40, 0.01f);
    EXPECT_NEAR(highest, 2.25f, 1e-3f);
    EXPECT_GE(lowest, 2.f) << "no elasticity: never below the start";
    EXPECT_EQ(t.localScale(), Vec2(2.f, 2.f));
}

TEST_F(TweenTest, PunchEaseGoesToTheEndValueAndBack) {
    Transform& t = NewTransform();
    t.SetLocalScale({2.f, 2.f});
    // The punch ease is 1 at half time and 0 at the end, so the value reaches 3 and then returns
    // to 2. The final write therefore has to follow the ease and not simply set the target.
    Tween click = Tweens::Scale(t, 3.f, 0.5f).SetEase(Ease::Punch);
    Frames(1, kQuarter);
    EXPECT_EQ(t.localScale(), Vec2(3.f, 3.f));
    Frames(1, kQuarter);
    EXPECT_EQ(t.localScale(), Vec2(2.f, 2.f));
    EXPECT_FALSE(click.IsActive());
}

TEST_F(TweenTest, PunchRotationWithElasticitySwingsBothWays) {
    Transform& t = NewTransform();
    t.SetLocalRotation(15.f);
    float highest = 15.f, lowest = 15.f;
    Tweens::PunchRotation(t, 30.f, 0.2f, 8, 1.f).OnStep([&] {
        highest = std::max(highest, t.localRotation());
        lowest = std::min(lowest, t.localRotation());
    });
    // 1 ms frames sample the fast swings closely enough to find the peak of 15 + 30 = 45.
    Frames(400, 0.001f);
    EXPECT_NEAR(highest, 45.f, 0.1f);
    // The swing back must go more than 20 degrees below the start, under -5 here.
    EXPECT_LT(lowest, 15.f - 20.f);
    EXPECT_EQ(t.localRotation(), 15.f);
}

// Plays one shake of up to 9 degrees around a start of 5 and returns the angle after each step.
// maxEarly and maxLate receive the largest offset in the first and last quarter of the samples, so
// a caller can see the fading.
std::vector<float> ShakeAngles(Transform& t, uint32_t seed, float& maxEarly, float& maxLate) {
    // The shake draws from the shared generator, so seeding has to come before the tween is
    // created for two runs to match.
    Random::Seed(seed);
    t.SetLocalRotation(5.f);
    std::vector<float> out;
    // The callback holds a reference to the local out, so the shake must be over before this
    // function returns. The 64 frames of 0.01 s below match its 0.64 s.
    Tweens::ShakeRotation(t, 0.64f, 9.f, 16, 90.f).OnStep([&out, &t] { out.push_back(t.localRotation()); });
    Loop::RunFrames(64, 0.01f);
    maxEarly = maxLate = 0.f;
    for (size_t i = 0; i < out.size(); ++i) {
        const float off = std::fabs(out[i] - 5.f);
        // With 64 samples the early quarter is 0 to 15 and the late one 48 to 63. With no samples
        // both maxima stay 0, and the caller's lower bound on the early one fails.
        if (i < out.size() / 4) maxEarly = std::max(maxEarly, off);
        else if (i >= 3 * out.size() / 4) maxLate = std::max(maxLate, off);
    }
    return out;
}

TEST_F(TweenTest, ShakeStaysWithinStrengthFadesAndRepeatsWithTheSeed) {
    Transform& t = NewTransform();
    float early = 0.f, late = 0.f, e2 = 0.f, l2 = 0.f;
    std::vector<float> first = ShakeAngles(t, 7, early, late);
    EXPECT_EQ(t.localRotation(), 5.f) << "ends on the start value";
    // The margin covers only rounding from adding the offset to 5 and taking it off again.
    for (float a : first) EXPECT_LE(std::fabs(a - 5.f), 9.f + 1e-4f);
    EXPECT_GT(early, 3.f);
    EXPECT_LT(late, early) << "fading out";
    std::vector<float> again = ShakeAngles(t, 7, e2, l2);
    EXPECT_EQ(first, again) << "same seed, same shake";
    // A different seed has to change the result. Otherwise a shake that ignored the generator
    // would pass the check above.
    std::vector<float> other = ShakeAngles(t, 8, e2, l2);
    EXPECT_NE(first, other);
}

TEST_F(TweenTest, ShakePositionWithoutRandomnessAlternates) {
    Transform& t = NewTransform();
    t.SetLocalPosition({1.f, 1.f});
    std::vector<Vec2> offsets;
    // Offsets are taken from the start at (1, 1), so they can be compared by sign and length
    // alone.
    Tweens::ShakePosition(t, 1.f, {2.f, 2.f}, 3, 0.f, false).OnStep([&] { offsets.push_back(t.localPosition() - Vec2{1.f, 1.f}); });
    Frames(4, kQuarter);  // waypoints at 1/4, 2/4, 3/4 of the way
    // The checks below index the list, so a wrong count must stop the test here.
    ASSERT_EQ(offsets.size(), 4u);
    EXPECT_NEAR(offsets[0].Magnitude(), 2.f, 1e-4f);
    // Without randomness each waypoint is the previous one mirrored through the start: A, -A, A.
    // The fourth step returns to the start. Fading is off, so the length stays at 2.
    EXPECT_NEAR(offsets[1].x, -offsets[0].x, 1e-4f);
    EXPECT_NEAR(offsets[1].y, -offsets[0].y, 1e-4f);
    EXPECT_NEAR(offsets[2].x, offsets[0].x, 1e-4f);
    EXPECT_EQ(offsets[3], Vec2(0.f, 0.f));
}

// ---- value tweens -------------------------------------------------------------------------------

TEST_F(TweenTest, ValueTweensHandEveryStepToTheCallback) {
    std::vector<float> values;
    Tweens::Value(1.f, 0.f, 1.f, [&](float v) { values.push_back(v); }).SetEase(Ease::Linear);
    // One frame more than needed: the callback must not run again after the end. The start value 1
    // is not handed over either, as the first call comes with 0.75.
    Frames(5, kQuarter);
    EXPECT_EQ(values, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.f}));
}

TEST_F(TweenTest, GetterSetterTweensReadTheStartWhenTheyStart) {
    float size = 3.f;
    Vec2 rect{10.f, 20.f};
    Color color{1.f, 0.f, 0.f, 1.f};
    Color faded{0.2f, 0.4f, 0.6f, 1.f};
    // Size is 3 now but 1 by the time the delay ends. After two frames a quarter of the way from 1
    // to 5 gives 2; a start read at creation would give 3.5.
    Tweens::To([&] { return size; }, [&](float v) { size = v; }, 5.f, 1.f).SetEase(Ease::Linear).SetDelay(0.25f);
    Tweens::To([&] { return rect; }, [&](Vec2 v) { rect = v; }, Vec2{30.f, 0.f}, 0.5f).SetEase(Ease::Linear);
    Tweens::To([&] { return color; }, [&](Color c) { color = c; }, Color{0.f, 0.f, 1.f, 0.f}, 0.5f).SetEase(Ease::Linear);
    Tweens::Fade([&] { return faded; }, [&](Color c) { faded = c; }, 0.f, 0.5f).SetEase(Ease::Linear);
    size = 1.f;  // before the start: this is where it starts from
    Frames(1, kQuarter);
    EXPECT_EQ(size, 1.f);
    EXPECT_EQ(rect, Vec2(20.f, 10.f));
    // Each channel runs by itself: red 1 to 0, blue 0 to 1 and alpha 1 to 0 all stand at 0.5.
    EXPECT_EQ(color, (Color{0.5f, 0.f, 0.5f, 0.5f}));
    EXPECT_EQ(faded, (Color{0.2f, 0.4f, 0.6f, 0.5f})) << "a fade changes the alpha only";
    Frames(1, kQuarter);
    EXPECT_FLOAT_EQ(size, 2.f);
    EXPECT_EQ(rect, Vec2(30.f, 0.f));
    EXPECT_EQ(faded.a, 0.f);
}

TEST_F(TweenTest, ElasticPeriodIsInSecondsOfTheTween) {
    float v = 0.f;
    Tweens::Value(0.f, 1.f, 0.64f, [&](float x) { v = x; }).SetEase(Ease::OutElastic, 1.f, 0.32f);
    Frames(1, 0.16f);
    // The 0.32 s period is half of the 0.64 s tween, and Evaluate takes it as that fraction, 0.5.
    // In the same way 0.16 s is a progress of 0.25.
    EXPECT_NEAR(v, Ease::Evaluate(Ease::OutElastic, 0.25f, 1.f, 0.5f), 1e-6f);
}

TEST_F(TweenTest, DelayedCallFiresOnceAfterItsTime) {
    std::vector<int64_t> frames;
    Tweens::DelayedCall(0.5f, [&] { frames.push_back(Time::frameCount()); });
    // The call is due at 0.5 s, on the second frame. The other three frames show that it does not
    // repeat.
    Frames(5, kQuarter);
    EXPECT_EQ(frames, (std::vector<int64_t>{2}));
}

// ---- sequences ----------------------------------------------------------------------------------

TEST_F(TweenTest, SequencePlaysItsStepsAndCallbacksInOrderAndOnTime) {
    Transform& t = NewTransform();
    std::vector<std::string> log;
    // Tags each event with the frame it happened on, so one comparison checks both order and
    // timing.
    auto note = [&](const char* what) { log.push_back(std::string(what) + "@" + std::to_string(Time::frameCount())); };
    Sequence seq = Tweens::NewSequence()
                       .Append(Tweens::MoveX(t, 1.f, 1.f).SetEase(Ease::Linear).OnComplete([&] { note("x"); }))
                       .AppendCallback([&] { note("a"); })
                       .AppendInterval(0.5f)
                       .AppendCallback([&] { note("b"); })
                       .Append(Tweens::MoveY(t, 2.f, 0.5f).SetEase(Ease::Linear))
                       .InsertCallback(0.f, [&] { note("start"); })
                       .OnComplete([&] { note("done"); });
    // 1 s of move, 0.5 s of interval and 0.5 s of move. Callbacks take no time.
    EXPECT_FLOAT_EQ(seq.Duration(), 2.f);
    Frames(4, kQuarter);
    EXPECT_EQ(t.position(), Vec2(1.f, 0.f));
    // Seven frames are 1.75 s. The second move began at 1.5 s, so it is halfway to 2.
    Frames(3, kQuarter);
    EXPECT_FLOAT_EQ(t.position().y, 1.f);
    Frames(2, kQuarter);
    EXPECT_EQ(t.position(), Vec2(1.f, 2.f));
    EXPECT_FALSE(seq.IsActive());
    // At 1 s the finished step's own completion comes before the callback appended after it. The
    // callback inserted at 0 was added last but fires first, as position on the timeline decides
    // and not the order of the calls.
    EXPECT_EQ(log, (std::vector<std::string>{"start@1", "x@4", "a@4", "b@6", "done@8"}));
}

// Popups and end-of-round panels build a sequence every few frames: once the pool is warm, a
// rebuilt sequence finds its records, item room and small callbacks without the heap, whatever
// plain tweens came and went around it.
TEST_F(TweenTest, WarmSequenceRebuiltManyTimesAllocatesNothing) {
    Transform& t = NewTransform();
    int fired = 0, ended = 0;
    // The timeline is 1.25 s: moves until 0.5, rotation until 0.75, interval until 1, last scale
    // until 1.25. Each run adds 2 to fired. The second callback's condition always holds, since
    // ended never falls below 0; it captures two references where the others capture one.
    auto sequence = [&] {
        Tweens::NewSequence()
            .Insert(0.f, Tweens::Move(t, {1.f, 2.f}, 0.5f).SetEase(Ease::OutBack))
            .Insert(0.f, Tweens::Scale(t, 1.5f, 0.25f))
            .Append(Tweens::LocalRotate(t, 90.f, 0.25f))
            .AppendCallback([&fired] { ++fired; })
            .AppendInterval(0.25f)
            .InsertCallback(0.5f, [&fired, &ended] { fired += ended >= 0 ? 1 : 0; })
            .Append(Tweens::ScaleX(t, 1.f, 0.25f))
            .OnComplete([&ended] { ++ended; });
    };
    // The mix changes from round to round, so sequences land on records plain tweens held last.
    auto round = [&](int k) {
        for (int j = 0; j < k % 3; ++j) Tweens::DelayedCall(0.25f * static_cast<float>(j + 1), [&fired] { ++fired; });
        sequence();
        for (int j = 0; j < k % 4; ++j) Tweens::MoveY(t, 1.f, 0.25f);
        if (k % 2 == 1) sequence();
        Tweens::DelayedCall(0.5f, [&fired] { ++fired; });
        // 1.5 s is longer than the 1.25 s sequence and the calls and moves around it, so each
        // round ends with no tween alive.
        Frames(6, kQuarter);
    };
    // The mix depends on k modulo 3, 4 and 2, which repeats after 12 rounds.
    for (int k = 0; k < 12; ++k) round(k);  // every mix once
    // One sequence in each of 12 rounds and a second one in the six odd rounds. If the warm-up did
    // not finish its tweens, the allocation count below would mean nothing.
    ASSERT_EQ(ended, 18);
    const int firedWarm = fired;
    // Read only after the warm-up, so growth of the pool during it is not counted.
    const long before = TestAllocations();
    constexpr int kRounds = 30;
    for (int k = 0; k < kRounds; ++k) round(k);
    EXPECT_EQ(TestAllocations() - before, 0);
    EXPECT_EQ(ended, 18 + kRounds + kRounds / 2);
    int expected = 0;  // two a sequence, the trailing call and k % 3 leading calls a round
    // For example k = 5 gives 4 from two sequences, 1 trailing call and 2 leading calls, 7 in all.
    for (int k = 0; k < kRounds; ++k) expected += (k % 2 == 1 ? 4 : 2) + 1 + k % 3;
    EXPECT_EQ(fired - firedWarm, expected);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, JoinAndInsertOverlapAndReadStartsWhenReached) {
    Transform& t = NewTransform();
    // Join starts together with the step before it, at 0. The inserted move fills 0.5 to 1 s, so
    // nothing extends the sequence beyond 1 s.
    Sequence seq = Tweens::NewSequence()
                       .Append(Tweens::MoveX(t, 4.f, 1.f).SetEase(Ease::Linear))
                       .Join(Tweens::ScaleX(t, 3.f, 1.f).SetEase(Ease::Linear))
                       .Insert(0.5f, Tweens::MoveY(t, 1.f, 0.5f).SetEase(Ease::Linear));
    EXPECT_FLOAT_EQ(seq.Duration(), 1.f);
    Frames(1, kQuarter);
    EXPECT_FLOAT_EQ(t.position().x, 1.f);
    EXPECT_FLOAT_EQ(t.localScale().x, 1.5f);
    t.SetPosition({t.position().x, 10.f});  // the inserted move has not started yet
    Frames(1, kQuarter);
    EXPECT_FLOAT_EQ(t.position().y, 10.f);
    Frames(1, kQuarter);
    // The inserted move began at 0.5 s and read y = 10, so halfway it is at 10 + (1 - 10) * 0.5 =
    // 5.5.
    EXPECT_FLOAT_EQ(t.position().y, 5.5f);
    Frames(1, kQuarter);
    EXPECT_EQ(t.position(), Vec2(4.f, 1.f));
    EXPECT_EQ(t.localScale().x, 3.f);
}

TEST_F(TweenTest, PrependIntervalAndDelayShiftTheWholeSequence) {
    Transform& t = NewTransform();
    // The delay and the prepended interval add up, so the move runs from 0.5 s to 1 s although it
    // was appended first.
    Tweens::NewSequence().Append(Tweens::MoveX(t, 1.f, 0.5f).SetEase(Ease::Linear)).PrependInterval(0.25f).SetDelay(0.25f);
    Frames(2, kQuarter);
    EXPECT_EQ(t.position().x, 0.f);
    Frames(1, kQuarter);
    EXPECT_FLOAT_EQ(t.position().x, 0.5f);
    Frames(1, kQuarter);
    EXPECT_EQ(t.position().x, 1.f);
}

TEST_F(TweenTest, RestartingSequenceRewindsItsTweensAndRefiresCallbacks) {
    Transform& t = NewTransform();
    int starts = 0, ends = 0;
    Sequence seq = Tweens::NewSequence()
                       .InsertCallback(0.f, [&] { ++starts; })
                       .Append(Tweens::MoveX(t, 1.f, 0.5f).SetEase(Ease::Linear))
                       .Append(Tweens::ScaleX(t, 2.f, 0.5f).SetEase(Ease::Linear))
                       .AppendCallback([&] { ++ends; })
                       .SetLoops(3, LoopType::Restart);
    Frames(3, kQuarter);
    EXPECT_EQ(t.position().x, 1.f);
    EXPECT_FLOAT_EQ(t.localScale().x, 1.5f);
    EXPECT_EQ(ends, 0);
    Frames(1, kQuarter);  // exactly the end of the first loop: finished, rewound, second loop begins
    EXPECT_EQ(ends, 1);
    // The callback at time 0 of the second loop fires on this same frame, not one later.
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(t.position().x, 0.f);
    EXPECT_EQ(t.localScale().x, 1.f);
    Frames(1, kQuarter);
    EXPECT_FLOAT_EQ(t.position().x, 0.5f);
    EXPECT_EQ(t.localScale().x, 1.f);
    // This brings the total to 12 frames, three loops of 1 s. The last loop is not rewound, so the
    // scale stays at 2.
    Frames(7, kQuarter);
    EXPECT_FALSE(seq.IsActive());
    EXPECT_EQ(starts, 3);
    EXPECT_EQ(ends, 3);
    EXPECT_EQ(t.localScale().x, 2.f);
}

// Both steps change the same scale, with start values of 1 and 2. Rewinding backwards writes 2 and
// then 1; going forwards would leave 2 and begin the next loop from the wrong value.
TEST_F(TweenTest, RestartRewindsTheLastStepsFirst) {
    Transform& t = NewTransform();
    Tweens::NewSequence()
        .Append(Tweens::ScaleX(t, 2.f, 0.5f).SetEase(Ease::Linear))
        .Append(Tweens::ScaleX(t, 3.f, 0.5f).SetEase(Ease::Linear))
        .SetLoops(2);
    Frames(3, kQuarter);
    EXPECT_FLOAT_EQ(t.localScale().x, 2.5f);
    Frames(1, kQuarter);  // the second step goes back to 2, then the first to 1
    EXPECT_EQ(t.localScale().x, 1.f);
    Frames(1, kQuarter);
    EXPECT_FLOAT_EQ(t.localScale().x, 1.5f);
}

TEST_F(TweenTest, YoyoSequenceRunsBackToTheStart) {
    Transform& t = NewTransform();
    int passed = 0;
    Tweens::NewSequence()
        .Append(Tweens::MoveX(t, 2.f, 0.5f).SetEase(Ease::Linear))
        .AppendCallback([&] { ++passed; })
        .Append(Tweens::MoveY(t, 2.f, 0.5f).SetEase(Ease::Linear))
        .SetLoops(2, LoopType::Yoyo);
    // Four frames forward and the same positions in reverse: y goes back first, then x. The
    // turning point (2, 2) appears once.
    const Vec2 expected[] = {{1, 0}, {2, 0}, {2, 1}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}};
    for (const Vec2& e : expected) {
        Frames(1, kQuarter);
        EXPECT_FLOAT_EQ(t.position().x, e.x);
        EXPECT_FLOAT_EQ(t.position().y, e.y);
    }
    EXPECT_EQ(passed, 1) << "callbacks fire on the way forward only";
}

TEST_F(TweenTest, NestedTweenLoopsPlayInsideTheSequence) {
    Transform& t = NewTransform();
    Sequence seq = Tweens::NewSequence()
                       .Append(Tweens::ScaleX(t, 1.5f, 0.25f).SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo))
                       .AppendInterval(0.25f);
    // The inner loops count towards the length: 2 * 0.25 s plus the 0.25 s interval.
    EXPECT_FLOAT_EQ(seq.Duration(), 0.75f);
    Frames(1, kQuarter);
    EXPECT_FLOAT_EQ(t.localScale().x, 1.5f);
    Frames(1, kQuarter);
    EXPECT_EQ(t.localScale().x, 1.f);
    EXPECT_TRUE(seq.IsActive());
    Frames(1, kQuarter);
    EXPECT_FALSE(seq.IsActive());
}

TEST_F(TweenTest, PausedReusableSequenceReplaysOnRestart) {
    Transform& a = NewTransform("a");
    Transform& b = NewTransform("b");
    int completed = 0;
    // The sequence is configured while still empty and filled through the handle afterwards.
    // Without SetAutoKill(false) it would end on completion and the handle could not restart it.
    Sequence reveal = Tweens::NewSequence().SetUpdate(UpdateMode::Unscaled).SetAutoKill(false).OnComplete([&] { ++completed; });
    reveal.Insert(0.f, Tweens::Scale(a, 1.f, 0.5f).From(0.5f).SetEase(Ease::Linear));
    // Overlaps the first step: a scales from 0 to 0.5 s and b from 0.25 to 0.75 s, so three
    // quarter frames play it all.
    reveal.Insert(0.25f, Tweens::Scale(b, 1.f, 0.5f).From(0.5f).SetEase(Ease::Linear));
    reveal.Pause();
    EXPECT_EQ(a.localScale().x, 0.5f) << "from values applied at build time";
    EXPECT_EQ(b.localScale().x, 0.5f);
    Time::SetTimeScale(0.f);
    // One second would be enough to finish the whole sequence, and the zero time scale does not
    // hold it back. Only the pause does.
    Frames(4, kQuarter);
    EXPECT_EQ(a.localScale().x, 0.5f) << "paused";
    // Restart also lifts the pause.
    reveal.Restart();
    Frames(1, kQuarter);
    EXPECT_FLOAT_EQ(a.localScale().x, 0.75f);
    // After 0.25 s the second step is exactly at its beginning and still shows its start value.
    EXPECT_EQ(b.localScale().x, 0.5f);
    Frames(2, kQuarter);
    EXPECT_EQ(a.localScale().x, 1.f);
    EXPECT_EQ(b.localScale().x, 1.f);
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(reveal.IsActive()) << "survives its completion";
    // After completing it stays at its end, alive but idle, until the next Restart.
    EXPECT_FALSE(reveal.IsPlaying());
    Frames(2, kQuarter);
    EXPECT_EQ(completed, 1);
    reveal.Restart();
    EXPECT_EQ(a.localScale().x, 0.5f) << "rewound at once";
    EXPECT_EQ(b.localScale().x, 0.5f);
    Frames(1, kQuarter);
    EXPECT_FLOAT_EQ(a.localScale().x, 0.75f);
    EXPECT_EQ(b.localScale().x, 0.5f);
    Frames(2, kQuarter);
    EXPECT_EQ(b.localScale().x, 1.f);
    EXPECT_EQ(completed, 2);
    // Nothing else ends it, as completion does not.
    reveal.Kill();
    EXPECT_FALSE(reveal.IsActive());
}

TEST_F(TweenTest, SequenceRefusesChangesOnceStartedAndShieldsItsTweens) {
    Transform& t = NewTransform();
    Tween inner = Tweens::MoveX(t, 1.f, 1.f);
    Sequence seq = Tweens::NewSequence().Append(inner);
    EXPECT_EQ(Tweens::ActiveCount(), 1) << "the inner tween is part of the sequence";
    // One update starts the sequence, and from then on its timeline is fixed.
    Frames(1);
    LogCapture cap;
    seq.AppendInterval(1.f);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "accepts nothing more"));
    EXPECT_FLOAT_EQ(seq.Duration(), 1.f);
    // The inner handle still refers to a live tween but has no power over it; the request is
    // refused with a warning.
    inner.Kill();
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "inside a sequence"));
    EXPECT_TRUE(inner.IsActive());
    // An endless step would leave no place for what follows it. It is accepted with a warning and
    // counted as a single loop, hence the duration of 1 s.
    Tween endless = Tweens::MoveY(t, 1.f, 1.f).SetLoops(-1);
    Sequence other = Tweens::NewSequence().Append(endless);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "endless"));
    EXPECT_FLOAT_EQ(other.Duration(), 1.f);
    seq.Kill();
    EXPECT_FALSE(inner.IsActive()) << "ends with its sequence";
}

// ---- ending, ownership, callbacks -----------------------------------------------------------------

TEST_F(TweenTest, KillCompletingLandsOnTheEndAndFiresCompleteThenKill) {
    Transform& t = NewTransform();
    std::vector<std::string> log;
    // Three yoyo loops go 0, 3, 0, 3, so completing lands on 3. With an even count it would land
    // back on the start.
    Tween a = Tweens::MoveX(t, 3.f, 1.f).SetLoops(3, LoopType::Yoyo).OnComplete([&] { log.push_back("complete"); }).OnKill([&] {
        log.push_back("kill");
    });
    Frames(2);
    a.Kill(true);
    EXPECT_EQ(t.position().x, 3.f) << "three yoyo loops end on the end value";
    EXPECT_EQ(log, (std::vector<std::string>{"complete", "kill"}));
    EXPECT_FALSE(a.IsActive());

    log.clear();
    Tween b = Tweens::MoveY(t, 3.f, 1.f).OnComplete([&] { log.push_back("complete"); }).OnKill([&] { log.push_back("kill"); });
    Frames(2);
    // Partway through the ease, so a kill that jumped to either end would show.
    const float y = t.position().y;
    b.Kill();
    EXPECT_EQ(t.position().y, y) << "a plain kill leaves the value where it is";
    EXPECT_EQ(log, (std::vector<std::string>{"kill"}));
    b.Kill(true);  // a stale handle does nothing
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(TweenTest, CompleteWithoutAutoKillHoldsTheEnd) {
    Transform& t = NewTransform();
    Tween tw = Tweens::MoveX(t, 2.f, 1.f).SetAutoKill(false);
    // No frame has run yet, so completing has to read the start value on the way. The Restart
    // below depends on it to return to 0.
    tw.Complete();
    EXPECT_EQ(t.position().x, 2.f);
    EXPECT_TRUE(tw.IsComplete());
    EXPECT_TRUE(tw.IsActive());
    Frames(3);
    EXPECT_EQ(t.position().x, 2.f);
    tw.Restart();
    EXPECT_EQ(t.position().x, 0.f);
    EXPECT_TRUE(tw.IsPlaying());
}

TEST_F(TweenTest, DestroyedTargetKillsItsTweensSilently) {
    GameObject* go = CreateGameObject("doomed");
    int completed = 0, killed = 0;
    // The kill callback runs when the target goes away, the completion callback does not.
    Tween tw = Tweens::Scale(go->transform(), 2.f, 1.f).OnComplete([&] { ++completed; }).OnKill([&] { ++killed; });
    Sequence seq = Tweens::NewSequence().Append(Tweens::MoveX(go->transform(), 1.f, 1.f)).OnKill([&] { ++killed; });
    Frames(5);
    Destroy(go);
    Frames(1);
    EXPECT_FALSE(tw.IsActive());
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(killed, 1) << "the tween ends; the sequence plays on without its dead step";
    // Together with the earlier frames this passes the sequence's 1 s. It ends normally, even
    // though its only step is dead, and fires its own OnKill.
    Frames(60);
    EXPECT_FALSE(seq.IsActive());
    EXPECT_EQ(killed, 2);
}

TEST_F(TweenTest, DestroyedOwnerKillsValueTweensEvenWhilePaused) {
    GameObject* owner = CreateGameObject("panel");
    float v = 0.f;
    int killed = 0;
    Tween running = Tweens::Value(0.f, 1.f, 1.f, [&](float x) { v = x; }).SetOwner(owner).OnKill([&] { ++killed; });
    Tween paused = Tweens::DelayedCall(1.f, [] {}).SetOwner(owner).OnKill([&] { ++killed; });
    paused.Pause();
    Frames(2);
    // The value must not change after Destroy, so the owner has to be checked before the setter is
    // called.
    const float before = v;
    Destroy(owner);
    Frames(2);
    EXPECT_EQ(v, before);
    EXPECT_FALSE(running.IsActive());
    EXPECT_FALSE(paused.IsActive());
    EXPECT_EQ(killed, 2);
    // Owned by an object destroyed earlier in the same frame (not yet freed): ends at the update.
    GameObject* gone = CreateGameObject("gone");
    Destroy(gone);
    // Setting a destroyed owner is accepted here. The next update notices it and ends the tween
    // without calling the setter.
    Tween late = Tweens::Value(0.f, 1.f, 1.f, [&](float x) { v = x; }).SetOwner(gone);
    Frames(1);
    EXPECT_FALSE(late.IsActive());
    EXPECT_EQ(v, before);
}

TEST_F(TweenTest, KillByOwnerWithOrWithoutCompleting) {
    GameObject* go = CreateGameObject("item");
    GameObject* other = CreateGameObject("other");
    int completed = 0;
    // No SetOwner is needed for transform tweens: they are found through the object they move.
    Tweens::MoveX(go->transform(), 5.f, 1.f).OnComplete([&] { ++completed; });
    Tweens::LocalRotate(go->transform(), 90.f, 1.f).OnComplete([&] { ++completed; });
    Tween keep = Tweens::MoveX(other->transform(), 5.f, 1.f);
    Frames(2);
    EXPECT_TRUE(Tweens::IsTweening(go));
    EXPECT_TRUE(Tweens::IsTweening(go->transform()));
    // Returns how many tweens were ended. Passing true completes them first, which is why both
    // targets are reached and both completions fire.
    EXPECT_EQ(Tweens::Kill(go->transform(), true), 2);
    EXPECT_EQ(go->transform().position().x, 5.f);
    EXPECT_EQ(go->transform().localRotation(), 90.f);
    EXPECT_EQ(completed, 2);
    EXPECT_FALSE(Tweens::IsTweening(go));
    EXPECT_TRUE(keep.IsActive());

    Tween a = Tweens::ScaleY(other->transform(), -1.f, 1.f).SetLoops(-1, LoopType::Yoyo);
    // The two are the earlier move that was kept and the endless scale. Asking again finds none
    // and returns 0.
    EXPECT_EQ(Tweens::Kill(other), 2);
    EXPECT_FALSE(a.IsActive());
    EXPECT_FALSE(keep.IsActive());
    EXPECT_EQ(Tweens::Kill(other), 0);
}

TEST_F(TweenTest, KillAllEndsEverythingOptionallyCompleting) {
    Transform& t = NewTransform();
    float v = 0.f;
    int completed = 0;
    Tweens::MoveX(t, 2.f, 1.f).OnComplete([&] { ++completed; });
    // Completing cannot wait for a last loop here, so the tween goes to the end value of a loop.
    Tweens::Value(0.f, 5.f, 1.f, [&](float x) { v = x; }).SetLoops(-1);
    Tweens::NewSequence().AppendInterval(1.f).AppendCallback([&] { ++completed; });
    // The sequence counts as one, whatever it holds.
    EXPECT_EQ(Tweens::ActiveCount(), 3);
    Tweens::KillAll(true);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    EXPECT_EQ(t.position().x, 2.f);
    EXPECT_EQ(v, 5.f) << "an endless tween completes on its end value";
    EXPECT_EQ(completed, 2) << "the sequence's callback fired on the way to its end";
}

TEST_F(TweenTest, IsTweeningSeesSequencesAndCanIgnorePausedOnes) {
    GameObject* go = CreateGameObject("chest");
    GameObject* panel = CreateGameObject("panel");
    // The object is found as the target of a step inside, the panel as the owner of the sequence
    // around it.
    Sequence seq = Tweens::NewSequence().Append(Tweens::Scale(go->transform(), 2.f, 1.f)).SetOwner(panel);
    EXPECT_TRUE(Tweens::IsTweening(go));
    EXPECT_TRUE(Tweens::IsTweening(panel));
    seq.Pause();
    EXPECT_TRUE(Tweens::IsTweening(go));
    EXPECT_FALSE(Tweens::IsTweening(go, true));
    // Ending the sequence by its owner ends its steps too, so the target is no longer tweened
    // either.
    Tweens::Kill(panel);
    EXPECT_FALSE(Tweens::IsTweening(go));
    EXPECT_FALSE(Tweens::IsTweening(nullptr));
}

TEST_F(TweenTest, KillByAnObjectBeingDestroyedStillFindsItsTweens) {
    GameObject* go = CreateGameObject("menu");
    int killed = 0;
    Tweens::Value(0.f, 1.f, 1.f, [](float) {}).SetOwner(go).OnKill([&] { ++killed; });
    // No frame runs between this and the Kill, so the object is marked as destroyed but its tween
    // has not been cleaned up yet.
    Destroy(go);
    EXPECT_EQ(Tweens::Kill(go), 1) << "an object in OnDestroy can still cancel what it owns";
    EXPECT_EQ(killed, 1);
}

TEST_F(TweenTest, CallbacksCanKillAndCreateTweensDuringTheUpdate) {
    Transform& t = NewTransform();
    Transform& u = NewTransform("u");
    // Declared empty because the callback below captures it by reference before the tween exists.
    Tween victim;
    int steps = 0;
    // Created before the victim and therefore updated before it. On the second frame it kills the
    // victim ahead of its move, which leaves u at the 2.5 of the first frame.
    Tween killer = Tweens::Value(0.f, 1.f, 1.f, [](float) {}).OnStep([&] {
        if (++steps == 2) victim.Kill();
    });
    victim = Tweens::MoveX(u, 10.f, 1.f).SetEase(Ease::Linear);
    // Kills itself on its first step: no second step, OnKill once.
    int selfSteps = 0, selfKilled = 0;
    Tween self;
    self = Tweens::MoveY(t, 5.f, 1.f).OnStep([&] {
                                          ++selfSteps;
                                          // The tween ends in the middle of its own step, so the
                                          // updater must not go on with it once the callback
                                          // returns.
                                          self.Kill();
                                      })
               .OnKill([&] { ++selfKilled; });
    // Chains a new tween from its completion: the new one starts moving on the next frame.
    Tween chained;
    Tweens::ScaleX(t, 2.f, 0.25f).OnComplete([&] { chained = Tweens::ScaleX(t, 4.f, 1.f).SetEase(Ease::Linear); });
    Frames(1, kQuarter);
    EXPECT_EQ(t.localScale().x, 2.f);
    EXPECT_TRUE(chained.IsActive());
    Frames(1, kQuarter);
    // One quarter of the way from 2 to 4. Had the new tween also been updated on the frame it was
    // created, it would stand at 3.
    EXPECT_FLOAT_EQ(t.localScale().x, 2.5f);
    EXPECT_FLOAT_EQ(u.position().x, 2.5f) << "killed during the second frame, before it moved";
    EXPECT_FALSE(victim.IsActive());
    EXPECT_EQ(selfSteps, 1);
    EXPECT_EQ(selfKilled, 1);
    EXPECT_TRUE(killer.IsActive());
}

TEST_F(TweenTest, KillingOwnersFromCallbacksIsSafe) {
    GameObject* a = CreateGameObject("a");
    GameObject* b = CreateGameObject("b");
    int bKilled = 0;
    Tweens::MoveX(b->transform(), 1.f, 1.f).OnKill([&] { ++bKilled; });
    Tweens::MoveX(a->transform(), 1.f, 0.1f).OnComplete([&] {
        // Fires b's OnKill right away. The Destroy after it finds no tween left to kill, so the
        // count stays at 1.
        Tweens::Kill(b);
        Destroy(b);
        Tweens::MoveY(b->transform(), 1.f, 1.f);  // on a dead target: refused
    });
    LogCapture cap;
    // About 0.33 s: enough for a's 0.1 s move to complete, while b's 1 s move could not have ended
    // by itself.
    Frames(20);
    EXPECT_EQ(bKilled, 1);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "destroyed"));
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, WorldResetDropsOldTweensWithoutCallbacks) {
    // Static so that the callbacks can reach it without capturing, and therefore set to zero again
    // on each run.
    static int calls = 0;
    calls = 0;
    Transform& t = NewTransform();
    Tweens::MoveX(t, 1.f, 10.f).OnKill([] { ++calls; });
    Tweens::Value(0.f, 1.f, 10.f, [](float) { ++calls; });
    Frames(3);
    // The value tween has counted its steps so far. Only calls from the reset onwards matter.
    calls = 0;
    World::Reset();
    Frames(2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    // The old transform went with the world, so a new one is needed to show that tweens still run
    // after a reset.
    Transform& fresh = NewTransform();
    Tweens::MoveX(fresh, 2.f, 0.1f);
    Frames(10);
    EXPECT_EQ(fresh.position().x, 2.f);
}

TEST_F(TweenTest, EmptyHandlesAndBadInputDoNothing) {
    Tween none;
    EXPECT_FALSE(none.IsActive());
    // The setters on an empty handle return something that can be chained further, so callers need
    // not check each creation.
    none.SetEase(Ease::OutBack).SetDelay(1.f).Kill(true);
    none.Restart();
    EXPECT_EQ(none.Elapsed(), 0.f);
    Transform& t = NewTransform();
    LogCapture cap;
    // Without a waypoint there is nothing to move to. The call warns and returns an empty handle.
    Tween path = Tweens::Path(t, std::span<const Vec2>{}, 1.f);
    EXPECT_FALSE(path.IsActive());
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "waypoint"));
    // Spelled out as std::function because a missing setter can only be passed as an empty one.
    Tween noSetter = Tweens::To(std::function<float()>([] { return 0.f; }), std::function<void(float)>{}, 1.f, 1.f);
    EXPECT_FALSE(noSetter.IsActive());
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "getter and a setter"));
}

// ---- the pool -------------------------------------------------------------------------------------

TEST_F(TweenTest, AScreenfulOfTweensStartingAtOnceTakesNoHeap) {
    std::vector<Transform*> parts;
    for (int i = 0; i < 120; ++i) parts.push_back(&NewTransform("part"));
    // Called before the count is read, so what setting up costs is not charged to the tweens. The
    // objects are created earlier for the same reason.
    Tweens::Install();
    const long before = TestAllocations();
    for (Transform* p : parts) {
        Tweens::Scale(*p, 2.f, 0.5f);
        Tweens::LocalRotate(*p, 90.f, 0.5f);
    }
    EXPECT_EQ(TestAllocations() - before, 0) << "the pool has room for them from its start";
    // 120 objects with two tweens each, all alive at the same time.
    EXPECT_EQ(Tweens::ActiveCount(), 240);
    Frames(60);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    EXPECT_NEAR(parts.front()->localScale().x, 2.f, 1e-5f);
    EXPECT_NEAR(parts.back()->localRotation(), 90.f, 1e-3f);
}

// Each frame replaces 8 rotations and adds two short-lived tweens. Killed and finished records
// have to be reused, or the capacity would climb over the 300 frames.
TEST_F(TweenTest, PoolStopsGrowingUnderARestartEveryFrameWorkload) {
    std::vector<Transform*> blades;
    for (int i = 0; i < 8; ++i) blades.push_back(&NewTransform("blade"));
    // The pool lives as long as the process: earlier tests may have grown it already.
    const size_t capacityBefore = Tweens::PoolCapacity();
    size_t capacityAfterWarmUp = 0;
    int completions = 0;
    for (int frame = 0; frame < 300; ++frame) {
        for (Transform* b : blades) {
            Tweens::Kill(b);
            // Lasts 0.3 s but is killed on the next frame, so its completion never counts.
            Tweens::LocalRotate(*b, frame % 2 ? 22.f : 0.f, 0.3f).OnComplete([&completions] { ++completions; });
        }
        Tweens::DelayedCall(0.f, [&completions] { ++completions; });  // ends the same frame
        // A step of no length and a callback: the sequence starts and ends within the frame, like
        // the delayed call above.
        Tweens::NewSequence().Append(Tweens::Value(0.f, 1.f, 0.f, [](float) {})).AppendCallback([] {});
        Frames(1);
        // Eleven frames are taken as warm-up. The 289 that follow must not enlarge the pool.
        if (frame == 10) capacityAfterWarmUp = Tweens::PoolCapacity();
    }
    EXPECT_GT(capacityAfterWarmUp, 0u);
    EXPECT_EQ(Tweens::PoolCapacity(), capacityAfterWarmUp);
    EXPECT_LE(Tweens::PoolCapacity(), std::max(capacityBefore, 2 * blades.size() + 6));
    // Only the rotations of the last frame are left; the delayed calls and sequences have all
    // ended.
    EXPECT_EQ(Tweens::ActiveCount(), static_cast<int>(blades.size()));
    // One for each delayed call and none from the rotations.
    EXPECT_EQ(completions, 300);
}
}  // namespace
