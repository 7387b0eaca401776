// The transform changer on a plain object, in fixed steps of 0.02 s.
#include "characters/world/transform_changer.h"

#include "engine_fixture.h"
#include "game/game.h"

#include <tuple>
#include <vector>

namespace {

class TransformChangerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
    }
    // An object at `at` with a changer set up by `set` before it is created.
    template <class F>
    TransformChanger* Make(Vec2 at, F set) {
        // The object is inactive while the changer is added and configured, so it starts with the
        // start position and settings already in place.
        GameObject* go = CreateGameObject("Moved");
        go->SetActive(false);
        go->transform().SetPosition(at);
        auto* c = go->AddComponent<TransformChanger>();
        set(*c);
        go->SetActive(true);
        return c;
    }
    // At 0.02 s a frame, 50 frames make one second.
    static void Step(int frames) { Frames(frames, 0.02f); }
};

TEST_F(TransformChangerTest, SpeedModeMovesAtItsRateForEver) {
    TransformChanger* c = Make({3.f, 8.f}, [](TransformChanger& t) {
        t.transformChangeMode = TransformChangeMode::Speed;
        t.positionSpeed = {0.f, -2.2f, 0.f};
    });
    Step(50);
    // One frame moves 0.044, so the tolerance of 0.05 allows for one frame more or less.
    EXPECT_NEAR(c->transform().position().y, 8.f - 2.2f, 0.05f) << "one second down";
    EXPECT_FLOAT_EQ(c->transform().position().x, 3.f);
    Step(100);
    EXPECT_NEAR(c->transform().position().y, 8.f - 3.f * 2.2f, 0.05f) << "and on, never stopping";
}

TEST_F(TransformChangerTest, SpeedModeTurnsAndGrows) {
    TransformChanger* c = Make({0.f, 0.f}, [](TransformChanger& t) {
        t.transformChangeMode = TransformChangeMode::Speed;
        t.eulerRotationSpeed = {0.f, 0.f, 90.f};
        t.scaleSpeed = {0.5f, 0.f, 0.f};
    });
    Step(50);
    // The tolerances again cover a single frame: 1.8 degrees of turn here and 0.01 of scale below.
    EXPECT_NEAR(c->transform().rotation(), 90.f, 2.f);
    EXPECT_NEAR(c->transform().localScale().x, 1.5f, 0.02f);
    EXPECT_FLOAT_EQ(c->transform().localScale().y, 1.f) << "a zero rate leaves the axis alone";
}

struct Sample {
    float at;  // seconds after the start
    float y;   // the expected height
};

class DifferenceCycle : public TransformChangerTest,
                        public ::testing::WithParamInterface<std::tuple<bool, std::vector<Sample>>> {};

TEST_P(DifferenceCycle, WaitsMovesOutWaitsAndComesBack) {
    const auto& [teleport, samples] = GetParam();
    // A structured binding cannot be captured by a lambda before C++20, so the flag is copied to a
    // plain variable.
    const bool jump = teleport;
    TransformChanger* c = Make({0.f, 1.f}, [jump](TransformChanger& t) {
        t.endPositionDifference = {0.f, 4.f, 0.f};
        t.easeMode = Ease::Linear;
        t.teleportBack = jump;
    });
    float t = 0.f;
    for (const Sample& s : samples) {
        // Steps just the time since the previous sample. Adding 0.5 rounds to the nearest frame,
        // so a quotient just below 25 does not lose one in the cast.
        Step(static_cast<int>((s.at - t) / 0.02f + 0.5f));
        t = s.at;
        EXPECT_NEAR(c->transform().position().y, s.y, 0.3f) << "at " << s.at << " s";
    }
    EXPECT_TRUE(c->movedFirstTime);
}

// The height runs linearly from 1 to 1 + 4 = 5, so samples halfway through a move expect 3, and
// those within a wait expect 1 or 5. In the second case the jump comes at about 3 s, so 3.2 and
// 3.9 both read 1 and the next move is halfway at 4.5.
INSTANTIATE_TEST_SUITE_P(
    Changer, DifferenceCycle,
    ::testing::Values(
        // Wait 1, out 1, wait 1, back 1, wait 1, out again.
        std::make_tuple(false, std::vector<Sample>{{0.5f, 1.f}, {1.5f, 3.f}, {2.5f, 5.f}, {3.5f, 3.f}, {4.5f, 1.f}, {5.5f, 3.f}}),
        // Jumps home after the wait at the end, then waits there.
        std::make_tuple(true, std::vector<Sample>{{1.5f, 3.f}, {2.5f, 5.f}, {3.2f, 1.f}, {3.9f, 1.f}, {4.5f, 3.f}})));

TEST_F(TransformChangerTest, WithoutTheFirstWaitItMovesOutAtOnce) {
    TransformChanger* c = Make({0.f, 0.f}, [](TransformChanger& t) {
        t.endPositionDifference = {2.f, 0.f, 0.f};
        t.waitFirstTime = false;
        t.easeMode = Ease::Linear;
    });
    // Half a second is halfway through the one-second move, so x is 1 of 2; with the first wait it
    // would still be 0.
    Step(25);
    EXPECT_NEAR(c->transform().position().x, 1.f, 0.1f);
}

}  // namespace
