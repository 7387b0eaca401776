/*
 * Checks that an orthographic camera keeps one horizontal half-width whatever the screen's shape.
 * SizeForAspect is tested first as plain arithmetic; then the component runs against a headless
 * renderer whose screen size changes between frames. It takes the Camera on its own object,
 * applies the size as soon as it is enabled and sets it again during each frame tested.
 */
#include "characters/world/fixed_horizontal_fov.h"

#include "engine_fixture.h"
#include "game/game.h"
#include "platform/render.h"

namespace {
class FixedHorizontalFOVTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
    }
    void TearDown() override {
        // Each test starts Graphics itself, with its own screen size; the shutdown is shared here.
        Graphics::Shutdown();
        EngineTest::TearDown();
    }
};
}  // namespace

// The half-width is size times aspect, 7 * 2.1641026 = 15.148718, so the size is that divided by
// the new aspect: 2.5 gives 6.0594873 and 1 gives 15.148718.
TEST(FixedHorizontalFOVSize, KeepsTheReferenceHalfWidthAtEveryAspect) {
    struct Case {
        float aspect;
        float want;
    };
    for (const Case c : {Case{2.1641026f, 7.f}, Case{2.5f, 6.0594873f}, Case{4.f / 3.f, 11.361539f},
                         Case{1.f, 15.148718f}, Case{0.75f, 20.198291f}}) {
        EXPECT_NEAR(FixedHorizontalFOV::SizeForAspect(7.f, 2.1641026f, c.aspect), c.want, 1e-3f) << c.aspect;
        EXPECT_NEAR(FixedHorizontalFOV::SizeForAspect(7.f, 2.1641026f, c.aspect) * c.aspect, 7.f * 2.1641026f, 1e-3f);
    }
    // An aspect of zero or less has no usable size, and a negative result says so.
    EXPECT_LT(FixedHorizontalFOV::SizeForAspect(7.f, 2.1641026f, 0.f), 0.f);
    EXPECT_LT(FixedHorizontalFOV::SizeForAspect(7.f, 2.1641026f, -1.f), 0.f);
}

TEST_F(FixedHorizontalFOVTest, SetsTheCameraForTheScreenAndFollowsItsChanges) {
    Graphics::Init(MakeHeadlessRenderer(800, 600));
    GameObject* go = CreateGameObject("Main Camera");
    auto* cam = go->AddComponent<Camera>();
    // Added after the camera, because the lookup is checked at once, before any frame runs.
    auto* fov = go->AddComponent<FixedHorizontalFOV>();
    EXPECT_EQ(fov->targetCamera.Get(), cam) << "found on its own object";
    EXPECT_NEAR(cam->orthographicSize, 11.361539f, 1e-3f) << "applied when enabled";
    EXPECT_NEAR(fov->lastAppliedAspect(), 800.f / 600.f, 1e-6f);

    struct Case {
        int w, h;
        float want;
    };
    for (const Case c : {Case{1280, 592, 7.0062823f}, Case{1024, 1024, 15.148718f}, Case{600, 800, 20.198291f},
                         Case{1400, 560, 6.0594873f}}) {
        Graphics::Backend()->SetScreenSize(c.w, c.h);
        Frames(1);
        EXPECT_NEAR(cam->orthographicSize, c.want, 1e-3f) << c.w << "x" << c.h;
        EXPECT_NEAR(fov->lastAppliedOrthographicSize(), c.want, 1e-3f);
    }
    // A size set elsewhere is put back after the frame's updates.
    cam->orthographicSize = 3.f;
    Frames(1);
    EXPECT_NEAR(cam->orthographicSize, 6.0594873f, 1e-3f);
}

TEST_F(FixedHorizontalFOVTest, DoesNothingWithoutACameraOrWhenDisabled) {
    Graphics::Init(MakeHeadlessRenderer(600, 800));
    GameObject* lone = CreateGameObject("No Camera");
    lone->AddComponent<FixedHorizontalFOV>();
    Frames(1);  // no camera: nothing to do, nothing breaks

    GameObject* go = CreateGameObject("Main Camera");
    auto* cam = go->AddComponent<Camera>();
    // Inactive so that the component can be disabled before it ever gets to apply a size.
    go->SetActive(false);
    auto* fov = go->AddComponent<FixedHorizontalFOV>();
    fov->SetEnabled(false);
    go->SetActive(true);
    Frames(2);
    EXPECT_FLOAT_EQ(cam->orthographicSize, 7.f);
    fov->SetEnabled(true);
    EXPECT_NEAR(cam->orthographicSize, 20.198291f, 1e-3f);
}
