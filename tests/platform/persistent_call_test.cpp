// Calls bound in scene files: a button's click runs registered methods on named objects.
#include "engine_fixture.h"
#include "platform/assets.h"
#include "platform/log.h"
#include "platform/persistent_call.h"
#include "platform/scene.h"
#include "platform/ui/ui.h"

namespace {

// Records what the bound calls did. Its three methods cover a call with no argument, with a number
// and with text, and lastValue starts at -1 so that a SetValue that never ran can be told apart.
class Counter final : public Component {
public:
    int begun = 0;
    float lastValue = -1.f;
    std::string lastText;
    void Begin() { ++begun; }
    void SetValue(float v) { lastValue = v; }
    void Say(const std::string& t) { lastText = t; }
};

class PersistentCallTest : public EngineTest {
protected:
    // Binds the names used in the calls to member functions. GameObject.SetActive, which the tests
    // also call, is not registered here.
    void SetUp() override {
        EngineTest::SetUp();
        PersistentCalls::Register<Counter>("Counter", "Begin", &Counter::Begin);
        PersistentCalls::Register<Counter>("Counter", "SetValue", &Counter::SetValue);
        PersistentCalls::Register<Counter>("Counter", "Say", &Counter::Say);
    }
    // Builds a call as a scene file would describe it. A null JSON argument stands for a method
    // that takes none.
    static PersistentCall Call(GameObject* target, const char* component, const char* method,
                               nlohmann::json arg = nullptr) {
        PersistentCall c;
        c.target = target;
        c.component = component;
        c.method = method;
        c.arg = std::move(arg);
        return c;
    }
};

TEST_F(PersistentCallTest, BoundCallsRunInOrderWithTheirArguments) {
    GameObject* go = CreateGameObject("Target");
    auto* counter = go->AddComponent<Counter>();
    GameObject* other = CreateGameObject("Other");
    PersistentCalls::Invoke({Call(go, "Counter", "Begin"), Call(go, "Counter", "SetValue", 0.75),
                             Call(go, "Counter", "Say", "hi"), Call(other, "GameObject", "SetActive", false)},
                            "test");
    EXPECT_EQ(counter->begun, 1);
    EXPECT_FLOAT_EQ(counter->lastValue, 0.75f);
    EXPECT_EQ(counter->lastText, "hi");
    EXPECT_FALSE(other->activeSelf());
}

// Four calls fail, each for its own reason: an unknown method, a target without the component, an
// argument of the wrong type and a destroyed target. The valid call comes last, so begun reaches 1
// only if none of the failures ends the run.
TEST_F(PersistentCallTest, ABrokenCallIsLoggedAndSkippedWhileTheOthersRun) {
    GameObject* go = CreateGameObject("Target");
    auto* counter = go->AddComponent<Counter>();
    GameObject* bare = CreateGameObject("Bare");
    GameObject* gone = CreateGameObject("Gone");
    // No frame runs before Invoke, so an object counts as gone as soon as its destruction is
    // requested.
    Destroy(gone);
    LogCapture log;
    PersistentCalls::Invoke({Call(go, "Counter", "Nope"), Call(bare, "Counter", "Begin"),
                             Call(go, "Counter", "SetValue", "not a number"), Call(gone, "Counter", "Begin"),
                             Call(go, "Counter", "Begin")},
                            "Start Button onClick");
    EXPECT_EQ(counter->begun, 1);
    // Still the starting value: the text was refused before SetValue was entered, not turned into
    // some number.
    EXPECT_FLOAT_EQ(counter->lastValue, -1.f);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Start Button onClick: no bound method Counter.Nope"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Counter.Begin on 'Bare' skipped"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Counter.SetValue on 'Target' skipped"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "the target of Counter.Begin is gone"));
}

TEST_F(PersistentCallTest, AButtonInASceneFileCallsItsBoundMethodsBeforeCodeListeners) {
    // Component types have to be registered under the names used in the JSON before the scene is
    // loaded.
    Assets::RegisterComponent<Counter>("Counter");
    Assets::RegisterComponent<RectTransform>("RectTransform");
    Assets::RegisterComponent<Button>("Button");
    // Each ref names the id of an object in the same scene. The second call targets the button's
    // own object and switches it off in the middle of the click.
    Assets::AddScene("Bound", nlohmann::json::parse(R"({"objects": [
        {"id": 1, "name": "Target", "components": [{"type": "Counter"}]},
        {"id": 2, "name": "Button", "components": [{"type": "RectTransform"}, {"type": "Button",
            "onClick": [{"target": {"ref": 1}, "component": "Counter", "method": "Begin"},
                        {"target": {"ref": 2}, "component": "GameObject", "method": "SetActive", "arg": false}]}]}]})"));
    // Lets Scenes find the scene just added to Assets by its name.
    Assets::InstallSceneSource();
    LogCapture log;
    ASSERT_NE(Scenes::LoadSceneNow("Bound"), nullptr);
    EXPECT_FALSE(log.Contains(LogLevel::Warning, "Bound"));
    auto* counter = FindObjectOfType<Counter>();
    auto* button = FindObjectOfType<Button>();
    ASSERT_NE(counter, nullptr);
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->persistentOnClick.size(), 2u);
    // -1 would mean the listener never ran and 0 that it ran before the bound calls. The expected
    // 1 also shows that it still runs after the second call has deactivated the button.
    int seenBegun = -1;
    auto sub = button->onClick.Subscribe([&] { seenBegun = counter->begun; });
    PointerEventData e;
    e.button = PointerButton::Left;
    // The click handler is called directly, so no pointer position or layout is involved.
    button->OnPointerClick(e);
    EXPECT_EQ(counter->begun, 1);
    EXPECT_EQ(seenBegun, 1);
    EXPECT_FALSE(button->gameObject().activeSelf());
}

}  // namespace
