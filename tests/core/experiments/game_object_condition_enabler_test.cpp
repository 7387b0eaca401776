/*
 * Puts condition groups on a real component, runs one frame so that it starts and applies them,
 * then reads the switched object's active state or asks Matches() directly. The fixture stores
 * known experiment values first, so the expected results rest on fixed buckets. The upgrade-cost
 * hook is static and shared between enablers, so the fixture empties it before and after a test.
 * The editor-data test at the end needs no frames: it feeds JSON straight into Inspect.
 */
#include "core/experiments/game_object_condition_enabler.h"

#include "core/experiments/abs_handler.h"
#include "engine_fixture.h"
#include "platform/log.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

namespace {
class EnablerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::UseMemory();
        // These values are written after UseMemory so that they land in the memory store, and
        // before the handler is reset.
        Prefs::SetInt("absInitialized", 1);
        // The stored bucket is what the multi-bucket cases compare with: "fire_button" matches,
        // "default" does not.
        Prefs::SetString("CombatControls", "fire_button");
        // This binary test is on when its own name is stored as its value. MachineGunFireFix has
        // nothing stored here and reads as off.
        Prefs::SetString("AimLineAllMapsV2", "AimLineAllMapsV2");
        ABsHandler::ResetForTests();
        GameObjectConditionEnabler::findParentUpgradeCost = nullptr;
    }
    void TearDown() override {
        // The hook can hold a lambda that captures a test's locals by reference. They are gone by
        // now, so it must not survive into the next test.
        GameObjectConditionEnabler::findParentUpgradeCost = nullptr;
        ABsHandler::ResetForTests();
        Prefs::UseMemory();
        EngineTest::TearDown();
    }
    // An enabler on its own object; `setUp` fills in the fields before it starts.
    template <class F>
    GameObjectConditionEnabler* Make(F&& setUp) {
        GameObject* go = CreateGameObject("Switched");
        auto* e = go->AddComponent<GameObjectConditionEnabler>();
        // The fields must be set before the frame below, because starting applies them. A later
        // change needs its own Apply().
        setUp(*e);
        Frames(1);  // starts, which applies
        // The object may have just switched itself off, but the component is still there and can
        // be queried or applied again.
        return e;
    }
    static Condition AbCondition(std::string key, std::string bucket = "", bool negate = false) {
        Condition c;
        c.conditionType = ConditionType::ABTestMatches;
        c.abTestKey = std::move(key);
        c.abTestBucket = std::move(bucket);
        c.negate = negate;
        return c;
    }
    static ConditionGroup Group(std::vector<Condition> conditions, ConditionOperator op = ConditionOperator::And) {
        ConditionGroup g;
        g.groupConditionOperator = op;
        g.conditions = std::move(conditions);
        return g;
    }
};
}  // namespace

TEST_F(EnablerTest, NoGroupsMatch) {
    // An empty group list counts as a match: the default action leaves the object on, while
    // Disable turns it off.
    auto* shown = Make([](auto&) {});
    EXPECT_TRUE(shown->gameObject().activeSelf());
    auto* hidden = Make([](auto& e) { e.whenMatchingCondition = MatchingConditionAction::Disable; });
    EXPECT_FALSE(hidden->gameObject().activeSelf());
}

TEST_F(EnablerTest, UnknownTestHidesAnEnableTargetWithAWarning) {
    LogCapture cap;
    // The lambda's parameter hides the outer `e`, which has no value yet while Make runs.
    auto* e = Make([](auto& e) { e.conditionGroups = {Group({AbCondition("NotATest")})}; });
    EXPECT_FALSE(e->gameObject().activeSelf());
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "GameObjectConditionEnabler: Could not find AB test 'NotATest'."));
}

TEST_F(EnablerTest, ConditionResults) {
    struct Case {
        const char* name;
        Condition condition;
        bool matches;
        // Null means that the case must log no warning.
        const char* warning;
    };
    // Negation is applied last, even to a failed lookup: a missing key gives false, which `negate`
    // turns into true, and the warning is still logged. A binary test ignores the bucket text and
    // asks just whether it is on.
    std::vector<Case> cases = {
        {"multi matching", AbCondition("CombatControls", "fire_button"), true, nullptr},
        {"multi other bucket", AbCondition("CombatControls", "default"), false, nullptr},
        {"multi negated", AbCondition("CombatControls", "default", true), true, nullptr},
        {"binary uses on", AbCondition("AimLineAllMapsV2", "ignored text"), true, nullptr},
        {"binary off", AbCondition("MachineGunFireFix"), false, nullptr},
        {"multi without bucket", AbCondition("CombatControls"), false,
         "GameObjectConditionEnabler: Missing bucket for multi AB test 'CombatControls'."},
        {"missing key", AbCondition(""), false, "GameObjectConditionEnabler: Missing AB test key."},
        {"missing key negated", AbCondition("", "", true), true, "GameObjectConditionEnabler: Missing AB test key."},
    };
    Condition android;
    android.conditionType = ConditionType::AndroidTarget;
    // The expected result is the build's own constant, so this case holds on Android and
    // elsewhere.
    cases.push_back({"android", android, GameObjectConditionEnabler::AndroidTarget, nullptr});
    Condition other;
    // A number without a known condition type, as bad data could hold, evaluates to false and
    // stays silent.
    other.conditionType = static_cast<ConditionType>(9);
    cases.push_back({"unknown type", other, false, nullptr});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture per case keeps an earlier case's warning from being counted here.
        LogCapture cap;
        auto* e = Make([&](auto& e) { e.conditionGroups = {Group({c.condition})}; });
        EXPECT_EQ(e->Matches(), c.matches);
        EXPECT_EQ(e->gameObject().activeSelf(), c.matches);
        if (c.warning) EXPECT_TRUE(cap.Contains(LogLevel::Warning, c.warning));
        else EXPECT_EQ(cap.Count(LogLevel::Warning), 0);
    }
}

TEST_F(EnablerTest, OperatorsCombineGroupsAndConditions) {
    const Condition yes = AbCondition("CombatControls", "fire_button");
    const Condition no = AbCondition("CombatControls", "default");
    struct Case {
        ConditionOperator root;
        std::vector<ConditionGroup> groups;
        bool matches;
    };
    // The root operator joins the groups, and a group's own operator joins its conditions. {no,
    // yes} is false under the default And, so Or over {no} and {no, yes} is false too. An empty
    // group counts as true, which makes Or over {no} and {} true.
    const std::vector<Case> cases = {
        {ConditionOperator::And, {Group({yes, yes}), Group({yes})}, true},
        {ConditionOperator::And, {Group({yes, no})}, false},
        {ConditionOperator::And, {Group({yes, no}, ConditionOperator::Or)}, true},
        {ConditionOperator::And, {Group({yes}), Group({no})}, false},
        {ConditionOperator::Or, {Group({no}), Group({yes})}, true},
        {ConditionOperator::Or, {Group({no}), Group({no, yes})}, false},
        {ConditionOperator::Or, {Group({no}), Group({})}, true},
        {ConditionOperator::And, {Group({no, no}, ConditionOperator::Or)}, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        auto* e = Make([&](auto& e) {
            e.rootConditionOperator = cases[i].root;
            e.conditionGroups = cases[i].groups;
        });
        EXPECT_EQ(e->Matches(), cases[i].matches) << "case " << i;
    }
}

TEST_F(EnablerTest, UpgradeCostComparesTheParentItemsPrice) {
    Condition costly;
    costly.conditionType = ConditionType::UpgradeCostAtLeast;
    costly.minimumUpgradeCost = 1000;
    {
        LogCapture cap;
        // The hook is still empty here, so no price can be found and the condition is false.
        auto* e = Make([&](auto& e) { e.conditionGroups = {Group({costly})}; });
        EXPECT_FALSE(e->gameObject().activeSelf());
        EXPECT_TRUE(cap.Contains(LogLevel::Warning, "GameObjectConditionEnabler: Could not find parent UpgradePurchaseItem."));
    }
    BigInteger price = 999;
    // `price` is captured by reference, so the assignments below change what the next Apply()
    // sees.
    GameObjectConditionEnabler::findParentUpgradeCost = [&](const Component&) { return std::optional<BigInteger>(price); };
    auto* e = Make([&](auto& e) { e.conditionGroups = {Group({costly})}; });
    EXPECT_FALSE(e->gameObject().activeSelf());
    // The minimum is inclusive: 999 fails and 1000 passes. Apply() also has to work on an object
    // that is currently off.
    price = 1000;
    e->Apply();
    EXPECT_TRUE(e->gameObject().activeSelf());
    // 10^40 is beyond a 64-bit integer and a float, so the comparison has to stay in BigInteger.
    price = BigInteger::Pow(10, 40);
    e->Apply();
    EXPECT_TRUE(e->gameObject().activeSelf());
}

TEST_F(EnablerTest, SwitchesItsTargetWhenSet) {
    GameObject* other = CreateGameObject("Other");
    auto* e = Make([&](auto& e) {
        e.target = other;
        e.whenMatchingCondition = MatchingConditionAction::Disable;
    });
    // With a target set, the enabler's own object is left alone.
    EXPECT_TRUE(e->gameObject().activeSelf());
    EXPECT_FALSE(other->activeSelf());
    e->whenMatchingCondition = MatchingConditionAction::Enable;
    e->Apply();
    EXPECT_TRUE(other->activeSelf());
}

TEST_F(EnablerTest, FieldsReadFromEditorData) {
    // Enums are accepted by name or by number: root operator 1 reads as Or, and condition type 0
    // as UpgradeCostAtLeast.
    const nlohmann::json data = {
        {"whenMatchingCondition", "Disable"},
        {"rootConditionOperator", 1},
        {"conditionGroups",
         {{{"groupConditionOperator", "Or"},
           {"conditions",
            {{{"conditionType", "ABTestMatches"}, {"abTestKey", "CombatControls"}, {"abTestBucket", "fire_button"}},
             {{"conditionType", 0}, {"negate", true}, {"minimumUpgradeCost", 5}}}}}}}};
    GameObjectConditionEnabler e;
    Fields f(data, nullptr, "test");
    e.Inspect(f);
    // A key that Inspect did not ask for would be listed here, so a renamed field fails the test.
    EXPECT_TRUE(f.UnvisitedKeys().empty());
    EXPECT_EQ(e.whenMatchingCondition, MatchingConditionAction::Disable);
    EXPECT_EQ(e.rootConditionOperator, ConditionOperator::Or);
    ASSERT_EQ(e.conditionGroups.size(), 1u);
    EXPECT_EQ(e.conditionGroups[0].groupConditionOperator, ConditionOperator::Or);
    ASSERT_EQ(e.conditionGroups[0].conditions.size(), 2u);
    EXPECT_EQ(e.conditionGroups[0].conditions[0].conditionType, ConditionType::ABTestMatches);
    EXPECT_EQ(e.conditionGroups[0].conditions[0].abTestBucket, "fire_button");
    EXPECT_EQ(e.conditionGroups[0].conditions[1].conditionType, ConditionType::UpgradeCostAtLeast);
    EXPECT_TRUE(e.conditionGroups[0].conditions[1].negate);
    EXPECT_EQ(e.conditionGroups[0].conditions[1].minimumUpgradeCost, 5);
    // A condition whose data leaves out the cost keeps this default.
    Condition fresh;
    EXPECT_EQ(fresh.minimumUpgradeCost, 1000);
}
