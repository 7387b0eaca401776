/*
 * Scripts input into the static Pointer, runs frames and checks what the frame reports. A Script
 * call only queues its event; Frames(1) applies the queue, so a check of a press, release or delta
 * has to follow a frame. Pointer keeps its state outside the fixture, which is why the fixture
 * resets it on both sides of a test. The last test takes the longer path: SDL events go through a
 * window's PumpEvents into Pointer, and again show up only after a frame.
 */
#include "platform/ui/pointer.h"

#include "engine_fixture.h"
#include "platform/render_backend.h"

#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

class PointerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Pointer::Install();
        // Drops whatever an earlier test in the same process left held or queued.
        Pointer::Reset();
    }
    void TearDown() override {
        // Several tests end with a button or finger still down, so the state is cleared here too,
        // before the engine goes.
        Pointer::Reset();
        EngineTest::TearDown();
    }
};

}  // namespace

TEST_F(PointerTest, InputArrivesAtTheNextFrameAndLastsOneFrame) {
    Pointer::ScriptDown({100.f, 50.f});
    EXPECT_FALSE(Pointer::wasPressedThisFrame());  // queued until the frame starts
    Frames(1);
    EXPECT_TRUE(Pointer::wasPressedThisFrame());
    EXPECT_TRUE(Pointer::isPressed());
    EXPECT_EQ(Pointer::position(), Vec2(100.f, 50.f));
    Frames(1);
    EXPECT_FALSE(Pointer::wasPressedThisFrame());
    EXPECT_TRUE(Pointer::isPressed());
    Pointer::ScriptMove({130.f, 40.f});
    Frames(1);
    // From (100, 50) to (130, 40): 30 right and 10 down, with y growing upwards.
    EXPECT_EQ(Pointer::delta(), Vec2(30.f, -10.f));
    Pointer::ScriptUp();
    Frames(1);
    EXPECT_TRUE(Pointer::wasReleasedThisFrame());
    EXPECT_FALSE(Pointer::isPressed());
    // ScriptUp carries no position, so the pointer stays put and the last move's delta must not
    // linger.
    EXPECT_EQ(Pointer::delta(), Vec2(0.f, 0.f));
    Frames(1);
    EXPECT_FALSE(Pointer::wasReleasedThisFrame());
}

// One frame can hold a press and its release, but not a second press of the same button. Merging
// both taps would lose the one at (10, 10), so the rest of the queue waits for the next frame.
TEST_F(PointerTest, AQuickTapShowsBothEdgesAndASecondTapWaitsAFrame) {
    Pointer::ScriptDown({10.f, 10.f});
    Pointer::ScriptUp();
    Pointer::ScriptDown({20.f, 20.f});
    Pointer::ScriptUp();
    Frames(1);
    EXPECT_TRUE(Pointer::wasPressedThisFrame());
    EXPECT_TRUE(Pointer::wasReleasedThisFrame());
    EXPECT_EQ(Pointer::position(), Vec2(10.f, 10.f));
    Frames(1);
    EXPECT_TRUE(Pointer::wasPressedThisFrame());
    EXPECT_TRUE(Pointer::wasReleasedThisFrame());
    EXPECT_EQ(Pointer::position(), Vec2(20.f, 20.f));
    Frames(1);
    EXPECT_FALSE(Pointer::wasPressedThisFrame());
}

TEST_F(PointerTest, MouseButtonsAreTrackedApart) {
    Pointer::ScriptDown({5.f, 5.f}, PointerButton::Right);
    Frames(1);
    EXPECT_TRUE(Pointer::wasMouseButtonPressedThisFrame(PointerButton::Right));
    EXPECT_FALSE(Pointer::wasMouseButtonPressedThisFrame(PointerButton::Left));
    EXPECT_FALSE(Pointer::wasPressedThisFrame());  // the primary pointer is the left button
    EXPECT_TRUE(Pointer::isMouseButtonHeld(PointerButton::Right));
    Pointer::ScriptUp(PointerButton::Right);
    Pointer::ScriptUp(PointerButton::Left);  // not held: ignored
    Frames(1);
    EXPECT_TRUE(Pointer::wasMouseButtonReleasedThisFrame(PointerButton::Right));
    EXPECT_FALSE(Pointer::wasMouseButtonReleasedThisFrame(PointerButton::Left));
    EXPECT_TRUE(Pointer::mousePresent());
    // Takes effect at once, with no frame in between.
    Pointer::SetMousePresent(false);
    EXPECT_FALSE(Pointer::mousePresent());
}

TEST_F(PointerTest, TouchesGetSmallIdsAndPhases) {
    Pointer::ScriptTouchDown(1001, {100.f, 100.f});
    Pointer::ScriptTouchDown(2002, {500.f, 100.f});
    Frames(1);
    ASSERT_EQ(Pointer::touchCount(), 2);
    // The platform ids 1001 and 2002 become 0 and 1 in order of arrival.
    EXPECT_EQ(Pointer::touches()[0].fingerId, 0);
    EXPECT_EQ(Pointer::touches()[1].fingerId, 1);
    EXPECT_TRUE(Pointer::touches()[0].began);
    EXPECT_EQ(Pointer::touches()[0].phase, TouchPhase::Began);
    EXPECT_TRUE(Pointer::wasPressedThisFrame());
    // With two fingers landing in one frame, the first one is the primary pointer.
    EXPECT_EQ(Pointer::position(), Vec2(100.f, 100.f));

    Pointer::ScriptTouchMove(2002, {520.f, 90.f});
    Frames(1);
    EXPECT_EQ(Pointer::touches()[0].phase, TouchPhase::Stationary);
    EXPECT_EQ(Pointer::touches()[1].phase, TouchPhase::Moved);
    // 520 - 500 = 20 and 90 - 100 = -10; startPosition stays where the finger landed.
    EXPECT_EQ(Pointer::touches()[1].delta, Vec2(20.f, -10.f));
    EXPECT_EQ(Pointer::touches()[1].startPosition, Vec2(500.f, 100.f));

    Pointer::ScriptTouchUp(1001);
    Frames(1);
    ASSERT_EQ(Pointer::touchCount(), 2);  // an ended touch is seen for one frame
    EXPECT_TRUE(Pointer::touches()[0].ended);
    EXPECT_EQ(Pointer::touches()[0].phase, TouchPhase::Ended);
    // The release edge and isPressed can both be true in one frame when several fingers are down.
    EXPECT_TRUE(Pointer::wasReleasedThisFrame());
    EXPECT_TRUE(Pointer::isPressed());  // the other finger is still down
    Frames(1);
    ASSERT_EQ(Pointer::touchCount(), 1);
    // The remaining finger moves to index 0 but keeps id 1, so an index into touches() is not a
    // finger id.
    EXPECT_EQ(Pointer::touches()[0].fingerId, 1);

    // The freed id is handed out again.
    Pointer::ScriptTouchDown(3003, {0.f, 0.f});
    Frames(1);
    // Looked up by id, because the place of the new touch in the list is not part of the rule.
    ASSERT_NE(Pointer::FindTouch(0), nullptr);
    EXPECT_EQ(Pointer::FindTouch(0)->position, Vec2(0.f, 0.f));
}

TEST_F(PointerTest, AFingerThatTapsWithinOneFrameBeganAndEnded) {
    Pointer::ScriptTouchDown(5, {40.f, 60.f});
    Pointer::ScriptTouchUp(5);
    Frames(1);
    ASSERT_EQ(Pointer::touchCount(), 1);
    EXPECT_TRUE(Pointer::touches()[0].began);
    EXPECT_TRUE(Pointer::touches()[0].ended);
    EXPECT_EQ(Pointer::touches()[0].position, Vec2(40.f, 60.f));
    Frames(1);
    EXPECT_EQ(Pointer::touchCount(), 0);
}

TEST_F(PointerTest, ResetForgetsQueuedInputAndState) {
    Pointer::ScriptDown({1.f, 2.f});
    Frames(1);
    // No frame runs before the Reset, so this touch is still queued while the press above is
    // already applied; Reset has to drop both.
    Pointer::ScriptTouchDown(1, {3.f, 4.f});
    Pointer::Reset();
    Frames(1);
    EXPECT_FALSE(Pointer::isPressed());
    EXPECT_EQ(Pointer::touchCount(), 0);
    EXPECT_EQ(Pointer::position(), Vec2(0.f, 0.f));
}

TEST_F(PointerTest, TheWindowFeedsMouseAndFingersWithYUp) {
    const char* old = std::getenv("SDL_VIDEODRIVER");
    // Copied into a string, because the setenv below may invalidate the pointer getenv returned.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    // SDL picks its video driver when video starts, so this has to come before the window is made.
    // The dummy driver needs no display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    auto window = MakeSdlRenderer("ragwalk pointer test", 80, 40, error);
    ASSERT_NE(window, nullptr) << error;

    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 10;
    e.motion.y = 5;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 20;
    e.button.y = 10;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;  // the mouse copy of a touch: dropped
    e.button.which = SDL_TOUCH_MOUSEID;
    e.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 42;
    // Finger coordinates are fractions of the window, counted from the top: 0.25 * 80 = 20 and (1
    // - 0.25) * 40 = 30.
    e.tfinger.x = 0.25f;
    e.tfinger.y = 0.25f;
    SDL_PushEvent(&e);
    EXPECT_TRUE(window->PumpEvents());
    Frames(1);
    // The button event comes after the motion, so its place wins: x 20, and y flipped in the 40
    // high window, 40 - 10 = 30.
    EXPECT_EQ(Pointer::mousePosition(), Vec2(20.f, 30.f));
    EXPECT_TRUE(Pointer::wasMouseButtonPressedThisFrame(PointerButton::Right));
    EXPECT_FALSE(Pointer::isMouseButtonHeld(PointerButton::Left));
    ASSERT_EQ(Pointer::touchCount(), 1);
    EXPECT_EQ(Pointer::touches()[0].position, Vec2(20.f, 30.f));
    EXPECT_EQ(Pointer::position(), Vec2(20.f, 30.f));  // the finger is the primary pointer now

    window.reset();
    // A variable that was not set before is removed rather than left behind with a value.
    if (saved) setenv("SDL_VIDEODRIVER", saved->c_str(), 1);
    else unsetenv("SDL_VIDEODRIVER");
}
