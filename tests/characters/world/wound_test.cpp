/*
 * Checks the sprite and colour lists a Wound gets from its template, and that making wounds after
 * room was kept for them allocates nothing. Templates written as JSON are registered with Assets,
 * instantiated, compared and destroyed, so later rounds build on whatever earlier wounds left
 * behind. The allocation test depends on its order: warm up, keep room, then count.
 */
#include "characters/world/wound.h"

#include "alloc_count.h"
#include "engine_fixture.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/object_memory.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using nlohmann::json;

namespace {
class WoundListTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
        // Three entries in each list, longer than the one-entry defaults, so lists left by plain
        // wounds cannot hold them without growing.
        holes = Assets::AddTemplate("test/wound_holes", json::parse(R"({"objects": [
          {"name": "Hole", "components": [
            {"type": "SpriteRenderer"},
            {"type": "Wound", "_sprites": ["hole/a", "hole/b", "hole/c"],
             "_colors": ["#FFFFFF", "#E8D8D8", "#D9C2C2"]}]}]})"));
    }
    const Template* holes = nullptr;

    static Wound* WoundOf(GameObject& go) { return go.GetComponent<Wound>(); }
};
}  // namespace

TEST_F(WoundListTest, AWoundHasOneEmptySpriteAndWhiteUnlessItsFileListsOthers) {
    const Template* plain = Assets::AddTemplate("test/wound_plain", json::parse(R"({"objects": [
      {"name": "Plain", "components": [{"type": "SpriteRenderer"}, {"type": "Wound"}]}]})"));
    // The two faults end differently: a string where a list belongs leaves the single empty
    // sprite, while an empty colour list is taken as it stands and gives no colours.
    const Template* broken = Assets::AddTemplate("test/wound_broken", json::parse(R"({"objects": [
      {"name": "Odd", "components": [{"type": "SpriteRenderer"},
        {"type": "Wound", "_sprites": "hole/not-a-list", "_colors": []}]}]})"));
    struct Case {
        const Template* tmpl;
        std::vector<std::string> sprites;
        std::vector<Color> colors;
    } cases[] = {
        {holes, {"hole/a", "hole/b", "hole/c"}, {Color::FromHex("#FFFFFF"), Color::FromHex("#E8D8D8"), Color::FromHex("#D9C2C2")}},
        {plain, {""}, {Color::White()}},
        {broken, {""}, {}},
    };
    // Fresh, then made again from the lists destroyed wounds left: the same lists each time.
    for (int round = 0; round < 3; ++round)
        for (const Case& c : cases) {
            GameObject* go = Assets::Instantiate(*c.tmpl, {0.f, 0.f});
            ASSERT_NE(go, nullptr);
            Wound* w = WoundOf(*go);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->_sprites, c.sprites) << c.tmpl->name << " round " << round;
            // The size is asserted first because the loop below indexes both lists by the expected
            // length. Alpha is not compared.
            ASSERT_EQ(w->_colors.size(), c.colors.size()) << c.tmpl->name << " round " << round;
            for (size_t i = 0; i < c.colors.size(); ++i) {
                EXPECT_EQ(w->_colors[i].r, c.colors[i].r) << c.tmpl->name << " colour " << i;
                EXPECT_EQ(w->_colors[i].g, c.colors[i].g) << c.tmpl->name << " colour " << i;
                EXPECT_EQ(w->_colors[i].b, c.colors[i].b) << c.tmpl->name << " colour " << i;
            }
            // Added in code, so no template fills it. It must show the defaults even in later
            // rounds, after three-entry lists have been left behind; a reused list that was not
            // reset would fail here.
            auto* spare = go->AddComponent<Wound>();
            EXPECT_EQ(spare->_sprites, std::vector<std::string>{""});
            ASSERT_EQ(spare->_colors.size(), 1u);
            EXPECT_EQ(spare->_colors[0].g, Color::White().g);
            Frames(1);
            Destroy(go);
            Frames(1);
        }
}

TEST_F(WoundListTest, ListsKeptReadyAheadComeWithoutAllocating) {
    const Template* plain = Assets::AddTemplate("test/wound_plain", json::parse(R"({"objects": [
      {"name": "Plain", "components": [{"type": "SpriteRenderer"}, {"type": "Wound"}]}]})"));
    // Plain wounds warm the pooled blocks and the world's lists; their one-entry lists are too
    // short for the listed ones.
    for (int round = 0; round < 3; ++round) {
        GameObject* warm[6];
        for (GameObject*& w : warm) w = Assets::Instantiate(*plain, {0.f, 0.f});
        Frames(1);
        for (GameObject* w : warm) Destroy(w);
        Frames(1);
    }
    ObjectMemory::BeginKeeping(0x3a11);
    // Room for three matches the three wounds made below. The counter is read only afterwards, so
    // what the reservation itself allocates is not counted.
    Assets::KeepRoomFor(*holes, 3);
    const long start = TestAllocations();
    // A plain array, so the test's own storage adds nothing to the count between the two readings.
    GameObject* made[3];
    for (GameObject*& w : made) w = Assets::Instantiate(*holes, {0.f, 0.f});
    // Read before the lists are compared, since building the expected vectors allocates.
    EXPECT_EQ(TestAllocations() - start, 0);
    for (GameObject* w : made) {
        EXPECT_EQ(WoundOf(*w)->_sprites, (std::vector<std::string>{"hole/a", "hole/b", "hole/c"}));
        EXPECT_EQ(WoundOf(*w)->_colors.size(), 3u);
    }
}
