/*
 * Steps a small world frame by frame to check that a layer follows a fraction of the camera's
 * movement. Each test runs one frame before the camera moves, to fix the starting point, and one
 * after it. The world is shared state, so both tests reset it at start and end.
 */
#include "characters/world/parallax.h"

#include "engine_fixture.h"
#include "game/game.h"
#include "platform/render.h"

TEST(ParallaxLayer, MovesByItsShareOfTheCameraMovement) {
    struct Case {
        float factor, yFactor;
        Vec2 want;  // the layer's position after the camera moved by (10, 4)
    };
    // The y share is yFactor alone, not scaled by factor: with 0.5 and 1 the camera's (10, 4)
    // becomes (5, 4), added to the start (1, 2).
    for (const Case c : {Case{0.5f, 1.f, {5.f + 1.f, 4.f + 2.f}}, Case{0.8f, 0.f, {8.f + 1.f, 2.f}},
                         Case{0.f, 0.f, {1.f, 2.f}}, Case{1.f, 1.f, {11.f, 6.f}}}) {
        World::Reset();
        RegisterGameTypes();
        GameObject* cam = CreateGameObject("Main Camera");
        cam->transform().SetPosition({-3.f, 5.f});
        GameObject* layer = CreateGameObject("Far Layer");
        layer->transform().SetPosition({1.f, 2.f});
        // Kept inactive until the camera and both factors are set, so the component becomes active
        // with them in place.
        layer->SetActive(false);
        auto* p = layer->AddComponent<Parallax>();
        p->cam = &cam->transform();
        p->factor = c.factor;
        p->yFacotr = c.yFactor;
        layer->SetActive(true);
        Loop::RunFrames(1);
        EXPECT_EQ(layer->transform().position(), (Vec2{1.f, 2.f})) << "no camera movement, no layer movement";
        cam->transform().SetPosition({7.f, 9.f});
        Loop::RunFrames(1);
        EXPECT_NEAR(layer->transform().position().x, c.want.x, 1e-4f) << c.factor;
        EXPECT_NEAR(layer->transform().position().y, c.want.y, 1e-4f) << c.yFactor;
    }
    World::Reset();
}

TEST(ParallaxLayer, DefaultsToTheMainCamera) {
    World::Reset();
    RegisterGameTypes();
    GameObject* cam = CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>();
    GameObject* layer = CreateGameObject("Layer");
    auto* p = layer->AddComponent<Parallax>();
    EXPECT_FLOAT_EQ(p->factor, 0.5f);
    EXPECT_FLOAT_EQ(p->yFacotr, 1.f);
    Loop::RunFrames(1);
    cam->transform().SetPosition({4.f, 0.f});
    Loop::RunFrames(1);
    // No camera was assigned, so this shift of 4 * 0.5 shows the tagged one was found.
    EXPECT_NEAR(layer->transform().position().x, 2.f, 1e-4f);
    World::Reset();
}
