// 2D lights: what reaches a world point, what the headless renderer records, and the tint that
// the drawing path gives a screenshot.
#include "platform/render.h"
#include "platform/sdl/sdl_render.h"
#include "platform/sprites.h"
#include "platform/world.h"
#include "temp_dir.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstring>

namespace {
// Position and radius keep their defaults, since a global light is tested as reaching the whole
// world evenly.
LightDraw Global(Color c, float intensity) {
    LightDraw l;
    l.kind = LightDraw::Kind::Global;
    l.color = c;
    l.intensity = intensity;
    return l;
}
LightDraw Point(Vec2 at, Color c, float intensity, float radius) {
    LightDraw l;
    l.kind = LightDraw::Kind::Point;
    l.position = at;
    l.color = c;
    l.intensity = intensity;
    l.radius = radius;
    return l;
}

// Returns red, green and blue as 0 to 255. A file that cannot be loaded fails the test and gives
// -1 in each channel, which no real pixel can match. x and y must lie inside the image, as they
// are not checked.
std::array<int, 3> PixelOf(const std::filesystem::path& file, int x, int y) {
    SDL_Surface* loaded = IMG_Load(file.string().c_str());
    EXPECT_NE(loaded, nullptr);
    if (!loaded) return {-1, -1, -1};
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    // Rows are stepped by pitch, the row length in bytes, because a surface may pad its rows.
    // RGBA32 fixes the byte order in memory as red, green, blue, alpha on either endianness.
    const uint8_t* p = static_cast<const uint8_t*>(rgba->pixels) + static_cast<ptrdiff_t>(y) * rgba->pitch + x * 4;
    std::array<int, 3> out{p[0], p[1], p[2]};
    SDL_FreeSurface(rgba);
    return out;
}
}  // namespace

TEST(FrameLighting, SumsGlobalAndPointLightsAndClampsEachChannel) {
    const Color grey{0.5f, 0.5f, 0.5f, 1.f};
    struct Case {
        const char* what;
        std::vector<LightDraw> lights;
        Vec2 at;
        Color want;
    };
    // Expected values are the sum of colour times intensity, capped at 1 per channel. At the
    // centre of the point light that is 0.25 + 0.5 * {1, 0.5, 0} = {0.75, 0.5, 0.25}. The bright
    // global gives 0.8 * 1.25 = 1, while its green and blue pass 1 and are cut back. Without a
    // global light the answer is white.
    const Case cases[] = {
        {"no lights: unlit", {}, {0.f, 0.f}, Color::White()},
        {"global half", {Global(Color::White(), 0.5f)}, {3.f, 9.f}, grey},
        {"global colour x intensity", {Global({0.8f, 0.9f, 1.f, 1.f}, 0.5f)}, {0.f, 0.f}, {0.4f, 0.45f, 0.5f, 1.f}},
        {"bright global clamps to white", {Global({0.8f, 0.9f, 1.f, 1.f}, 1.25f)}, {0.f, 0.f}, Color::White()},
        {"point at its centre adds its full light",
         {Global(Color::White(), 0.25f), Point({2.f, 0.f}, {1.f, 0.5f, 0.f, 1.f}, 0.5f, 3.f)},
         {2.f, 0.f},
         {0.75f, 0.5f, 0.25f, 1.f}},
        {"point beyond its radius adds nothing",
         {Global(Color::White(), 0.25f), Point({2.f, 0.f}, Color::White(), 1.f, 3.f)},
         {5.5f, 0.f},
         {0.25f, 0.25f, 0.25f, 1.f}},
        {"two globals add", {Global(Color::White(), 0.25f), Global(Color::White(), 0.25f)}, {0.f, 0.f}, grey},
        {"point alone cannot brighten an unlit world", {Point({0.f, 0.f}, Color::White(), 1.f, 3.f)}, {0.f, 0.f},
         Color::White()},
    };
    for (const Case& c : cases) {
        FrameLighting lighting{c.lights};
        const Color got = lighting.At(c.at);
        EXPECT_NEAR(got.r, c.want.r, 1e-5f) << c.what;
        EXPECT_NEAR(got.g, c.want.g, 1e-5f) << c.what;
        EXPECT_NEAR(got.b, c.want.b, 1e-5f) << c.what;
    }
    // Half-way out the point light has faded to (1 - 0.25)^2 of its light.
    FrameLighting lighting{{Global(Color::Black(), 1.f), Point({0.f, 0.f}, Color::White(), 1.f, 2.f)}};
    // Distance 1 of radius 2 is 0.5, whose square is the 0.25 above. The black global adds nothing
    // itself, but without a global light the result would be plain white.
    EXPECT_NEAR(lighting.At({1.f, 0.f}).r, 0.5625f, 1e-5f);
}

// A global light is neutral once its clamped product is white: 0.8 * 1.25 reaches 1, while 0.8 * 1
// does not. A point light over a full white global counts as not neutral, even though their sum
// would clamp to white.
TEST(FrameLighting, IsNeutralOnlyWhenNothingWouldChange) {
    EXPECT_TRUE(FrameLighting{}.IsNeutral());
    // The extra parentheses are needed because the preprocessor would split the macro argument at
    // the commas inside the braces.
    EXPECT_TRUE((FrameLighting{{Global({0.8f, 0.9f, 1.f, 1.f}, 1.25f)}}.IsNeutral()));
    EXPECT_FALSE((FrameLighting{{Global({0.8f, 0.9f, 1.f, 1.f}, 1.f)}}.IsNeutral()));
    EXPECT_FALSE((FrameLighting{{Global(Color::White(), 1.f), Point({}, Color::White(), 1.f, 2.f)}}.IsNeutral()));
}

// Goes from components through RenderFrame to the list the backend received. Lights are switched
// between frames, so a list that was not gathered afresh would fail the later counts.
TEST(Light2DComponent, EnabledLightsReachTheBackendEveryFrame) {
    World::Reset();
    Graphics::Init(MakeHeadlessRenderer(320, 200));
    GameObject* cam = CreateGameObject("Main Camera");
    cam->AddComponent<Camera>();
    GameObject* sun = CreateGameObject("Global Light");
    auto* global = sun->AddComponent<Light2D>();
    global->lightType = Light2D::LightType::Global;
    global->intensity = 0.4f;
    GameObject* lamp = CreateGameObject("Lamp");
    lamp->transform().SetPosition({3.f, 1.f});
    // lightType is left alone here, and the Point kind expected below relies on that being the
    // default.
    auto* point = lamp->AddComponent<Light2D>();
    point->color = {1.f, 0.8f, 0.4f, 1.f};
    point->pointLightOuterRadius = 2.5f;

    Graphics::RenderFrame();
    const FrameLighting& seen = Graphics::Backend()->LastLighting();
    // Must be an ASSERT, since lights[1] is read next. The global light is expected first, in the
    // order of creation.
    ASSERT_EQ(seen.lights.size(), 2u);
    EXPECT_EQ(seen.lights[0].kind, LightDraw::Kind::Global);
    EXPECT_FLOAT_EQ(seen.lights[0].intensity, 0.4f);
    EXPECT_EQ(seen.lights[1].kind, LightDraw::Kind::Point);
    EXPECT_FLOAT_EQ(seen.lights[1].position.x, 3.f);
    EXPECT_FLOAT_EQ(seen.lights[1].radius, 2.5f);

    point->SetEnabled(false);
    Graphics::RenderFrame();
    EXPECT_EQ(Graphics::Backend()->LastLighting().lights.size(), 1u) << "a switched-off lamp gives no light";
    lamp->SetActive(false);
    // The component is enabled again while its object stays inactive, so only the object's state
    // can account for the missing light.
    point->SetEnabled(true);
    Graphics::RenderFrame();
    EXPECT_EQ(Graphics::Backend()->LastLighting().lights.size(), 1u) << "nor does one on an inactive object";
    Graphics::Shutdown();
    World::Reset();
}

TEST(Light2DComponent, ScreenshotIsTintedByTheLightThatReachesEachPixel) {
    TempDir dir{"ragwalk-light"};
    SpriteLibrary lib;
    // 40 pixels at 2 per unit make a sprite 20 units wide, twice the visible 10, so the white
    // covers the frame and a pixel's colour comes from the light alone.
    const Sprite& white = lib.Add("white", nlohmann::json::parse(R"({"size": [40, 40], "pixelsPerUnit": 2, "shapes": [{"softness": 0}]})"));
    CameraView view;
    view.center = {0.f, 0.f};
    view.orthographicSize = 5.f;  // 10 units over 100 pixels
    view.background = Color::Black();
    SpriteDraw d;
    d.sprite = &white;
    d.color = Color::White();
    std::vector<SpriteDraw> draws{d};
    std::unique_ptr<SdlCanvas> canvas;
    // The lamp reaches from x = -5 to x = -1, which leaves the sample at x = 3 to the global
    // light.
    const FrameLighting night{{Global(Color::White(), 0.25f), Point({-3.f, 0.f}, {1.f, 1.f, 0.f, 1.f}, 1.f, 2.f)}};
    ASSERT_TRUE(SaveFrameAsPng(canvas, 100, 100, view, draws, {}, dir / "night.png", night));
    // Drawn after the night frame on the same canvas, so a tint left behind would show up here.
    ASSERT_TRUE(SaveFrameAsPng(canvas, 100, 100, view, draws, {}, dir / "day.png"));

    const auto day = PixelOf(dir / "day.png", 80, 50);
    EXPECT_EQ(day, (std::array<int, 3>{255, 255, 255})) << "unlit frames are untouched";
    const auto dark = PixelOf(dir / "night.png", 80, 50);  // world (3, 0): global light only
    // 0.25 * 255 is about 64.
    for (int c : dark) EXPECT_NEAR(c, 64, 6);
    const auto lamp = PixelOf(dir / "night.png", 20, 50);  // world (-3, 0): the lamp's centre
    // Red and green sum to 1.25 and clamp to full; blue keeps the global 0.25.
    EXPECT_GT(lamp[0], 240);
    EXPECT_GT(lamp[1], 240);
    EXPECT_NEAR(lamp[2], 64, 8) << "a yellow lamp adds no blue";
}
