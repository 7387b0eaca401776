// The SDL drawer's image quads: slices of one panel meet edge to edge at any scale.
#include "temp_dir.h"

#include "platform/sdl/sdl_render.h"
#include "platform/sprites.h"

#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// The red channel of row `y` (from the top) of a PNG.
std::vector<int> RedRow(const std::filesystem::path& file, int y) {
    std::vector<int> out;
    SDL_Surface* loaded = IMG_Load(file.string().c_str());
    if (!loaded) return out;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return out;
    const auto* row = static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * static_cast<size_t>(rgba->pitch);
    for (int x = 0; x < rgba->w; ++x) out.push_back(row[x * 4]);
    SDL_FreeSurface(rgba);
    return out;
}

// One textured quad (two triangles) from x0 to x1 over the rows y0..y1 (screen, y up), showing
// texel column `column` of a texture `columns` wide.
void AddQuad(UiDraw& d, float x0, float x1, float y0, float y1, int column, int columns, Color color) {
    const int base = static_cast<int>(d.vertices.size());
    const float u0 = static_cast<float>(column) / static_cast<float>(columns);
    const float u1 = static_cast<float>(column + 1) / static_cast<float>(columns);
    d.vertices.push_back({{x0, y0}, color, {u0, 1.f}});
    d.vertices.push_back({{x0, y1}, color, {u0, 0.f}});
    d.vertices.push_back({{x1, y1}, color, {u1, 0.f}});
    d.vertices.push_back({{x1, y0}, color, {u1, 1.f}});
    for (int i : {0, 1, 2, 2, 3, 0}) d.indices.push_back(base + i);
}

TEST(SdlImageQuads, TranslucentSlicesAtFractionalEdgesLeaveNeitherGapNorOverlap) {
    TempDir dir;
    Sprite white;
    white.name = "white-columns";
    white.image.width = 3;
    white.image.height = 1;
    white.image.rgba.assign(3 * 4, 255);

    // Edges between whole pixels, as a panel's slices land when the canvas is scaled: rounding
    // each quad's origin and size on its own would open a gap or double the alpha where two meet.
    struct Case {
        std::array<float, 4> edges;
    };
    for (Case c : {Case{{10.2f, 21.1f, 31.5f, 40.f}}, Case{{10.7f, 20.4f, 30.6f, 40.3f}}, Case{{5.5f, 6.5f, 7.5f, 30.5f}}}) {
        SCOPED_TRACE(std::to_string(c.edges[0]) + ".." + std::to_string(c.edges[3]));
        auto canvas = SdlCanvas::Create(48, 8);
        ASSERT_NE(canvas, nullptr);
        UiDraw panel;
        panel.name = "Panel";
        panel.sprite = &white;
        for (int i = 0; i < 3; ++i) AddQuad(panel, c.edges[i], c.edges[i + 1], 2.f, 6.f, i, 3, {1.f, 1.f, 1.f, 0.5f});
        CameraView camera;
        camera.background = {0.f, 0.f, 0.f, 1.f};
        canvas->Draw(camera, {}, {panel});
        ASSERT_TRUE(canvas->SavePng(dir / "slices.png"));
        const std::vector<int> row = RedRow(dir / "slices.png", 4);
        ASSERT_EQ(row.size(), 48u);
        const int first = static_cast<int>(c.edges[0] + 1.f), last = static_cast<int>(c.edges[3] - 1.f);
        for (int x = first; x <= last; ++x) EXPECT_NEAR(row[static_cast<size_t>(x)], 128, 2) << "at x = " << x;
        EXPECT_EQ(row[0], 0) << "nothing drawn outside the panel";
        EXPECT_EQ(row[47], 0);
    }
}

TEST(SdlImageQuads, PlainColourQuadsMeetTexturedNeighboursWithoutAGap) {
    // The circle wipe: flat covers round a textured ring, their shared edges between pixels.
    TempDir dir;
    Sprite white;
    white.name = "white";
    white.image.width = white.image.height = 1;
    white.image.rgba.assign(4, 255);
    for (float edge : {20.2f, 20.5f, 20.8f}) {
        SCOPED_TRACE(edge);
        auto canvas = SdlCanvas::Create(48, 8);
        ASSERT_NE(canvas, nullptr);
        UiDraw ring, cover;
        ring.sprite = &white;
        AddQuad(ring, 4.3f, edge, 1.f, 7.f, 0, 1, {1.f, 1.f, 1.f, 1.f});
        AddQuad(cover, edge, 40.6f, 1.f, 7.f, 0, 1, {1.f, 1.f, 1.f, 1.f});
        CameraView camera;
        camera.background = {0.f, 0.f, 0.f, 1.f};
        canvas->Draw(camera, {}, {ring, cover});
        ASSERT_TRUE(canvas->SavePng(dir / "meet.png"));
        const std::vector<int> row = RedRow(dir / "meet.png", 4);
        ASSERT_EQ(row.size(), 48u);
        for (int x = 5; x <= 39; ++x) EXPECT_EQ(row[static_cast<size_t>(x)], 255) << "at x = " << x;
        EXPECT_EQ(row[2], 0);
        EXPECT_EQ(row[42], 0);
    }
}

}  // namespace
