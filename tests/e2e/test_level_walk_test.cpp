// The player walks across the shipped test level: over a low box, up and down a step, to a wall.
#include "characters/body/character.h"
#include "characters/body/character_movement.h"
#include "game/game.h"
#include "platform/files.h"
#include "platform/loop.h"
#include "platform/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

TEST(TestLevelWalk, ThePlayerStepsOverUpDownAndStopsShortOfTheWall) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    auto dir = std::filesystem::temp_directory_path() / ("ragwalk-walk-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.scene = "TestLevel";
    std::string error;
    ASSERT_TRUE(StartGame(o, error)) << error;
    Character* p = PlayerManager::Player();
    ASSERT_NE(p, nullptr);
    // Aiming along a fixed direction to the right keeps the facing independent of any mouse
    // position.
    p->AimMode = AimMode::Direction;
    p->AimDirectionInput = {1.f, 0.f};
    // Fifty frames of 0.02 s let the body settle before its starting position is taken.
    Loop::RunSeconds(1.f, 0.02f);
    const float startX = p->LowerTorso.transform()->position().x;
    // Called once and not stopped, so the walk goes on through the whole loop below.
    p->Movement->Move(1.f);
    float highestFootOnStep = 0.f, worstTilt = 0.f;
    for (int i = 0; i < 700; ++i) {  // 14 s
        Loop::RunFrame(0.02f);
        for (BodyPartRef* foot : {&p->FrontFoot, &p->BackFoot}) {
            Vec2 f = foot->transform()->position();
            // Only feet between x 6 and 9 count, so a foot raised elsewhere cannot pass for one on
            // the step. Standing there puts a foot at about 0.35 + 0.19 = 0.54, which leaves 0.09
            // above the 0.45 limit.
            if (f.x > 6.f && f.x < 9.f) highestFootOnStep = std::max(highestFootOnStep, f.y);
        }
        // DeltaAngle takes the short way round: a rotation of 359 degrees counts as a tilt of 1,
        // not 359.
        worstTilt = std::max(worstTilt, std::fabs(Mathf::DeltaAngle(p->LowerTorso.transform()->rotation(), 0.f)));
    }
    const float x = p->LowerTorso.transform()->position().x;
    EXPECT_GT(x - startX, 20.f) << "covered the level";
    // Both bounds hold together only if the player starts left of x = -4, since 16 - 20 = -4.
    EXPECT_LT(x, 16.f) << "stopped short of the wall's face";
    EXPECT_GT(highestFootOnStep, 0.45f) << "the feet stood on the step (top 0.35, foot height 0.19)";
    EXPECT_LT(worstTilt, 15.f);
    EXPECT_TRUE(p->IsConscious);
    EXPECT_TRUE(p->IsGrounded);
    EXPECT_GT(p->Head.transform()->position().y, p->LowerTorso.transform()->position().y);
    StopGame();
    std::filesystem::remove_all(dir);
    Files::SetDataDir({});
}
