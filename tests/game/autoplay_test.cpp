// The bot's panel taps: of the buttons named for a panel choice it taps the first in creation
// order that is shown and can take a tap, however the buttons come and go between its looks.
#include "game/autoplay.h"

#include "platform/ui/ui_test_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace {

// A button of another size, so it is not made where an earlier button was.
class WideButton : public Button {
    char room[512] = {};
};

class AutoplayTapTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Autoplay::Uninstall();
        Autoplay::Install();
        Build();
    }
    void TearDown() override {
        Autoplay::Uninstall();
        subs.clear();
        UiTest::TearDown();
    }
    void Build() {
        CreateGameObject("EventSystem")->AddComponent<EventSystem>();
        canvas = PixelCanvas();
    }

    // A button whose clicks are counted under `tag`, at its own place on the screen.
    template <class B = Button>
    Button* MakeButton(const std::string& name, const std::string& tag) {
        const Vec2 at{40.f + 120.f * static_cast<float>(clicks.size()), 40.f};
        RectTransform* r = Box(name, &canvas->transform(), {0.f, 0.f}, at, {100.f, 60.f});
        r->gameObject().AddComponent<Image>();
        auto* b = r->gameObject().AddComponent<B>();
        clicks[tag] = 0;
        subs.push_back(b->onClick.Subscribe([this, tag] { ++clicks[tag]; }));
        return b;
    }

    // Runs frames until a button is clicked (the bot waits a reaction time first); returns its
    // tag, or "" when none was within two seconds.
    std::string NextClick() {
        const std::map<std::string, int> before = clicks;
        for (int i = 0; i < 120; ++i) {
            Frames(1);
            for (const auto& [tag, n] : clicks)
                if (n != before.at(tag)) return tag;
        }
        return "";
    }

    GameObject* canvas = nullptr;
    std::map<std::string, int> clicks;
    std::vector<Subscription> subs;
};

TEST_F(AutoplayTapTest, TapsTheFirstButtonThatCanTakeATap) {
    Button* first = MakeButton("Continue Button", "first");
    MakeButton("Continue Button", "second");
    MakeButton("Other Button", "other");
    first->SetInteractable(false);
    EXPECT_EQ(NextClick(), "second");
    first->SetInteractable(true);
    EXPECT_EQ(NextClick(), "first");
    first->gameObject().SetActive(false);
    EXPECT_EQ(NextClick(), "second");
}

TEST_F(AutoplayTapTest, FollowsButtonsMadeRenamedAndDestroyedBetweenLooks) {
    MakeButton("Other Button", "other");
    EXPECT_EQ(NextClick(), "") << "nothing to tap";
    Button* made = MakeButton("Continue Button", "made");
    EXPECT_EQ(NextClick(), "made") << "a button made after the bot looked";
    Destroy(&made->gameObject());
    Frames(2);
    EXPECT_EQ(NextClick(), "") << "the only one went";
    Button* other = nullptr;
    for (Button* b : FindObjectsOfType<Button>())
        if (b->gameObject().name == "Other Button") other = b;
    ASSERT_NE(other, nullptr);
    other->gameObject().name = "Continue Button";
    EXPECT_EQ(NextClick(), "other") << "renamed into the choice";
}

TEST_F(AutoplayTapTest, AFreshWorldOfTheSameShapeIsLookedAtAfresh) {
    MakeButton("Continue Button", "old");
    EXPECT_EQ(NextClick(), "old");
    // Two new worlds, each numbering its objects from the start again, with as many components
    // made in each: a button and a panel, then the panel first and a button last.
    auto panel = [this] { Box("Panel", &canvas->transform(), {1.f, 1.f}, {}, {50.f, 50.f})->gameObject().AddComponent<CanvasGroup>(); };
    auto fresh = [this] {
        World::Reset();
        subs.clear();
        clicks.clear();
        Build();
    };
    fresh();
    MakeButton("Other Button", "new other");
    panel();
    EXPECT_EQ(NextClick(), "");
    fresh();
    panel();
    MakeButton<WideButton>("Continue Button", "new");
    EXPECT_EQ(NextClick(), "new");
}

}  // namespace
