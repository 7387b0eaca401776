// The shipped test level played through the input system: a scripted keyboard and mouse walk the
// player right, jump and aim behind it; a scripted gamepad walks it back.
#include "characters/body/character.h"
#include "game/game.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/time.h"
#include "presentation/menus/vrelk_settings.h"
#include "weapons/guns/weapon_manager.h"
#include "characters/body/interaction_handler.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// The shipped test level, started headless with fresh input and settings; its player.
Character* StartTestLevel(const TempDir& dir) {
    Input::Reset();
    Vrelk::Settings::RestoreDefaults();
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.path().string();
    o.scene = "TestLevel";
    std::string error;
    EXPECT_TRUE(StartGame(o, error)) << error;
    return PlayerManager::Player();
}
}  // namespace

TEST(InputPlay, ScriptedKeysAndMouseWalkJumpAndAimThePlayer) {
    TempDir dir("ragwalk-input-play");
    Character* p = StartTestLevel(dir);
    ASSERT_NE(p, nullptr);
    constexpr float dt = 0.02f;
    auto x = [&] { return p->LowerTorso.transform()->position().x; };

    // Aim ahead with the mouse, then walk right for three seconds.
    const int64_t f0 = Time::frameCount();
    Input::ScriptAt(f0 + 1, [] { Input::ScriptMouseMove({1200.f, 300.f}); });
    Input::ScriptAt(f0 + 25, [] { Input::ScriptKey(Input::Key::D, true); });
    Input::ScriptAt(f0 + 175, [] { Input::ScriptKey(Input::Key::D, false); });
    Loop::RunFrames(25, dt);
    ASSERT_TRUE(p->IsGrounded);
    const float startX = x();
    EXPECT_TRUE(p->IsFacingRight);
    Loop::RunFrames(200, dt);
    EXPECT_GT(x() - startX, 4.f) << "walked right";

    // Jump: the torso rises and the feet leave the ground.
    const float groundY = p->LowerTorso.transform()->position().y;
    Input::ScriptKey(Input::Key::Space, true);
    float highest = groundY;
    bool leftGround = false;
    for (int i = 0; i < 75; ++i) {
        Loop::RunFrame(dt);
        if (i == 2) Input::ScriptKey(Input::Key::Space, false);
        highest = std::max(highest, p->LowerTorso.transform()->position().y);
        leftGround = leftGround || !p->IsGrounded;
    }
    EXPECT_TRUE(leftGround) << "left the ground";
    EXPECT_GT(highest - groundY, 0.3f) << "the torso rose";

    // Aim behind with the mouse: the aim point follows and the body turns round.
    Input::ScriptMouseMove({40.f, 300.f});
    Loop::RunFrames(30, dt);
    EXPECT_LT(p->AimWorldPoint.x, x()) << "the aim point is behind the player";
    EXPECT_FALSE(p->IsFacingRight) << "the player turned to its aim";
    EXPECT_EQ(p->AimMode, AimMode::WorldPoint);

    // A gamepad takes over: the left stick walks back, the right stick aims ahead again.
    const float beforePad = x();
    Input::ScriptStick(Input::PadStick::Left, {-1.f, 0.f});
    Input::ScriptStick(Input::PadStick::Right, {1.f, 0.2f});
    Loop::RunFrames(100, dt);
    Input::ScriptStick(Input::PadStick::Left, {});
    Loop::RunFrames(10, dt);
    EXPECT_LT(x() - beforePad, -1.5f) << "walked left with the stick";
    EXPECT_EQ(p->AimMode, AimMode::Direction);
    EXPECT_GT(p->AimDirectionInput.x, 0.5f);
    EXPECT_TRUE(p->IsFacingRight) << "faces the stick's aim while backing off";
    EXPECT_TRUE(p->IsConscious);

    StopGame();
    Files::SetDataDir({});
    Input::Reset();
}

TEST(InputPlay, TheInteractKeyPicksUpTheDroppedRifleAndTheHeldOneIsLetGo) {
    TempDir dir("ragwalk-input-pickup");
    Character* p = StartTestLevel(dir);
    ASSERT_NE(p, nullptr);
    constexpr float dt = 0.02f;
    GameObject* lying = FindGameObject("Dropped Rifle");
    ASSERT_NE(lying, nullptr);
    Weapon* dropped = lying->GetComponent<Weapon>();
    ASSERT_NE(dropped, nullptr);
    Loop::RunFrames(30, dt);
    ASSERT_TRUE(p->WeaponManager->IsHoldingWeapon());
    Weapon* first = p->WeaponManager->Weapon.Get();
    ASSERT_NE(first, dropped);
    EXPECT_TRUE(dropped->IsDropped);

    // Walk to the rifle on the ground, then press the interact key.
    Input::ScriptMouseMove({1200.f, 300.f});
    Input::ScriptKey(Input::Key::D, true);
    for (int i = 0; i < 300 && p->LowerTorso.transform()->position().x < lying->transform().position().x - 0.3f; ++i)
        Loop::RunFrame(dt);
    Input::ScriptKey(Input::Key::D, false);
    // Point at the rifle, as a player would (following it while the camera settles), until the
    // search finds it.
    for (int i = 0; i < 100 && p->InteractionHandler->closest() != dropped; ++i) {
        Input::ScriptMouseMove(Camera::main()->WorldToScreenPoint(lying->transform().position()));
        Loop::RunFrame(dt);
    }
    ASSERT_EQ(p->InteractionHandler->closest(), dropped) << "the rifle on the ground is the closest interactable";
    Input::ScriptKey(Input::Key::E, true);
    Loop::RunFrames(2, dt);
    Input::ScriptKey(Input::Key::E, false);
    Loop::RunFrames(30, dt);

    EXPECT_EQ(p->WeaponManager->Weapon.Get(), dropped) << "the rifle from the ground is held";
    EXPECT_FALSE(dropped->IsDropped);
    EXPECT_TRUE(first->IsDropped) << "the rifle held before is let go";

    StopGame();
    Files::SetDataDir({});
    Input::Reset();
}
