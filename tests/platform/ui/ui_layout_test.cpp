/*
 * Sets up small canvases and checks, in screen pixels with y up, where the UI's rectangles land.
 * Cases derive their numbers from a screen of 1280 x 592, which is in place before a test resizes
 * it. Most tests build a panel with children, change an anchor, size, pivot or Transform, then
 * compare the box round the world corners with edges worked out by hand. The later tests cover
 * templates and scene files, heap use while measuring, and the two ways sizes and places are
 * worked out in bulk: the read pass and the canvas update. Setters take effect at once, while
 * settings written as plain fields are followed by an update or a fresh read.
 */
#include "platform/ui/ui_test_fixture.h"

#include "alloc_count.h"
#include "platform/assets.h"
#include "platform/scene.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

namespace {

class UiLayoutTest : public UiTest {};

// Starts from the first corner instead of from zero, so a rectangle lying wholly away from the
// origin isn't stretched to include it. For a turned rectangle this gives the upright box around
// it, not its own width and height.
Rect Bounds(const std::array<Vec2, 4>& c) {
    float x0 = c[0].x, y0 = c[0].y, x1 = c[0].x, y1 = c[0].y;
    for (Vec2 p : c) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return Rect::MinMax(x0, y0, x1, y1);
}

// Compares the four edges one by one, so a failure tells which side is off and by how much. The
// tolerance of a thousandth of a pixel allows for float rounding through the chain of parents; the
// text names the case, since many calls come from loops.
void ExpectRect(Rect actual, Rect expected, const std::string& what) {
    EXPECT_NEAR(actual.xMin(), expected.xMin(), 1e-3f) << what;
    EXPECT_NEAR(actual.yMin(), expected.yMin(), 1e-3f) << what;
    EXPECT_NEAR(actual.xMax(), expected.xMax(), 1e-3f) << what;
    EXPECT_NEAR(actual.yMax(), expected.yMax(), 1e-3f) << what;
}

}  // namespace

TEST_F(UiLayoutTest, CanvasScaleFollowsTheScreenAndTheScalerSettings) {
    using Mode = CanvasScaler::ScaleMode;
    using Match = CanvasScaler::ScreenMatchMode;
    struct Case {
        int w, h;
        Mode mode;
        Match match;
        // 0 follows the width alone and 1 the height alone. It has no effect on the Expand and
        // Shrink rows or on the constant size one.
        float blend;
        float expected;
    };
    // The rows fit a reference size of 1280 x 592. At 1920 x 1080 the width ratio is 1.5 and the
    // height ratio about 1.824. An even blend gives their geometric mean, about 1.654, not the
    // plain average of 1.662. Expand takes the smaller ratio, so that the whole reference area
    // fits, and Shrink the larger.
    const Case cases[] = {
        {1280, 592, Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 0.5f, 1.f},
        {2560, 1184, Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 0.5f, 2.f},
        {640, 296, Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 0.f, 0.5f},
        {1920, 1080, Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 0.f, 1.5f},
        {1920, 1080, Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 1.f, 1080.f / 592.f},
        {1920, 1080, Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 0.5f, std::sqrt(1.5f * 1080.f / 592.f)},
        {1920, 1080, Mode::ScaleWithScreenSize, Match::Expand, 0.5f, 1.5f},
        {1920, 1080, Mode::ScaleWithScreenSize, Match::Shrink, 0.5f, 1080.f / 592.f},
        {1920, 1080, Mode::ConstantPixelSize, Match::MatchWidthOrHeight, 0.5f, 2.f},
    };
    GameObject* go = UI::CreateCanvas("HUD");
    auto* scaler = go->GetComponent<CanvasScaler>();
    auto* canvas = go->GetComponent<Canvas>();
    // The point given to Box serves as anchor and pivot alike: with (1, 1) and no offset, the
    // box's own top-right corner sits on the canvas's.
    RectTransform* corner = Box("Corner", &go->transform(), {1.f, 1.f}, {0.f, 0.f}, {10.f, 10.f});
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " blend " + std::to_string(c.blend);
        Resize(c.w, c.h);
        // One canvas serves all the rows, so each setting is written again for each row; one left
        // out would carry over from the row before.
        scaler->uiScaleMode = c.mode;
        // Set for all the rows but expected only in the constant size one. The others would come
        // out doubled if it leaked into the screen-size modes.
        scaler->scaleFactor = 2.f;
        scaler->screenMatchMode = c.match;
        scaler->matchWidthOrHeight = c.blend;
        // The settings above are plain fields with no setter to react to them, so the update is
        // asked for before the scale, the size and the corners are read.
        Canvas::ForceUpdateCanvases();
        EXPECT_NEAR(canvas->scaleFactor(), c.expected, 1e-4f) << what;
        const Vec2 size = canvas->rectTransform()->size();
        // The canvas's size is in its own units and has to cover the screen once scaled: at 1920 x
        // 1080 with a scale of 1.5 it is 1280 x 720 units.
        EXPECT_NEAR(size.x * c.expected, static_cast<float>(c.w), 1e-2f) << what;
        EXPECT_NEAR(size.y * c.expected, static_cast<float>(c.h), 1e-2f) << what;
        // Pinned to the top-right, 10 canvas units square, whatever the scale.
        const Rect r = Bounds(corner->GetWorldCorners());
        // With a scale of 2 on 2560 x 1184 the ten units become 20 pixels, so the box spans x
        // 2540..2560 and y 1164..1184.
        ExpectRect(r, Rect::MinMax(c.w - 10.f * c.expected, c.h - 10.f * c.expected, static_cast<float>(c.w), static_cast<float>(c.h)),
                   what);
    }
}

TEST_F(UiLayoutTest, AnchorsPivotSizeAndPositionPlaceTheRectangle) {
    // The size is the anchors' span of the parent plus sizeDelta, and the pivot sits at its share
    // of the anchor area plus the anchored position. For "middle half" the anchors span x 540..740
    // and y 246..346, so the size is 210 x 110. The pivot (0, 1) starts at the area's top-left
    // (540, 346), moves by (5, -5) to (545, 341), and the rectangle reaches right and down from
    // there: x 545..755, y 231..341.
    struct Case {
        const char* name;
        Vec2 anchorMin, anchorMax, pivot, sizeDelta, anchored;
        Rect expected;  // screen pixels
    };
    // The parent: 400 x 200 centred on a 1280 x 592 screen, so it spans x 440..840, y 196..396.
    const Case cases[] = {
        {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100.f, 50.f}, {0.f, 0.f}, Rect::MinMax(590, 271, 690, 321)},
        {"bottom-left", {0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, {100.f, 50.f}, {10.f, 20.f}, Rect::MinMax(450, 216, 550, 266)},
        {"top-right", {1.f, 1.f}, {1.f, 1.f}, {1.f, 1.f}, {100.f, 50.f}, {-10.f, -20.f}, Rect::MinMax(730, 326, 830, 376)},
        {"stretch inset", {0.f, 0.f}, {1.f, 1.f}, {0.5f, 0.5f}, {-20.f, -40.f}, {0.f, 0.f}, Rect::MinMax(450, 216, 830, 376)},
        {"stretch across", {0.f, 0.5f}, {1.f, 0.5f}, {0.5f, 0.f}, {0.f, 30.f}, {0.f, 10.f}, Rect::MinMax(440, 306, 840, 336)},
        {"middle half", {0.25f, 0.25f}, {0.75f, 0.75f}, {0.f, 1.f}, {10.f, 10.f}, {5.f, -5.f}, Rect::MinMax(545, 231, 755, 341)},
    };
    GameObject* canvas = PixelCanvas();
    RectTransform* parent = Box("Panel", &canvas->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {400.f, 200.f});
    for (const Case& c : cases) {
        RectTransform* r = UI::CreateObject(c.name, &parent->transform())->GetComponent<RectTransform>();
        r->SetAnchors(c.anchorMin, c.anchorMax);
        r->SetPivot(c.pivot);
        r->SetSizeDelta(c.sizeDelta);
        r->SetAnchoredPosition(c.anchored);
        // No canvas update is asked for between the setters and this read: the setters alone have
        // to leave the corners right.
        ExpectRect(Bounds(r->GetWorldCorners()), c.expected, c.name);
        // rect() is in the rectangle's own units. They can be compared with screen pixels only
        // because this canvas has one pixel to the unit and nothing here is scaled.
        EXPECT_NEAR(r->rect().width, c.expected.width, 1e-3f) << c.name;
        EXPECT_NEAR(r->rect().height, c.expected.height, 1e-3f) << c.name;
        EXPECT_EQ(r->anchoredPosition(), c.anchored) << c.name;
        // The pivot is where the Transform sits.
        const Vec2 pivotAt{c.expected.xMin() + c.pivot.x * c.expected.width, c.expected.yMin() + c.pivot.y * c.expected.height};
        // For "top-right" the pivot (1, 1) is the rectangle's own top-right corner, so the
        // Transform stands at (830, 376), ten left of and twenty below the panel's corner at (840,
        // 396).
        EXPECT_NEAR(r->transform().position().x, pivotAt.x, 1e-3f) << c.name;
        EXPECT_NEAR(r->transform().position().y, pivotAt.y, 1e-3f) << c.name;
    }
}

TEST_F(UiLayoutTest, OffsetsAndSizeAlongAnAxisKeepTheOtherEdges) {
    GameObject* canvas = PixelCanvas();
    RectTransform* parent = Box("Panel", &canvas->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {400.f, 200.f});
    RectTransform* r = UI::CreateObject("Fill", &parent->transform())->GetComponent<RectTransform>();
    r->SetAnchors({0.f, 0.f}, {1.f, 1.f});
    r->SetSizeDelta({0.f, 0.f});
    // Offsets run from each anchor corner to the matching corner of the rectangle. The panel spans
    // x 440..840 and y 196..396, so the lower-left goes to (450, 216). The upper offset is
    // negative to go inwards, which puts the upper-right at (810, 356).
    r->SetOffsetMin({10.f, 20.f});
    r->SetOffsetMax({-30.f, -40.f});
    ExpectRect(Bounds(r->GetWorldCorners()), Rect::MinMax(450, 216, 810, 356), "offsets");
    EXPECT_NEAR(r->offsetMin().x, 10.f, 1e-4f);
    EXPECT_NEAR(r->offsetMax().y, -40.f, 1e-4f);
    // The anchors still span the panel's 400 units across, so a width of 100 takes a size delta of
    // -300 on that axis. The height has to stay at the 140 that the offsets left: 200 - 20 - 40.
    r->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 100.f);
    EXPECT_NEAR(r->rect().width, 100.f, 1e-4f);
    EXPECT_NEAR(r->rect().height, 140.f, 1e-4f);
}

TEST_F(UiLayoutTest, ChildrenFollowTheirAnchorsWhenTheParentChanges) {
    GameObject* canvas = PixelCanvas();
    RectTransform* parent = Box("Panel", &canvas->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {400.f, 200.f});
    RectTransform* pinned = Box("Close", &parent->transform(), {1.f, 1.f}, {-5.f, -5.f}, {20.f, 20.f});
    RectTransform* stretched = UI::CreateObject("Back", &parent->transform())->GetComponent<RectTransform>();
    stretched->SetAnchors({0.f, 0.f}, {1.f, 1.f});
    stretched->SetSizeDelta({-10.f, -10.f});

    // Growing about its centre, the panel now spans x 340..940 and y 146..446. The pinned box
    // keeps its size five inside the new top-right corner, while the stretched one grows to stay
    // five inside on every side.
    parent->SetSizeDelta({600.f, 300.f});
    ExpectRect(Bounds(pinned->GetWorldCorners()), Rect::MinMax(915, 421, 935, 441), "pinned");
    ExpectRect(Bounds(stretched->GetWorldCorners()), Rect::MinMax(345, 151, 935, 441), "stretched");
    // The anchored position is measured from the anchor, so it stays the same although the box
    // moved on the screen.
    EXPECT_EQ(pinned->anchoredPosition(), Vec2(-5.f, -5.f));

    // The anchored position is kept and the rectangle shifts: its lower-left corner goes to (640,
    // 296), so the panel spans x 640..1240 and y 296..596. The stretched child stays five inside
    // that.
    parent->SetPivot({0.f, 0.f});  // the panel now grows from its lower-left corner at the screen centre
    ExpectRect(Bounds(stretched->GetWorldCorners()), Rect::MinMax(645, 301, 1235, 591), "after pivot");
}

TEST_F(UiLayoutTest, ScreenResizeKeepsElementsOnTheirAnchors) {
    GameObject* canvas = UI::CreateCanvas("HUD");
    // At the starting size the scale is 1, so the anchor at x 1280 less 50 gives 1230.
    RectTransform* r = Box("Fire", &canvas->transform(), {1.f, 0.f}, {-50.f, 50.f}, {80.f, 80.f});
    EXPECT_NEAR(r->transform().position().x, 1230.f, 1e-3f);
    // Twice the reference size on both axes makes the scale 2. The offsets (-50, 50) become 100
    // pixels and the 80-unit box 160 pixels, reaching left and up from its pivot at (2460, 100).
    Resize(2560, 1184);
    Loop::RunFrame(1.f / 60.f);  // the frame's input step brings the layout up to date
    EXPECT_NEAR(r->transform().position().x, 2560.f - 100.f, 1e-3f);
    EXPECT_NEAR(r->transform().position().y, 100.f, 1e-3f);
    EXPECT_NEAR(r->transform().lossyScale().x, 2.f, 1e-5f);
    ExpectRect(Bounds(r->GetWorldCorners()), Rect::MinMax(2300, 100, 2460, 260), "scaled");
}

TEST_F(UiLayoutTest, TransformMovesBecomeTheAnchoredPosition) {
    GameObject* canvas = PixelCanvas();
    RectTransform* parent = Box("Panel", &canvas->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {400.f, 200.f});
    RectTransform* r = Box("Coin", &parent->transform(), {0.f, 1.f}, {0.f, 0.f}, {10.f, 10.f});
    // The anchor is the panel's top-left corner at (440, 396). The new place is thus read back as
    // 500 - 440 = 60 across and 380 - 396 = -16 up.
    r->transform().SetPosition({500.f, 380.f});  // a tween or a script moving it on the screen
    EXPECT_NEAR(r->anchoredPosition().x, 60.f, 1e-3f);
    EXPECT_NEAR(r->anchoredPosition().y, -16.f, 1e-3f);
    // The resize shows that the move was taken in and not just reported: the panel now starts at x
    // 390, and 390 + 60 gives 450. Had the old anchored position of zero been kept, the coin would
    // jump to the corner.
    parent->SetSizeDelta({500.f, 200.f});  // the top-left corner moves 50 px left
    EXPECT_NEAR(r->transform().position().x, 450.f, 1e-3f);
    EXPECT_NEAR(r->transform().position().y, 380.f, 1e-3f);
}

TEST_F(UiLayoutTest, NewObjectStartsAtItsAnchorsAndAMovedOneStaysPut) {
    GameObject* canvas = PixelCanvas();
    RectTransform* parent = Box("Panel", &canvas->transform(), {0.f, 0.f}, {100.f, 100.f}, {400.f, 200.f});
    // Left at its parent's origin, the object is taken as not placed yet and goes to its anchors,
    // which start at the parent's centre. The panel spans x 100..500, so that is x 300.
    GameObject* fresh = CreateGameObject("Fresh", &parent->transform());
    auto* freshRect = fresh->AddComponent<RectTransform>();
    EXPECT_EQ(freshRect->anchoredPosition(), Vec2(0.f, 0.f));
    EXPECT_NEAR(fresh->transform().position().x, 300.f, 1e-3f);  // the panel's centre
    GameObject* placed = CreateGameObject("Placed", &parent->transform());
    // Has to come before the RectTransform is added, since that is when the choice between place
    // and anchors is made. The panel's Transform sits at its lower-left pivot (100, 100), so local
    // (7, 9) is (107, 109) on the screen.
    placed->transform().SetLocalPosition({7.f, 9.f});
    placed->AddComponent<RectTransform>();
    EXPECT_NEAR(placed->transform().position().x, 107.f, 1e-3f);
    EXPECT_NEAR(placed->transform().position().y, 109.f, 1e-3f);
}

TEST_F(UiLayoutTest, ScreenPointsMapIntoTurnedAndScaledRectangles) {
    GameObject* canvas = PixelCanvas();
    RectTransform* r = Box("Dial", &canvas->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {100.f, 40.f});
    // The pivot is the middle, so turning and scaling leave the centre at (640, 296). At twice the
    // scale the rectangle's half sizes of 50 and 20 reach 100 pixels up and down and 40 to each
    // side.
    r->transform().SetLocalRotation(90.f);
    r->transform().SetLocalScale({2.f, 2.f});
    struct Case {
        Vec2 screen;
        Vec2 local;
        bool inside;
    };
    // Turned a quarter counter-clockwise: local +x points up the screen, local +y to the left.
    const Case cases[] = {
        {{640.f, 296.f}, {0.f, 0.f}, true},
        {{640.f, 336.f}, {20.f, 0.f}, true},
        {{620.f, 296.f}, {0.f, 10.f}, true},
        {{640.f, 394.f}, {49.f, 0.f}, true},
        {{640.f, 398.f}, {51.f, 0.f}, false},
        {{680.f, 296.f}, {0.f, -20.f}, true},
        {{690.f, 296.f}, {0.f, -25.f}, false},
    };
    for (const Case& c : cases) {
        Vec2 local;
        // A hard stop, because the checks below read the point this call fills in.
        ASSERT_TRUE(UI::ScreenPointToLocalPointInRectangle(*r, c.screen, nullptr, local));
        EXPECT_NEAR(local.x, c.local.x, 1e-3f) << c.screen.x << "," << c.screen.y;
        EXPECT_NEAR(local.y, c.local.y, 1e-3f) << c.screen.x << "," << c.screen.y;
        // (640, 398) is 102 pixels up, or 51 units against a half width of 50: outside. (680, 296)
        // gives a local y of -20, right on the lower edge, which still counts as inside.
        EXPECT_EQ(UI::RectangleContainsScreenPoint(*r, c.screen), c.inside) << c.screen.x << "," << c.screen.y;
        // And back again.
        const Vec2 back = r->transform().TransformPoint(local);
        EXPECT_NEAR(back.x, c.screen.x, 1e-3f);
        EXPECT_NEAR(back.y, c.screen.y, 1e-3f);
    }
    // With no width left the screen can't be mapped back to one local point, so both calls have to
    // say no, even for the pivot itself, which is inside at any other scale.
    r->transform().SetLocalScale({0.f, 2.f});
    Vec2 local;
    EXPECT_FALSE(UI::ScreenPointToLocalPointInRectangle(*r, {640.f, 296.f}, nullptr, local));
    EXPECT_FALSE(UI::RectangleContainsScreenPoint(*r, {640.f, 296.f}));
}

TEST_F(UiLayoutTest, SafeAreaIsTheScreenUnlessSet) {
    EXPECT_EQ(Screen::safeArea(), Rect(0.f, 0.f, 1280.f, 592.f));
    Resize(2400, 1080);
    EXPECT_EQ(Screen::safeArea(), Rect(0.f, 0.f, 2400.f, 1080.f));
    // The arguments are position and size, not edges: 96 pixels are left out at the left and at
    // the right (96 + 2208 = 2304 of 2400) and 40 at the top. Without such a call the safe area
    // has just followed the resize.
    Screen::SetSafeArea({96.f, 0.f, 2208.f, 1040.f});
    EXPECT_EQ(Screen::safeArea(), Rect(96.f, 0.f, 2208.f, 1040.f));
    Screen::ResetSafeArea();
    EXPECT_EQ(Screen::safeArea().width, 2400.f);
    EXPECT_EQ(Screen::width(), 2400);
    EXPECT_EQ(Screen::height(), 1080);
}

TEST_F(UiLayoutTest, RelativeBoundsCoverEveryRectangleBelow) {
    GameObject* canvas = PixelCanvas();
    RectTransform* parent = Box("Panel", &canvas->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {400.f, 200.f});
    RectTransform* group = Box("Title", &parent->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {10.f, 10.f});
    Box("Word1", &group->transform(), {0.5f, 0.5f}, {-100.f, 0.f}, {50.f, 20.f});
    Box("Word2", &group->transform(), {0.5f, 0.5f}, {120.f, 30.f}, {60.f, 20.f});
    // The result is in the panel's local space, whose origin is its centre. Word1 covers x
    // -125..-75 and y -10..10, Word2 x 90..150 and y 20..40. The group's own box, -5..5, lies
    // within their union.
    const Rect b = UI::CalculateRelativeRectTransformBounds(parent->transform(), group->transform());
    ExpectRect(b, Rect::MinMax(-125.f, -10.f, 150.f, 40.f), "bounds");
}

TEST_F(UiLayoutTest, MeasuringAPanelAsItFirstOpensTakesNoHeap) {
    GameObject* canvas = PixelCanvas();
    RectTransform* parent = Box("Panel", &canvas->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {400.f, 200.f});
    RectTransform* group = Box("Rows", &parent->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {10.f, 10.f});
    for (int i = 0; i < 60; ++i)
        Box("Row " + std::to_string(i), &group->transform(), {0.5f, 0.5f}, {0.f, -10.f * static_cast<float>(i)}, {80.f, 8.f});
    // Read after the tree is built, so only the measure is counted. The count is checked before
    // ExpectRect, whose text argument might take heap of its own. Nothing in this test has
    // measured before, so a list that grew on first use would show here.
    const long before = TestAllocations();
    const Rect b = UI::CalculateRelativeRectTransformBounds(parent->transform(), group->transform());
    EXPECT_EQ(TestAllocations() - before, 0) << "the measure's list has its room from the UI's start";
    // The last row is centred at y -590 and reaches down to -594. The first row's top is only 4;
    // the 5 comes from the group's own ten-unit box, which counts too.
    ExpectRect(b, Rect::MinMax(-40.f, -594.f, 40.f, 5.f), "bounds");
}

TEST_F(UiLayoutTest, TemplatesSetUiFieldsFromJson) {
    // The template names its components by these strings. Registering them here lets the test run
    // by itself, whatever other tests have registered.
    Assets::RegisterComponent<RectTransform>("RectTransform");
    Assets::RegisterComponent<Canvas>("Canvas");
    Assets::RegisterComponent<CanvasScaler>("CanvasScaler");
    Assets::RegisterComponent<CanvasGroup>("CanvasGroup");
    Assets::RegisterComponent<Image>("Image");
    Assets::RegisterComponent<Label>("Label");
    // Between them the objects cover the kinds of value a field can take: numbers, pairs, true and
    // false, enum names, a hex colour and marked-up text. Each parent is given by the id of an
    // object listed before it.
    const nlohmann::json file = nlohmann::json::parse(R"({"objects": [
        {"id": 1, "name": "Menu", "components": [
            {"type": "RectTransform"}, {"type": "Canvas", "sortingOrder": 5},
            {"type": "CanvasScaler", "uiScaleMode": "ConstantPixelSize", "scaleFactor": 2}]},
        {"id": 2, "name": "Panel", "parent": 1, "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
             "sizeDelta": [200, 100], "anchoredPosition": [10, 20]},
            {"type": "CanvasGroup", "alpha": 0.5, "blocksRaycasts": false},
            {"type": "Image", "color": "#FFC83D", "imageType": "Filled", "fillMethod": "Horizontal", "fillAmount": 0.25}]},
        {"id": 3, "name": "Title", "parent": 2, "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
            {"type": "Label", "text": "<b>Hi</b>", "fontSize": 24, "alignment": "MiddleCenter", "wordWrap": false}]}
    ]})");
    const Template* t = Assets::AddTemplate("ui_layout_test_menu", file);
    ASSERT_NE(t, nullptr);
    GameObject* menu = Assets::Instantiate(*t);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetComponent<Canvas>()->sortingOrder, 5);
    // Read straight after Instantiate, with no frame run: the scaler's setting from the file has
    // to be in force by then.
    EXPECT_FLOAT_EQ(menu->GetComponent<Canvas>()->scaleFactor(), 2.f);
    Transform* panel = menu->transform().Find("Panel");
    ASSERT_NE(panel, nullptr);
    // 2x scale: lower-left at (20, 40) pixels, 400 x 200 pixels.
    ExpectRect(Bounds(panel->gameObject().GetComponent<RectTransform>()->GetWorldCorners()), Rect::MinMax(20, 40, 420, 240), "panel");
    auto* group = panel->gameObject().GetComponent<CanvasGroup>();
    EXPECT_FLOAT_EQ(group->alpha, 0.5f);
    EXPECT_FALSE(group->blocksRaycasts);
    auto* image = panel->gameObject().GetComponent<Image>();
    EXPECT_EQ(image->type(), ImageType::Filled);
    EXPECT_EQ(image->fillMethod(), FillMethod::Horizontal);
    EXPECT_FLOAT_EQ(image->fillAmount(), 0.25f);
    EXPECT_EQ(image->color(), Color::FromHex("#FFC83D"));
    auto* label = menu->transform().Find("Panel/Title")->gameObject().GetComponent<Label>();
    // The bold tags are markup, so only the two letters of "Hi" count.
    EXPECT_EQ(label->characterCount(), 2);
    EXPECT_EQ(label->alignment(), TextAnchor::MiddleCenter);
    EXPECT_FALSE(label->wordWrap());
    // Anchored to the whole panel with no size delta, the title has the panel's width in canvas
    // units: 200, not the 400 pixels it covers on the screen.
    EXPECT_NEAR(label->rectTransform()->rect().width, 200.f, 1e-4f);
}

TEST_F(UiLayoutTest, AWorldSpaceCanvasKeepsItsPlaceWhicheverOrderItsFileListsItsComponents) {
    Assets::RegisterComponent<RectTransform>("RectTransform");
    Assets::RegisterComponent<Canvas>("Canvas");
    // The same two components in both orders. With RectTransform first, it is added before the
    // canvas is there to say it belongs to the world, and must still not take the object for one
    // to be placed on the screen.
    const char* orders[] = {
        R"([{"type": "Canvas", "renderMode": "WorldSpace"}, {"type": "RectTransform", "sizeDelta": [300, 80], "pivot": [0, 1]}])",
        R"([{"type": "RectTransform", "sizeDelta": [300, 80], "pivot": [0, 1]}, {"type": "Canvas", "renderMode": "WorldSpace"}])",
    };
    for (const char* components : orders) {
        // Both rounds load a scene and an object of the same names, so the world is reset for the
        // lookup below to find this round's sign.
        World::Reset();
        nlohmann::json scene = nlohmann::json::parse(R"({"objects": [{"id": 1, "name": "Sign", "position": [5, 2], "scale": [0.01, 0.01]}]})");
        scene["objects"][0]["components"] = nlohmann::json::parse(components);
        Assets::AddScene("Sign", scene);
        Assets::InstallSceneSource();
        ASSERT_NE(Scenes::LoadSceneNow("Sign"), nullptr) << components;
        // Gives a whole frame the chance to lay the canvas out. The place and the small scale have
        // to be the file's afterwards, not ones fitted to the screen.
        Frames(1);
        GameObject* sign = FindGameObject("Sign");
        ASSERT_NE(sign, nullptr);
        auto* rect = sign->GetComponent<RectTransform>();
        ASSERT_NE(rect, nullptr);
        EXPECT_TRUE(sign->GetComponent<Canvas>()->isWorldSpace()) << components;
        EXPECT_NEAR(sign->transform().position().x, 5.f, 1e-4f) << components;
        EXPECT_NEAR(sign->transform().position().y, 2.f, 1e-4f) << components;
        // A tighter tolerance than for the position, as 1e-4 would be a full hundredth of the 0.01
        // being checked.
        EXPECT_NEAR(sign->transform().localScale().x, 0.01f, 1e-6f) << components;
        EXPECT_EQ(rect->pivot(), (Vec2{0.f, 1.f})) << components;
        EXPECT_EQ(rect->sizeDelta(), (Vec2{300.f, 80.f})) << components;
    }
}

TEST_F(UiLayoutTest, AReadPassKeepsSizesUntilALayoutChange) {
    GameObject* canvas = PixelCanvas();
    RectTransform* parent = Box("Panel", &canvas->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {400.f, 200.f});
    RectTransform* child = UI::CreateObject("Back", &parent->transform())->GetComponent<RectTransform>();
    child->SetAnchors({0.f, 0.f}, {1.f, 1.f});
    child->SetSizeDelta({-10.f, -10.f});
    // Taken before the pass as the reference: 400 - 10 by 200 - 10.
    const Rect outside = child->rect();
    const Vec2 screen = canvas->GetComponent<RectTransform>()->size();
    {
        // The pass lasts as long as this object, so it needs a name: an unnamed temporary would
        // end at its own semicolon, before any read.
        const RectTransform::ReadPass pass;
        EXPECT_EQ(child->rect(), outside) << "the same sizes within a pass";
        EXPECT_EQ(canvas->GetComponent<RectTransform>()->size(), screen);
        EXPECT_EQ(child->rect(), outside) << "and again, from what was kept";
        // A change within the pass is seen at once, by the rectangle and by those below it.
        parent->SetSizeDelta({600.f, 300.f});
        EXPECT_EQ(parent->size(), Vec2(600.f, 300.f));
        // The child was read, and so kept, before its parent changed. It must now follow: 600 - 10
        // by 300 - 10.
        EXPECT_EQ(child->size(), Vec2(590.f, 290.f));
        {
            // Passes can nest. The change made in the inner one narrows the child to half the
            // panel, 300 - 10 = 290, and the outer pass must not fall back on the 590 it gave
            // earlier.
            const RectTransform::ReadPass inner;
            child->SetAnchors({0.f, 0.f}, {0.5f, 1.f});
            EXPECT_EQ(child->size(), Vec2(290.f, 290.f));
        }
        EXPECT_EQ(child->size(), Vec2(290.f, 290.f)) << "an inner pass ending keeps the outer one right";
    }
    // After the pass, sizes are worked out afresh: a change that bypasses the setters shows.
    auto* scaler = canvas->GetComponent<CanvasScaler>();
    if (scaler) {
        scaler->uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
        scaler->scaleFactor = 2.f;
        // No update is asked for here: the size read outside a pass has to follow the fields at
        // once. Two pixels to the unit halve the canvas to 640 x 296 units.
        EXPECT_EQ(canvas->GetComponent<RectTransform>()->size(), screen / 2.f);
    }
}

TEST_F(UiLayoutTest, TheLayoutPassPlacesDeepTreesAsSingleChangesDo) {
    // A chain of stretched and pinned rectangles under a resized root, placed by one canvas
    // update, lands where placing each one by its own setter puts it.
    GameObject* canvas = PixelCanvas();
    RectTransform* root = Box("Root", &canvas->transform(), {0.5f, 0.5f}, {10.f, -20.f}, {600.f, 400.f});
    // The root is the first entry, so back() is always the parent of the next level. It also
    // shifts the labels below: "level 1" in a failure is the object named Level0.
    std::vector<RectTransform*> chain{root};
    for (int i = 0; i < 6; ++i) {
        RectTransform* r = UI::CreateObject("Level" + std::to_string(i), &chain.back()->transform())->GetComponent<RectTransform>();
        // Levels that take their size from the parent alternate with levels of a fixed size, so an
        // error in a parent's size or place carries down the chain. The first is 600 * 0.8 - 6 =
        // 474 by 400 * 0.6 - 4 = 236, the next 270 x 200.
        if (i % 2 == 0) {
            r->SetAnchors({0.1f, 0.2f}, {0.9f, 0.8f});
            r->SetSizeDelta({-6.f, -4.f});
        } else {
            r->SetAnchors({1.f, 0.f}, {1.f, 0.f});
            r->SetPivot({1.f, 0.f});
            r->SetSizeDelta({300.f - 30.f * static_cast<float>(i), 200.f});
            r->SetAnchoredPosition({-3.f, 5.f});
        }
        chain.push_back(r);
    }
    // Moved from outside the layout (as a tween does), then brought up to date in one pass.
    root->transform().SetLocalPosition(root->transform().localPosition() + Vec2{40.f, 0.f});
    Canvas::ForceUpdateCanvases();
    // Copied before the second placement, which would otherwise overwrite the very corners to
    // compare with.
    std::vector<Rect> byPass;
    for (RectTransform* r : chain) byPass.push_back(Bounds(r->GetWorldCorners()));
    // The same tree placed again rectangle by rectangle.
    for (RectTransform* r : chain) r->ForceUpdateRectTransforms();
    for (size_t i = 0; i < chain.size(); ++i)
        ExpectRect(Bounds(chain[i]->GetWorldCorners()), byPass[i], "level " + std::to_string(i));
    // The move of 40 made on the Transform was taken into the anchored position, 10 + 40, and
    // neither way of placing put the root back. Its centre is then (690, 276), giving x 390..990
    // and y 76..476.
    EXPECT_EQ(root->anchoredPosition(), Vec2(50.f, -20.f));
    ExpectRect(byPass[0], Rect::MinMax(390.f, 76.f, 990.f, 476.f), "root");
}
