#include "platform/log.h"
#include "platform/render.h"
#include "platform/world.h"

#include <gtest/gtest.h>

TEST(CameraPoints, ScreenPointsCountUpFromTheBottomLeftAndRoundTrip) {
    World::Reset();
    Graphics::Init(MakeHeadlessRenderer(1280, 592));
    GameObject* cam = CreateGameObject("Main Camera");
    auto* camera = cam->AddComponent<Camera>();
    camera->orthographicSize = 7.f;
    cam->transform().SetPosition({2.f, 4.f});
    const Vec2 centre = camera->WorldToScreenPoint({2.f, 4.f});
    EXPECT_NEAR(centre.x, 640.f, 1e-3f);
    EXPECT_NEAR(centre.y, 296.f, 1e-3f);
    const Vec2 above = camera->WorldToScreenPoint({2.f, 5.f});
    EXPECT_GT(above.y, centre.y) << "higher in the world is higher on screen";
    const Vec2 back = camera->ScreenToWorldPoint(camera->WorldToScreenPoint({-3.f, 1.5f}));
    EXPECT_NEAR(back.x, -3.f, 1e-4f);
    EXPECT_NEAR(back.y, 1.5f, 1e-4f);
    Graphics::Shutdown();
    World::Reset();
}

// Lookups are remembered between calls; a new layer list must still be honoured at once.
TEST(SortingLayersLookup, FollowsTheCurrentListAcrossRepeatedLookupsAndChanges) {
    const std::vector<std::string> saved = SortingLayers::Names();
    SortingLayers::Set({"Back", "Default", "Characters", "Front"});
    EXPECT_EQ(SortingLayers::IndexOf("Characters"), 2);
    EXPECT_EQ(SortingLayers::IndexOf("Characters"), 2);
    EXPECT_EQ(SortingLayers::IndexOf("Back"), 0);
    EXPECT_EQ(SortingLayers::IndexOf("Front"), 3);
    SortingLayers::Set({"Front", "Default", "Characters"});
    EXPECT_EQ(SortingLayers::IndexOf("Front"), 0);  // the name looked up last, now elsewhere
    EXPECT_EQ(SortingLayers::IndexOf("Characters"), 2);
    {
        LogCapture cap;
        EXPECT_EQ(SortingLayers::IndexOf("Back"), 1);  // gone: drawn on Default
        EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Back"));
    }
    EXPECT_EQ(SortingLayers::IndexOf("Front"), 0);
    SortingLayers::Set(saved);
}
