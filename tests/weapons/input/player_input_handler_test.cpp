// The player's input router in the shipped test level: look sources, device tracking, the pause
// lock, slow motion and the on-screen stick's finger.
#include "weapons/input/player_input_handler.h"

#include "characters/body/character.h"
#include "characters/body/character_movement.h"
#include "characters/body/torso_height_controller.h"
#include "game/game.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "presentation/menus/vrelk_settings.h"
#include "temp_dir.h"
#include "weapons/guns/weapon_manager.h"
#include "weapons/input/mobile_controls.h"
#include "weapons/input/player_info.h"
#include "weapons/input/world_input_manager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Length of one simulated frame in seconds, which makes 50 frames a second. The tests that count
// frames depend on it: ten frames are 0.2 s.
constexpr float kDt = 0.02f;

// Remembers the phases the router hands to the held weapon.
class RecordingWeapon final : public Weapon {
public:
    // Starts are stored as Performed and stops as Canceled in one list, so a test can check their
    // order as well as their number.
    std::vector<Input::ActionPhase> attacks;
    int reloads = 0;
    void StartAttack() override { attacks.push_back(Input::ActionPhase::Performed); }
    void StopAttack() override { attacks.push_back(Input::ActionPhase::Canceled); }
    void Reload() override { ++reloads; }
};

// PlayerInfo is static and outlives a game, so a device or aim left by one test would be seen by
// the next. With the device at None and its id at -1, the first input of a test counts as a change
// of device.
void ResetPlayerInfo() {
    PlayerInfo::aimMode = AimMode::WorldPoint;
    PlayerInfo::currentDevice = InputDevice::None;
    PlayerInfo::currentDeviceId = -1;
    PlayerInfo::mouseScreenPos = {};
    PlayerInfo::mousePos = {};
    PlayerInfo::controllerInput = {};
    PlayerInfo::controllerDirection = 0.f;
}

class PlayerInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Input::Reset();
        // Input, player info and settings are put back before StartGame, so the level loads and
        // runs its first frames from known values.
        ResetPlayerInfo();
        Vrelk::Settings::RestoreDefaults();
        GameOptions o;
        o.headless = true;
        o.dataDir = dir.path().string();
        o.scene = "TestLevel";
        std::string error;
        ASSERT_TRUE(StartGame(o, error)) << error;
        player = PlayerManager::Player();
        ASSERT_NE(player, nullptr);
        handler = player->GetComponent<PlayerInputHandler>();
        ASSERT_NE(handler, nullptr) << "the test level's player carries the router";
        // The three events are static, so they can be subscribed without the handler. The counters
        // start before the settling run, and the tests expect exact totals, so that run must raise
        // no device event.
        keyboardUses = PlayerInputHandler::OnKeyboardUsed.Subscribe([this] { ++keyboard; });
        gamepadUses = PlayerInputHandler::OnGamepadUsed.Subscribe([this] { ++gamepad; });
        touchUses = PlayerInputHandler::OnTouchUsed.Subscribe([this] { ++touch; });
        Run(1.f);  // settle on the ground
    }
    // The subscriptions capture this fixture, so they are dropped before the game stops and well
    // before the fixture is destroyed. The data directory is unset while dir, a member, still
    // exists. Input is reset because some tests end with a key, button or finger still down.
    void TearDown() override {
        keyboardUses.Reset();
        gamepadUses.Reset();
        touchUses.Reset();
        StopGame();
        Files::SetDataDir({});
        Vrelk::Settings::RestoreDefaults();
        Input::Reset();
        ResetPlayerInfo();
    }
    static void Run(float seconds) { Loop::RunSeconds(seconds, kDt); }
    static void Frame() { Loop::RunFrame(kDt); }
    // Press and release each get a frame of their own, so the game sees the key down for a full
    // frame before it goes up.
    static void Tap(Input::Key k) {
        Input::ScriptKey(k, true);
        Frame();
        Input::ScriptKey(k, false);
        Frame();
    }
    // Puts the weapon straight into the manager's slot instead of calling EquipWeapon, so a test
    // needs no pick-up and can read the calls the router passes on.
    RecordingWeapon* GiveWeapon() {
        GameObject* go = CreateGameObject("Recording Weapon");
        auto* w = go->AddComponent<RecordingWeapon>();
        player->WeaponManager->Weapon = w;
        return w;
    }

    TempDir dir{"ragwalk-input"};
    Character* player = nullptr;
    PlayerInputHandler* handler = nullptr;
    int keyboard = 0, gamepad = 0, touch = 0;
    Subscription keyboardUses, gamepadUses, touchUses;
};

TEST_F(PlayerInputTest, TheStickLooksThroughADeadZoneRescaledToTheFullRange) {
    struct Case {
        float length;
        float expected;
    };
    // The expected values fit a dead zone of 0.1 rescaled by (length - 0.1) / 0.9. A length of
    // 0.55 gives 0.45 / 0.9 = 0.5, a full push stays at 1, and 0.1 itself, like anything shorter,
    // gives 0.
    for (const Case c : {Case{0.05f, 0.f}, Case{1.f, 1.f}, Case{0.55f, 0.5f}, Case{0.1f, 0.f}}) {
        // This vector has length 1, so multiplying it by c.length gives a stick position of
        // exactly that length.
        const Vec2 dir = Vec2{0.6f, 0.8f};
        Input::ScriptStick(Input::PadStick::Right, dir * c.length);
        Frame();
        EXPECT_NEAR(handler->rawStickInput.Magnitude(), c.expected, 1e-5f) << "stick length " << c.length;
        // A zero vector has no direction to compare, so the cases inside the dead zone skip this
        // check.
        if (c.expected > 0.f) {
            EXPECT_NEAR(handler->rawStickInput.Normalized().x, 0.6f, 1e-5f) << "direction kept";
        }
        EXPECT_EQ(PlayerInfo::aimMode, AimMode::Direction);
        // The stick returns to the centre between cases so that each one starts from rest.
        Input::ScriptStick(Input::PadStick::Right, {});
        Frame();
    }
}

TEST_F(PlayerInputTest, TheStickAimIsSmoothedIntoTheCharactersAim) {
    Input::ScriptStick(Input::PadStick::Right, {0.f, 1.f});
    Frame();
    // One frame after a full push the smoothed value must lie strictly between 0 and 1. After a
    // further second, 50 frames, it has to be within 0.001 of the target. Straight up corresponds
    // to 90 degrees.
    const float first = PlayerInfo::controllerInput.y;
    EXPECT_GT(first, 0.f);
    EXPECT_LT(first, 1.f) << "smoothed, not snapped";
    Run(1.f);
    EXPECT_NEAR(PlayerInfo::controllerInput.y, 1.f, 1e-3f);
    EXPECT_NEAR(PlayerInfo::controllerDirection, 90.f, 0.1f);
    // The smoothed values must also arrive on the character itself, not just in the static
    // PlayerInfo.
    EXPECT_EQ(player->AimMode, AimMode::Direction);
    EXPECT_NEAR(player->AimDirection, 90.f, 0.1f);
    EXPECT_NEAR(player->AimDirectionInput.y, 1.f, 1e-3f);
}

TEST_F(PlayerInputTest, AGamepadRightAfterATouchDoesNotTakeOverTheDevice) {
    Input::ScriptTouchDown(1, {900.f, 400.f});
    Frame();
    Frame();
    EXPECT_EQ(touch, 1);
    EXPECT_EQ(PlayerInfo::currentDevice, InputDevice::Touch);
    Input::ScriptTouchUp(1);
    Frame();
    // The frame that sees the finger lifted, these eight and the one with the button press make
    // ten frames, or 0.2 s.
    for (int i = 0; i < 8; ++i) Frame();  // 0.2 s after the last frame with the finger down
    Input::ScriptPadButton(Input::PadButton::North, true);
    Frame();
    EXPECT_EQ(gamepad, 0) << "inside the grace window";
    EXPECT_EQ(PlayerInfo::currentDevice, InputDevice::Touch);
    Input::ScriptPadButton(Input::PadButton::North, false);
    // Five more frames and the one with the second press bring the total to 16, or 0.32 s. The
    // grace window therefore ends somewhere between the two presses.
    for (int i = 0; i < 5; ++i) Frame();  // 0.32 s
    Input::ScriptPadButton(Input::PadButton::North, true);
    Frame();
    EXPECT_EQ(gamepad, 1);
    EXPECT_EQ(PlayerInfo::currentDevice, InputDevice::Gamepad);
}

TEST_F(PlayerInputTest, TheMouseCountsAsTheKeyboard) {
    Tap(Input::Key::E);
    EXPECT_EQ(keyboard, 1);
    EXPECT_EQ(PlayerInfo::currentDevice, InputDevice::KeyboardMouse);
    Input::ScriptMouseButton(PointerButton::Left, true, {300.f, 300.f});
    Frame();
    Input::ScriptMouseButton(PointerButton::Left, false, {300.f, 300.f});
    Input::ScriptMouseMove({320.f, 300.f});
    Frame();
    EXPECT_EQ(keyboard, 1) << "a click after the keyboard changes nothing";
    // The id stays the keyboard's after the click and the move, so code comparing ids must not
    // expect to find the mouse's own here.
    EXPECT_EQ(PlayerInfo::currentDeviceId, Input::keyboard()->id());
}

TEST_F(PlayerInputTest, MousePositionsOffTheScreenAreIgnored) {
    Input::ScriptMouseMove({640.f, 300.f});
    Frame();
    EXPECT_EQ(PlayerInfo::mouseScreenPos, (Vec2{640.f, 300.f}));
    // One point beyond each edge: left, bottom, right and top. The screen is 1280 by 592 here, so
    // 1281 and 593 are just one past the limit, while the limits themselves are accepted further
    // down.
    for (Vec2 off : {Vec2{-3.f, 300.f}, Vec2{640.f, -1.f}, Vec2{1281.f, 300.f}, Vec2{640.f, 593.f}}) {
        Input::ScriptMouseMove(off);
        Frame();
        // A rejected position leaves the last good one in place; it is not clamped to the nearest
        // edge, which would give 0, 300 for the first point.
        EXPECT_EQ(PlayerInfo::mouseScreenPos, (Vec2{640.f, 300.f})) << off.x << ", " << off.y;
    }
    Input::ScriptMouseMove({1280.f, 592.f});
    Frame();
    EXPECT_EQ(PlayerInfo::mouseScreenPos, (Vec2{1280.f, 592.f})) << "the far corner is on the screen";
}

TEST_F(PlayerInputTest, UnderThePauseLockOnlyDeviceTrackingActs) {
    GiveWeapon();
    RecordingWeapon* w = static_cast<RecordingWeapon*>(player->WeaponManager->Weapon.Get());
    // The lock is set before anything is pressed, so none of the presses below may reach movement,
    // weapon or aim.
    Vrelk::Settings::LockActions = true;
    const float y = player->LowerTorso.transform()->position().y;
    Input::ScriptKey(Input::Key::Space, true);
    Input::ScriptKey(Input::Key::D, true);
    Input::ScriptKey(Input::Key::R, true);
    Input::ScriptMouseButton(PointerButton::Left, true, {100.f, 100.f});
    Run(0.5f);
    EXPECT_EQ(player->Movement->moveInput.x, 0.f) << "no walking";
    EXPECT_FALSE(player->Movement->isChargingJump());
    EXPECT_NEAR(player->LowerTorso.transform()->position().y, y, 0.05f) << "no jump";
    EXPECT_EQ(w->reloads, 0);
    EXPECT_TRUE(w->attacks.empty());
    EXPECT_NE(PlayerInfo::mouseScreenPos, (Vec2{100.f, 100.f})) << "no look";
    // Three keys and a mouse button went down, yet the event fires once, because it reports a
    // change of device and not each press.
    EXPECT_EQ(keyboard, 1) << "device tracking still runs";
    EXPECT_EQ(PlayerInfo::currentDevice, InputDevice::KeyboardMouse);
}

TEST_F(PlayerInputTest, ReleasesUnderThePauseLockStillReachTheRouterAndTheWeapon) {
    RecordingWeapon* w = GiveWeapon();
    // Both inputs go down before the lock is set, so the walk and the attack are really under way
    // when the menu opens. Ignoring the releases as well would leave the player walking and firing
    // with nothing held.
    Input::ScriptKey(Input::Key::D, true);
    Input::ScriptMouseButton(PointerButton::Left, true, {900.f, 300.f});
    Frame();
    ASSERT_EQ(player->Movement->moveInput.x, 1.f);
    ASSERT_EQ(w->attacks, (std::vector<Input::ActionPhase>{Input::ActionPhase::Performed}));
    Vrelk::Settings::LockActions = true;  // the pause menu opens with both held
    Input::ScriptKey(Input::Key::D, false);
    Input::ScriptMouseButton(PointerButton::Left, false, {900.f, 300.f});
    Frame();
    EXPECT_EQ(player->Movement->moveInput.x, 0.f) << "the walk stops although the menu is open";
    EXPECT_EQ(w->attacks, (std::vector<Input::ActionPhase>{Input::ActionPhase::Performed, Input::ActionPhase::Canceled}))
        << "the trigger is let go although the menu is open";
    Vrelk::Settings::LockActions = false;
    // Half a second without the lock would bring out a stale move value that had merely been held
    // back while the menu was open.
    Run(0.5f);
    EXPECT_EQ(player->Movement->moveInput.x, 0.f) << "nothing is held once the menu closes";
}

TEST_F(PlayerInputTest, ACrouchReleasedUnderTheLockUndoesOnlyAPressTheRouterSaw) {
    // With this setting a crouch lasts as long as the key is down, so the release has an effect of
    // its own and must be matched to a press that was acted on.
    Vrelk::Settings::HoldDownCrouch = true;
    TorsoHeightController* h = player->HeightController.Get();
    ASSERT_NE(h, nullptr);
    Vrelk::Settings::LockActions = true;
    Input::ScriptKey(Input::Key::LeftCtrl, true);
    Frame();
    Input::ScriptKey(Input::Key::LeftCtrl, false);
    Frame();
    EXPECT_FALSE(h->IsCrouching) << "a press under the lock did nothing, so its release does nothing";
    // Second half with the order turned round: the press comes while unlocked and the release
    // under the lock, and this time the release has to act.
    Vrelk::Settings::LockActions = false;
    Input::ScriptKey(Input::Key::LeftCtrl, true);
    Frame();
    EXPECT_TRUE(h->IsCrouching);
    Vrelk::Settings::LockActions = true;
    Input::ScriptKey(Input::Key::LeftCtrl, false);
    Frame();
    EXPECT_FALSE(h->IsCrouching) << "held-down crouch ends on release, menu or not";
}

TEST_F(PlayerInputTest, SlowMotionToggledTwiceWhilePausedLeavesTheFlagAndTheTimeScale) {
    auto* world = FindObjectOfType<WorldInputManager>();
    ASSERT_NE(world, nullptr) << "the test level carries the slow-motion switch";
    Vrelk::Settings::LockActions = true;
    // While locked, a tap flips the flag but leaves the time scale at 1. A second tap must bring
    // the flag back, so that nothing is left to apply on closing.
    Tap(Input::Key::Q);
    EXPECT_TRUE(Vrelk::Settings::SlowMotionActive);
    EXPECT_EQ(Time::timeScale(), 1.f) << "the menu applies the flag when it closes";
    Tap(Input::Key::Q);
    EXPECT_FALSE(Vrelk::Settings::SlowMotionActive);
    EXPECT_EQ(Time::timeScale(), 1.f);
    Vrelk::Settings::LockActions = false;
    // Without the lock the same key changes flag and time scale together, and the scale becomes
    // SlowMotionEffect itself.
    Tap(Input::Key::Q);
    EXPECT_TRUE(Vrelk::Settings::SlowMotionActive);
    EXPECT_FLOAT_EQ(Time::timeScale(), Vrelk::Settings::SlowMotionEffect);
    Tap(Input::Key::Q);
    EXPECT_EQ(Time::timeScale(), 1.f);
}

TEST_F(PlayerInputTest, AFingerOnTheOnScreenStickWalksAndNeverAims) {
    Input::ScriptMouseMove({900.f, 300.f});
    Frame();
    const Vec2 aim = PlayerInfo::mouseScreenPos;
    Input::ScriptTouchDown(5, {140.f, 130.f});  // the stick's base in the test level
    Frame();
    Frame();
    // The query takes the touch's position among the active touches, not its id: finger 5 is the
    // sole one down and is asked about as 0.
    EXPECT_TRUE(MobileControls::IsTouchClaimedByStick(0));
    // The finger moves 260 to the right at the same height. Its claim is kept although it has left
    // the stick, so the drag goes on steering instead of turning into a look.
    Input::ScriptTouchMove(5, {400.f, 130.f});  // dragged far off the stick
    Run(0.5f);
    EXPECT_EQ(PlayerInfo::mouseScreenPos, aim) << "the stick's finger never sets the aim point";
    EXPECT_GT(player->Movement->moveInput.x, 0.9f) << "the stick walks the player right";
    Input::ScriptTouchUp(5);
    Frame();
    Frame();
    EXPECT_FALSE(MobileControls::IsTouchClaimedByStick(0));
    EXPECT_EQ(player->Movement->moveInput.x, 0.f);
    // This touch begins away from the stick and so is not claimed, which lets it set the aim point
    // that finger 5 had to leave alone.
    Input::ScriptTouchDown(6, {900.f, 450.f});  // a free finger looks
    Frame();
    EXPECT_EQ(PlayerInfo::mouseScreenPos, (Vec2{900.f, 450.f}));
}

TEST_F(PlayerInputTest, AStickManagerFromAnUnloadedSceneNeverCounts) {
    MobileControls* before = MobileControls::TryInstance();
    ASSERT_NE(before, nullptr);
    Input::ScriptTouchDown(5, {140.f, 130.f});
    Frame();
    Frame();
    // The claim must exist before the load; otherwise the check after it would pass without
    // testing anything.
    ASSERT_TRUE(MobileControls::IsTouchClaimedByStick(0));
    Scenes::LoadSceneNow("TestLevel");  // the finger stays down across the load
    Frame();
    // The same finger is still down, so an answer taken from the old scene's manager would still
    // be true here.
    EXPECT_FALSE(MobileControls::IsTouchClaimedByStick(0)) << "the old scene's stick is gone";
    MobileControls* after = MobileControls::TryInstance();
    ASSERT_NE(after, nullptr) << "the new scene's instance registers in place of the old one";
    EXPECT_TRUE(after->IsAlive());
    // Being alive is not enough: the registered instance must also belong to the scene that was
    // just loaded.
    EXPECT_EQ(after->gameObject().scene(), Scenes::GetActiveScene());
}

}  // namespace
