// The input-action system: phases, composites, paths, devices, touches and the on-screen stick.
#include "platform/input.h"

#include "alloc_count.h"
#include "engine_fixture.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A small table in the asset's own format.
const char* kTable = R"json({
  "name": "Test",
  "maps": [{
    "name": "Play", "id": "m1",
    "actions": [
      {"name": "Jump", "type": "Button", "id": "a1"},
      {"name": "Move", "type": "Value", "id": "a2", "expectedControlType": "Vector2", "initialStateCheck": true},
      {"name": "Look", "type": "PassThrough", "id": "a3", "expectedControlType": "Vector2", "initialStateCheck": true},
      {"name": "Zoom", "type": "Value", "id": "a4", "expectedControlType": "Axis"},
      {"name": "Fire", "type": "Button", "id": "a5"},
      {"name": "Submit", "type": "Button", "id": "a6"}
    ],
    "bindings": [
      {"id": "b1", "path": "<Keyboard>/space", "groups": "Keyboard&Mouse", "action": "Jump"},
      {"id": "b2", "path": "<Gamepad>/buttonSouth", "groups": "Gamepad", "action": "Jump"},
      {"id": "b3", "name": "WASD", "path": "2DVector", "action": "Move", "isComposite": true},
      {"id": "b4", "name": "up", "path": "<Keyboard>/w", "groups": "Keyboard&Mouse", "action": "Move", "isPartOfComposite": true},
      {"id": "b5", "name": "down", "path": "<Keyboard>/s", "groups": "Keyboard&Mouse", "action": "Move", "isPartOfComposite": true},
      {"id": "b6", "name": "left", "path": "<Keyboard>/a", "groups": "Keyboard&Mouse", "action": "Move", "isPartOfComposite": true},
      {"id": "b7", "name": "right", "path": "<Keyboard>/d", "groups": "Keyboard&Mouse", "action": "Move", "isPartOfComposite": true},
      {"id": "b8", "path": "<Gamepad>/leftStick", "groups": "Gamepad", "action": "Move"},
      {"id": "b9", "path": "<Touchscreen>/touch*/position", "groups": "Touch", "action": "Look"},
      {"id": "b10", "name": "1D", "path": "1DAxis", "action": "Zoom", "isComposite": true},
      {"id": "b11", "name": "negative", "path": "<Mouse>/scroll/down", "action": "Zoom", "isPartOfComposite": true},
      {"id": "b12", "name": "positive", "path": "<Mouse>/scroll/up", "action": "Zoom", "isPartOfComposite": true},
      {"id": "b13", "path": "<Mouse>/leftButton", "groups": "Keyboard&Mouse", "action": "Fire"},
      {"id": "b14", "path": "<Gamepad>/rightTrigger", "groups": "Gamepad", "action": "Fire"},
      {"id": "b15", "path": "*/{Submit}", "groups": "Gamepad;Keyboard&Mouse", "action": "Submit"}
    ]
  }],
  "controlSchemes": [
    {"name": "Keyboard&Mouse", "bindingGroup": "Keyboard&Mouse", "devices": [{"devicePath": "<Keyboard>"}, {"devicePath": "<Mouse>"}]},
    {"name": "Gamepad", "bindingGroup": "Gamepad", "devices": [{"devicePath": "<Gamepad>"}]}
  ]
})json";

// A copy of what one callback reported. The device is kept as an id, not a pointer, so an entry
// can still be compared after its device has been disconnected.
struct Seen {
    Input::ActionPhase phase;
    Vec2 value;
    int device;  // device id, −1 for none
    int touch;
};

// Records every phase of an action.
class Recorder {
public:
    // One handler serves all three events, so the entries land in a single list in the order the
    // phases were raised. The handler captures this recorder's address: copying or moving a
    // Recorder would leave the handlers writing to the old object.
    explicit Recorder(Input::Action* a) {
        for (auto* e : {&a->started, &a->performed, &a->canceled})
            _subs.push_back(e->Subscribe([this](const Input::CallbackContext& c) {
                seen.push_back({c.phase(), c.ReadVector2(), c.device() ? c.device()->id() : -1, c.touchId()});
            }));
    }
    std::vector<Input::ActionPhase> Phases() const {
        std::vector<Input::ActionPhase> out;
        for (const Seen& s : seen) out.push_back(s.phase);
        return out;
    }
    std::vector<Seen> seen;

private:
    // Declared after the list the handlers write to, so it is destroyed before that list.
    std::vector<Subscription> _subs;
};

using P = Input::ActionPhase;

class InputTest : public EngineTest {
protected:
    // Input is reset before the table is loaded, so no device or held key carries over from an
    // earlier test. A table that fails to load is a fatal failure here, and gtest then skips the
    // test body.
    void SetUp() override {
        EngineTest::SetUp();
        Input::Reset();
        std::string error;
        asset = Input::ActionAsset::FromJson(kTable, error);
        ASSERT_TRUE(asset) << error;
    }
    // Undoes SetUp in reverse: the asset and its actions go first, then the input state, then the
    // engine.
    void TearDown() override {
        asset.reset();
        Input::Reset();
        EngineTest::TearDown();
    }
    // Looks the action up on each call. The pointer belongs to the asset, so it must not be used
    // once the asset has been reset.
    Input::Action* A(const char* name) { return asset->FindAction(name); }
    std::unique_ptr<Input::ActionAsset> asset;
};

TEST_F(InputTest, AButtonStartsAndPerformsOnPressAndCancelsOnRelease) {
    Recorder r(A("Jump"));
    A("Jump")->Enable();
    Input::ScriptKey(Input::Key::Space, true);
    Frames(1);
    EXPECT_EQ(r.Phases(), (std::vector<P>{P::Started, P::Performed}));
    Frames(3);
    EXPECT_EQ(r.seen.size(), 2u) << "holding the key raises nothing more";
    Input::ScriptKey(Input::Key::Space, false);
    Frames(1);
    EXPECT_EQ(r.Phases(), (std::vector<P>{P::Started, P::Performed, P::Canceled}));
    EXPECT_EQ(r.seen.back().device, Input::keyboard()->id());
}

// Both edges are queued before the frame runs. The key is up at the start and at the end of that
// frame, so comparing only the two states would miss the press; each queued event has to be
// handled in turn.
TEST_F(InputTest, APressAndReleaseWithinOneFrameStillGivesEveryPhaseInOrder) {
    Recorder r(A("Jump"));
    A("Jump")->Enable();
    Input::ScriptKey(Input::Key::Space, true);
    Input::ScriptKey(Input::Key::Space, false);
    Frames(1);
    EXPECT_EQ(r.Phases(), (std::vector<P>{P::Started, P::Performed, P::Canceled}));
}

// The handlers listen to performed alone, so one press calls each of them once, although the
// action also raises started.
TEST_F(InputTest, SubscribersHearEachPhaseInSubscriptionOrder) {
    std::vector<int> order;
    Input::Action* jump = A("Jump");
    Subscription first = jump->performed.Subscribe([&](const Input::CallbackContext&) { order.push_back(1); });
    Subscription second = jump->performed.Subscribe([&](const Input::CallbackContext&) { order.push_back(2); });
    Subscription third = jump->performed.Subscribe([&](const Input::CallbackContext&) { order.push_back(3); });
    jump->Enable();
    Input::ScriptKey(Input::Key::Space, true);
    Frames(1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(InputTest, TheKeyCompositeGivesUnitDirectionsAndCancelsWhenAllKeysAreUp) {
    Recorder r(A("Move"));
    A("Move")->Enable();
    Input::ScriptKey(Input::Key::D, true);
    Frames(1);
    ASSERT_EQ(r.Phases(), (std::vector<P>{P::Started, P::Performed}));
    EXPECT_EQ(r.seen.back().value, (Vec2{1.f, 0.f}));
    // Up (0, 1) and right (1, 0) add to (1, 1), which is scaled to unit length: 1 / sqrt(2) =
    // 0.7071 on each axis.
    Input::ScriptKey(Input::Key::W, true);
    Frames(1);
    EXPECT_EQ(r.seen.back().phase, P::Performed);
    EXPECT_NEAR(r.seen.back().value.x, 0.70710678f, 1e-5f) << "a diagonal is as long as a straight line";
    EXPECT_NEAR(r.seen.back().value.y, 0.70710678f, 1e-5f);
    Input::ScriptKey(Input::Key::A, true);
    Frames(1);
    EXPECT_EQ(r.seen.back().value, (Vec2{0.f, 1.f})) << "left and right cancel out";
    // A and D stay down here. What cancels the action is the composite's value falling to zero,
    // not the release of every key.
    Input::ScriptKey(Input::Key::W, false);
    Frames(1);
    EXPECT_EQ(r.seen.back().phase, P::Canceled) << "opposite keys alone give no direction";
    EXPECT_EQ(r.seen.back().value, Vec2{});
}

TEST_F(InputTest, TheStrongestOfSeveralBindingsDrivesAValueAction) {
    Recorder r(A("Move"));
    A("Move")->Enable();
    // The stick's length is 0.3 and the key composite's is 1, so the keys take over when A goes
    // down, and the reported device changes with them. Releasing A hands the action back to the
    // stick, which has been held at 0.3 all along.
    Input::ScriptStick(Input::PadStick::Left, {0.3f, 0.f});
    Frames(1);
    EXPECT_EQ(r.seen.back().value, (Vec2{0.3f, 0.f}));
    EXPECT_EQ(r.seen.back().device, Input::ScriptGamepad());
    Input::ScriptKey(Input::Key::A, true);
    Frames(1);
    EXPECT_EQ(r.seen.back().value, (Vec2{-1.f, 0.f})) << "the key composite is stronger than the stick";
    EXPECT_EQ(r.seen.back().device, Input::keyboard()->id());
    Input::ScriptKey(Input::Key::A, false);
    Frames(1);
    // The action passes from one binding to another without ending, so this release gives a
    // performed with the stick's value, not a canceled.
    EXPECT_EQ(r.seen.back().phase, P::Performed) << "the stick still holds the action";
    EXPECT_EQ(r.seen.back().value, (Vec2{0.3f, 0.f}));
}

TEST_F(InputTest, TheAxisCompositeFollowsTheScrollForOneFrame) {
    Recorder r(A("Zoom"));
    A("Zoom")->Enable();
    // No event ever ends the scroll: its value drops back to zero in the next frame by itself, and
    // that cancels the action.
    Input::FeedScroll({0.f, 1.f});
    Frames(1);
    ASSERT_EQ(r.Phases(), (std::vector<P>{P::Started, P::Performed}));
    EXPECT_FLOAT_EQ(r.seen.back().value.x, 1.f);
    Frames(1);
    EXPECT_EQ(r.seen.back().phase, P::Canceled) << "a scroll lasts one frame";
    // Scrolling down feeds the negative part of the composite, so 2 units down read as -2. A
    // single-axis value shows up in x when it is read as a Vector2.
    Input::FeedScroll({0.f, -2.f});
    Frames(1);
    EXPECT_FLOAT_EQ(r.seen.back().value.x, -2.f);
}

TEST_F(InputTest, TriggersPressAtHalfTheirTravel) {
    Recorder r(A("Fire"));
    A("Fire")->Enable();
    Input::ScriptTrigger(Input::PadAxis::RightTrigger, 0.4f);
    Frames(1);
    EXPECT_TRUE(r.seen.empty());
    Input::ScriptTrigger(Input::PadAxis::RightTrigger, 0.6f);
    Frames(1);
    EXPECT_EQ(r.Phases(), (std::vector<P>{P::Started, P::Performed}));
    Input::ScriptTrigger(Input::PadAxis::RightTrigger, 0.2f);
    Frames(1);
    EXPECT_EQ(r.seen.back().phase, P::Canceled);
}

TEST_F(InputTest, ControlPathsMatchLayoutsWildcardsAndUsages) {
    // Called for its effect: the pad has to exist before its pointer is taken below. The
    // touchscreen likewise appears only once a touch has been handled, hence the frame and the
    // check before the table is built.
    Input::ScriptGamepad();
    Input::ScriptTouchDown(1, {10.f, 10.f});
    Frames(1);
    ASSERT_NE(Input::touchscreen(), nullptr);
    struct Case {
        const char* path;
        Input::Device* device;
        const char* control;
        bool matches;
    };
    Input::Device* kb = Input::keyboard();
    Input::Device* mouse = Input::mouse();
    Input::Device* pad = Input::gamepad();
    Input::Device* touch = Input::touchscreen();
    // The rows pin these rules: letter case is ignored; a star stands for any device, or for the
    // digits after touch; a path to a parent control does not match its child, so scroll is not
    // scroll/up; a name in braces matches by usage, so Submit covers enter and buttonSouth but not
    // space. Since primaryTouch does not match touch*, the first finger is not reported twice.
    const Case cases[] = {
        {"<Keyboard>/w", kb, "w", true},
        {"<Keyboard>/w", kb, "s", false},
        {"<keyboard>/LEFTCTRL", kb, "leftCtrl", true},
        {"<Mouse>/w", kb, "w", false},
        {"*/w", kb, "w", true},
        {"<Mouse>/scroll/up", mouse, "scroll/up", true},
        {"<Mouse>/scroll", mouse, "scroll/up", false},
        {"<Gamepad>/dpad/left", pad, "dpad/left", true},
        {"<Gamepad>/leftStick", pad, "leftStick", true},
        {"<Touchscreen>/touch*/position", touch, "touch0/position", true},
        {"<Touchscreen>/touch*/position", touch, "touch9/position", true},
        {"<Touchscreen>/touch*/position", touch, "touch3/press", false},
        {"<Touchscreen>/touch*/position", touch, "primaryTouch/position", false},
        {"*/{Submit}", kb, "enter", true},
        {"*/{Submit}", pad, "buttonSouth", true},
        {"*/{Submit}", kb, "space", false},
        {"*/{Cancel}", kb, "escape", true},
        {"*/{Cancel}", pad, "buttonEast", true},
        {"<Gamepad>/{Cancel}", kb, "escape", false},
        {"nonsense", kb, "w", false},
    };
    for (const Case& c : cases) {
        const Input::Control* control = c.device->FindControl(c.control);
        // A misspelt control name in the table stops the test here, before the null pointer would
        // be dereferenced.
        ASSERT_NE(control, nullptr) << c.control;
        EXPECT_EQ(Input::PathMatches(c.path, *control), c.matches) << c.path << " vs " << c.control;
    }
}

TEST_F(InputTest, AUsageBindingReachesEveryDeviceThatHasTheUsage) {
    Recorder r(A("Submit"));
    A("Submit")->Enable();
    Input::ScriptKey(Input::Key::Enter, true);
    Input::ScriptKey(Input::Key::Enter, false);
    Input::ScriptPadButton(Input::PadButton::South, true);
    Frames(1);
    // Enter gives started, performed and canceled, then the pad's button gives started and
    // performed: five in all. Enter is released first so that the pad's press begins the action
    // anew, which puts the keyboard at index 0 and the pad at index 4.
    ASSERT_EQ(r.seen.size(), 5u);
    EXPECT_EQ(r.seen[0].device, Input::keyboard()->id());
    EXPECT_EQ(r.seen[4].device, Input::gamepad()->id());
}

TEST_F(InputTest, ABindingMaskByGroupLeavesOtherGroupsOut) {
    // The mask is set before the action is enabled, so the keyboard binding is left out from the
    // start.
    asset->SetBindingMask(Input::BindingMask::ByGroup("Gamepad"));
    Recorder r(A("Jump"));
    A("Jump")->Enable();
    Input::ScriptKey(Input::Key::Space, true);
    Frames(1);
    EXPECT_TRUE(r.seen.empty()) << "the keyboard binding is masked out";
    Input::ScriptPadButton(Input::PadButton::South, true);
    Frames(1);
    EXPECT_EQ(r.Phases(), (std::vector<P>{P::Started, P::Performed}));
    Input::Action* found = nullptr;
    // The result is a zero-based index: the pad's binding comes second, after the space key. The
    // action that owns it is returned through the second argument.
    EXPECT_EQ(asset->FindBinding({"<Gamepad>/buttonSouth", ""}, found), 1);
    EXPECT_EQ(found, A("Jump"));
}

// No action is enabled in this test, so the last used device is tracked from raw input alone. The
// Q key and the North button are never released: the latest event decides, not what is still held
// down.
TEST_F(InputTest, TheLastUsedDeviceFollowsTheLatestInput) {
    EXPECT_EQ(Input::lastUsedDevice(), nullptr);
    Input::ScriptKey(Input::Key::Q, true);
    Frames(1);
    EXPECT_EQ(Input::lastUsedDevice(), Input::keyboard());
    Input::ScriptPadButton(Input::PadButton::North, true);
    Frames(1);
    EXPECT_EQ(Input::lastUsedDevice(), Input::gamepad());
    EXPECT_EQ(Input::lastUsedDevice()->deviceClass(), Input::DeviceClass::Gamepad);
    Input::ScriptMouseMove({5.f, 5.f});
    Frames(1);
    EXPECT_EQ(Input::lastUsedDevice(), Input::mouse());
    Input::ScriptTouchDown(0, {5.f, 5.f});
    Frames(1);
    EXPECT_EQ(Input::lastUsedDevice()->deviceClass(), Input::DeviceClass::Touchscreen);
}

TEST_F(InputTest, ADisconnectedGamepadCancelsWhatItHeldAndGoesAway) {
    Recorder r(A("Jump"));
    A("Jump")->Enable();
    std::vector<std::pair<int, bool>> changes;
    // Subscribed before the pad is connected, so the list catches its arrival as well as its
    // departure.
    Subscription s = Input::onDeviceChange().Subscribe([&](Input::Device& d, bool added) { changes.push_back({d.id(), added}); });
    const int pad = Input::ConnectGamepad("Test Pad");
    Input::FeedPadButton(pad, Input::PadButton::South, true);
    Frames(1);
    ASSERT_EQ(r.Phases(), (std::vector<P>{P::Started, P::Performed}));
    // The button is never released by the test; the cancel that follows can only come from the
    // device leaving.
    Input::DisconnectDevice(pad);
    Frames(1);
    EXPECT_EQ(r.seen.back().phase, P::Canceled) << "nothing stays held by a device that left";
    EXPECT_EQ(Input::FindDevice(pad), nullptr);
    EXPECT_EQ(changes, (std::vector<std::pair<int, bool>>{{pad, true}, {pad, false}}));
    // Must be null rather than still pointing at the device that has been removed.
    EXPECT_EQ(Input::lastUsedDevice(), nullptr);
}

TEST_F(InputTest, EveryFingerIsItsOwnTouchAndTrackingIsCounted) {
    Recorder r(A("Look"));
    A("Look")->Enable();
    EXPECT_FALSE(Input::touchTrackingEnabled());
    Input::EnableTouchTracking();
    // Tracking is counted, so two enables need two disables: the first leaves one user and the
    // touch list filled, the second empties it.
    Input::EnableTouchTracking();
    Input::ScriptTouchDown(70, {100.f, 100.f});
    Input::ScriptTouchDown(71, {400.f, 200.f});
    Frames(1);
    ASSERT_EQ(Input::activeTouches().size(), 2u);
    // The fingers come in as 70 and 71 but are numbered from 0 in the order they went down. The
    // callbacks carry these same numbers.
    EXPECT_EQ(Input::activeTouches()[0].touchId, 0);
    EXPECT_EQ(Input::activeTouches()[1].touchId, 1);
    EXPECT_TRUE(Input::AnyTouchInProgress());
    // Look is a PassThrough action: it raises performed for each control that changes, with no
    // started before it, so two fingers give two entries, not four.
    ASSERT_EQ(r.seen.size(), 2u) << "one look per finger";
    EXPECT_EQ(r.seen[0].touch, 0);
    EXPECT_EQ(r.seen[1].touch, 1);
    EXPECT_EQ(r.seen[1].value, (Vec2{400.f, 200.f}));
    Input::ScriptTouchMove(71, {410.f, 210.f});
    Frames(1);
    EXPECT_EQ(r.seen.back().touch, 1);
    EXPECT_EQ(r.seen.back().value, (Vec2{410.f, 210.f}));
    Input::DisableTouchTracking();
    EXPECT_TRUE(Input::touchTrackingEnabled()) << "one user still tracks";
    Frames(1);
    EXPECT_EQ(Input::activeTouches().size(), 2u);
    Input::DisableTouchTracking();
    EXPECT_FALSE(Input::touchTrackingEnabled());
    // Both fingers are still down at this point; the list is empty because nobody tracks any more,
    // not because the touches have ended.
    EXPECT_TRUE(Input::activeTouches().empty());
    Input::ScriptTouchUp(70);
    Input::ScriptTouchUp(71);
    Frames(2);
    EXPECT_FALSE(Input::AnyTouchInProgress());
}

TEST_F(InputTest, ValueActionsCheckTheCurrentStateWhenEnabledAndButtonsDoNot) {
    Input::ScriptKey(Input::Key::D, true);
    Input::ScriptKey(Input::Key::Space, true);
    // This frame uses up both key events while the actions are still disabled. Whatever is raised
    // afterwards must come from looking at the held state, not from an event left in the queue.
    Frames(1);
    Recorder move(A("Move")), jump(A("Jump"));
    A("Move")->Enable();
    A("Jump")->Enable();
    Frames(1);
    EXPECT_EQ(move.Phases(), (std::vector<P>{P::Started, P::Performed}));
    EXPECT_EQ(move.seen.back().value, (Vec2{1.f, 0.f}));
    EXPECT_TRUE(jump.seen.empty()) << "a held button waits for its next press";
}

TEST_F(InputTest, TheFirstInputAfterEnablingFindsTheBoundControlsWithoutTheHeap) {
    // Another copy of the table plays first, so the event queue and the per-pass lists have room.
    std::string error;
    auto other = Input::ActionAsset::FromJson(kTable, error);
    ASSERT_TRUE(other) << error;
    other->Enable();
    // Two full presses, so that both the press and the release paths have run before anything is
    // counted.
    for (bool down : {true, false, true, false}) {
        Input::ScriptKey(Input::Key::Space, down);
        Frames(1);
    }
    other->Disable();
    Frames(1);

    Recorder r(A("Jump"));
    // Room for the two entries the press adds, so the recorder's own growth is not counted as the
    // input system's.
    r.seen.reserve(4);
    // Enabling and the frame after it stay outside the counted stretch, because this is where the
    // controls are looked up and where allocating is allowed.
    asset->Enable();
    Frames(1);
    const long before = TestAllocations();
    Input::ScriptKey(Input::Key::Space, true);
    Frames(1);
    EXPECT_EQ(TestAllocations() - before, 0) << "the actions found their controls when enabled";
    EXPECT_EQ(r.Phases(), (std::vector<P>{P::Started, P::Performed}));
    ASSERT_FALSE(A("Jump")->controls().empty());
    // The space binding stands first in the table, so its control leads the list.
    EXPECT_EQ(A("Jump")->controls().front(), Input::keyboard()->FindControl("space"));
}

TEST_F(InputTest, AListenerThatRebindsAndReEnablesItsActionLeavesTheCheckUnderWayWhole) {
    Input::EnableTouchTracking();
    Input::ScriptTouchDown(70, {100.f, 100.f});
    Input::ScriptTouchDown(71, {400.f, 200.f});
    Frames(1);
    Input::Action* look = A("Look");
    // The recorder subscribes before the listener below. Handlers run in subscription order, so it
    // notes the performed before the listener's disable raises the canceled.
    Recorder r(look);
    bool rebound = false;
    Subscription sub = look->performed.Subscribe([&](const Input::CallbackContext&) {
        // The second finger's performed calls this listener again. Without the flag it would
        // disable and enable the action once more and add another canceled to the sequence.
        if (rebound) return;
        rebound = true;
        // Touch leaves the mask, and the action starts over, while its first check still runs.
        Input::BindingMask pads;
        pads.groups = "Gamepad";
        asset->SetBindingMask(pads);
        look->Disable();
        look->Enable();
    });
    look->Enable();
    Frames(1);
    ASSERT_TRUE(rebound);
    // The re-enable cancels the look in progress; the check then goes on to the second finger.
    EXPECT_EQ(r.Phases(), (std::vector<P>{P::Performed, P::Canceled, P::Performed}));
    ASSERT_EQ(r.seen.size(), 3u);
    EXPECT_EQ(r.seen[0].touch, 0);
    EXPECT_EQ(r.seen[2].touch, 1) << "the check finished with the fingers it had found";
    Frames(2);
    EXPECT_EQ(r.seen.size(), 3u) << "rebound, the action no longer hears touches";
    // The only binding of Look is in the Touch group, so under a Gamepad mask nothing is left for
    // it to listen to.
    EXPECT_TRUE(look->controls().empty());
    Input::ScriptTouchUp(70);
    Input::ScriptTouchUp(71);
    Frames(1);
    Input::DisableTouchTracking();
}

TEST_F(InputTest, DisablingAnActionInProgressCancelsIt) {
    Recorder r(A("Move"));
    // Enabling the map enables its actions as a whole, Move among them; the recorder hears only
    // Move.
    asset->FindActionMap("Play")->Enable();
    EXPECT_TRUE(asset->FindActionMap("Play")->enabled());
    Input::ScriptKey(Input::Key::D, true);
    Frames(1);
    // The cancel is raised inside this call: the phases are checked straight after it, with no
    // frame in between.
    asset->FindActionMap("Play")->Disable();
    EXPECT_EQ(r.Phases(), (std::vector<P>{P::Started, P::Performed, P::Canceled}));
    EXPECT_FALSE(A("Move")->enabled());
    Input::ScriptKey(Input::Key::D, false);
    Frames(1);
    EXPECT_EQ(r.seen.size(), 3u) << "a disabled action hears nothing";
}

// The listener frees the action, and with it the event that is calling the listener. The dispatch
// must not touch either once the handler returns, and the release queued in the same frame must
// cope with finding no action. The subscription also outlives the event it was made on, so letting
// it go at the end must work too.
TEST_F(InputTest, AListenerMayDestroyTheWholeAssetMidDispatch) {
    int calls = 0;
    Subscription s = A("Jump")->performed.Subscribe([&](const Input::CallbackContext&) {
        ++calls;
        asset.reset();
    });
    asset->FindActionMap("Play")->Enable();
    Input::ScriptKey(Input::Key::Space, true);
    Input::ScriptKey(Input::Key::Space, false);
    Frames(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(asset, nullptr);
}

TEST_F(InputTest, BrokenTablesAreRefusedWithAReason) {
    // In order: text that is not JSON, an id used by both a map and its action, an unknown action
    // type, a binding to an action that does not exist, a composite part with no composite before
    // it, and an unknown kind of composite.
    const char* broken[] = {
        "not json",
        R"({"maps": [{"name": "M", "id": "1", "actions": [{"name": "A", "type": "Button", "id": "1"}]}]})",
        R"({"maps": [{"name": "M", "id": "1", "actions": [{"name": "A", "type": "Jiggle", "id": "2"}]}]})",
        R"({"maps": [{"name": "M", "id": "1", "actions": [{"name": "A", "type": "Button", "id": "2"}],
            "bindings": [{"id": "3", "path": "<Keyboard>/a", "action": "B"}]}]})",
        R"({"maps": [{"name": "M", "id": "1", "actions": [{"name": "A", "type": "Button", "id": "2"}],
            "bindings": [{"id": "3", "name": "up", "path": "<Keyboard>/a", "action": "A", "isPartOfComposite": true}]}]})",
        R"({"maps": [{"name": "M", "id": "1", "actions": [{"name": "A", "type": "Button", "id": "2"}],
            "bindings": [{"id": "3", "path": "Spiral", "action": "A", "isComposite": true}]}]})",
    };
    for (const char* text : broken) {
        std::string error;
        EXPECT_EQ(Input::ActionAsset::FromJson(text, error), nullptr) << text;
        // A null result is not enough: each refusal has to fill in the reason as well.
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST_F(InputTest, ControlSchemesKnowTheirDevices) {
    const Input::ControlScheme* km = asset->FindControlScheme("Keyboard&Mouse");
    const Input::ControlScheme* pad = asset->FindControlScheme("Gamepad");
    ASSERT_TRUE(km && pad);
    EXPECT_TRUE(km->SupportsDevice(*Input::keyboard()));
    EXPECT_TRUE(km->SupportsDevice(*Input::mouse()));
    EXPECT_FALSE(pad->SupportsDevice(*Input::keyboard()));
    // ScriptGamepad returns the id of the scripted pad, which is why the device is looked up from
    // it.
    EXPECT_TRUE(pad->SupportsDevice(*Input::FindDevice(Input::ScriptGamepad())));
}

TEST_F(InputTest, AnOnScreenStickDrivesTheOnScreenGamepadWithinItsRange) {
    Recorder r(A("Move"));
    A("Move")->Enable();
    GameObject* go = CreateGameObject("Stick");
    go->transform().SetPosition({100.f, 100.f});
    auto* stick = go->AddComponent<Input::OnScreenStick>();
    stick->movementRange = 50.f;
    // Adding the component is what brings the virtual gamepad into being. The id is -1 while no
    // stick exists, as the end of the test checks.
    ASSERT_GE(Input::OnScreenStick::VirtualGamepadId(), 0);
    PointerEventData e;
    e.position = {100.f, 100.f};
    stick->OnPointerDown(e);
    // 25 units out of a range of 50 give 0.5. Move hears it through its leftStick binding, as it
    // would from a real pad.
    e.position = {125.f, 100.f};
    stick->OnDrag(e);
    Frames(1);
    EXPECT_EQ(r.seen.back().value, (Vec2{0.5f, 0.f}));
    EXPECT_EQ(r.seen.back().device, Input::OnScreenStick::VirtualGamepadId());
    EXPECT_TRUE(Input::FindDevice(Input::OnScreenStick::VirtualGamepadId())->isVirtual());
    // 200 units up is four times the range, so the value is held at 1 and the knob at 100 + 50 =
    // 150.
    e.position = {100.f, 300.f};
    stick->OnDrag(e);
    Frames(1);
    EXPECT_NEAR(r.seen.back().value.y, 1.f, 1e-5f) << "clamped to the range";
    EXPECT_NEAR(go->transform().position().y, 150.f, 1e-3f) << "the knob stops at the range";
    stick->OnPointerUp(e);
    Frames(1);
    EXPECT_EQ(r.seen.back().phase, P::Canceled);
    EXPECT_EQ(go->transform().position(), (Vec2{100.f, 100.f})) << "back at rest";
    Destroy(go);
    Frames(2);
    EXPECT_EQ(Input::OnScreenStick::VirtualGamepadId(), -1);
}

TEST_F(InputTest, InputScriptedForAFrameArrivesInThatFrame) {
    Recorder r(A("Jump"));
    A("Jump")->Enable();
    const int64_t start = Time::frameCount();
    // Frame numbers are absolute. The two frames below are start + 1 and start + 2, so the press
    // lands in the third and the release in the fifth. Each script has to run before its frame
    // handles input, or its phases would come a frame late.
    Input::ScriptAt(start + 3, [] { Input::ScriptKey(Input::Key::Space, true); });
    Input::ScriptAt(start + 5, [] { Input::ScriptKey(Input::Key::Space, false); });
    Frames(2);
    EXPECT_TRUE(r.seen.empty());
    Frames(1);
    EXPECT_EQ(r.Phases(), (std::vector<P>{P::Started, P::Performed})) << "the third frame";
    Frames(1);
    EXPECT_EQ(r.seen.size(), 2u);
    Frames(1);
    EXPECT_EQ(r.seen.back().phase, P::Canceled) << "the fifth frame";
}

}  // namespace
