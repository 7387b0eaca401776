/*
 * Checks which sprite names SpritesReachable::FromScene collects by following a scene's JSON, and
 * which sprites Graphics::PaintSceneSprites then paints ahead of use. WriteProject lays out
 * scenes, templates and data assets in a temporary folder, and two of the tests run over that same
 * layout. ForgetFiles is called in each test before the first walk, so that nothing held from
 * another test's folder can answer for this one.
 */
#include "platform/assets.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/sdl/sdl_render.h"
#include "platform/sprites_reachable.h"
#include "platform/world.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
bool Has(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// A scene naming a template, which names a data asset (scalar) and a list of two alternatives.
void WriteProject(const TempDir& dir) {
    // From "Field" the trail runs to the walker template, on to its base through "extends", and
    // through "skin" to the walker data asset, whose "next" leads to skins/deep.
    dir.Write("scenes/Field.json", R"({"objects": [{"id": 1, "name": "Sky", "components": [
        {"type": "SpriteRenderer", "sprite": "sky/blue"}, {"type": "Spawner", "prefab": "enemies/walker"}]}]})");
    dir.Write("templates/enemies/walker.json", R"({"extends": "enemies/base", "objects": [{"id": 1,
        "components": [{"type": "Skin", "skin": "skins/walker", "choices": ["skins/red", "skins/green"]}]}]})");
    dir.Write("templates/enemies/base.json", R"({"objects": [{"id": 1, "components": [
        {"type": "SpriteRenderer", "sprite": "body/base"}]}]})");
    dir.Write("data/skins/walker.json", R"({"type": "Skin", "head": "heads/walker", "next": "skins/deep"})");
    dir.Write("data/skins/deep.json", R"({"type": "Skin", "head": "heads/deep"})");
    dir.Write("data/skins/red.json", R"({"type": "Skin", "head": "heads/red"})");
    dir.Write("data/skins/green.json", R"({"type": "Skin", "head": "heads/green"})");
    // No other file refers to this template, so its sprite must stay out of the result.
    dir.Write("templates/unused.json", R"({"objects": [{"id": 1, "components": [
        {"type": "SpriteRenderer", "sprite": "never/named"}]}]})");
}
}  // namespace

TEST(SpritesReachable, FollowsTemplatesAndDataButOnlyTheChosenAlternatives) {
    TempDir dir;
    WriteProject(dir);
    SpritesReachable::ForgetFiles();
    struct Case {
        const char* loaded;  // a data asset already in use, or none
        std::vector<const char*> present, absent;
    };
    // With no asset loaded, neither alternative in "choices" is followed: skins/red is returned as
    // a name, but heads/red is not. With skins/green loaded, that one alternative is followed and
    // adds heads/green.
    const Case cases[] = {
        {nullptr, {"sky/blue", "body/base", "heads/walker", "heads/deep", "skins/red"}, {"heads/red", "heads/green", "never/named"}},
        {"skins/green", {"heads/green", "heads/walker"}, {"heads/red", "never/named"}},
    };
    for (const Case& c : cases) {
        // An empty name stands for "nothing loaded": the callback then matches none of the assets
        // in the project.
        const std::string loaded = c.loaded ? c.loaded : "";
        const auto names = SpritesReachable::FromScene(dir.path(), "Field", [&](std::string_view a) { return a == loaded; });
        for (const char* s : c.present) EXPECT_TRUE(Has(names, s)) << s << " with " << loaded;
        for (const char* s : c.absent) EXPECT_FALSE(Has(names, s)) << s << " with " << loaded;
        EXPECT_EQ(std::count(names.begin(), names.end(), std::string("sky/blue")), 1) << "each name once";
    }
}

TEST(SpritesReachable, MissingOrBrokenFilesAddNothingAndLogNothing) {
    TempDir dir;
    dir.Write("scenes/Broken.json", R"({"objects": [ {"sprite": "a/b" )");
    // Both templates lead nowhere, one being absent and one not JSON. Their names are still
    // returned, since a name is collected whether or not its file can be read.
    dir.Write("scenes/Half.json", R"({"objects": [{"template": "gone/away"}, {"template": "bad"}]})");
    dir.Write("templates/bad.json", "not json at all");
    SpritesReachable::ForgetFiles();
    LogCapture log;
    // The broken scene does contain "a/b", but nothing is salvaged from a file that fails to
    // parse. The callback may be null.
    EXPECT_TRUE(SpritesReachable::FromScene(dir.path(), "Broken", nullptr).empty());
    EXPECT_TRUE(SpritesReachable::FromScene(dir.path(), "Nowhere", nullptr).empty());
    const auto half = SpritesReachable::FromScene(dir.path(), "Half", nullptr);
    EXPECT_TRUE(Has(half, "gone/away"));
    EXPECT_TRUE(Has(half, "bad"));
    EXPECT_EQ(half.size(), 2u);
    EXPECT_TRUE(log.Entries().empty());
}

TEST(PaintSceneSprites, PaintsWhatTheSceneCanShowAndLeavesTheRestForFirstUse) {
    TempDir dir;
    WriteProject(dir);
    const char* sprite = R"({"size": [4, 4], "shapes": [{}]})";
    for (const char* name : {"sky/blue", "body/base", "heads/walker", "heads/red", "never/named"})
        dir.Write(std::string("sprites/") + name + ".json", sprite);
    // The asset root is global, so the old one is saved here and put back at the end.
    const std::filesystem::path oldRoot = Assets::Root();
    Assets::SetRoot(dir.path());
    SpritesReachable::ForgetFiles();
    World::Reset();
    Graphics::Init(MakeHeadlessRenderer(64, 64));
    SpriteLibrary& lib = Graphics::Sprites();
    for (const char* name : {"sky/blue", "body/base", "heads/walker", "heads/red", "never/named"})
        EXPECT_FALSE(lib.IsPainted(name)) << name << " is painted on first use by default";
    Graphics::PaintSceneSprites("Field");
    for (const char* name : {"sky/blue", "body/base", "heads/walker"}) EXPECT_TRUE(lib.IsPainted(name)) << name;
    for (const char* name : {"heads/red", "never/named"}) EXPECT_FALSE(lib.IsPainted(name)) << name;
    // A width of 4 comes from the sprite's own description, which shows that Get painted the
    // sprite left out above.
    EXPECT_EQ(lib.Get("heads/red").image.width, 4) << "the rest still paints on first use";
    EXPECT_TRUE(lib.IsPainted("heads/red"));
    // This clean-up runs even when a check fails, because EXPECT does not leave the test. An
    // ASSERT above would skip it and leave the global state changed.
    Graphics::Shutdown();
    World::Reset();
    Assets::SetRoot(oldRoot);
    SpritesReachable::ForgetFiles();
}
