// An icon and a number kept centred together: the row's middle stays on its point for one digit
// or many, follows a text that changes, and a missing icon or label leaves things where they are.
#include "../../engine_fixture.h"
#include "platform/ui/ui.h"
#include "presentation/hud/icon_label_row.h"

#include <gtest/gtest.h>

namespace {

class IconLabelRowTest : public EngineTest {
protected:
    RectTransform* icon = nullptr;
    RectTransform* text = nullptr;
    Label* label = nullptr;
    IconLabelRow* row = nullptr;

    // As the reward card has them: a 76-wide coin, a 260-wide text box pivoted at its left.
    void Make(float centre) {
        GameObject* canvas = UI::CreateCanvas("Canvas");
        GameObject* card = UI::CreateObject("Card", &canvas->transform());
        icon = UI::CreateObject("Coin", &card->transform())->GetComponent<RectTransform>();
        icon->SetSizeDelta({76.f, 76.f});
        icon->SetAnchoredPosition({-110.f, 50.f});
        GameObject* amount = UI::CreateObject("Amount", &card->transform());
        text = amount->GetComponent<RectTransform>();
        text->SetPivot({0.f, 0.5f});
        text->SetSizeDelta({260.f, 80.f});
        text->SetAnchoredPosition({-62.f, 50.f});
        label = amount->AddComponent<Label>();
        label->SetFontSize(64.f);
        label->SetBold(true);
        label->SetAlignment(TextAnchor::MiddleCenter);
        row = amount->AddComponent<IconLabelRow>();
        row->icon = icon;
        row->label = label;
        row->centre = centre;
        row->gap = 12.f;
    }
    // The middle of the row from the icon's left edge to the text's right edge.
    float RowMiddle() const {
        const float left = icon->anchoredPosition().x - icon->sizeDelta().x * 0.5f;
        const float textMiddle = text->anchoredPosition().x + (0.5f - text->pivot().x) * text->sizeDelta().x;
        const float right = textMiddle + label->preferredWidth() * 0.5f;
        return (left + right) * 0.5f;
    }
};

TEST_F(IconLabelRowTest, OneDigitOrManyTheRowIsCentredOnItsPoint) {
    struct Case {
        const char* text;
        float centre;
    };
    for (const Case& c : {Case{"8", 0.f}, Case{"48,250", 0.f}, Case{"1.2M", 30.f}}) {
        World::Reset();
        Make(c.centre);
        label->SetText(c.text);
        Frames(1);
        EXPECT_NEAR(RowMiddle(), c.centre, 0.5f) << c.text;
        EXPECT_NEAR(icon->anchoredPosition().y, 50.f, 1e-4f) << "only across";
        EXPECT_NEAR(text->anchoredPosition().y, 50.f, 1e-4f);
        // The text keeps its distance from the icon.
        const float iconRight = icon->anchoredPosition().x + icon->sizeDelta().x * 0.5f;
        const float textMiddle = text->anchoredPosition().x + (0.5f - text->pivot().x) * text->sizeDelta().x;
        EXPECT_NEAR(textMiddle - label->preferredWidth() * 0.5f - iconRight, 12.f, 0.5f) << c.text;
    }
}

TEST_F(IconLabelRowTest, ACountingUpTextIsFollowedFrameByFrame) {
    Make(0.f);
    label->SetText("9");
    Frames(1);
    const float oneDigitIcon = icon->anchoredPosition().x;
    label->SetText("10,000");
    Frames(1);
    EXPECT_LT(icon->anchoredPosition().x, oneDigitIcon - 20.f) << "a wider number pushes the coin left";
    EXPECT_NEAR(RowMiddle(), 0.f, 0.5f);
    label->SetText("7");
    Frames(1);
    EXPECT_NEAR(icon->anchoredPosition().x, oneDigitIcon, 3.f) << "and a narrow one brings it back";
    EXPECT_NEAR(RowMiddle(), 0.f, 0.5f);
}

TEST_F(IconLabelRowTest, WithoutAnIconNothingMoves) {
    Make(0.f);
    row->icon = {};
    label->SetText("123");
    Frames(2);
    EXPECT_NEAR(text->anchoredPosition().x, -62.f, 1e-4f);
}

}  // namespace
