/*
 * Sends scripted pointer input through the EventSystem and checks which objects react and in what
 * order. A Script call queues input, the next frame applies it, the EventSystem raycasts into the
 * canvases, and the hit object or a parent gets the handler calls. Recorders write those calls to
 * the shared g_log, while buttons made by the fixture count their clicks by name. The later tests
 * use the same canvas for sliders, for controls built from JSON and for a check that pointer
 * events use no heap.
 */
#include "platform/ui/ui_test_fixture.h"

#include "alloc_count.h"
#include "platform/assets.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <vector>

namespace {

// One list for all the recorders, so the order of events across different objects can be compared;
// SetUp empties it.
std::vector<std::string> g_log;

// Records the pointer events it gets, as "<name>.<event>".
class Recorder : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
public:
    // Copies, one for each drag event, so a later change to the event object does not alter an
    // earlier entry.
    std::vector<PointerEventData> drags;
    void OnPointerDown(PointerEventData& e) override { Note("down", e); }
    void OnPointerUp(PointerEventData&) override { g_log.push_back(name() + ".up"); }
    void OnPointerClick(PointerEventData&) override { g_log.push_back(name() + ".click"); }
    void OnBeginDrag(PointerEventData&) override { g_log.push_back(name() + ".begin"); }
    void OnDrag(PointerEventData& e) override {
        g_log.push_back(name() + ".drag");
        drags.push_back(e);
    }
    void OnEndDrag(PointerEventData&) override { g_log.push_back(name() + ".end"); }

private:
    // Only the press notes a button other than the left one; up and click are logged the same for
    // any button.
    void Note(const char* what, const PointerEventData& e) {
        g_log.push_back(name() + "." + what + (e.button == PointerButton::Left ? "" : "(other button)"));
    }
};

// Records presses and clicks only (no drags).
class TapRecorder : public Component, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
public:
    void OnPointerDown(PointerEventData&) override { g_log.push_back(name() + ".down"); }
    void OnPointerUp(PointerEventData&) override { g_log.push_back(name() + ".up"); }
    void OnPointerClick(PointerEventData&) override { g_log.push_back(name() + ".click"); }
};

// Only the ellipse inside its rectangle takes hits.
class RoundHitArea : public Component, public IRaycastFilter {
public:
    bool IsRaycastLocationValid(Vec2 screenPoint, const Camera* cam) override {
        auto* r = GetComponent<RectTransform>();
        Vec2 local;
        // A screen point that cannot be mapped into the rectangle counts as a miss.
        if (!UI::ScreenPointToLocalPointInRectangle(*r, screenPoint, cam, local)) return false;
        const Rect rect = r->rect();
        // Scales half the width and half the height to 1, so the ellipse becomes the unit circle.
        // In a 100 by 100 square at (100, 100), the point (105, 105) lies (-45, -45) from the
        // centre, which gives (-0.9, -0.9) and a squared length of 1.62: a miss.
        const Vec2 d = Vec2::Scale(local - rect.center(), {2.f / rect.width, 2.f / rect.height});
        return d.SqrMagnitude() <= 1.f;
    }
};

class UiEventsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        g_log.clear();
        // Without an enabled EventSystem no pointer event is sent, so each test gets one of its
        // own.
        events = CreateGameObject("EventSystem")->AddComponent<EventSystem>();
        canvas = PixelCanvas();
    }

    // A button with an image, pinned by its lower-left corner.
    Button* MakeButton(const std::string& name, Vec2 at, Vec2 size, Transform* parent = nullptr) {
        // In canvas pixels: {100, 100} with {200, 80} covers x 100 to 300 and y 100 to 180. The
        // taps in the tests are chosen against these edges.
        RectTransform* r = Box(name, parent ? parent : &canvas->transform(), {0.f, 0.f}, at, size);
        // The image is what a raycast hits, and what the button tints or swaps sprites on.
        r->gameObject().AddComponent<Image>();
        auto* b = r->gameObject().AddComponent<Button>();
        // Makes the entry up front, so a click later only raises a count. A second button of the
        // same name would start the count again and share it.
        clicks[name] = 0;
        // The name is captured by value, because the parameter is gone by the time a click
        // arrives.
        subs.push_back(b->onClick.Subscribe([this, name] { ++clicks[name]; }));
        return b;
    }
    // No button and no handlers: the image alone is enough to take a hit away from what lies under
    // it.
    Image* MakePanel(const std::string& name, Vec2 at, Vec2 size) {
        RectTransform* r = Box(name, &canvas->transform(), {0.f, 0.f}, at, size);
        return r->gameObject().AddComponent<Image>();
    }

    // The press and the release get a frame each, so the pressed state exists for one frame and
    // both events have been handled on return.
    static void Tap(Vec2 at) {
        Pointer::ScriptDown(at);
        Frames(1);
        Pointer::ScriptUp();
        Frames(1);
    }

    EventSystem* events = nullptr;
    GameObject* canvas = nullptr;
    std::map<std::string, int> clicks;
    // Declared after clicks and so destroyed before it, as the click handlers write to that map.
    std::vector<Subscription> subs;
};

}  // namespace

TEST_F(UiEventsTest, ClickNeedsDownAndUpOnTheSameTarget) {
    MakeButton("Play", {100.f, 100.f}, {200.f, 80.f});
    Tap({150.f, 130.f});
    EXPECT_EQ(clicks["Play"], 1);

    // Pressed on it, released off it: no click.
    Pointer::ScriptDown({150.f, 130.f});
    Frames(1);
    // Well outside the button, which ends at x 300 and y 180.
    Pointer::ScriptMove({600.f, 400.f});
    Frames(1);
    Pointer::ScriptUp();
    Frames(1);
    EXPECT_EQ(clicks["Play"], 1);

    // Pressed off it, released on it: no click either.
    Pointer::ScriptDown({600.f, 400.f});
    Frames(1);
    Pointer::ScriptMove({150.f, 130.f});
    Frames(1);
    Pointer::ScriptUp();
    Frames(1);
    EXPECT_EQ(clicks["Play"], 1);

    // Down and up between two frames still make one click.
    Pointer::ScriptDown({160.f, 120.f});
    Pointer::ScriptUp();
    // The frame sees both edges at once and has to handle the press before the release.
    Frames(1);
    EXPECT_EQ(clicks["Play"], 2);
}

TEST_F(UiEventsTest, APanelOnTopTakesTheHitUnlessItLetsRaycastsThrough) {
    MakeButton("Buy", {100.f, 100.f}, {200.f, 80.f});
    Image* panel = MakePanel("Panel", {50.f, 50.f}, {400.f, 300.f});  // later sibling: drawn over the button
    panel->gameObject().AddComponent<Recorder>();
    auto* group = panel->gameObject().AddComponent<CanvasGroup>();

    Tap({150.f, 130.f});
    EXPECT_EQ(clicks["Buy"], 0);
    // The panel did not merely block the button: it received the whole tap itself.
    EXPECT_EQ(g_log, (std::vector<std::string>{"Panel.down", "Panel.up", "Panel.click"}));

    // Each way of letting the hit through is tried alone and then undone, so a click on Buy can be
    // put down to one switch.
    group->blocksRaycasts = false;
    Tap({150.f, 130.f});
    EXPECT_EQ(clicks["Buy"], 1);

    group->blocksRaycasts = true;
    // Here the group blocks again and only the image itself steps aside.
    panel->raycastTarget = false;
    Tap({150.f, 130.f});
    EXPECT_EQ(clicks["Buy"], 2);

    panel->raycastTarget = true;
    panel->gameObject().SetActive(false);
    Tap({150.f, 130.f});
    EXPECT_EQ(clicks["Buy"], 3);
}

TEST_F(UiEventsTest, RaycastsListTheTopmostFirst) {
    MakePanel("Low", {0.f, 0.f}, {500.f, 500.f});
    Image* high = MakePanel("High", {0.f, 0.f}, {500.f, 500.f});
    GameObject* over = PixelCanvas("Over", 3);
    Box("Overlay", &over->transform(), {0.f, 0.f}, {0.f, 0.f}, {500.f, 500.f})->gameObject().AddComponent<Image>();
    GameObject* under = PixelCanvas("Under", -1);  // made last, sorted first
    Box("Backdrop", &under->transform(), {0.f, 0.f}, {0.f, 0.f}, {500.f, 500.f})->gameObject().AddComponent<Image>();

    PointerEventData e;
    e.position = {10.f, 10.f};
    std::vector<RaycastResult> hits;
    events->RaycastAll(e, hits);
    std::vector<std::string> names;
    for (const RaycastResult& h : hits) names.push_back(h.gameObject->name);
    // The canvas order decides first: 3, then 0, then -1. Within the canvas of order 0 the later
    // sibling, High, comes before Low.
    EXPECT_EQ(names, (std::vector<std::string>{"Overlay", "High", "Low", "Backdrop"}));

    // A raycaster switched off takes its whole canvas out; so does a canvas switched off.
    over->GetComponent<GraphicRaycaster>()->SetEnabled(false);
    events->RaycastAll(e, hits);
    // front() on an empty vector is undefined, so the test stops here if nothing was hit.
    ASSERT_FALSE(hits.empty());
    // With Overlay out of the way, High moves up to first place.
    EXPECT_EQ(hits.front().gameObject.Get(), &high->gameObject());
    over->GetComponent<GraphicRaycaster>()->SetEnabled(true);
    // The raycaster is on again, so this time only the disabled canvas keeps Overlay out.
    over->GetComponent<Canvas>()->SetEnabled(false);
    events->RaycastAll(e, hits);
    EXPECT_EQ(hits.front().gameObject.Get(), &high->gameObject());

    e.position = {900.f, 10.f};
    // The list still holds the hits of the last call, and comes back empty because RaycastAll
    // replaces its content.
    events->RaycastAll(e, hits);
    EXPECT_TRUE(hits.empty());
}

TEST_F(UiEventsTest, OnePassOfRaycastsFindsWhatEachRaycasterFindsAlone) {
    // Under the root canvas: a canvas drawn in its parent's batch with a raycaster of its own
    // (made first, so it casts in the middle of the pass), one sorted on its own with a
    // raycaster, and one sorted on its own that its parent's raycaster covers.
    auto nested = [&](const std::string& name, bool own, bool raycaster) {
        RectTransform* r = Box(name, &canvas->transform(), {0.f, 0.f}, {0.f, 0.f}, {500.f, 500.f});
        auto* c = r->gameObject().AddComponent<Canvas>();
        c->overrideSorting = own;
        // The order 5 shows up in the hits, which tells canvases sorted on their own from those in
        // the root's batch at 0.
        c->sortingOrder = own ? 5 : 0;
        if (raycaster) r->gameObject().AddComponent<GraphicRaycaster>();
        Box(name + " Image", &r->transform(), {0.f, 0.f}, {0.f, 0.f}, {500.f, 500.f})->gameObject().AddComponent<Image>();
        return r;
    };
    nested("Inline", false, true);
    MakePanel("Root Panel", {0.f, 0.f}, {500.f, 500.f});
    nested("Sorted", true, true);
    nested("Covered", true, false);
    GameObject* other = PixelCanvas("Other", 2);
    Box("Other Panel", &other->transform(), {0.f, 0.f}, {0.f, 0.f}, {500.f, 500.f})->gameObject().AddComponent<Image>();

    PointerEventData e;
    e.position = {10.f, 10.f};
    std::vector<RaycastResult> hits;
    events->RaycastAll(e, hits);
    // Each hit with the sorting order and depth it was found at.
    using Hit = std::tuple<std::string, int, int>;
    // A multiset ignores the order of the hits but keeps duplicates, so an image found by two
    // raycasters in one pass would show up as a difference.
    std::multiset<Hit> together;
    for (const RaycastResult& h : hits) together.insert({h.gameObject->name, h.sortingOrder, h.depth});

    std::multiset<Hit> alone;
    std::vector<RaycastResult> one;
    for (BaseRaycaster* r : BaseRaycaster::All()) {
        // Leaves only this raycaster's hits in the list, so none is added to alone twice.
        one.clear();
        r->Raycast(e, one);
        for (const RaycastResult& h : one) alone.insert({h.gameObject->name, h.sortingOrder, h.depth});
    }
    EXPECT_EQ(together, alone);
    // Two equal sets could both lack a hit, so the important images are also counted by name and
    // order. Exactly 1 means that neither the parent's raycaster nor the canvas's own missed or
    // doubled it.
    auto count = [&](const std::string& name, int sortingOrder) {
        return std::count_if(together.begin(), together.end(), [&](const Hit& h) {
            return std::get<0>(h) == name && std::get<1>(h) == sortingOrder;
        });
    };
    EXPECT_EQ(count("Sorted Image", 5), 1);
    EXPECT_EQ(count("Covered Image", 5), 1);
    EXPECT_EQ(count("Root Panel", 0), 1);
    EXPECT_EQ(count("Other Panel", 2), 1);
}

TEST_F(UiEventsTest, RaycastFiltersShapeTheHitArea) {
    Button* b = MakeButton("Fire", {100.f, 100.f}, {100.f, 100.f});
    b->gameObject().AddComponent<RoundHitArea>();
    Tap({105.f, 105.f});  // a corner of the square, outside the circle
    EXPECT_EQ(clicks["Fire"], 0);
    // The offset (0, 45) scales to (0, 0.9), and 0.81 is within 1.
    Tap({150.f, 195.f});  // just inside the top of the circle
    EXPECT_EQ(clicks["Fire"], 1);
    Pointer::ScriptMove({150.f, 150.f});
    Frames(1);
    EXPECT_TRUE(events->IsPointerOverGameObject());
    // The offset (-49, 49) scales to (-0.98, 0.98) and gives about 1.92: inside the square but
    // outside the circle, so the filter counts for hovering as well as for clicks.
    Pointer::ScriptMove({101.f, 199.f});
    Frames(1);
    EXPECT_FALSE(events->IsPointerOverGameObject());
}

TEST_F(UiEventsTest, DraggingRunsBeginDragEndAndCancelsTheClickOfAnInnerButton) {
    Image* area = MakePanel("Stick", {0.f, 0.f}, {600.f, 400.f});
    // The drag handlers sit on the parent only. The press goes to the inner button, and the drag
    // that grows out of it goes up to Stick.
    auto* stick = area->gameObject().AddComponent<Recorder>();
    Button* inner = MakeButton("Inner", {100.f, 100.f}, {100.f, 100.f}, &area->transform());
    // Has no drag handlers, so it cannot take the drag from the parent; it shows when the button
    // loses its press.
    inner->gameObject().AddComponent<TapRecorder>();

    Pointer::ScriptDown({150.f, 150.f});
    Frames(1);
    Pointer::ScriptMove({155.f, 150.f});  // within the 10 px threshold: no drag yet
    Frames(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Inner.down"}));
    // Now 25 px from the press, past the threshold. In this one frame Stick gets its begin, Inner
    // gets an early up that ends its press without a click, and Stick gets its first drag.
    Pointer::ScriptMove({175.f, 150.f});
    Frames(1);
    Pointer::ScriptMove({200.f, 170.f});
    Frames(1);
    Frames(1);  // no movement: no drag event
    // Inner was already let go when the drag began, so the release only ends the drag.
    Pointer::ScriptUp();
    Frames(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Inner.down", "Stick.begin", "Inner.up", "Stick.drag", "Stick.drag", "Stick.end"}));
    EXPECT_EQ(clicks["Inner"], 0);
    ASSERT_EQ(stick->drags.size(), 2u);
    // The delta is the movement since the last frame, 175 - 155 = 20, and not the 25 px since the
    // press.
    EXPECT_EQ(stick->drags[0].delta, Vec2(20.f, 0.f));
    EXPECT_EQ(stick->drags[0].pressPosition, Vec2(150.f, 150.f));
    EXPECT_EQ(stick->drags[1].position, Vec2(200.f, 170.f));
    // 200 - 175 = 25 and 170 - 150 = 20.
    EXPECT_EQ(stick->drags[1].delta, Vec2(25.f, 20.f));
}

TEST_F(UiEventsTest, OnlyInteractableButtonsClick) {
    Button* b = MakeButton("Sweep", {100.f, 100.f}, {200.f, 80.f});
    b->SetInteractable(false);
    Tap({150.f, 130.f});
    EXPECT_EQ(clicks["Sweep"], 0);
    EXPECT_EQ(b->currentState(), Selectable::State::Disabled);
    EXPECT_EQ(b->target()->tintColor(), b->colors.disabledColor);

    b->SetInteractable(true);
    // Put on the canvas, above the button: the button's own flag is on again, but a group higher
    // up still holds it back.
    auto* group = canvas->AddComponent<CanvasGroup>();
    group->interactable = false;
    EXPECT_FALSE(b->IsInteractable());
    Tap({150.f, 130.f});
    EXPECT_EQ(clicks["Sweep"], 0);

    // A group that ignores its parents decides alone.
    auto* own = b->gameObject().AddComponent<CanvasGroup>();
    // Stops the search at the button's own group, which is interactable, so the canvas group no
    // longer counts.
    own->ignoreParentGroups = true;
    EXPECT_TRUE(b->IsInteractable());
    Tap({150.f, 130.f});
    EXPECT_EQ(clicks["Sweep"], 1);
}

TEST_F(UiEventsTest, PressedLookWhileHeldAndOtherButtonsDoNotClick) {
    Button* b = MakeButton("Attack", {100.f, 100.f}, {100.f, 100.f});
    b->gameObject().AddComponent<Recorder>();
    Pointer::ScriptDown({150.f, 150.f});
    Frames(1);
    EXPECT_TRUE(b->IsPressed());
    EXPECT_EQ(b->currentState(), Selectable::State::Pressed);
    EXPECT_EQ(b->target()->tintColor(), b->colors.pressedColor);
    Pointer::ScriptUp();
    Frames(1);
    EXPECT_FALSE(b->IsPressed());
    EXPECT_EQ(events->currentSelectedGameObject(), &b->gameObject());
    // The press selected the button. The pointer is still over it after the release, so being
    // selected takes precedence over being highlighted.
    EXPECT_EQ(b->currentState(), Selectable::State::Selected);

    // Leaves only the events of the right button for the comparison below.
    g_log.clear();
    Pointer::ScriptDown({150.f, 150.f}, PointerButton::Right);
    Frames(1);
    Pointer::ScriptUp(PointerButton::Right);
    Frames(1);
    // Still the one click of the left button. The handlers on the object do get the right button's
    // down, up and click, as the log shows; it is the Button that ignores them.
    EXPECT_EQ(clicks["Attack"], 1);
    EXPECT_FALSE(b->IsPressed());
    EXPECT_EQ(g_log, (std::vector<std::string>{"Attack.down(other button)", "Attack.up", "Attack.click"}));

    // Pressing nothing clears the selection.
    Tap({900.f, 500.f});
    EXPECT_EQ(events->currentSelectedGameObject(), nullptr);
}

TEST_F(UiEventsTest, HoverHighlightsAndSpriteSwapFollowsTheState) {
    Button* b = MakeButton("Tab", {100.f, 100.f}, {100.f, 100.f});
    b->transition = Selectable::Transition::SpriteSwap;
    b->pressedSprite = "circle";
    b->highlightedSprite = "white";
    auto* image = b->GetComponent<Image>();
    // Hovering needs only a move and a frame, no press.
    Pointer::ScriptMove({150.f, 150.f});
    Frames(1);
    EXPECT_EQ(b->currentState(), Selectable::State::Highlighted);
    EXPECT_EQ(image->overrideSprite(), "white");
    Pointer::ScriptDown({150.f, 150.f});
    Frames(1);
    EXPECT_EQ(image->overrideSprite(), "circle");
    Pointer::ScriptUp();
    // The release and the move away are applied in the same frame. The selection made by the press
    // outlasts the pointer leaving, so the button ends up selected.
    Pointer::ScriptMove({900.f, 500.f});
    Frames(1);
    EXPECT_EQ(b->currentState(), Selectable::State::Selected);
    EXPECT_EQ(image->overrideSprite(), "");
}

TEST_F(UiEventsTest, TouchesArePointersOfTheirOwn) {
    MakeButton("Left", {0.f, 0.f}, {200.f, 200.f});
    MakeButton("Right", {1000.f, 0.f}, {200.f, 200.f});
    // Leaves only the fingers as pointers in this test.
    Pointer::SetMousePresent(false);
    Pointer::ScriptTouchDown(7, {100.f, 100.f});
    Frames(1);
    Pointer::ScriptTouchDown(8, {1100.f, 100.f});
    Frames(1);
    // Pointer data is found by the small finger ids 0 and 1, not by the 7 and 8 passed in.
    ASSERT_NE(events->GetPointerData(0), nullptr);
    ASSERT_NE(events->GetPointerData(1), nullptr);
    EXPECT_EQ(events->GetPointerData(0)->pointerPress->name, "Left");
    EXPECT_EQ(events->GetPointerData(1)->pointerPress->name, "Right");
    // The second finger lifts while the first still holds Left, so a click must go to the button
    // under its own finger and leave the other press alone.
    Pointer::ScriptTouchUp(8);
    Frames(1);
    EXPECT_EQ(clicks["Right"], 1);
    EXPECT_EQ(clicks["Left"], 0);
    // A finger's data goes away with its touch.
    EXPECT_EQ(events->GetPointerData(1), nullptr);
    Pointer::ScriptTouchUp(7);
    Frames(1);
    EXPECT_EQ(clicks["Left"], 1);
}

TEST_F(UiEventsTest, AButtonDestroyedWhilePressedIsLeftAlone) {
    Button* b = MakeButton("Gone", {100.f, 100.f}, {100.f, 100.f});
    Pointer::ScriptDown({150.f, 150.f});
    Frames(1);
    Destroy(&b->gameObject());
    // Lets the destruction take effect while the mouse button is still held, so the release comes
    // with its target gone.
    Frames(1);
    Pointer::ScriptUp();
    Frames(1);
    EXPECT_EQ(clicks["Gone"], 0);
    // The mouse's own pointer data lives on; only its reference to the pressed object now reads as
    // null.
    EXPECT_EQ(events->GetPointerData(kMouseLeftPointerId)->pointerPress.Get(), nullptr);
}

TEST_F(UiEventsTest, NoEventSystemMeansNoPointerEvents) {
    MakeButton("Play", {100.f, 100.f}, {200.f, 80.f});
    // A disabled EventSystem is no longer the current one, so the tap below has nobody to deliver
    // it.
    events->SetEnabled(false);
    EXPECT_EQ(EventSystem::current(), nullptr);
    Tap({150.f, 130.f});
    EXPECT_EQ(clicks["Play"], 0);
    events->SetEnabled(true);
    // Only this tap counts: the one made while the system was off is not caught up on.
    Tap({150.f, 130.f});
    EXPECT_EQ(clicks["Play"], 1);
}

TEST_F(UiEventsTest, SliderNotifiesOnlyRealChanges) {
    RectTransform* r = Box("Volume", &canvas->transform(), {0.f, 0.f}, {100.f, 100.f}, {400.f, 40.f});
    RectTransform* fill = UI::CreateObject("Fill", &r->transform())->GetComponent<RectTransform>();
    auto* slider = r->gameObject().AddComponent<Slider>();
    slider->fillRect = fill;
    std::vector<float> seen;
    Subscription sub = slider->onValueChanged.Subscribe([&](float v) { seen.push_back(v); });

    slider->SetValue(0.f);  // already 0
    EXPECT_TRUE(seen.empty());
    slider->SetValue(0.4f);
    slider->SetValue(0.4f);
    EXPECT_EQ(seen, (std::vector<float>{0.4f}));
    // The fill shows the value through its right anchor, which follows the normalized value.
    EXPECT_FLOAT_EQ(fill->anchorMax().x, 0.4f);
    // Moves the value and the fill but leaves seen alone, so only the notification is left out.
    slider->SetValueWithoutNotify(0.7f);
    EXPECT_FLOAT_EQ(slider->value(), 0.7f);
    EXPECT_FLOAT_EQ(fill->anchorMax().x, 0.7f);
    EXPECT_EQ(seen.size(), 1u);
    slider->SetValue(5.f);  // clamped to the maximum
    EXPECT_FLOAT_EQ(slider->value(), 1.f);
    slider->SetValue(7.f);  // clamps to 1 again: no change
    EXPECT_EQ(seen, (std::vector<float>{0.4f, 1.f}));

    // The value 1 lies within 0 to 10 and is already whole, so neither this call nor the next one
    // notifies.
    slider->SetMaxValue(10.f);
    slider->SetWholeNumbers(true);
    slider->SetValue(3.4f);
    EXPECT_FLOAT_EQ(slider->value(), 3.f);
    // Rounded to 3 on a range of 0 to 10, which makes 0.3.
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.3f);
    slider->SetValue(2.6f);  // rounds to 3: no change
    EXPECT_EQ(seen, (std::vector<float>{0.4f, 1.f, 3.f}));
    // Raising the minimum pushes the value from 3 to 5, a real change that listeners are told
    // about.
    slider->SetMinValue(5.f);  // the value follows the new minimum
    EXPECT_FLOAT_EQ(slider->value(), 5.f);
    EXPECT_EQ(seen.back(), 5.f);
}

TEST_F(UiEventsTest, SliderFollowsPressAndDrag) {
    RectTransform* r = Box("Volume", &canvas->transform(), {0.f, 0.f}, {100.f, 100.f}, {400.f, 40.f});
    r->gameObject().AddComponent<Image>();
    RectTransform* area = UI::CreateObject("Handle Area", &r->transform())->GetComponent<RectTransform>();
    // Stretched over the whole slider, so the handle's anchors run along the full 400 px.
    area->SetAnchors({0.f, 0.f}, {1.f, 1.f});
    area->SetSizeDelta({0.f, 0.f});
    RectTransform* handle = UI::CreateObject("Handle", &area->transform())->GetComponent<RectTransform>();
    // Both x anchors lie on one point, which the slider moves to the normalized value; the y
    // anchors stretch the handle over the height.
    handle->SetAnchors({0.5f, 0.f}, {0.5f, 1.f});
    handle->SetSizeDelta({20.f, 0.f});
    handle->gameObject().AddComponent<Image>();
    auto* slider = r->gameObject().AddComponent<Slider>();
    slider->handleRect = handle;
    slider->SetValueWithoutNotify(0.f);
    int changes = 0;
    Subscription sub = slider->onValueChanged.Subscribe([&](float) { ++changes; });

    Pointer::ScriptDown({200.f, 120.f});  // a quarter along
    Frames(1);
    // The track starts at x 100 and is 400 long: (200 - 100) / 400 = 0.25. The handle then sits at
    // 100 + 0.25 * 400 = 200.
    EXPECT_NEAR(slider->value(), 0.25f, 1e-5f);
    EXPECT_NEAR(handle->anchorMin().x, 0.25f, 1e-5f);
    EXPECT_NEAR(handle->transform().position().x, 200.f, 1e-3f);
    Pointer::ScriptMove({400.f, 120.f});
    Frames(1);
    // (400 - 100) / 400 = 0.75.
    EXPECT_NEAR(slider->value(), 0.75f, 1e-5f);
    Pointer::ScriptMove({900.f, 300.f});  // past the end, off the slider: clamped
    Frames(1);
    // (900 - 100) / 400 would be 2, held to 1. The drag goes on although the pointer has left the
    // slider.
    EXPECT_FLOAT_EQ(slider->value(), 1.f);
    Pointer::ScriptUp();
    Frames(1);
    // One change each for the press and the two moves; the release adds none.
    EXPECT_EQ(changes, 3);

    // Grabbing the handle off its centre does not make it jump.
    Pointer::ScriptDown({495.f, 120.f});
    Frames(1);
    // The handle is 20 wide with its centre at 500, so this press is 5 px left of the centre.
    // Without keeping that offset the value would drop to 395 / 400, about 0.99.
    EXPECT_FLOAT_EQ(slider->value(), 1.f);
    Pointer::ScriptMove({295.f, 120.f});
    Frames(1);
    // The 5 px offset is added back: 295 + 5 = 300, and (300 - 100) / 400 = 0.5.
    EXPECT_NEAR(slider->value(), 0.5f, 1e-5f);
    Pointer::ScriptUp();
    Frames(1);
}

TEST_F(UiEventsTest, ControlsReadTheirFieldsFromJson) {
    // The "type" strings in the JSON below are looked up by these names, so the registration comes
    // before the template.
    Assets::RegisterComponent<RectTransform>("RectTransform");
    Assets::RegisterComponent<Image>("Image");
    Assets::RegisterComponent<Button>("Button");
    Assets::RegisterComponent<Slider>("Slider");
    // Objects name their parent and their references by id. The slider refers to object 4, which
    // is listed after it, so the reference has to work out for an object that comes later in the
    // file.
    const nlohmann::json file = nlohmann::json::parse(R"({"objects": [
        {"id": 1, "name": "Settings", "components": [{"type": "RectTransform", "sizeDelta": [400, 300]}]},
        {"id": 2, "name": "Apply", "parent": 1, "components": [
            {"type": "RectTransform"}, {"type": "Image"},
            {"type": "Button", "interactable": false, "transition": "ColorTint",
             "colors": {"normalColor": "#FF0000", "disabledColor": [0.2, 0.2, 0.2, 0.5]}}]},
        {"id": 3, "name": "Volume", "parent": 1, "components": [
            {"type": "RectTransform", "sizeDelta": [300, 40]},
            {"type": "Slider", "fillRect": {"ref": 4}, "direction": "RightToLeft", "minValue": 0, "maxValue": 20,
             "wholeNumbers": true, "value": 5.4}]},
        {"id": 4, "name": "Fill", "parent": 3, "components": [{"type": "RectTransform"}]}
    ]})");
    const Template* t = Assets::AddTemplate("ui_events_test_settings", file);
    ASSERT_NE(t, nullptr);
    GameObject* root = Assets::Instantiate(*t, &canvas->transform());
    ASSERT_NE(root, nullptr);
    auto* apply = root->transform().Find("Apply")->gameObject().GetComponent<Button>();
    EXPECT_FALSE(apply->interactable());
    EXPECT_EQ(apply->colors.normalColor, Color::FromHex("#FF0000"));
    // The button is not interactable, so its image shows the disabled colour straight away,
    // without a frame being run.
    EXPECT_EQ(apply->target()->tintColor(), (Color{0.2f, 0.2f, 0.2f, 0.5f}));
    auto* volume = root->transform().Find("Volume")->gameObject().GetComponent<Slider>();
    EXPECT_EQ(volume->direction(), Slider::Direction::RightToLeft);
    // 5.4 becomes 5 because wholeNumbers is set.
    EXPECT_FLOAT_EQ(volume->value(), 5.f);
    ASSERT_TRUE(volume->fillRect);
    EXPECT_EQ(volume->fillRect->gameObject().name, "Fill");
    // 5 of 20 is 0.25. From right to left the fill covers the last quarter, from 1 - 0.25 = 0.75
    // to 1.
    EXPECT_FLOAT_EQ(volume->fillRect->anchorMin().x, 0.75f);  // filled from the right
    EXPECT_FLOAT_EQ(volume->fillRect->anchorMax().x, 1.f);
}

TEST_F(UiEventsTest, TheFirstHoverPressAndClickAfterTheEventSystemStartsTakeNoHeap) {
    // A button deep in panels, its name too long to be kept inside a string.
    Transform* at = &canvas->transform();
    // Each box becomes the parent of the next, so the button ends up four levels below the canvas.
    for (int i = 0; i < 4; ++i) at = &Box("Panel " + std::to_string(i), at, {0.f, 0.f}, {0.f, 0.f}, {1280.f, 592.f})->transform();
    Button* b = MakeButton("Continue to the next level", {100.f, 100.f}, {200.f, 80.f}, at);
    b->transition = Selectable::Transition::ColorTint;
    // Parks the pointer off the button and lets two frames pass, so the work of setting up is done
    // before the count starts.
    Pointer::ScriptMove({900.f, 500.f});
    Frames(2);

    // From here to the difference below, everything in between counts, the checks included, so
    // nothing added there may use the heap.
    const long before = TestAllocations();
    Pointer::ScriptMove({150.f, 130.f});
    Frames(1);
    EXPECT_EQ(b->currentState(), Selectable::State::Highlighted);
    Pointer::ScriptDown({150.f, 130.f});
    Frames(1);
    EXPECT_EQ(b->currentState(), Selectable::State::Pressed);
    // The click handler only raises a count that MakeButton already put in the map, with a name it
    // holds, so it needs no memory either.
    Pointer::ScriptUp();
    Frames(1);
    Pointer::ScriptMove({900.f, 500.f});
    Frames(1);
    EXPECT_EQ(TestAllocations() - before, 0) << "pointer events take their lists from kept storage";
    // Comes after the count, because building this long key allocates.
    EXPECT_EQ(clicks["Continue to the next level"], 1);
    EXPECT_EQ(events->currentSelectedGameObject(), &b->gameObject());
    EXPECT_EQ(b->currentState(), Selectable::State::Selected);
}
