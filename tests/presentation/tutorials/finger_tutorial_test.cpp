/*
 * Steps the UI through simulated frames and checks the tapping finger by its sprite, position,
 * mirroring, transparency and visibility. Most tutorial tests build a canvas with one shared
 * helper, start a tap, and count its rounds by watching the sprite change. Taps and fades are
 * measured on real time, so they can be checked while the game is paused. The shared pointers
 * follow the latest canvas built, so a test that resets the world has to build again before using
 * them. A second, smaller fixture scripts pointer events for a finger that follows the pointer.
 */
#include "game/game.h"
#include "platform/assets.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/tween.h"
#include "platform/ui/ui_test_fixture.h"
#include "presentation/tutorials/finger_tutorial.h"

#include <string>
#include <vector>

namespace {
// Four frames at 30 per second make a round of about 0.133 s, which the timing checks below rely
// on. The first name must differ from the others, because its return marks a new round.
const std::vector<std::string> kFrames = {"ui/finger_tap_00", "ui/finger_tap_03", "ui/finger_tap_05", "ui/finger_tap_08"};
}

// Holds the parts of the most recently built tutorial. Each build overwrites them, so a test that
// needs two canvases has to save the first one's pointer.
class FingerTutorialTest : public UiTest {
protected:
    GameObject* canvas = nullptr;
    RectTransform* finger = nullptr;
    Image* image = nullptr;
    // Assigned only when the canvas is built with a group; after a build without one it must not
    // be read.
    CanvasGroup* group = nullptr;

    void SetUp() override {
        UiTest::SetUp();
        // One test sets the scale to 0, so every test starts and ends at normal speed whatever ran
        // before it.
        Time::SetTimeScale(1.f);
    }
    void TearDown() override {
        Time::SetTimeScale(1.f);
        UiTest::TearDown();
    }

    // A tutorial canvas as a scene would hold it: the group and the tutorial on the canvas, the
    // finger image below it.
    FingerTutorial* Make(bool withGroup = true, bool withImage = true, std::vector<std::string> frames = kFrames) {
        canvas = PixelCanvas("Tutorial Canvas", 100);
        // Kept inactive until the finger and its frames are assigned, so that whatever the
        // tutorial does on activation finds a complete set of parts.
        canvas->SetActive(false);
        if (withGroup) group = canvas->AddComponent<CanvasGroup>();
        finger = Box("Finger", &canvas->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {150.f, 150.f});
        if (withImage) image = finger->gameObject().AddComponent<Image>();
        auto* t = canvas->AddComponent<FingerTutorial>();
        t->finger = finger;
        // The parameter is this call's own copy, so moving from it leaves kFrames intact.
        t->tapFrames = std::move(frames);
        canvas->SetActive(true);
        return t;
    }

    // Runs frames until the tap routine ends, counting rounds (each start of the first frame).
    int RoundsUntilDone(FingerTutorial* t, float& realSeconds, int maxFrames = 2000) {
        const float start = Time::realtimeSinceStartup();
        int rounds = 0;
        std::string last = image->sprite();
        // A tap shows its first frame at once, before the loop can see a change, so that round is
        // counted here. Three rounds then give two returns to the first frame: 1 + 2 = 3. The
        // image must exist before this is called.
        if (last == kFrames.front()) rounds = 1;
        // The frame limit lets an endless tap be sampled, and turns a tap that fails to end into a
        // failed check instead of a hang.
        for (int i = 0; i < maxFrames && t->isTapping(); ++i) {
            Frames(1);
            // Only a change to the first frame counts, since one sprite can stay up for several
            // updates and would otherwise be counted each time.
            if (image->sprite() != last && image->sprite() == kFrames.front()) ++rounds;
            last = image->sprite();
        }
        realSeconds = Time::realtimeSinceStartup() - start;
        return rounds;
    }
};

// The helper never hands over the group, the canvas or the image, so the matching pointers show
// that the tutorial found them itself.
TEST_F(FingerTutorialTest, CreationFindsItsPartsAndHidesTheFinger) {
    FingerTutorial* t = Make();
    EXPECT_EQ(FingerTutorial::Instance(), t);
    EXPECT_EQ(t->fadeGroup(), group);
    EXPECT_EQ(t->enclosingCanvas(), canvas->GetComponent<Canvas>());
    EXPECT_EQ(t->fingerImage.Get(), image) << "taken from the finger when not set";
    EXPECT_FALSE(finger->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(t->framesPerSecond, 30.f);
    EXPECT_FLOAT_EQ(t->fadeDuration, 0.4f);
}

// A tutorial registers only if none is registered when it is created. The second therefore does
// not inherit the place when the first goes, while the third, created after that, gets it.
TEST_F(FingerTutorialTest, TheFirstTutorialWinsAndTheInstanceNeverReachesADestroyedOne) {
    FingerTutorial* first = Make();
    GameObject* firstCanvas = canvas;
    FingerTutorial* second = Make();
    EXPECT_EQ(FingerTutorial::Instance(), first);
    Destroy(firstCanvas);
    EXPECT_EQ(FingerTutorial::Instance(), nullptr);
    Frames(1);
    EXPECT_EQ(FingerTutorial::Instance(), nullptr) << "the second was created while the first lived";
    FingerTutorial* third = Make();
    EXPECT_EQ(FingerTutorial::Instance(), third);
    EXPECT_NE(second, third);
}

TEST_F(FingerTutorialTest, TappingWithoutFingerImageOrFramesWarnsAndDoesNothing) {
    struct Case {
        const char* what;
        bool finger, image, frames;
    };
    const Case cases[] = {{"no finger", false, true, true}, {"no image", true, false, true}, {"no frames", true, true, false}};
    for (const Case& c : cases) {
        // Starts each case in an empty world, so nothing of the previous case's tutorial remains.
        World::Reset();
        FingerTutorial* t = Make(true, c.image, c.frames ? kFrames : std::vector<std::string>{});
        // The helper always creates a finger, so its absence is made by clearing the reference.
        // The fixture still points to the object, which lets the last check see that it stayed
        // hidden.
        if (!c.finger) t->finger = nullptr;
        LogCapture log;
        t->Tap(3, {200.f, 200.f, 0.f});
        EXPECT_EQ(log.Count(LogLevel::Warning, "FingerTutorial: finger, image or tap frames not set"), 1) << c.what;
        EXPECT_FALSE(t->isTapping()) << c.what;
        EXPECT_FALSE(finger->gameObject().activeSelf()) << c.what;
    }
}

TEST_F(FingerTutorialTest, ThreeRoundsOnRealTimeThenAnUnscaledFadeEvenWhilePaused) {
    FingerTutorial* t = Make();
    // Scaled time stands still from here, so the rounds and the fade can advance only on real
    // time.
    Time::SetTimeScale(0.f);
    t->Tap(3, {300.f, 150.f, 7.f});
    EXPECT_TRUE(finger->gameObject().activeSelf());
    EXPECT_EQ(finger->transform().position(), Vec2(300.f, 150.f));
    EXPECT_EQ(image->sprite(), kFrames[0]) << "the first frame shows at once";
    EXPECT_FLOAT_EQ(group->alpha, 1.f);

    float seconds = 0.f;
    const int rounds = RoundsUntilDone(t, seconds);
    EXPECT_EQ(rounds, 3);
    // 3 rounds x 4 frames at 30 per second of real time, give or take a frame of the loop.
    EXPECT_NEAR(seconds, 0.4f, 1.5f / 60.f);
    EXPECT_FALSE(t->isTapping());
    EXPECT_TRUE(finger->gameObject().activeSelf()) << "still fading";

    // Halfway through the 0.4 s fade. The wide bounds prove that it is under way without fixing
    // the shape of its curve.
    Loop::RunSeconds(0.2f);
    EXPECT_GT(group->alpha, 0.05f);
    EXPECT_LT(group->alpha, 0.95f);
    EXPECT_TRUE(finger->gameObject().activeSelf());
    Loop::RunSeconds(0.22f);
    EXPECT_FLOAT_EQ(group->alpha, 0.f);
    EXPECT_FALSE(finger->gameObject().activeSelf()) << "hidden when the 0.4 s fade ends";
}

TEST_F(FingerTutorialTest, AnEndlessTapRunsUntilStoppedOrReplaced) {
    FingerTutorial* t = Make();
    t->Tap(-1, {100.f, 100.f, 0.f});
    float seconds = 0.f;
    const int rounds = RoundsUntilDone(t, seconds, 180);
    EXPECT_TRUE(t->isTapping()) << "still tapping after " << seconds << " s";
    // At 60 updates a second, 180 updates are 3 s, or about 22 rounds of 0.133 s; 20 leaves some
    // slack.
    EXPECT_GE(rounds, 20);

    // A new tap takes over: the endless one is gone and two rounds end it.
    t->Tap(2, {900.f, 100.f, 0.f});
    EXPECT_EQ(finger->transform().position(), Vec2(900.f, 100.f));
    EXPECT_EQ(RoundsUntilDone(t, seconds), 2);
    EXPECT_FALSE(t->isTapping());
    const std::string last = image->sprite();
    // About nine frame steps. Nine steps round a cycle of four end one frame further on, so a
    // surviving endless tap would leave a different sprite.
    Loop::RunSeconds(0.3f);
    EXPECT_EQ(image->sprite(), last) << "nothing is left tapping behind the replaced tap";

    t->Tap(-1, {100.f, 100.f, 0.f});
    Loop::RunSeconds(1.f);
    ASSERT_TRUE(t->isTapping());
    t->StopTap();
    EXPECT_FALSE(t->isTapping());
    const std::string frozen = image->sprite();
    // Six steps would end two frames further on, so an unchanged sprite means the routine stopped.
    // The fade started by the stop is half done by now.
    Loop::RunSeconds(0.2f);
    EXPECT_EQ(image->sprite(), frozen) << "no frames after the stop";
    EXPECT_LT(group->alpha, 1.f);
    Loop::RunSeconds(0.22f);
    EXPECT_FALSE(finger->gameObject().activeSelf());
}

TEST_F(FingerTutorialTest, ANewTapDuringTheFadeShowsTheFingerFully) {
    FingerTutorial* t = Make();
    t->Tap(1, {100.f, 100.f, 0.f});
    float seconds = 0.f;
    RoundsUntilDone(t, seconds);
    Loop::RunSeconds(0.2f);
    // Makes sure a fade is really in progress; otherwise the checks after the next tap would prove
    // nothing.
    ASSERT_LT(group->alpha, 0.95f);
    t->Tap(1, {150.f, 100.f, 0.f});
    EXPECT_FLOAT_EQ(group->alpha, 1.f);
    // Shorter than the new tap's single round of 0.133 s, so its own fade is not due yet and any
    // drop in alpha could come only from the old one.
    Loop::RunSeconds(0.1f);
    EXPECT_FLOAT_EQ(group->alpha, 1.f) << "the old fade was stopped";
    EXPECT_TRUE(finger->gameObject().activeSelf());
}

TEST_F(FingerTutorialTest, CancelFadesOutAndWithoutAGroupTheFingerHidesAtOnce) {
    FingerTutorial* t = Make();
    t->Tap(-1, {100.f, 100.f, 0.f});
    Frames(3);
    t->CancelTutorial();
    Loop::RunSeconds(0.42f);
    EXPECT_FLOAT_EQ(group->alpha, 0.f);
    EXPECT_FALSE(finger->gameObject().activeSelf());

    World::Reset();
    FingerTutorial* bare = Make(false);
    ASSERT_EQ(bare->fadeGroup(), nullptr);
    bare->Tap(-1, {100.f, 100.f, 0.f});
    ASSERT_TRUE(finger->gameObject().activeSelf());
    // With no group there is nothing to fade, so the finger must be hidden by the time the call
    // returns.
    bare->StopTap();
    EXPECT_FALSE(finger->gameObject().activeSelf());
}

TEST_F(FingerTutorialTest, PlayTapTapsThreeTimesOnTheTestPoint) {
    FingerTutorial* t = Make();
    RectTransform* target = Box("Target", &canvas->transform(), {0.f, 0.f}, {420.f, 80.f}, {60.f, 60.f});
    // PlayTap takes no arguments: the place comes from this field and the three rounds from the
    // method itself.
    t->testClickPos = &target->transform();
    t->PlayTap();
    EXPECT_EQ(finger->transform().position(), target->transform().position());
    float seconds = 0.f;
    EXPECT_EQ(RoundsUntilDone(t, seconds), 3);
}

TEST_F(FingerTutorialTest, OrientationByScreenQuarterWithTheMiddleCountedLeftAndLower) {
    struct Case {
        Vec2 point;
        Vec2 scale;
        float rotation;
    };
    // The middle of a 1280 by 592 screen is (640, 296). Only values beyond it count as right or
    // upper: x 640 is left and 641 right, y 296 is lower and 297 upper. The upper half flips y,
    // reverses the horizontal mirroring and tilts by 40 degrees, positive on the left and negative
    // on the right.
    const Case cases[] = {
        {{100.f, 100.f}, {1.f, 1.f}, 0.f},      // lower left: as drawn
        {{1000.f, 100.f}, {-1.f, 1.f}, 0.f},    // lower right: mirrored
        {{100.f, 500.f}, {-1.f, -1.f}, 40.f},   // upper left
        {{1000.f, 500.f}, {1.f, -1.f}, -40.f},  // upper right
        {{640.f, 296.f}, {1.f, 1.f}, 0.f},      // the exact middle: left and lower
        {{640.f, 500.f}, {-1.f, -1.f}, 40.f},   // middle column: left
        {{641.f, 296.f}, {-1.f, 1.f}, 0.f},     // middle row: lower
        {{100.f, 297.f}, {-1.f, -1.f}, 40.f},
    };
    for (const Case& c : cases) {
        FingerTutorial::Orientation o = FingerTutorial::OrientationAt(c.point, 1280.f, 592.f);
        EXPECT_EQ(o.scale, c.scale) << c.point.x << "," << c.point.y;
        EXPECT_FLOAT_EQ(o.rotation, c.rotation) << c.point.x << "," << c.point.y;
    }

    // Tap applies it to the finger.
    FingerTutorial* t = Make();
    t->Tap(1, {1000.f, 500.f, 0.f});
    EXPECT_EQ(finger->transform().localScale(), Vec2(1.f, -1.f));
    EXPECT_FLOAT_EQ(finger->transform().localRotation(), -40.f);
    // The second tap must replace the scale and rotation of the first, not build on them.
    t->Tap(1, {100.f, 100.f, 0.f});
    EXPECT_EQ(finger->transform().localScale(), Vec2(1.f, 1.f));
    EXPECT_FLOAT_EQ(finger->transform().localRotation(), 0.f);
}

TEST_F(FingerTutorialTest, OnAWorldSpaceCanvasTheQuarterIsTakenThroughItsCamera) {
    GameObject* camObject = CreateGameObject("Main Camera");
    camObject->tag = "MainCamera";
    auto* cam = camObject->AddComponent<Camera>();
    cam->orthographicSize = 7.f;
    FingerTutorial* t = Make();
    Canvas* c = canvas->GetComponent<Canvas>();
    // Changed after the tutorial became active, so the tap has to go by the canvas as it is when
    // tapped.
    c->renderMode = CanvasRenderMode::WorldSpace;
    c->worldCamera = cam;
    canvas->transform().SetLocalScale({0.01f, 0.01f});
    // (3, 2) in world units is right of and above the camera: the upper right of the screen,
    // though as pixels it would be the lower left.
    t->Tap(1, {3.f, 2.f, 0.f});
    EXPECT_EQ(finger->transform().position(), Vec2(3.f, 2.f));
    EXPECT_EQ(finger->transform().localScale(), Vec2(1.f, -1.f));
    EXPECT_FLOAT_EQ(finger->transform().localRotation(), -40.f);
}

TEST_F(FingerTutorialTest, TheTemplateIsReadyToTap) {
    RegisterGameTypes();
    // Opened before the template is loaded, so warnings from loading, creation and tapping all
    // reach the zero counts at the end.
    LogCapture log;
    const Template* tmpl = Assets::GetTemplate("ui/finger_tutorial");
    ASSERT_NE(tmpl, nullptr);
    GameObject* root = Assets::Instantiate(*tmpl);
    ASSERT_NE(root, nullptr);
    auto* t = root->GetComponent<FingerTutorial>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(FingerTutorial::Instance(), t);
    ASSERT_NE(t->fadeGroup(), nullptr);
    EXPECT_FALSE(t->fadeGroup()->blocksRaycasts) << "the finger never catches the player's taps";
    EXPECT_EQ(t->enclosingCanvas(), root->GetComponent<Canvas>());
    ASSERT_TRUE(t->finger);
    ASSERT_TRUE(t->fingerImage);
    EXPECT_FALSE(t->fingerImage->raycastTarget);
    EXPECT_FALSE(t->finger->gameObject().activeSelf());
    ASSERT_GE(t->tapFrames.size(), 6u);
    for (const std::string& f : t->tapFrames) EXPECT_NE(Graphics::Sprites().Find(f), nullptr) << f;
    t->Tap(1, {320.f, 140.f, 0.f});
    EXPECT_TRUE(t->isTapping());
    Frames(4);
    const UiDraw* d = FindDraw("Finger");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->sprite, Graphics::Sprites().Find(t->fingerImage->sprite()));
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

class FingerTest : public UiTest {};

TEST_F(FingerTest, FollowsThePointerAndPressesDownWithIt) {
    GameObject* canvas = PixelCanvas();
    RectTransform* hand = Box("Hand", &canvas->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {100.f, 100.f});
    RectTransform* img = Box("Image", &hand->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {100.f, 100.f});
    // Inactive until the image is assigned, as with the tutorial canvas.
    hand->gameObject().SetActive(false);
    auto* f = hand->gameObject().AddComponent<Finger>();
    f->fingerImage = &img->transform();
    hand->gameObject().SetActive(true);

    Pointer::ScriptMove({300.f, 200.f});
    Frames(1);
    EXPECT_EQ(hand->transform().position(), Vec2(300.f, 200.f));

    Pointer::ScriptDown({320.f, 210.f});
    Frames(1);
    EXPECT_EQ(hand->transform().position(), Vec2(320.f, 210.f));
    // Time enough for the press to finish at three quarters of the size and a 45 degree turn. Only
    // the image inside changes; the hand itself carries the position.
    Loop::RunSeconds(0.12f);
    EXPECT_NEAR(img->transform().localScale().x, 0.75f, 1e-4f);
    EXPECT_NEAR(img->transform().localScale().y, 0.75f, 1e-4f);
    EXPECT_NEAR(img->transform().localRotation(), 45.f, 1e-3f);

    Pointer::ScriptUp();
    Frames(1);
    Loop::RunSeconds(0.1f);
    EXPECT_NEAR(img->transform().localRotation(), 0.f, 1e-3f) << "the turn back takes 0.1 s";
    EXPECT_LT(img->transform().localScale().x, 1.f) << "the scale back takes 0.2 s";
    // Together with the 0.1 s before, this makes 0.22 s, just past the 0.2 s scale back.
    Loop::RunSeconds(0.12f);
    EXPECT_NEAR(img->transform().localScale().x, 1.f, 1e-4f);
    EXPECT_NEAR(img->transform().localScale().y, 1.f, 1e-4f);
}
