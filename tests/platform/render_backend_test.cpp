/*
 * Checks the renderers by their results: a test lists sprites in world units, draws a frame, saves
 * it as a PNG, reads the file back and compares single pixels with colours worked out by hand from
 * the camera. The headless renderer gets most of the tests, and the SDL window renderer is run on
 * SDL's dummy driver. Draw order is checked through the recorded last frame and by sorting lists
 * directly. The video driver variable and the UI source belong to the whole process, so tests that
 * change them put the old values back. Sprites are held by pointer in the draw lists, so their
 * library has to outlive the frame.
 */
#include "platform/render_backend.h"
#include "platform/sdl/sdl_render.h"

#include "platform/log.h"
#include "platform/sprites.h"
#include "temp_dir.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using Rgb = std::array<int, 3>;

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    // A null value removes the variable for the scope. The name is kept as a bare pointer, so it
    // must outlive the object, as a string literal does.
    ScopedEnv(const char* name, const char* value) : _name(name) {
        // Copied into a string before setenv runs, because a later change to the environment may
        // invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) _old = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (_old) setenv(_name, _old->c_str(), 1);
        else unsetenv(_name);
    }

private:
    const char* _name;
    // Empty when the variable did not exist, which lets the destructor tell "unset" from "set to
    // an empty string" and restore either exactly.
    std::optional<std::string> _old;
};

// A saved PNG read back as RGBA bytes.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // Drops alpha. The coordinates are not checked, so they must lie inside the image; (120, 40)
    // in an image 200 wide starts at byte (40 * 200 + 120) * 4 = 32480.
    Rgb At(int x, int y) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    // Uses the image's own size as the screen size, so the camera must be the one the frame was
    // drawn with. With centre (1, 0), half-height 5 and a 200 x 100 image, world (-5, -2) lands on
    // pixel (40, 70).
    Rgb AtWorld(const CameraView& camera, Vec2 world) const {
        Vec2 s = WorldToScreen(camera, world, width, height);
        return At(static_cast<int>(s.x), static_cast<int>(s.y));
    }
};

// Returns nothing when the file can't be read or converted, and frees both SDL surfaces on the way
// out.
std::optional<Image> LoadPng(const fs::path& file) {
    SDL_Surface* loaded = IMG_Load(file.string().c_str());
    if (!loaded) return std::nullopt;
    // RGBA32 names a byte order, so red comes first in memory on any machine and At can index the
    // bytes directly.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return std::nullopt;
    Image image;
    image.width = rgba->w;
    image.height = rgba->h;
    image.rgba.resize(static_cast<size_t>(rgba->w) * static_cast<size_t>(rgba->h) * 4);
    // Rows are copied one at a time because a surface's pitch may be larger than width * 4; one
    // big copy would then shear the picture.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(&image.rgba[static_cast<size_t>(y) * static_cast<size_t>(rgba->w) * 4],
                    static_cast<const uint8_t*>(rgba->pixels) + static_cast<ptrdiff_t>(y) * rgba->pitch,
                    static_cast<size_t>(rgba->w) * 4);
    SDL_FreeSurface(rgba);
    return image;
}

// Each channel may differ by the tolerance, which absorbs rounding in blending and in turning
// float colours into bytes.
void ExpectColour(const Rgb& got, const Rgb& want, const std::string& what, int tolerance = 6) {
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << what << " got (" << got[0] << "," << got[1] << "," << got[2] << ")";
}

// Stores the sprite's address, so the sprite must outlive the draw. The sequence decides between
// draws of the same layer and order.
SpriteDraw Draw(const Sprite& sprite, Vec2 position, int layer = 0, int order = 0, uint32_t sequence = 0) {
    SpriteDraw d;
    d.sprite = &sprite;
    d.position = position;
    d.sortingLayer = layer;
    d.order = order;
    d.sequence = sequence;
    return d;
}

// 20 pixels at 10 per unit make a square of 2 x 2 world units. It names no fill and comes out
// white, so a draw's colour shows unchanged.
const json kSquare = json::parse(R"({"size": [20, 20], "pixelsPerUnit": 10, "shapes": [{"softness": 0}]})");

// 4 x 2 units, pivot on the left edge a quarter up (the body spans y -0.5..1.5): blue body, a red
// tip on the right end and a green stripe along the top-left, so every mirror and turn shows.
const Sprite& AddArrow(SpriteLibrary& lib) {
    // Rects count y down from the top while the pivot counts up from the bottom. In world units
    // around the pivot, red covers x 3..4 over the full height and green covers x 0..3, y 1..1.5.
    // Later shapes paint over earlier ones.
    return lib.Add("arrow", json::parse(R"({
        "size": [40, 20], "pixelsPerUnit": 10, "pivot": [0, 0.25],
        "shapes": [
            {"fill": "#0000FF", "softness": 0},
            {"rect": [30, 0, 10, 20], "fill": "#FF0000", "softness": 0},
            {"rect": [0, 0, 30, 5], "fill": "#00FF00", "softness": 0}
        ]})"));
}
}  // namespace

TEST(HeadlessRenderer, RecordsDrawsSortedByLayerOrderAndSequence) {
    SpriteLibrary lib;
    const Sprite& s = lib.Add("s", kSquare);
    std::vector<SpriteDraw> draws = {
        Draw(s, {0, 0}, 1, 0, 0), Draw(s, {1, 0}, 0, 5, 1), Draw(s, {2, 0}, 0, 5, 0),
        Draw(s, {3, 0}, -2, 9, 7), Draw(s, {4, 0}, 0, -1, 9), Draw(s, {5, 0}, 1, -3, 2),
    };
    auto renderer = MakeHeadlessRenderer(320, 200);
    renderer->DrawFrame(CameraView{}, draws);
    // The layer decides first: 3 leads with layer -2 despite its order 9. In layer 0, 4 has the
    // lower order, and 2 goes before 1 by sequence alone. In layer 1, 5 goes before 0 because -3
    // is below 0.
    const std::vector<float> expected = {3, 4, 2, 1, 5, 0};  // by x position
    ASSERT_EQ(renderer->LastFrame().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(renderer->LastFrame()[i].position.x, expected[i]) << i;
        EXPECT_EQ(renderer->LastFrame()[i].sprite, &s);
        EXPECT_EQ(draws[i].position.x, expected[i]) << "the caller's list is sorted too";
    }
    int w = 0, h = 0;
    renderer->ScreenSize(w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);

    // A second frame must replace the recorded list, not add to it.
    std::vector<SpriteDraw> next = {Draw(s, {9, 9})};
    renderer->DrawFrame(CameraView{}, next);
    ASSERT_EQ(renderer->LastFrame().size(), 1u);
    EXPECT_EQ(renderer->LastFrame()[0].position, Vec2(9, 9));
}

TEST(HeadlessRenderer, ScreenshotShowsSpritesOverTheBackground) {
    TempDir dir;
    SpriteLibrary lib;
    const Sprite& square = lib.Add("square", kSquare);  // 2 x 2 world units
    auto renderer = MakeHeadlessRenderer(200, 100);
    CameraView camera;
    camera.center = {1.f, 0.f};
    // The orthographic size is half the visible height: 10 units over 100 pixels.
    camera.orthographicSize = 5.f;  // 10 pixels per unit
    camera.background = {0.2f, 0.4f, 0.6f, 1.f};

    std::vector<SpriteDraw> draws = {Draw(square, {3.f, 1.f}), Draw(square, {-5.f, -2.f}, 0, 0, 1)};
    // Colours are set by index before DrawFrame, because that call sorts this very list and the
    // indices may then mean other draws.
    draws[0].color = {1.f, 0.f, 0.f, 1.f};
    draws[1].color = {0.f, 1.f, 0.f, 0.5f};
    renderer->DrawFrame(camera, draws);
    ASSERT_TRUE(renderer->SaveScreenshot(dir / "shot.png"));

    std::optional<Image> image = LoadPng(dir / "shot.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 200);
    EXPECT_EQ(image->height, 100);
    // (3, 1) is 2 units right of and 1 above the camera centre: pixel (120, 40).
    ExpectColour(image->At(120, 40), {255, 0, 0}, "red square centre");
    // The red square covers x 110..130 and y 30..50 in pixels, so (111, 31) is just inside its
    // corner and x = 108 just outside its left edge.
    ExpectColour(image->At(111, 31), {255, 0, 0}, "red square inner corner");
    ExpectColour(image->At(108, 40), {51, 102, 153}, "left of the red square");
    ExpectColour(image->At(10, 90), {51, 102, 153}, "background");
    // Half-transparent green over the background.
    ExpectColour(image->AtWorld(camera, {-5.f, -2.f}), {25, 179, 76}, "half green");
}

TEST(HeadlessRenderer, LaterLayersDrawOnTop) {
    TempDir dir;
    SpriteLibrary lib;
    const Sprite& square = lib.Add("square", kSquare);
    auto renderer = MakeHeadlessRenderer(64, 64);
    CameraView camera;
    camera.orthographicSize = 3.2f;
    // List order and sequence both favour the yellow square, so blue can only end on top if the
    // layer outranks them.
    std::vector<SpriteDraw> draws = {Draw(square, {0, 0}, 2, 0, 0), Draw(square, {0, 0}, 1, 0, 1)};
    draws[0].color = {0.f, 0.f, 1.f, 1.f};
    draws[1].color = {1.f, 1.f, 0.f, 1.f};
    renderer->DrawFrame(camera, draws);
    ASSERT_TRUE(renderer->SaveScreenshot(dir / "layers.png"));
    std::optional<Image> image = LoadPng(dir / "layers.png");
    ASSERT_TRUE(image);
    ExpectColour(image->At(32, 32), {0, 0, 255}, "higher layer wins although it came first");
}

TEST(HeadlessRenderer, FlippedAndRotatedSpritesLandWhereTheMathsSays) {
    SpriteLibrary lib;
    const Sprite& arrow = AddArrow(lib);
    const Rgb red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0}, bg{0, 0, 0};
    struct Probe {
        Vec2 world;
        Rgb colour;
    };
    // One way to place the arrow, with world points and the colours expected there. The background
    // probes catch a sprite that lands in a wrong place as well as in the right one.
    struct Case {
        const char* name;
        float rotation;
        Vec2 scale;
        // Flips mirror about the pivot, not the image's middle. With flipY the body spans y
        // -1.5..0.5, so (1.5, 1) must be background; mirrored about the middle it would still be
        // covered.
        bool flipX, flipY;
        std::vector<Probe> probes;
    };
    // The expected points follow from flip, then scale, then counter-clockwise turn, all around
    // the pivot. For flipX with a 90 degree turn, the red tip at (3.5, 0.5) goes to (-3.5, 0.5)
    // and then to (-0.5, -3.5).
    const Case cases[] = {
        {"plain", 0.f, {1, 1}, false, false,
         {{{3.5f, 0.5f}, red}, {{1.5f, 0}, blue}, {{1.5f, 1.25f}, green}, {{-1.5f, 0}, bg}, {{1.5f, -1.f}, bg}}},
        {"flipX", 0.f, {1, 1}, true, false,
         {{{-3.5f, 0.5f}, red}, {{-1.5f, 0}, blue}, {{-1.5f, 1.25f}, green}, {{1.5f, 0}, bg}}},
        {"negative x scale", 0.f, {-1, 1}, false, false,
         {{{-3.5f, 0.5f}, red}, {{-1.5f, 1.25f}, green}, {{1.5f, 0}, bg}}},
        {"flipX and negative x scale cancel", 0.f, {-1, 1}, true, false, {{{3.5f, 0.5f}, red}, {{-1.5f, 0}, bg}}},
        {"flipY", 0.f, {1, 1}, false, true,
         {{{3.5f, -0.5f}, red}, {{1.5f, -1.25f}, green}, {{1.5f, 0}, blue}, {{1.5f, 1.f}, bg}}},
        {"negative y scale", 0.f, {1, -1}, false, false, {{{1.5f, -1.25f}, green}, {{1.5f, 0}, blue}, {{1.5f, 1.f}, bg}}},
        {"scaled twice as long", 0.f, {2, 1}, false, false, {{{7.f, 0.5f}, red}, {{5.f, 0}, blue}, {{9.f, 0}, bg}}},
        {"turned 90 ccw", 90.f, {1, 1}, false, false,
         {{{-0.5f, 3.5f}, red}, {{0, 1.5f}, blue}, {{-1.25f, 1.5f}, green}, {{1.f, 1.5f}, bg}, {{3.5f, 0}, bg}}},
        {"turned 90 cw", -90.f, {1, 1}, false, false, {{{0.5f, -3.5f}, red}, {{1.25f, -1.5f}, green}, {{0, 3.5f}, bg}}},
        {"turned 180", 180.f, {1, 1}, false, false, {{{-3.5f, -0.5f}, red}, {{-1.5f, -1.25f}, green}, {{3.5f, 0}, bg}}},
        {"flipX then turned 90 ccw", 90.f, {1, 1}, true, false,
         {{{-0.5f, -3.5f}, red}, {{-1.25f, -1.5f}, green}, {{0, 3.5f}, bg}}},
        {"turned 45 ccw", 45.f, {1, 1}, false, false, {{{2.12f, 2.83f}, red}, {{1.06f, 1.06f}, blue}, {{3.f, 0}, bg}}},
    };
    TempDir dir;
    auto renderer = MakeHeadlessRenderer(200, 200);
    CameraView camera;
    camera.orthographicSize = 10.f;  // 10 pixels per unit
    camera.background = {0.f, 0.f, 0.f, 1.f};
    for (const Case& c : cases) {
        std::vector<SpriteDraw> draws = {Draw(arrow, {0, 0})};
        draws[0].rotation = c.rotation;
        draws[0].scale = c.scale;
        draws[0].flipX = c.flipX;
        draws[0].flipY = c.flipY;
        renderer->DrawFrame(camera, draws);
        ASSERT_TRUE(renderer->SaveScreenshot(dir / "case.png")) << c.name;
        std::optional<Image> image = LoadPng(dir / "case.png");
        ASSERT_TRUE(image) << c.name;
        // The wide tolerance of 40 allows for resampling of turned and scaled sprites; the colours
        // here differ by 255 in some channel, so they still can't be confused.
        for (const Probe& p : c.probes)
            ExpectColour(image->AtWorld(camera, p.world), p.colour,
                         fmt::format("{} at ({}, {})", c.name, p.world.x, p.world.y), 40);
    }
}

TEST(HeadlessRenderer, ReplacedSpriteIsUploadedAgain) {
    TempDir dir;
    SpriteLibrary lib;
    const Sprite& s = lib.Add("s", json::parse(R"({"size": [20, 20], "pixelsPerUnit": 10, "shapes": [{"fill": "#FF0000"}]})"));
    auto renderer = MakeHeadlessRenderer(40, 40);
    CameraView camera;
    camera.orthographicSize = 2.f;
    std::vector<SpriteDraw> draws = {Draw(s, {0, 0})};
    renderer->DrawFrame(camera, draws);
    ASSERT_TRUE(renderer->SaveScreenshot(dir / "a.png"));
    // The draw list keeps the address of s from before the replacement, so the second frame
    // arrives with the same pointer. A renderer that looked up its texture by that pointer alone
    // would show red again.
    lib.Add("s", json::parse(R"({"size": [20, 20], "pixelsPerUnit": 10, "shapes": [{"fill": "#00FF00"}]})"));
    renderer->DrawFrame(camera, draws);
    ASSERT_TRUE(renderer->SaveScreenshot(dir / "b.png"));
    ExpectColour(LoadPng(dir / "a.png")->At(20, 20), {255, 0, 0}, "first");
    ExpectColour(LoadPng(dir / "b.png")->At(20, 20), {0, 255, 0}, "after replacing");
}

TEST(HeadlessRenderer, ScreenshotFollowsScreenSizeAndWorksBeforeAnyFrame) {
    TempDir dir;
    auto renderer = MakeHeadlessRenderer(32, 16);
    // No frame has been drawn yet, so the picture can only be background in the size given at
    // creation.
    ASSERT_TRUE(renderer->SaveScreenshot(dir / "empty.png"));
    std::optional<Image> empty = LoadPng(dir / "empty.png");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->width, 32);
    EXPECT_EQ(empty->height, 16);
    ExpectColour(empty->At(5, 5), {128, 179, 230}, "default background");

    // No DrawFrame follows, so the next screenshot has to take up the new size by itself.
    renderer->SetScreenSize(48, 30);
    ASSERT_TRUE(renderer->SaveScreenshot(dir / "resized.png"));
    std::optional<Image> resized = LoadPng(dir / "resized.png");
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->width, 48);
    EXPECT_EQ(resized->height, 30);
}

TEST(HeadlessRenderer, ScreenshotNeedsNoDisplayWhateverTheVideoDriver) {
    // The cast gives both list entries the type const char*; a bare nullptr beside a string
    // literal would leave the loop's list type undeducible. Null makes ScopedEnv remove the
    // variable.
    for (const char* driver : {static_cast<const char*>(nullptr), "dummy"}) {
        // Declared first so that it is destroyed last: the variable keeps its value for the
        // renderer's whole life and is restored before the next pass.
        ScopedEnv env("SDL_VIDEODRIVER", driver);
        TempDir dir;
        SpriteLibrary lib;
        const Sprite& s = lib.Add("s", kSquare);
        auto renderer = MakeHeadlessRenderer(40, 40);
        CameraView camera;
        camera.orthographicSize = 2.f;
        std::vector<SpriteDraw> draws = {Draw(s, {0, 0})};
        draws[0].color = {1.f, 0.f, 1.f, 1.f};
        renderer->DrawFrame(camera, draws);
        // A null pointer may be neither streamed nor turned into a string, so the unset case gets
        // a word of its own here and below.
        ASSERT_TRUE(renderer->SaveScreenshot(dir / "shot.png")) << (driver ? driver : "unset");
        std::optional<Image> image = LoadPng(dir / "shot.png");
        ASSERT_TRUE(image);
        ExpectColour(image->At(20, 20), {255, 0, 255}, driver ? driver : "unset");
    }
}

TEST(HeadlessRenderer, ScreenshotToAnUnwritablePathFailsAndLogs) {
    TempDir dir;
    auto renderer = MakeHeadlessRenderer(16, 16);
    std::vector<SpriteDraw> none;
    renderer->DrawFrame(CameraView{}, none);
    // The first path lies in folders that don't exist, and SaveScreenshot is expected not to
    // create them. The second is the directory itself, which can't be written as a file.
    for (const fs::path& bad : {dir / "no/such/folder/shot.png", dir / ""}) {
        // A new capture for each path, so the count of one error belongs to that attempt alone.
        LogCapture cap;
        EXPECT_FALSE(renderer->SaveScreenshot(bad)) << bad;
        EXPECT_EQ(cap.Count(LogLevel::Error), 1) << bad;
        EXPECT_TRUE(cap.Contains(LogLevel::Error, bad.string())) << bad;
    }
}

TEST(SdlRenderer, NoUsableVideoDriverGivesNullAndAReason) {
    ScopedEnv env("SDL_VIDEODRIVER", "no-such-driver");
    std::string error;
    // The driver name is unknown to SDL, so creation must fail by returning null with the reason
    // in error, without throwing or ending the process.
    auto renderer = MakeSdlRenderer("ragwalk test", 64, 32, error);
    EXPECT_EQ(renderer, nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(SdlRenderer, DummyWindowDrawsAndScreenshotsTheSameWay) {
    ScopedEnv env("SDL_VIDEODRIVER", "dummy");
    TempDir dir;
    SpriteLibrary lib;
    const Sprite& s = lib.Add("s", kSquare);
    std::string error;
    auto renderer = MakeSdlRenderer("ragwalk test", 80, 40, error);
    ASSERT_NE(renderer, nullptr) << error;
    int w = 0, h = 0;
    renderer->ScreenSize(w, h);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 40);
    EXPECT_TRUE(renderer->PumpEvents());

    CameraView camera;
    camera.orthographicSize = 2.f;  // 10 pixels per unit
    camera.background = {0.f, 0.f, 0.f, 1.f};
    // The first listed draw sits on layer 1, so sorting moves it behind the other, which is why
    // LastFrame starts with the square at x = -2.
    std::vector<SpriteDraw> draws = {Draw(s, {1.f, 0.f}, 1), Draw(s, {-2.f, 0.f}, 0, 0, 1)};
    draws[0].color = {1.f, 1.f, 0.f, 1.f};
    renderer->DrawFrame(camera, draws);
    ASSERT_EQ(renderer->LastFrame().size(), 2u);
    EXPECT_EQ(renderer->LastFrame()[0].position, Vec2(-2.f, 0.f));
    ASSERT_TRUE(renderer->SaveScreenshot(dir / "window.png"));
    std::optional<Image> image = LoadPng(dir / "window.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 80);
    EXPECT_EQ(image->height, 40);
    // At 10 pixels per unit around the centre (40, 20), world x = 1 is pixel 50 and x = -2 is
    // pixel 20. The second square has no tint and stays white.
    ExpectColour(image->At(50, 20), {255, 255, 0}, "yellow square");
    ExpectColour(image->At(20, 20), {255, 255, 255}, "white square");
    ExpectColour(image->At(78, 2), {0, 0, 0}, "background");
}

TEST(HeadlessRenderer, ASpriteFarLargerThanTheScreenDrawsOnlyWhatTheScreenShows) {
    // The arrow of the test above at fifty times its size (an image pixel spans 50 screen pixels):
    // the screen shows a sliver of it around the blue body's border with the red tip.
    SpriteLibrary lib;
    const Sprite& arrow = AddArrow(lib);
    const Rgb red{255, 0, 0}, blue{0, 0, 255};
    struct Case {
        const char* name;
        bool flipX, flipY;
        float border;  // world x of the blue/red border
        // Mirroring in x moves the border from 3 * 50 = 150 to -150 and puts red on its left, so
        // the probes below step by this sign.
        float redSide;  // +1: red lies right of the border
    };
    TempDir dir;
    auto renderer = MakeHeadlessRenderer(200, 200);
    for (const Case& c : {Case{"plain", false, false, 150.f, 1.f}, Case{"flipX", true, false, -150.f, -1.f},
                          Case{"flipY", false, true, 150.f, 1.f}}) {
        CameraView camera;
        camera.center = {c.border, 0.f};
        camera.orthographicSize = 10.f;
        SpriteDraw d = Draw(arrow, {0, 0});
        d.scale = {50.f, 50.f};
        d.flipX = c.flipX;
        d.flipY = c.flipY;
        // The placement is checked by itself first: a correct picture alone would not show whether
        // the source image was cropped.
        SdlPlacement place = PlaceSprite(camera, d, 200, 200);
        ASSERT_TRUE(place.visible) << c.name;
        EXPECT_TRUE(place.cropped) << c.name;
        // The screen shows 20 world units and an image pixel is 0.1 * 50 = 5 units wide, so 4 are
        // visible; the limit of 6 leaves room for one more on each side.
        EXPECT_LE(place.src.w, 6) << c.name << ": a few image pixels cover the screen";
        EXPECT_FLOAT_EQ(place.dst.w, static_cast<float>(place.src.w) * 50.f) << c.name << ": whole image pixels";

        std::vector<SpriteDraw> draws = {d};
        renderer->DrawFrame(camera, draws);
        ASSERT_TRUE(renderer->SaveScreenshot(dir / "huge.png")) << c.name;
        std::optional<Image> image = LoadPng(dir / "huge.png");
        ASSERT_TRUE(image) << c.name;
        // 2.5 units is half an image pixel, so both probes sit in the middle of the pixel beside
        // the border, as far from any blending as possible.
        ExpectColour(image->AtWorld(camera, {c.border + 2.5f * c.redSide, 0.f}), red, std::string(c.name) + " red side", 40);
        ExpectColour(image->AtWorld(camera, {c.border - 2.5f * c.redSide, 0.f}), blue, std::string(c.name) + " blue side", 40);
    }
}

TEST(HeadlessRenderer, MagnifiedUiImagesLandOnTheirTexels) {
    // A 40-pixel image, red on the left half and blue on the right, drawn as one UI quad centred
    // on the screen at sizes from plain to far beyond the screen.
    SpriteLibrary lib;
    const Sprite& halves = lib.Add("halves", json::parse(R"({"size": [40, 40], "shapes": [
        {"fill": "#FF0000", "softness": 0}, {"rect": [20, 0, 20, 40], "fill": "#0000FF", "softness": 0}]})"));
    TempDir dir;
    // The UI toolkit installs its source once per process; later tests still need it.
    const UiPass::Source uiSource = UiPass::SourceSlot();
    const bool uiInPlace = UiPass::InPlaceSlot();
    for (float size : {400.f, 3000.f, 20000.f}) {
        // The lambda refers to size and halves by reference, so it may be called only while this
        // pass of the loop runs. Each pass installs its own, and the saved source returns after
        // the loop.
        UiPass::SetSource([&](std::vector<UiDraw>& out) {
            UiDraw d;
            d.name = "halves";
            d.sprite = &halves;
            const float h = size / 2.f;
            const Color white = Color::White();
            // Positions are in screen pixels around (640, 296), the middle of 1280 x 592. The
            // image looks the same in every row, so only the horizontal texture coordinate matters
            // to the checks.
            d.vertices = {{{640.f - h, 296.f - h}, white, {0.f, 1.f}}, {{640.f - h, 296.f + h}, white, {0.f, 0.f}},
                          {{640.f + h, 296.f + h}, white, {1.f, 0.f}}, {{640.f + h, 296.f - h}, white, {1.f, 1.f}}};
            // Two triangles that share the diagonal from corner 0 to corner 2 make up the quad.
            d.indices = {0, 1, 2, 2, 3, 0};
            out.push_back(std::move(d));
        });
        auto renderer = MakeHeadlessRenderer(1280, 592);
        std::vector<SpriteDraw> none;
        // The sprite list is empty, so whatever shows over the background comes from the UI
        // source.
        renderer->DrawFrame(CameraView{}, none);
        ASSERT_TRUE(renderer->SaveScreenshot(dir / "halves.png"));
        std::optional<Image> image = LoadPng(dir / "halves.png");
        ASSERT_TRUE(image);
        const std::string at = fmt::format("{} px", size);
        // The middles of the two texels beside the border (filtering blends across the border).
        const int half = static_cast<int>(size / 80.f);
        // A texel is size / 40 pixels wide, so size / 80 is half of one: 5 pixels at 400, 37 at
        // 3000 and 250 at 20000.
        ExpectColour(image->At(640 - half, 296), {255, 0, 0}, at + " the last red texel", 40);
        ExpectColour(image->At(640 + half, 296), {0, 0, 255}, at + " the first blue texel", 40);
        // The 400 pixel quad spans x 440..840, while the 3000 pixel one already runs from -860 to
        // 2140 and past the top and bottom.
        if (size < 1280.f) continue;  // the far corners are only covered by the larger quads
        ExpectColour(image->At(2, 2), {255, 0, 0}, at + " far left");
        ExpectColour(image->At(1277, 589), {0, 0, 255}, at + " far right");
    }
    UiPass::SetSource(uiSource, uiInPlace);
}

// The draw sort keeps equal draws (the eight outline copies of one sprite, a particle system's
// particles) in the order they were listed, at every size around its run and merge boundaries,
// and reuses its buffer once it has held a frame.
TEST(SortDraws, OrdersByLayerOrderAndSequenceAndKeepsTiesInListOrder) {
    // Shared by all sizes below, so by the end of the loop it has served a list of 1000.
    std::vector<SpriteDraw> scratch;
    // A fixed seed makes the lists the same on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are shifted out
        // before the remainder is taken.
        return (seed >> 8) % n;
    };
    for (size_t n : {0u, 1u, 2u, 15u, 16u, 17u, 31u, 33u, 64u, 100u, 1000u}) {
        std::vector<SpriteDraw> draws(n);
        for (size_t i = 0; i < n; ++i) {
            // The small ranges force ties: 3 layers, 4 orders and 5 sequences give 60 keys, so a
            // list of 64 or more must hold equal ones.
            draws[i].sortingLayer = static_cast<int>(next(3));
            draws[i].order = static_cast<int>(next(4)) - 2;
            draws[i].sequence = next(5);
            draws[i].position.x = static_cast<float>(i);  // the listing order, to check ties
        }
        std::vector<SpriteDraw> expected = draws;
        // std::stable_sort keeps equal elements in their order, which makes it the reference for
        // ties as well as for the keys.
        std::stable_sort(expected.begin(), expected.end(), DrawsBefore);
        SortDraws(draws, scratch);
        ASSERT_EQ(draws.size(), n);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(draws[i].position.x, expected[i].position.x) << "n " << n << " at " << i;
            if (i > 0) {
                EXPECT_FALSE(DrawsBefore(draws[i], draws[i - 1])) << "n " << n << " at " << i;
            }
        }
    }
    const SpriteDraw* buffer = scratch.data();
    const size_t capacity = scratch.capacity();
    std::vector<SpriteDraw> again(500);
    // Orders run from 500 down to 1, a fully reversed list, so the sort has real work to do in the
    // buffer it already holds.
    for (size_t i = 0; i < again.size(); ++i) again[i].order = static_cast<int>(again.size() - i);
    SortDraws(again, scratch);
    EXPECT_EQ(again.front().order, 1);
    EXPECT_EQ(again.back().order, 500);
    EXPECT_EQ(scratch.data(), buffer) << "a smaller frame sorts in the buffer it has";
    EXPECT_EQ(scratch.capacity(), capacity);
}
