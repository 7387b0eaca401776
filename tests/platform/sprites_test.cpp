/*
 * Tests how SpriteLibrary turns JSON descriptions into RGBA images, and how it names, stores and
 * reports on them. The generation tests pass a description straight to Add and sample single
 * pixels of the result; the library tests load files and folders and check lookups, ids, stamps
 * and log lines. A description that cannot be used leaves no sprite behind, and Get then answers
 * with a shared placeholder. The last test covers SpriteName, the pooled text type for sprite
 * names. Library tests build a library of their own, so counts and ids start afresh.
 */
#include "platform/sprites.h"

#include "platform/log.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using Rgba = std::array<int, 4>;

// Rows run from the top with four bytes a pixel and no padding: in an image 64 wide, pixel (32, 3)
// starts at byte (3 * 64 + 32) * 4 = 896. The position must lie inside the image, as it is not
// checked here.
Rgba Pixel(const Sprite& s, int x, int y) {
    const uint8_t* p = &s.image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(s.image.width) + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The tolerance applies to each channel by itself, and 0 asks for an exact match. A failure prints
// the whole pixel, since one channel alone says little about what was drawn.
void ExpectNear(const Rgba& got, const Rgba& want, int tolerance, const std::string& what) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[static_cast<size_t>(i)], want[static_cast<size_t>(i)], tolerance)
            << what << " channel " << i << " got (" << got[0] << "," << got[1] << "," << got[2] << "," << got[3] << ")";
}

}  // namespace

TEST(SpriteGeneration, FilledCircleWithOutline) {
    SpriteLibrary lib;
    LogCapture cap;
    // The outline lies inside the radius, covering distances of about 26 to 30 from the centre.
    // Pixel (32, 3) has its centre about 28.5 away and is blue; (32, 0) is about 31.5 away and
    // stays clear.
    const Sprite& s = lib.Add("disc", json::parse(R"({
        "size": [64, 64],
        "shapes": [{"type": "circle", "center": [32, 32], "radius": 30, "fill": "#FF0000",
                    "outline": {"color": "#0000FF", "width": 4}}]})"));
    EXPECT_TRUE(cap.Entries().empty());
    ASSERT_EQ(s.image.width, 64);
    ASSERT_EQ(s.image.height, 64);
    ASSERT_EQ(s.image.rgba.size(), 64u * 64u * 4u);
    ExpectNear(Pixel(s, 32, 32), {255, 0, 0, 255}, 0, "centre");
    ExpectNear(Pixel(s, 32, 3), {0, 0, 255, 255}, 1, "outline band near the top edge");
    ExpectNear(Pixel(s, 60, 32), {0, 0, 255, 255}, 1, "outline band near the right edge");
    EXPECT_EQ(Pixel(s, 0, 0)[3], 0) << "corner";
    EXPECT_EQ(Pixel(s, 32, 0)[3], 0) << "just outside the top edge";
}

TEST(SpriteGeneration, GradientsRunFromFirstToSecondColour) {
    struct Case {
        const char* gradient;
        int x0, y0, x1, y1;  // a pixel at the first end, one at the second
    };
    const Case cases[] = {
        {R"({"top": "#000000", "bottom": "#FFFFFF"})", 8, 0, 8, 63},
        {R"({"left": "#000000", "right": "#FFFFFF"})", 0, 8, 63, 8},
    };
    for (const Case& c : cases) {
        SpriteLibrary lib;
        json desc = {{"size", {64, 64}}, {"shapes", {{{"type", "rect"}, {"gradient", json::parse(c.gradient)}}}}};
        const Sprite& s = lib.Add("g", desc);
        // The end pixels are not expected to be pure black and white: the centre of the first
        // pixel is already 0.5/64 of the way along, about 2 out of 255.
        Rgba a = Pixel(s, c.x0, c.y0), b = Pixel(s, c.x1, c.y1);
        EXPECT_LT(a[0], 10) << c.gradient;
        EXPECT_GT(b[0], 245) << c.gradient;
        EXPECT_EQ(a[3], 255) << c.gradient;
        EXPECT_EQ(b[3], 255) << c.gradient;
        // Whole-number division gives pixel 31 as the middle of 0 and 63. Its centre is at
        // 31.5/64, near 126, which the tolerance of 6 allows for.
        Rgba mid = Pixel(s, (c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2);
        EXPECT_NEAR(mid[0], 128, 6) << c.gradient;
    }
}

TEST(SpriteGeneration, EveryShapeCoversItsInsideAndNotItsOutside) {
    struct Case {
        const char* shape;
        int inX, inY, outX, outY;
    };
    // The outside pixels are mostly chosen where a simpler shape would still cover them. Pixel (1,
    // 1) is inside the square but cut off by the corner radius: its centre is about 12 from the
    // corner's centre at (10, 10), more than the radius of 10. Pixel (32, 40) falls in the notch
    // of the concave polygon, and (32, 32) lies within the bounds of the bent line but not on it.
    const Case cases[] = {
        {R"({"type": "rect", "rect": [8, 8, 16, 16]})", 16, 16, 4, 4},
        {R"({"type": "roundrect", "rect": [0, 0, 32, 32], "radius": 10})", 16, 16, 1, 1},
        {R"({"type": "ellipse", "rect": [0, 8, 64, 16]})", 32, 16, 32, 4},
        {R"({"type": "ellipse", "rect": [0, 8, 64, 16]})", 60, 16, 2, 9},
        {R"({"type": "capsule", "rect": [0, 8, 64, 16]})", 1, 16, 1, 9},
        {R"({"type": "capsule", "rect": [24, 0, 16, 64]})", 32, 1, 25, 1},
        {R"({"type": "polygon", "points": [[0, 0], [64, 0], [0, 64]]})", 8, 8, 56, 56},
        {R"({"type": "polygon", "points": [[0, 0], [64, 0], [64, 64], [32, 16], [0, 64]]})", 60, 40, 32, 40},
        {R"({"type": "line", "points": [[0, 32], [64, 32]], "width": 8})", 32, 32, 32, 20},
        {R"({"type": "line", "points": [[8, 8], [56, 8], [56, 56]], "width": 6})", 56, 32, 32, 32},
        {R"({"type": "circle"})", 32, 32, 2, 2},
    };
    for (const Case& c : cases) {
        SpriteLibrary lib;
        LogCapture cap;
        json desc = {{"size", {64, 64}}, {"shapes", {json::parse(c.shape)}}};
        const Sprite& s = lib.Add("shape", desc);
        EXPECT_TRUE(cap.Entries().empty()) << c.shape;
        // None of these shapes names a fill, so this also checks the default, which is opaque
        // white.
        ExpectNear(Pixel(s, c.inX, c.inY), {255, 255, 255, 255}, 0, std::string("inside ") + c.shape);
        EXPECT_EQ(Pixel(s, c.outX, c.outY)[3], 0) << "outside " << c.shape;
    }
}

TEST(SpriteGeneration, EdgesAreAntiAliasedUnlessSoftnessIsZero) {
    for (float softness : {1.f, 0.f}) {
        SpriteLibrary lib;
        json shape = {{"type", "circle"}};
        // The field is set just for the hard-edged case. Leaving it out in the other shows that
        // smooth edges are the default.
        if (softness == 0.f) shape["softness"] = 0;
        const Sprite& s = lib.Add("c", {{"size", {64, 64}}, {"shapes", {shape}}});
        // Alpha is the fourth byte of each pixel, so the loop starts at 3 and steps by 4. It
        // counts pixels that are neither clear nor opaque, which is what a smoothed edge leaves.
        int partial = 0;
        for (size_t i = 3; i < s.image.rgba.size(); i += 4)
            if (s.image.rgba[i] != 0 && s.image.rgba[i] != 255) ++partial;
        if (softness > 0.f) EXPECT_GT(partial, 50);
        else EXPECT_EQ(partial, 0);
    }
}

TEST(SpriteGeneration, LayersCompositeWithStraightAlpha) {
    SpriteLibrary lib;
    // Alpha 0x80 is 128 of 255. Over opaque blue, red becomes 255 * 128 / 255 = 128 and blue keeps
    // 255 * 127 / 255 = 127, with full alpha. Neither shape gives a type, so both are drawn as the
    // default rect. Shapes are drawn in list order; the other way round, blue would hide the red.
    const Sprite& s = lib.Add("layers", json::parse(R"({
        "size": [32, 16],
        "shapes": [
            {"rect": [0, 0, 16, 16], "fill": "#0000FF"},
            {"rect": [0, 0, 32, 16], "fill": "#FF000080"}
        ]})"));
    // Half-transparent red alone keeps its full colour with half alpha (not premultiplied).
    ExpectNear(Pixel(s, 24, 8), {255, 0, 0, 128}, 1, "red alone");
    // Over opaque blue it mixes half and half, opaque.
    ExpectNear(Pixel(s, 8, 8), {128, 0, 127, 255}, 2, "red over blue");
}

TEST(SpriteGeneration, HighlightBandAndDefaultOutlineColour) {
    SpriteLibrary lib;
    // The band's limits are fractions of the height: 0 to 0.25 of 64 covers the top 16 rows, so
    // row 4 is inside it and row 40 well below.
    const Sprite& band = lib.Add("band", json::parse(R"({
        "size": [32, 64],
        "shapes": [{"fill": "#000000", "highlight": {"color": "#FFFFFF", "top": 0.0, "bottom": 0.25}}]})"));
    EXPECT_GT(Pixel(band, 16, 4)[0], 200) << "inside the band";
    EXPECT_LT(Pixel(band, 16, 40)[0], 5) << "below the band";

    // The outline has a width but no colour, so its colour is derived from the fill.
    const Sprite& outlined = lib.Add("outlined", json::parse(R"({
        "size": [32, 32], "shapes": [{"fill": "#C08040", "outline": {"width": 4}}]})"));
    Rgba edge = Pixel(outlined, 1, 16), inside = Pixel(outlined, 16, 16);
    ExpectNear(inside, {0xC0, 0x80, 0x40, 255}, 0, "fill");
    // A darker shade of the fill, not black.
    EXPECT_LT(edge[0], 0xC0 - 40);
    // Together with the check above this bounds red between 20 and 152. The next line checks that
    // red still exceeds blue, as it does in the fill.
    EXPECT_GT(edge[0], 20);
    EXPECT_GT(edge[0], edge[2]);
    EXPECT_EQ(edge[3], 255);
}

TEST(SpriteGeneration, PivotPixelsPerUnitAndWorldSize) {
    SpriteLibrary lib;
    // World size is pixels divided by pixels per unit: 200 / 50 = 4 and 100 / 50 = 2.
    const Sprite& a = lib.Add("a", json::parse(R"({"size": [200, 100], "pixelsPerUnit": 50, "pivot": [0.25, 1]})"));
    EXPECT_EQ(a.WorldSize(), Vec2(4.f, 2.f));
    EXPECT_EQ(a.pivot, Vec2(0.25f, 1.f));
    EXPECT_FLOAT_EQ(a.pixelsPerUnit, 50.f);

    // Here the image size is worked out the other way, from 2 * 64 = 128 and 0.5 * 64 = 32 pixels.
    const Sprite& b = lib.Add("b", json::parse(R"({"worldSize": [2, 0.5], "pixelsPerUnit": 64})"));
    EXPECT_EQ(b.image.width, 128);
    EXPECT_EQ(b.image.height, 32);
    EXPECT_EQ(b.WorldSize(), Vec2(2.f, 0.5f));

    // An empty object is a valid description and shows the defaults: 64 by 64 pixels, a centred
    // pivot and 100 pixels per unit.
    const Sprite& c = lib.Add("c", json::object());
    EXPECT_EQ(c.image.width, 64);
    EXPECT_EQ(c.image.height, 64);
    EXPECT_EQ(c.pivot, Vec2(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(c.pixelsPerUnit, 100.f);
    EXPECT_EQ(Pixel(c, 32, 32)[3], 0) << "no shapes: transparent";
}

TEST(SpriteLibrary, MissingSpriteGivesPlaceholderAndWarnsOncePerName) {
    SpriteLibrary lib;
    LogCapture cap;
    // Find answers null for an unknown name, while Get answers with the placeholder. Together the
    // three calls for "nope" leave a single warning.
    EXPECT_EQ(lib.Find("nope"), nullptr);
    const Sprite& p1 = lib.Get("nope");
    const Sprite& p2 = lib.Get("nope");
    EXPECT_EQ(&p1, &lib.Placeholder());
    EXPECT_EQ(&p2, &lib.Placeholder());
    EXPECT_EQ(cap.Count(LogLevel::Warning, "nope"), 1);
    lib.Get("other");
    EXPECT_EQ(cap.Count(LogLevel::Warning, "other"), 1);
    EXPECT_EQ(cap.Count(LogLevel::Warning), 2);
    // Loud magenta, and not counted as a sprite.
    ExpectNear(Pixel(p1, 0, 0), {255, 0, 255, 255}, 0, "placeholder");
    EXPECT_EQ(lib.Count(), 0u);
}

TEST(SpriteLibrary, BrokenFileFailsWithOneErrorNamingFileAndField) {
    // The place is text that the error must contain: the path of the offending field, or the
    // general complaint when the file as a whole is unusable.
    struct Case {
        const char* text;
        const char* place;
    };
    // The cases include values of the wrong type, out of range or incomplete. A world size of 100
    // at 100 pixels per unit would need 10000 pixels, and the error must blame worldSize[0], the
    // field that was written, and not the size worked out from it. A gradient must give exactly
    // one pair, so a lone "top" and an extra "left" both fail.
    const Case cases[] = {
        {"{ \"size\": [8, 8], }", "not valid JSON"},
        {"[1, 2]", "expected a JSON object"},
        {R"({"size": [0, 10]})", "size[0]"},
        {R"({"size": [5000, 10]})", "size[0]"},
        {R"({"size": [10, -3]})", "size[1]"},
        {R"({"size": [10.5, 10]})", "size[0]"},
        {R"({"size": "big"})", "size"},
        {R"({"worldSize": [100, 1], "pixelsPerUnit": 100})", "worldSize[0]"},
        {R"({"pixelsPerUnit": 0})", "pixelsPerUnit"},
        {R"({"pivot": [0.5]})", "pivot"},
        {R"({"name": 5})", "name"},
        {R"({"shapes": {"type": "rect"}})", "shapes"},
        {R"({"shapes": [{"type": "rect"}, {"fill": "red"}]})", "shapes[1].fill"},
        {R"({"shapes": [{"type": "star"}]})", "shapes[0].type"},
        {R"({"shapes": [{"outline": {"width": "wide"}}]})", "shapes[0].outline.width"},
        {R"({"shapes": [{"outline": {"color": "#12345"}}]})", "shapes[0].outline.color"},
        {R"({"shapes": [{"type": "polygon"}]})", "shapes[0].points"},
        {R"({"shapes": [{"type": "polygon", "points": [[0, 0], [1, 1]]}]})", "shapes[0].points"},
        {R"({"shapes": [{"type": "line", "points": [[0, 0], [1]]}]})", "shapes[0].points[1]"},
        {R"({"shapes": [{"rect": [0, 0, 4]}]})", "shapes[0].rect"},
        {R"({"shapes": [{"type": "circle", "radius": -1}]})", "shapes[0].radius"},
        {R"({"shapes": [{"gradient": {"top": "#000000"}}]})", "shapes[0].gradient"},
        {R"({"shapes": [{"gradient": {"top": "#000000", "bottom": "#FFFFFF", "left": "#000000"}}]})",
         "shapes[0].gradient"},
        {R"({"shapes": [{"highlight": {"top": "x", "bottom": 0.5}}]})", "shapes[0].highlight.top"},
        {R"({"shapes": [7]})", "shapes[0]"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        fs::path file = dir.Write("broken.json", c.text);
        // The same file name is used for each case, so a new library is needed to keep one case's
        // result from affecting the next.
        SpriteLibrary lib;
        LogCapture cap;
        EXPECT_FALSE(lib.LoadFile(file)) << c.text;
        // This is an ASSERT because the message below calls back() on the log entries, which needs
        // at least one.
        ASSERT_EQ(cap.Count(LogLevel::Error), 1) << c.text;
        EXPECT_TRUE(cap.Contains(LogLevel::Error, file.string())) << c.text;
        EXPECT_TRUE(cap.Contains(LogLevel::Error, c.place)) << c.text << " -> " << cap.Entries().back().text;
        EXPECT_EQ(lib.Find("broken"), nullptr);
        EXPECT_EQ(&lib.Get("broken"), &lib.Placeholder());
        EXPECT_EQ(lib.Count(), 0u);
    }
}

TEST(SpriteLibrary, MissingFileFails) {
    TempDir dir;
    SpriteLibrary lib;
    LogCapture cap;
    EXPECT_FALSE(lib.LoadFile(dir.path() / "absent.json"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "absent.json"));
}

TEST(SpriteLibrary, UnknownFieldsWarnAndTheSpriteStillLoads) {
    TempDir dir;
    // The field called "comment" and the // line are accepted without a word. The four warnings
    // come from "colour", "filll", "radius" on a rect, and the outline's "style".
    fs::path file = dir.Write("odd.json", R"({
        // comments are fine
        "size": [8, 8], "colour": "#FF0000", "comment": "ignored",
        "shapes": [{"type": "rect", "filll": "#000000", "radius": 3, "fill": "#00FF00",
                    "outline": {"width": 1, "style": "dashed"}}]})");
    SpriteLibrary lib;
    LogCapture cap;
    EXPECT_TRUE(lib.LoadFile(file));
    EXPECT_EQ(cap.Count(LogLevel::Error), 0);
    EXPECT_EQ(cap.Count(LogLevel::Warning), 4);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "'colour'"));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "shapes[0]: unknown field 'filll'"));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "shapes[0]: field 'radius' does not apply to a rect"));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "shapes[0].outline: unknown field 'style'"));
    // Each warning must name the file, since field paths such as shapes[0] could belong to many
    // files.
    for (const LogEntry& e : cap.Entries()) EXPECT_NE(e.text.find("odd.json"), std::string::npos) << e.text;
    const Sprite* s = lib.Find("odd");
    ASSERT_NE(s, nullptr);
    ExpectNear(Pixel(*s, 4, 4), {0, 255, 0, 255}, 0, "fill");
}

TEST(SpriteLibrary, FolderNamesFollowRelativePathsAndBrokenFilesAreSkipped) {
    TempDir dir;
    dir.Write("a.json", R"({"size": [4, 4]})");
    dir.Write("sub/b.json", R"({"size": [4, 4]})");
    dir.Write("sub/deep/c.json", R"({"size": [4, 4]})");
    dir.Write("sub/named.json", R"({"size": [4, 4], "name": "custom/x"})");
    dir.Write("sub/broken.json", R"({"size": -1})");
    dir.Write("notes.txt", "not a sprite");
    SpriteLibrary lib;
    LogCapture cap;
    // A sprite's name is its path below the folder without the extension, unless the description
    // gives its own. Of the six files, the .txt is ignored and the broken one skipped, which
    // leaves four.
    lib.LoadFolder(dir.path());
    EXPECT_EQ(lib.Count(), 4u);
    EXPECT_EQ(cap.Count(LogLevel::Error), 1);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "broken.json"));
    std::vector<uint32_t> ids;
    for (const char* name : {"a", "sub/b", "sub/deep/c", "custom/x"}) {
        const Sprite* s = lib.Find(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->name, name);
        ids.push_back(s->id);
    }
    // Sorting removes the order in which the files were loaded. What counts is that the ids run
    // from 0 without gaps or repeats, so the broken file has not used one up.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 2, 3}));
    // A sprite with its own name cannot be found under its path as well.
    EXPECT_EQ(lib.Find("sub/named"), nullptr);
    EXPECT_EQ(lib.Find("sub/broken"), nullptr);
}

TEST(SpriteLibrary, MissingFolderLogsAnError) {
    TempDir dir;
    SpriteLibrary lib;
    LogCapture cap;
    lib.LoadFolder(dir.path() / "nowhere");
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "nowhere"));
    EXPECT_EQ(lib.Count(), 0u);
}

TEST(SpriteLibrary, ReAddingReplacesInPlaceWithANewStamp) {
    SpriteLibrary lib;
    const Sprite& first = lib.Add("x", json::parse(R"({"size": [4, 4], "shapes": [{"fill": "#FF0000"}]})"));
    lib.Add("y", json::parse(R"({"size": [4, 4]})"));
    // Both numbers are copied out because the second Add overwrites the object that "first" refers
    // to; reading them afterwards would compare the sprite with itself.
    uint32_t id = first.id;
    uint64_t stamp = first.stamp;
    const Sprite& second = lib.Add("x", json::parse(R"({"size": [8, 8], "shapes": [{"fill": "#0000FF"}]})"));
    // The address holds even though "y" was added in between, so references handed out earlier
    // stay usable and show the new image.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.id, id);
    // The id stays the same when a sprite is replaced, so the stamp is what tells the new image
    // from the old one.
    EXPECT_NE(second.stamp, stamp);
    EXPECT_NE(second.stamp, 0u);
    EXPECT_EQ(second.image.width, 8);
    ExpectNear(Pixel(second, 2, 2), {0, 0, 255, 255}, 0, "replaced");
    EXPECT_EQ(lib.Count(), 2u);
}

TEST(SpriteLibrary, BrokenAddLogsAndReturnsThePlaceholder) {
    SpriteLibrary lib;
    LogCapture cap;
    const Sprite& s = lib.Add("bad", json::parse(R"({"shapes": [{"fill": 3}]})"));
    EXPECT_EQ(&s, &lib.Placeholder());
    EXPECT_EQ(cap.Count(LogLevel::Error), 1);
    // With Add there is no file to name, so the error has to identify the sprite by its name in
    // quotes.
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "'bad'"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "shapes[0].fill"));
    EXPECT_EQ(lib.Find("bad"), nullptr);
}

TEST(SpriteLibrary, ShippedSpritesAllLoadCleanly) {
    SpriteLibrary lib;
    LogCapture cap;
    lib.LoadFolder(fs::path(RAGWALK_ASSETS_DIR) / "sprites");
    EXPECT_EQ(cap.Count(LogLevel::Warning), 0);
    EXPECT_EQ(cap.Count(LogLevel::Error), 0);
    // The counts alone would not say which sprite is at fault, so the text of each entry is
    // printed as well.
    for (const LogEntry& e : cap.Entries()) ADD_FAILURE() << e.text;
    for (const char* name : {"white", "circle", "ground/knight", "sky/knight", "props/crate", "shadow", "ui/rounded_panel"})
        EXPECT_NE(lib.Find(name), nullptr) << name;

    const Sprite& white = lib.Get("white");
    EXPECT_EQ(white.image.width, 4);
    EXPECT_EQ(white.image.height, 4);
    EXPECT_EQ(white.pivot, Vec2(0.5f, 0.5f));
    // Going over the raw bytes checks colour and alpha at once: 255 throughout means opaque white
    // from edge to edge.
    for (uint8_t v : white.image.rgba) EXPECT_EQ(v, 255);

    const Sprite& circle = lib.Get("circle");
    ExpectNear(Pixel(circle, circle.image.width / 2, circle.image.height / 2), {255, 255, 255, 255}, 0, "circle centre");
    EXPECT_EQ(Pixel(circle, 0, 0)[3], 0);

    // The ground's top edge is lighter than its body; the sky is paler at the horizon.
    const Sprite& ground = lib.Get("ground/knight");
    Rgba lip = Pixel(ground, 10, 10), body = Pixel(ground, 10, ground.image.height - 4);
    EXPECT_GT(lip[1], body[1] + 40);
    const Sprite& sky = lib.Get("sky/knight");
    EXPECT_GT(Pixel(sky, 4, sky.image.height - 2)[0], Pixel(sky, 4, 1)[0] + 30);

    const Sprite& shadow = lib.Get("shadow");
    Rgba centre = Pixel(shadow, shadow.image.width / 2, shadow.image.height / 2);
    // The centre of the shadow must be visible yet let the ground show through, so its alpha is
    // bounded on both sides.
    EXPECT_GT(centre[3], 60);
    EXPECT_LT(centre[3], 200);
    EXPECT_EQ(Pixel(shadow, 0, 0)[3], 0);
}

TEST(SpriteLibrary, LazyFoldersPaintEachSpriteOnFirstUseAndDropBrokenOnes) {
    TempDir dir;
    dir.Write("a.json", R"({"size": [4, 4], "shapes": [{"type": "rect", "fill": "#00FF00"}]})");
    dir.Write("sub/named.json", R"({"size": [4, 4], "name": "custom/x"})");
    dir.Write("sub/broken.json", R"({"size": -1})");
    SpriteLibrary lib;
    LogCapture cap;
    lib.LoadFolder(dir.path(), /*lazy=*/true);
    EXPECT_EQ(cap.Count(LogLevel::Error), 0) << "nothing is painted yet";
    // The broken file is still counted, because its fault shows up just when painting is tried.
    EXPECT_EQ(lib.Count(), 3u);

    // Find paints the sprite on this first request, so it has an image and a stamp that is not
    // zero as soon as the pointer is returned.
    const Sprite* a = lib.Find("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->image.width, 4);
    EXPECT_NE(a->stamp, 0u);
    ExpectNear(Pixel(*a, 2, 2), {0, 255, 0, 255}, 0, "painted on first use");
    EXPECT_EQ(lib.Find("a"), a) << "painted once, the same sprite after";
    ASSERT_NE(lib.Find("custom/x"), nullptr);

    // The first request is what uncovers the fault: it logs the error and drops the entry, which
    // takes the count from 3 to 2. The Get that follows gives the placeholder without a second
    // error.
    EXPECT_EQ(lib.Find("sub/broken"), nullptr);
    EXPECT_EQ(cap.Count(LogLevel::Error), 1);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "broken.json"));
    EXPECT_EQ(&lib.Get("sub/broken"), &lib.Placeholder());
    EXPECT_EQ(cap.Count(LogLevel::Error), 1) << "a broken file is reported once";
    EXPECT_EQ(lib.Count(), 2u);
}

// Renderers copy and compare sprite names all round: a name is held once and shared, so equal
// text must mean one pooled copy, and renaming must never change what another holder reads.
TEST(SpriteNameTest, EqualTextSharesOneCopyAndRenamingLeavesOtherHoldersAlone) {
    const std::string longName = "humanoid/knight/upper_arm_left_with_a_long_suffix";
    SpriteName a(longName);
    // Built from a view and not from the string itself, to show that both ways of making a name
    // lead to the same pooled copy.
    SpriteName b(std::string_view(longName).substr(0));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.data(), b.data()) << "one pooled copy for equal text";
    SpriteName c = a;
    // Assigning points "c" at other text and leaves the shared copy alone, so "a" still reads as
    // before.
    c = "humanoid/knight/head";
    EXPECT_EQ(a, longName) << "renaming a copy leaves the original's name";
    EXPECT_EQ(c, "humanoid/knight/head");
    EXPECT_FALSE(a == c);

    // A name made by default, one made from "" and one that was cleared must all compare equal, so
    // code testing for "no name" need not care how it came about.
    SpriteName empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty, SpriteName(""));
    EXPECT_EQ(empty, std::string());
    c.clear();
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(c, empty);

    EXPECT_TRUE(a.starts_with("humanoid/"));
    EXPECT_EQ(a.substr(0, 8), "humanoid");
    EXPECT_EQ(a + ".png", longName + ".png");
}
