/*
 * Plays a TextReveal over a Label and checks which characters are reported, at which frame, and
 * what the label is allowed to draw. The fixture puts both components on one object and records
 * the reveal events in indices and shown, and the completions in completed. The first character
 * comes from Play itself; the later ones come as frames of 1/60 s add up. A finished or skipped
 * reveal leaves maxVisibleCharacters at -1, while an interrupted one leaves it at the count
 * reached.
 */
#include "platform/ui/text_reveal.h"

#include "platform/time.h"
#include "platform/ui/ui_test_fixture.h"

#include <string>
#include <vector>

namespace {

class TextRevealTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        GameObject* canvas = PixelCanvas();
        RectTransform* r = Box("Place", &canvas->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {800.f, 100.f});
        label = r->gameObject().AddComponent<Label>();
        reveal = r->gameObject().AddComponent<TextReveal>();
        subs.push_back(reveal->onCharacterRevealed.Subscribe([this](int i, char32_t c) {
            indices.push_back(i);
            // The narrowing cast is enough for the plain ASCII texts used here.
            shown += static_cast<char>(c);
        }));
        subs.push_back(reveal->onRevealComplete.Subscribe([this] { ++completed; }));
    }
    Label* label = nullptr;
    TextReveal* reveal = nullptr;
    std::vector<int> indices;
    std::string shown;
    int completed = 0;
    // Declared last, so it is destroyed before the vectors and counters that the handlers write
    // to.
    std::vector<Subscription> subs;
};

}  // namespace

TEST_F(TextRevealTest, OneCharacterPerDelayStartingAtPlay) {
    label->SetText("the south pole antarctica");  // 25 characters with the spaces
    reveal->delayPerCharacter = 0.1f;
    reveal->Play();
    EXPECT_TRUE(reveal->IsRevealing());
    EXPECT_EQ(indices.size(), 1u);
    EXPECT_EQ(label->maxVisibleCharacters(), 1);
    struct Step {
        int frames;     // frames of 1/60 s run before the check
        size_t count;   // characters shown by then
    };
    // The frames add up from row to row: 5, 6, 12, 60 and 144 in all. At 0.1 s, or 6 frames, a
    // character, the count is 1 + frames / 6 rounded down: 1, 2, 3, 11 and 25.
    const Step steps[] = {{5, 1}, {1, 2}, {6, 3}, {48, 11}, {84, 25}};
    for (const Step& s : steps) {
        Frames(s.frames);
        EXPECT_EQ(indices.size(), s.count) << "after " << s.frames;
        EXPECT_EQ(reveal->revealedCount(), static_cast<int>(s.count));
    }
    EXPECT_EQ(shown, "the south pole antarctica");
    EXPECT_FALSE(reveal->IsRevealing());
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(label->maxVisibleCharacters(), -1);
    // Running on after the end must neither report a character again nor complete a second time.
    Frames(30);
    EXPECT_EQ(indices.size(), 25u);
    EXPECT_EQ(completed, 1);
    for (size_t i = 0; i < indices.size(); ++i) EXPECT_EQ(indices[i], static_cast<int>(i));
}

TEST_F(TextRevealTest, TagsAreNotCharactersAndFastRevealsCatchUp) {
    label->SetText("<color=#FFC83D>ab</color>c<b>de</b>");
    reveal->charactersPerSecond = 240.f;  // four a frame at 60 frames a second
    reveal->Play();
    EXPECT_EQ(shown, "a");
    Frames(1);
    // One character from Play and 240 / 60 = 4 from the frame make all five, so the reveal also
    // completes in this frame.
    EXPECT_EQ(shown, "abcde");
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(completed, 1);
}

TEST_F(TextRevealTest, CharactersPerSecondSetsThePace) {
    label->SetText("1234567890");
    reveal->charactersPerSecond = 30.f;
    reveal->Play();
    // 30 a second is one every 2 frames: 1 + 2 / 2 = 2 here, and 1 + 12 / 2 = 7 after ten more.
    Frames(2);
    EXPECT_EQ(indices.size(), 2u);
    Frames(10);
    EXPECT_EQ(indices.size(), 7u);
    EXPECT_EQ(label->mesh().glyphs.size(), 7u);  // only the revealed characters are drawn
}

TEST_F(TextRevealTest, SkipShowsEverythingAtOnce) {
    label->SetText("nebraska usa");
    reveal->delayPerCharacter = 0.1f;
    reveal->Play();
    Frames(12);
    ASSERT_EQ(indices.size(), 3u);
    reveal->Skip();
    EXPECT_FALSE(reveal->IsRevealing());
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(label->maxVisibleCharacters(), -1);
    // The count jumps to the full 12, yet the nine skipped characters raise no
    // onCharacterRevealed, so indices stays at 3.
    EXPECT_EQ(reveal->revealedCount(), 12);
    Frames(60);
    EXPECT_EQ(indices.size(), 3u);
    reveal->Skip();  // nothing running: no second completion
    EXPECT_EQ(completed, 1);
}

TEST_F(TextRevealTest, SwitchingItOffStopsTheReveal) {
    label->SetText("berlin germany");
    reveal->delayPerCharacter = 0.1f;
    reveal->Play();
    Frames(6);
    ASSERT_EQ(indices.size(), 2u);
    // Switching off ends the reveal without completing it. Switching on again does not resume it,
    // and the label keeps showing the two characters reached.
    reveal->SetEnabled(false);
    EXPECT_FALSE(reveal->IsRevealing());
    Frames(60);
    reveal->SetEnabled(true);
    Frames(60);
    EXPECT_EQ(indices.size(), 2u);
    EXPECT_EQ(label->maxVisibleCharacters(), 2);
    EXPECT_EQ(completed, 0);
}

TEST_F(TextRevealTest, GameTimeStopsItUnlessUnscaled) {
    label->SetText("abcdef");
    reveal->delayPerCharacter = 0.1f;
    Time::SetTimeScale(0.f);
    reveal->Play();
    // With game time at a standstill only the character from Play is out.
    Frames(30);
    EXPECT_EQ(indices.size(), 1u);
    // Switched in the middle of a reveal: 6 real frames give one more character, so the 30 frozen
    // frames are not made up for.
    reveal->unscaledTime = true;
    Frames(6);
    EXPECT_EQ(indices.size(), 2u);
    // The scale is set through a static call and not by the fixture, so it is put back here.
    Time::SetTimeScale(1.f);
}

TEST_F(TextRevealTest, PlaysWhenEnabledIfAskedAndNeedsALabel) {
    GameObject* go = UI::CreateObject("Typewriter");
    // Kept inactive until the text, the settings and the subscription are in place, because
    // playOnEnable reports the first character inside SetActive(true).
    go->SetActive(false);
    go->AddComponent<Label>()->SetText("xy");
    auto* r = go->AddComponent<TextReveal>();
    r->playOnEnable = true;
    r->delayPerCharacter = 0.5f;
    int count = 0;
    Subscription sub = r->onCharacterRevealed.Subscribe([&](int, char32_t) { ++count; });
    go->SetActive(true);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(r->IsRevealing());

    GameObject* bare = CreateGameObject("Bare");
    auto* lonely = bare->AddComponent<TextReveal>();
    // Has to exist before Play for the warning to be caught.
    LogCapture cap;
    lonely->Play();
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "TextReveal: Bare has no label"));
    EXPECT_FALSE(lonely->IsRevealing());
}
