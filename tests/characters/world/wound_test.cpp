#include "characters/world/wound.h"

#include "alloc_count.h"
#include "engine_fixture.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/base/random.h"
#include "platform/render.h"

#include <nlohmann/json.hpp>

#include <set>
#include <string>

using nlohmann::json;

namespace {
class WoundTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
        Random::Seed(5);
        looks = Assets::AddTemplate("test/wound_looks", json::parse(R"({"objects": [{"name": "Wound", "components": [
          {"type": "SpriteRenderer", "sprite": "effects/a_wound_with_a_long_name_1"},
          {"type": "Wound", "_sprites": ["effects/a_wound_with_a_long_name_1", "effects/a_wound_with_a_long_name_2"],
           "_colors": ["#FFFFFF", "#E8D8D8", "#D9C2C2"]}]}]})"));
    }
    const Template* looks = nullptr;
    Wound* Make() { return Assets::Instantiate(*looks, {0.f, 0.f})->GetComponent<Wound>(); }
};
}  // namespace

TEST_F(WoundTest, AWoundWithoutLooksInItsFileShowsOneBlankSpriteInWhite) {
    GameObject* go = CreateGameObject("Plain");
    auto* sr = go->AddComponent<SpriteRenderer>();
    sr->SetSprite("effects/something");
    sr->color = Color::Black();
    auto* w = go->AddComponent<Wound>();
    ASSERT_EQ(w->_sprites.size(), 1u);
    EXPECT_EQ(w->_sprites[0], "");
    ASSERT_EQ(w->_colors.size(), 1u);
    EXPECT_EQ(w->_colors[0], Color::White());
    w->RandomizeSprite();
    EXPECT_EQ(sr->sprite, "");
    EXPECT_EQ(sr->color, Color::White());
}

TEST_F(WoundTest, EachPlacedWoundDrawsItsLookFromItsTemplatesLists) {
    std::set<std::string> sprites;
    std::set<float> greens;
    for (int i = 0; i < 40; ++i) {
        Wound* w = Make();
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->_sprites.size(), 2u);
        ASSERT_EQ(w->_colors.size(), 3u);
        w->RandomizeSprite();
        const SpriteRenderer* sr = w->GetComponent<SpriteRenderer>();
        sprites.insert(sr->sprite.str());
        greens.insert(sr->color.g);
    }
    EXPECT_EQ(sprites, (std::set<std::string>{"effects/a_wound_with_a_long_name_1", "effects/a_wound_with_a_long_name_2"}));
    EXPECT_EQ(greens.size(), 3u) << "every colour of the list comes up";
}

TEST_F(WoundTest, AWoundMadeAgainFromItsTemplateTakesNoHeapForItsLooks) {
    Wound* first = Make();
    // Made and destroyed a few times more, so the memory of the object and its components is warm.
    for (int i = 0; i < 2; ++i) {
        Destroy(&Make()->gameObject());
        Frames(1);
    }
    const long before = TestAllocations();
    Wound* again = Make();
    EXPECT_EQ(TestAllocations() - before, 0);
    EXPECT_EQ(again->_sprites.data(), first->_sprites.data()) << "one copy of the looks for every wound";
    EXPECT_EQ(again->_colors.data(), first->_colors.data());
}
