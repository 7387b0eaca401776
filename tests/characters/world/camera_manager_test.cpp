/*
 * Checks where CameraManager puts the view: a smoothed follow point on the player's lower torso,
 * plus look-ahead, pointer or stick parallax, and shake. The fixture fixes the screen size, the
 * random seed and the input state, and a test then makes the camera and the player and runs
 * frames. Lead, the view minus the follow point, separates the shifts from the smoothing. The
 * shifts grow with Zoom, the current camera size over the base size. Other tests cover a camera
 * without a target, a non-finite size and a tall screen.
 */
#include "characters/world/camera_manager.h"

#include "characters/body/character_fixture.h"
#include "characters/world/fixed_horizontal_fov.h"
#include "platform/base/random.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/time.h"
#include "weapons/input/player_info.h"

#include <cmath>

namespace {
class CameraManagerTest : public CharacterTest {
protected:
    GameObject* camObject = nullptr;
    Camera* cam = nullptr;
    CameraManager* manager = nullptr;
    Character* player = nullptr;

    void SetUp() override {
        CharacterTest::SetUp();
        // The parallax numbers rest on this size: its centre is (640, 296).
        Graphics::Init(MakeHeadlessRenderer(1280, 592));
        // Input state is global, so it is cleared before and after each test; a leftover device
        // would add parallax to the lead.
        PlayerInfo::currentDevice = InputDevice::None;
        PlayerInfo::mouseScreenPos = {};
        PlayerInfo::controllerInput = {};
        Random::Seed(7);
    }
    void TearDown() override {
        Time::SetTimeScale(1.f);
        PlayerInfo::currentDevice = InputDevice::None;
        PlayerInfo::mouseScreenPos = {};
        PlayerInfo::controllerInput = {};
        Graphics::Shutdown();
        CharacterTest::TearDown();
    }

    void MakeCamera(float size = 7.f) {
        camObject = CreateGameObject("Main Camera");
        camObject->tag = "MainCamera";
        // Inactive while it is put together, so the camera size is in place when the manager
        // starts and takes its base size from it.
        camObject->SetActive(false);
        cam = camObject->AddComponent<Camera>();
        cam->orthographicSize = size;
        manager = camObject->AddComponent<CameraManager>();
        camObject->SetActive(true);
    }
    void MakePlayer(Vec2 at = {0.f, 0.3f}) { player = Spawn("characters/player", at); }

    // The torso's own position, read afresh on every call, so it moves with the body.
    Vec2 Target() const { return player->LowerTorso.transform()->position(); }
    // How far the view sits from the smoothed follow point.
    Vec2 Lead() const { return camObject->transform().position() - manager->followPoint(); }
};
}  // namespace

TEST_F(CameraManagerTest, SnapsToThePlayerWhenItSpawnsThenLooksAheadTheWayItFaces) {
    MakeCamera();
    MakePlayer();
    // The camera already exists when the player spawns, and the spawn itself hands over the
    // target.
    ASSERT_EQ(manager->target(), player);
    // Placed at once, before any frame: the lower torso plus the offset.
    EXPECT_NEAR(camObject->transform().position().x, Target().x, 1e-4f);
    EXPECT_NEAR(camObject->transform().position().y, Target().y + 1.5f, 1e-4f);
    Frames(5);
    ASSERT_TRUE(player->IsFacingRight);
    EXPECT_NEAR(Lead().x, 2.f, 1e-4f);
    EXPECT_NEAR(Lead().y, 0.f, 1e-4f);
}

TEST_F(CameraManagerTest, TurningRoundSwapsTheLookAheadFourUnitsAtRateTwenty) {
    MakeCamera();
    MakePlayer();
    Frames(3);
    player->AimDirectionInput = {-1.f, 0.f};  // aiming behind turns the character round
    // Stops in the first frame the character has turned, while the side is still on its way; ten
    // frames bound the wait.
    for (int i = 0; i < 10 && player->IsFacingRight; ++i) Frames(1);
    ASSERT_FALSE(player->IsFacingRight);
    const float before = manager->smoothedSide();
    Frames(1);  // 1/60 s: the side moves a third of the way (20/60)
    // Starting from +1, one frame would give 1 - 2/3 = 1/3, and so a lead of 2/3.
    EXPECT_NEAR(manager->smoothedSide(), before + (-1.f - before) / 3.f, 1e-4f);
    EXPECT_NEAR(Lead().x, 2.f * manager->smoothedSide(), 1e-4f);
    // Each frame leaves two thirds of the gap, so after 60 frames practically nothing remains.
    Frames(60);
    EXPECT_NEAR(Lead().x, -2.f, 1e-3f) << "from +2 to -2: four units";
}

TEST_F(CameraManagerTest, DoublingTheCameraSizeDoublesLookAheadParallaxAndShake) {
    MakeCamera();
    MakePlayer();
    PlayerInfo::currentDevice = InputDevice::KeyboardMouse;
    PlayerInfo::mouseScreenPos = {1280.f, 592.f};  // the top-right corner: +3, +3
    Frames(2);
    // Look-ahead acts along x alone, so x carries both shifts and y the parallax only.
    EXPECT_NEAR(Lead().x, 2.f + 3.f, 1e-4f);
    EXPECT_NEAR(Lead().y, 3.f, 1e-4f);
    manager->ChangeCameraSize(14.f);
    EXPECT_FLOAT_EQ(cam->orthographicSize, 14.f);
    // The base size stays at 7, so the zoom is 14 / 7.
    EXPECT_FLOAT_EQ(manager->Zoom(), 2.f);
    Frames(1);
    // Every shift is multiplied by the zoom and keeps its share of the view: 5 units become 10.
    EXPECT_NEAR(Lead().x, 2.f * (2.f + 3.f), 1e-4f);
    EXPECT_NEAR(Lead().y, 2.f * 3.f, 1e-4f);

    PlayerInfo::currentDevice = InputDevice::None;
    float largest = 0.f;
    for (int i = 0; i < 20; ++i) {
        manager->Shake(0.1f, 0.2f);
        // One random offset may be short by chance, so the largest of 20 is kept. At zoom 2 the
        // bound is 0.1 x 2 = 0.2, and a value above 0.1 proves that the zoom was applied.
        largest = std::max(largest, manager->shakeOffset().XY().Magnitude());
        EXPECT_LE(manager->shakeOffset().XY().Magnitude(), 0.2f + 1e-5f);
    }
    EXPECT_GT(largest, 0.1f) << "the shake at double size reaches beyond the base magnitude";
}

TEST_F(CameraManagerTest, ShakeFadesOverItsDurationInRealTimeAndARestartBeginsAtFullStrength) {
    MakeCamera();
    MakePlayer();
    Frames(2);
    const float dt = 1.f / 60.f;
    manager->Shake(0.1f, 0.2f);
    ASSERT_TRUE(manager->isShaking());
    Time::SetTimeScale(0.f);  // slow motion or pause does not hold the shake
    float elapsed = 0.f;
    // The one-second cap ends the loop if the shake should never stop.
    while (manager->isShaking() && elapsed < 1.f) {
        // The bound falls in a straight line from 0.1 to 0: halfway, at 0.1 s, it is 0.05.
        EXPECT_LE(manager->shakeOffset().XY().Magnitude(), 0.1f * (1.f - elapsed / 0.2f) + 1e-5f) << elapsed;
        EXPECT_FLOAT_EQ(manager->shakeOffset().z, 0.f);
        Frames(1, dt);
        elapsed += dt;
    }
    // The end is noticed on a whole frame, hence a slack of two frames.
    EXPECT_NEAR(elapsed, 0.2f, 2.f * dt);
    EXPECT_EQ(manager->shakeOffset(), Vec3{});
    Time::SetTimeScale(1.f);

    // Late in a shake its bound is small; each restart starts again from the full magnitude.
    float largestAfterRestart = 0.f;
    for (int i = 0; i < 20; ++i) {
        manager->Shake(0.1f, 0.2f);
        Frames(9, dt);  // 0.15 s in: the old bound is 0.025
        manager->Shake(0.1f, 0.2f);
        largestAfterRestart = std::max(largestAfterRestart, manager->shakeOffset().XY().Magnitude());
    }
    // The old shake could reach 0.025 at most by then, so anything above 0.05 must come from the
    // restart.
    EXPECT_GT(largestAfterRestart, 0.05f);
}

TEST_F(CameraManagerTest, AShakeMovesTheViewAroundTheFollowPoint) {
    MakeCamera();
    MakePlayer();
    Frames(2);
    manager->Shake(0.5f, 10.f);
    Frames(1);
    const Vec3 shake = manager->shakeOffset();
    ASSERT_GT(shake.XY().Magnitude(), 0.f);
    // The offset is drawn before the late step, which adds it.
    EXPECT_NEAR(Lead().x, 2.f + shake.x, 1e-4f);
    // Nothing else shifts the view vertically here, so y is the shake alone.
    EXPECT_NEAR(Lead().y, shake.y, 1e-4f);
}

TEST_F(CameraManagerTest, ASceneWithoutACameraManagerSkipsShakes) {
    MakePlayer();
    LogCapture log;
    CameraManager::ShakeIfPresent(0.1f, 0.2f);
    // A plain null answer; the log check below makes sure that asking without a manager is no
    // error.
    EXPECT_EQ(CameraManager::TryInstance(), nullptr);
    Frames(2);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);

    // One destroyed with its scene no longer counts either.
    MakeCamera();
    ASSERT_EQ(CameraManager::TryInstance(), manager);
    Destroy(camObject);
    Frames(1);
    // The manager must stop being reported once destroyed, or the next shake would reach a dead
    // object.
    EXPECT_EQ(CameraManager::TryInstance(), nullptr);
    CameraManager::ShakeIfPresent(0.1f, 0.2f);
    Frames(1);
}

TEST_F(CameraManagerTest, MouseParallaxFollowsThePointerAndTheStickNeedsARealDeflection) {
    MakeCamera();
    struct MouseCase {
        Vec2 at;
        Vec2 want;
    };
    // The distance from the centre is taken as a share of half the screen, times 3: x = 960 gives
    // 320 / 640 = 0.5 and so 1.5, y = 148 gives -148 / 296 and so -1.5. A pointer outside the
    // window is held at 3.
    for (const MouseCase c : {MouseCase{{640.f, 296.f}, {0.f, 0.f}},
                              MouseCase{{0.f, 0.f}, {-3.f, -3.f}},
                              MouseCase{{1280.f, 592.f}, {3.f, 3.f}},
                              MouseCase{{960.f, 148.f}, {1.5f, -1.5f}},
                              MouseCase{{-500.f, 5000.f}, {-3.f, 3.f}}}) {
        PlayerInfo::mouseScreenPos = c.at;
        const Vec2 got = manager->MouseParallax(1.f);
        EXPECT_NEAR(got.x, c.want.x, 1e-4f) << c.at.x << "," << c.at.y;
        EXPECT_NEAR(got.y, c.want.y, 1e-4f) << c.at.x << "," << c.at.y;
    }
    struct StickCase {
        Vec2 stick;
        Vec2 want;
    };
    // A diagonal keeps the length of 1.5, which leaves about 1.06 on each axis.
    const float d = 1.5f / std::sqrt(2.f);
    // Only the stick's direction counts: 0.2 shifts as far as 1. A deflection of 0.005 is treated
    // as rest.
    for (const StickCase c : {StickCase{{0.005f, 0.f}, {0.f, 0.f}},
                              StickCase{{0.f, 0.f}, {0.f, 0.f}},
                              StickCase{{1.f, 0.f}, {1.5f, 0.f}},
                              StickCase{{0.2f, 0.f}, {1.5f, 0.f}},
                              StickCase{{-0.5f, -0.5f}, {-d, -d}}}) {
        PlayerInfo::controllerInput = c.stick;
        const Vec2 got = manager->GamepadParallax(1.f);
        EXPECT_NEAR(got.x, c.want.x, 1e-4f) << c.stick.x << "," << c.stick.y;
        EXPECT_NEAR(got.y, c.want.y, 1e-4f) << c.stick.x << "," << c.stick.y;
    }

    // The device decides which one applies; before any device there is none.
    PlayerInfo::mouseScreenPos = {0.f, 0.f};
    // Pointer and stick pull opposite ways, so the sign of x tells which one was read.
    PlayerInfo::controllerInput = {1.f, 0.f};
    PlayerInfo::currentDevice = InputDevice::Gamepad;
    EXPECT_NEAR(manager->Parallax().x, 1.5f, 1e-4f);
    PlayerInfo::currentDevice = InputDevice::KeyboardMouse;
    EXPECT_NEAR(manager->Parallax().x, -3.f, 1e-4f);
    // Touch shares the pointer path.
    PlayerInfo::currentDevice = InputDevice::Touch;
    EXPECT_NEAR(manager->Parallax().x, -3.f, 1e-4f);
    PlayerInfo::currentDevice = InputDevice::None;
    EXPECT_EQ(manager->Parallax(), Vec2{});
}

TEST_F(CameraManagerTest, FollowLagsOnGameTimeAndStopsWithoutATarget) {
    MakeCamera();
    MakePlayer();
    Frames(2);
    const Vec2 before = manager->followPoint();
    // Moving the followed point: the follow closes in on it but lags behind.
    player->transform().SetPosition(player->transform().position() + Vec2{10.f, 0.f});
    Frames(1);
    // Measured against where the torso is now; one frame must leave more than one of the 10 units
    // to go.
    const float toGo = Target().x - manager->followPoint().x;
    EXPECT_GT(manager->followPoint().x, before.x);
    EXPECT_GT(toGo, 1.f);
    Time::SetTimeScale(0.f);
    const Vec2 held = manager->followPoint();
    // At time scale 0 no game time passes, so frames still run but the remaining distance must not
    // shrink.
    Frames(10);
    EXPECT_NEAR(manager->followPoint().x, held.x, 1e-4f) << "the follow runs on game time";
    Time::SetTimeScale(1.f);

    manager->ClearTarget(player);
    const Vec2 at = camObject->transform().position();
    // The camera was still catching up when the target was cleared, so any further following would
    // show as movement.
    Frames(10);
    EXPECT_EQ(camObject->transform().position(), at) << "without a target the camera stays put";
}

TEST_F(CameraManagerTest, ANonFiniteViewIsNeverApplied) {
    MakeCamera();
    MakePlayer();
    Frames(2);
    const Vec2 at = camObject->transform().position();
    // A NaN size makes the zoom NaN, and with it every shift. Once written to the transform it
    // would spoil the position.
    manager->ChangeCameraSize(std::nanf(""));
    Frames(2);
    const Vec2 now = camObject->transform().position();
    EXPECT_TRUE(std::isfinite(now.x) && std::isfinite(now.y));
    // The tolerance leaves room for the view to settle a little.
    EXPECT_NEAR(now.x, at.x, 0.5f);
}

TEST_F(CameraManagerTest, TheBaseSizeIsNeverBelowItsFloor) {
    // With a base size of 0 the zoom would be 0 / 0; the floor keeps the division finite.
    MakeCamera(0.f);
    EXPECT_FLOAT_EQ(manager->baseOrthoSize(), CameraManager::kMinBaseOrthoSize);
    EXPECT_TRUE(std::isfinite(manager->Zoom()));
}

TEST_F(CameraManagerTest, OnATallScreenTheShiftsStayWithinTheViewSoThePlayerIsSeen) {
    // SetUp has already started a wide renderer, so it is replaced before the camera is made.
    Graphics::Shutdown();
    Graphics::Init(MakeHeadlessRenderer(600, 800));
    MakeCamera();
    auto* fov = camObject->AddComponent<FixedHorizontalFOV>();
    ASSERT_NE(fov, nullptr);
    MakePlayer();
    PlayerInfo::currentDevice = InputDevice::KeyboardMouse;
    PlayerInfo::mouseScreenPos = {600.f, 0.f};  // pulls the view right and down
    // Gives the width component and the shifts time to settle before the view is measured.
    Frames(30);
    const float halfHeight = cam->orthographicSize;
    const float halfWidth = halfHeight * 600.f / 800.f;
    // About 15.15 units wide on each side, so the half-height is about 20.2 and the zoom 20.2 / 7
    // = 2.886.
    EXPECT_NEAR(halfWidth, 7.f * 2.1641026f, 1e-2f);
    // Unbounded: 2 x 2.886 + 3 x 2.886 = 14.4 of a 15.15 half-width.
    EXPECT_NEAR(Lead().x, 0.6f * halfWidth, 1e-3f);
    const Vec2 view = camObject->transform().position();
    // The shifts may use 0.6 of the half-width, about 9.1 units; the remaining tenth allows for
    // the follow point not sitting exactly on the torso.
    EXPECT_LT(std::fabs(Target().x - view.x), 0.7f * halfWidth);
    EXPECT_LT(std::fabs(Target().y - view.y), 0.7f * halfHeight);
}
