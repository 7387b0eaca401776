// The embedded action table: its maps, actions, bindings and schemes, and the callback interfaces.
#include "weapons/input/game_controls.h"

#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Scripted keys live in the static Input state, so it is cleared on both sides of a test. A key
// left down, such as Space in the test of two copies, would otherwise still be held in the next
// one.
class GameControlsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Input::Reset();
    }
    void TearDown() override {
        Input::Reset();
        EngineTest::TearDown();
    }
};

// "path@groups" for every plain binding and part, in table order.
std::vector<std::string> Bindings(const Input::Action* a) {
    std::vector<std::string> out;
    // A composite's own entry is told apart first and prints as composite:2DVector@ with nothing
    // after the sign, because its groups are empty. A part leads with its name, such as up or
    // negative, and a plain binding gets no prefix.
    for (const Input::Binding* b : a->bindings())
        out.push_back((b->isComposite ? "composite:" : b->isPartOfComposite ? b->name + ":" : "") + b->path + "@" + b->groups);
    return out;
}

TEST_F(GameControlsTest, ThePlayerMapRoutesEveryActionAsDesigned) {
    GameControls c;
    struct Row {
        const char* action;
        Input::ActionType type;
        std::vector<std::string> bindings;
    };
    using T = Input::ActionType;
    const std::string km = "Keyboard&Mouse";
    const Row rows[] = {
        {"LookMouse", T::Value, {"<Mouse>/position@" + km}},
        {"LookStick", T::Value, {"<Gamepad>/rightStick@Gamepad"}},
        {"LookTouch", T::PassThrough, {"<Touchscreen>/touch*/position@Touch"}},
        {"Move", T::Value,
         {"composite:2DVector@", "up:<Keyboard>/w@" + km, "down:<Keyboard>/s@" + km, "left:<Keyboard>/a@" + km,
          "right:<Keyboard>/d@" + km, "<Gamepad>/leftStick@Gamepad;Touch"}},
        {"Jump", T::Button, {"<Keyboard>/space@" + km, "<Gamepad>/buttonSouth@Gamepad;Touch"}},
        {"Crouch", T::Button, {"<Keyboard>/leftCtrl@" + km, "<Gamepad>/buttonEast@Gamepad"}},
        {"Run", T::Button, {"<Keyboard>/leftShift@" + km, "<Gamepad>/leftStickPress@Gamepad"}},
        {"Interact", T::Button, {"<Keyboard>/e@" + km, "<Gamepad>/buttonNorth@Gamepad"}},
        {"Attack", T::Button, {"<Mouse>/leftButton@" + km, "<Gamepad>/rightTrigger@Gamepad"}},
        {"Aim", T::Button, {"<Mouse>/rightButton@" + km, "<Gamepad>/leftTrigger@Gamepad;Touch"}},
        {"Drop", T::Button, {"<Keyboard>/g@" + km, "<Gamepad>/leftShoulder@Gamepad;Touch"}},
        {"Reload", T::Button, {"<Keyboard>/r@" + km, "<Gamepad>/buttonWest@Gamepad;Touch"}},
        {"SwitchFireMode", T::Button, {"<Keyboard>/v@" + km, "<Gamepad>/dpad/left@Gamepad;Touch"}},
        {"Zoom", T::Value, {"composite:1DAxis@", "negative:<Mouse>/scroll/down@", "positive:<Mouse>/scroll/up@"}},
    };
    // The loop below indexes the map's actions by row number, so a differing count has to stop the
    // test here, before an index can run past the end.
    ASSERT_EQ(c.Player.Get()->actions().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Input::Action* a = c.Player.Get()->actions()[i].get();
        EXPECT_EQ(a->name(), rows[i].action) << "actions keep their order";
        EXPECT_EQ(a->type(), rows[i].type) << rows[i].action;
        EXPECT_EQ(Bindings(a), rows[i].bindings) << rows[i].action;
    }
    // The flag does not follow from having a binding: a pass-through action and a value action
    // carry it here, while the Jump button does not.
    EXPECT_TRUE(c.Player.LookTouch()->initialStateCheck());
    EXPECT_TRUE(c.Player.Move()->initialStateCheck());
    EXPECT_FALSE(c.Player.Jump()->initialStateCheck());
}

TEST_F(GameControlsTest, TheWorldAndUiMapsHoldTheirActions) {
    GameControls c;
    EXPECT_EQ(Bindings(c.World.SlowMotion()),
              (std::vector<std::string>{"<Keyboard>/q@Keyboard&Mouse", "<Gamepad>/leftShoulder@Gamepad"}));
    EXPECT_TRUE(c.World.TapOn()->bindings().empty());
    EXPECT_EQ(Bindings(c.UI.TogglePauseMenu()),
              (std::vector<std::string>{"<Keyboard>/escape@Keyboard&Mouse", "<Gamepad>/start@Gamepad"}));
    EXPECT_EQ(Bindings(c.UI.Cancel()), (std::vector<std::string>{"*/{Cancel}@Gamepad;Keyboard&Mouse;Touch"}));
    // A composite and its parts are separate entries in the list, so the count is one for the pad,
    // one for the composite itself and eight for its keys.
    EXPECT_EQ(c.UI.Navigate()->bindings().size(), 10u) << "the pad and a composite of eight keys";
    EXPECT_EQ(c.UI.Get()->actions().size(), 12u);
    EXPECT_TRUE(c.UI.Point()->initialStateCheck());
    EXPECT_TRUE(c.UI.TrackedDeviceOrientation()->initialStateCheck());
    EXPECT_FALSE(c.UI.Navigate()->initialStateCheck());
    // The 14 player actions, the 12 in UI and the two World actions used above add up to 28.
    EXPECT_EQ(c.AllActions().size(), 28u);
    EXPECT_EQ(c.FindAction("UI/Submit"), c.UI.Submit());
}

TEST_F(GameControlsTest, TheThreeSchemesNameTheirDevices) {
    GameControls c;
    EXPECT_EQ(c.KeyboardMouseScheme().bindingGroup, "Keyboard&Mouse");
    // Comparing addresses rather than contents shows that both calls return the same scheme
    // object.
    EXPECT_EQ(&c.KeyboardMouseScheme(), &c.KeyboardMouseScheme()) << "cached";
    EXPECT_TRUE(c.KeyboardMouseScheme().SupportsDevice(*Input::keyboard()));
    EXPECT_TRUE(c.KeyboardMouseScheme().SupportsDevice(*Input::mouse()));
    EXPECT_EQ(c.GamepadScheme().devices.size(), 1u);
    EXPECT_EQ(c.GamepadScheme().devices[0].devicePath, "<Gamepad>");
    EXPECT_EQ(c.TouchScheme().devices[0].devicePath, "<Touchscreen>");
    EXPECT_FALSE(c.TouchScheme().devices[0].isOptional);
}

TEST_F(GameControlsTest, EachCopyIsItsOwnAndMapsEnableApart) {
    GameControls a, b;
    a.Player.Enable();
    EXPECT_TRUE(a.Player.enabled());
    EXPECT_FALSE(a.World.enabled());
    EXPECT_FALSE(b.Player.enabled());
    int jumps = 0;
    // The listener sits on b while a is the enabled copy. Both bind Space to Jump, so if the
    // copies shared one set of actions the count would rise.
    Subscription s = b.Player.Jump()->performed.Subscribe([&](const Input::CallbackContext&) { ++jumps; });
    Input::ScriptKey(Input::Key::Space, true);
    Frames(1);
    EXPECT_EQ(jumps, 0) << "the other copy's map is off";
    a.Dispose();
    // Disposing a copy drops its asset, and the map's accessor then gives null rather than an
    // action, so a pointer fetched after Dispose must be checked before use.
    EXPECT_EQ(a.asset(), nullptr);
    EXPECT_EQ(a.Player.Jump(), nullptr);
}

// Logs each callback as the action's name and the number of its phase, in order of arrival, so one
// comparison covers which methods ran, how often and in what order.
struct CountingPlayer : GameControls::IPlayerActions {
    std::vector<std::string> calls;
// The one name serves as the method's suffix and, stringized, as the text in the log, so the two
// cannot drift apart. Because of override, a name that the interface does not declare fails to
// compile.
#define ON(name) \
    void On##name(const Input::CallbackContext& c) override { calls.push_back(std::string(#name) + ":" + std::to_string(static_cast<int>(c.phase()))); }
    ON(LookMouse) ON(LookStick) ON(LookTouch) ON(Move) ON(Jump) ON(Crouch) ON(Run) ON(Interact) ON(Attack) ON(Aim)
    ON(Drop) ON(Reload) ON(SwitchFireMode) ON(Zoom)
#undef ON
};

TEST_F(GameControlsTest, ACallbackInterfaceHearsEveryPhaseOnceHoweverOftenItIsAdded) {
    GameControls c;
    CountingPlayer p;
    c.Player.AddCallbacks(&p);
    // The second add has to be ignored. Registered twice, p would log every phase twice and the
    // list below would hold six entries instead of three.
    c.Player.AddCallbacks(&p);
    c.Player.Enable();
    // Press and release are both scripted before the frame runs. The press accounts for the first
    // two entries and the release for the third, so a tap shorter than a frame is still heard in
    // full.
    Input::ScriptKey(Input::Key::G, true);
    Input::ScriptKey(Input::Key::G, false);
    Frames(1);
    EXPECT_EQ(p.calls, (std::vector<std::string>{"Drop:2", "Drop:3", "Drop:4"}));
    c.Player.RemoveCallbacks(&p);
    // With p removed, this press must leave the log at its three entries even though the map is
    // still enabled.
    Input::ScriptKey(Input::Key::G, true);
    Frames(1);
    EXPECT_EQ(p.calls.size(), 3u);
    c.Player.SetCallbacks(&p);
    Input::ScriptKey(Input::Key::G, false);
    Frames(1);
    EXPECT_EQ(p.calls.back(), "Drop:4");
}

}  // namespace
