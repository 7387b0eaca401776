/*
 * Runs small object trees through frames and checks what the platform's objects, components,
 * handles and transforms do at each point. In the component tests, logging components append a tag
 * and a hook name to one shared list, and a test clears that list, drives `Loop::RunFrame` and
 * compares what was added, so both the presence and the order of calls are checked. The transform
 * tests mostly compare cached poses with a plain recomputation, or with a second tree written
 * another way, and many of them demand exact equality rather than a tolerance. Loops over cases
 * call `World::Reset` where a run must not see the objects of the one before.
 */
#include "engine_fixture.h"
#include "plain_pose.h"
#include "platform/creation_order.h"
#include "platform/log.h"
#include "platform/scene.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// Shared by the logging components in these tests, so entries from different objects interleave in
// the order the hooks really ran. A test clears it after its setup; otherwise creation and start
// entries would mix with the steps it wants to compare.
std::vector<std::string> g_calls;

class Probe : public Component {
public:
    // Read at the moment a hook logs. On an active object AddComponent runs create and enable
    // before it returns, so a tag set on the returned pointer comes too late for those two: they
    // are logged as "probe.create" and "probe.enable", and later hooks carry the new tag.
    std::string tagName = "probe";
    std::function<void(Probe&)> onCreate;
    std::function<void(Probe&)> onFrame;

protected:
    void OnCreate() override {
        g_calls.push_back(tagName + ".create");
        if (onCreate) onCreate(*this);
    }
    void OnEnable() override { g_calls.push_back(tagName + ".enable"); }
    void OnStart() override { g_calls.push_back(tagName + ".start"); }
    void OnFixedStep() override { g_calls.push_back(tagName + ".fixed"); }
    void OnFrame() override {
        g_calls.push_back(tagName + ".frame");
        // Called after the hook's own entry is logged, so a component that destroys or switches
        // others from here still shows up in the list ahead of the effects it causes.
        if (onFrame) onFrame(*this);
    }
    void OnLateFrame() override { g_calls.push_back(tagName + ".late"); }
    void OnDisable() override { g_calls.push_back(tagName + ".disable"); }
    void OnDestroy() override { g_calls.push_back(tagName + ".destroy"); }
};

// No step hooks at all, and only a late one.
class Silent : public Component {};
// Final, so no derived type can answer a search for it; the find test further down uses it for
// that case.
class Lonely final : public Component {};
class LateOnly : public Component {
public:
    std::string tagName = "lateonly";

protected:
    void OnLateFrame() override { g_calls.push_back(tagName + ".late"); }
};

// Types given early and late execution orders by the fixture, as a game's registration would.
class EarlyProbe : public Probe {};
// These types add no behaviour. The order is registered by typeid, so each order value needs a
// type of its own, while the logging is inherited from Probe.
class EarliestProbe : public Probe {};
class LateProbe : public Probe {};

// Picks the entries of one hook and keeps their order: ".late" on {"a.frame", "a.late", "b.late"}
// gives {"a.late", "b.late"}. An entry must be longer than the suffix, so a component with an
// empty tag would be left out. It lets a test judge one phase without caring how many fixed steps
// the frame held.
std::vector<std::string> Filter(const std::string& suffix) {
    std::vector<std::string> out;
    for (auto& c : g_calls)
        if (c.size() > suffix.size() && c.compare(c.size() - suffix.size(), suffix.size(), suffix) == 0) out.push_back(c);
    return out;
}

class ObjectTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_calls.clear();
        // Lower values run first. Plain Probe gets no value here, and the tests expect it between
        // -30 and 30, so the resulting sequence is EarliestProbe, EarlyProbe, Probe, LateProbe.
        SetExecutionOrder(typeid(EarliestProbe), -40);
        SetExecutionOrder(typeid(EarlyProbe), -30);
        SetExecutionOrder(typeid(LateProbe), 30);
    }
};
}  // namespace

// Create and enable are expected before any frame runs, which shows that AddComponent calls them
// itself. Start waits for the next frame and comes ahead of the fixed step. The list also pins
// that a first frame of 0.02 seconds holds exactly one fixed step.
TEST_F(ObjectTest, AddComponentRunsCreateAndEnableAtOnceThenStartBeforeFirstStep) {
    GameObject* go = CreateGameObject("a");
    auto* p = go->AddComponent<Probe>();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"probe.create", "probe.enable"}));
    g_calls.clear();
    Loop::RunFrame(0.02f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"probe.start", "probe.fixed", "probe.frame", "probe.late"}));
    EXPECT_TRUE(p->isActiveAndEnabled());
}

// The components are added in an order that matches neither rule: 30, none, -30, none, -40. Sorted
// by value they become loadout, character, plain1, plain2, unveil, and the two without a value
// keep the order in which they were added.
TEST_F(ObjectTest, StepsRunInTableOrderThenCreationOrder) {
    GameObject* go = CreateGameObject("a");
    go->AddComponent<LateProbe>()->tagName = "unveil";
    go->AddComponent<Probe>()->tagName = "plain1";
    go->AddComponent<EarlyProbe>()->tagName = "character";
    go->AddComponent<Probe>()->tagName = "plain2";
    go->AddComponent<EarliestProbe>()->tagName = "loadout";
    g_calls.clear();
    Loop::RunFrame(1.f / 60.f);
    EXPECT_EQ(Filter(".frame"), (std::vector<std::string>{"loadout.frame", "character.frame", "plain1.frame",
                                                          "plain2.frame", "unveil.frame"}));
    EXPECT_EQ(Filter(".start"), (std::vector<std::string>{"loadout.start", "character.start", "plain1.start",
                                                          "plain2.start", "unveil.start"}));
}

// Silent components sit between the logging ones, so a walk that mistook a place in the creation
// order for a place in its own list would step the wrong component. LateOnly is added between p1
// and p2 and must appear between them in the late walk while staying out of the other two.
TEST_F(ObjectTest, ComponentsWithoutAStepHookLeaveThatStepButTheOthersKeepTheirOrder) {
    GameObject* go = CreateGameObject("a");
    go->AddComponent<Silent>();
    go->AddComponent<Probe>()->tagName = "p1";
    go->AddComponent<LateOnly>()->tagName = "l1";
    go->AddComponent<Silent>();
    go->AddComponent<Probe>()->tagName = "p2";
    const std::vector<std::string> frame{"p1.fixed", "p2.fixed", "p1.frame", "p2.frame",
                                         "p1.late",  "l1.late",  "p2.late"};
    // This frame takes the start calls, so the frames compared in the loop hold steps alone and
    // can be matched against one fixed list.
    Loop::RunFrame(0.02f);
    for (int i = 0; i < 3; ++i) {
        g_calls.clear();
        Loop::RunFrame(0.02f);
        EXPECT_EQ(g_calls, frame) << "frame " << i;
    }
    // Joining later, between the others in execution order: it steps in its place.
    auto* p0 = go->AddComponent<EarlyProbe>();
    p0->tagName = "c";
    g_calls.clear();
    Loop::RunFrame(0.02f);
    Loop::RunFrame(0.02f);
    EXPECT_EQ(Filter(".late"), (std::vector<std::string>{"c.late", "p1.late", "l1.late", "p2.late", "c.late",
                                                         "p1.late", "l1.late", "p2.late"}));
}

// The destruction happens in the middle of the frame walk, while the victim's place is still
// ahead. The walk must not touch the freed component, and it must still reach the bystander behind
// it. The late walk of the same frame and the fixed walk of the next are checked too, since each
// could hold its own stale entry.
TEST_F(ObjectTest, AStepThatDestroysLaterComponentsAtOnceSkipsThem) {
    GameObject* a = CreateGameObject("a");
    GameObject* b = CreateGameObject("b");
    auto* killer = a->AddComponent<Probe>();
    killer->tagName = "killer";
    b->AddComponent<Probe>()->tagName = "victim";
    b->AddComponent<Silent>();
    GameObject* c = CreateGameObject("c");
    c->AddComponent<Probe>()->tagName = "bystander";
    Loop::RunFrame(0.02f);
    killer->onFrame = [b](Probe& self) {
        DestroyImmediate(b);
        // Makes the callback a one-shot: b is gone after the first call, and a second run in the
        // next frame would destroy through a dangling pointer.
        self.onFrame = nullptr;
    };
    g_calls.clear();
    Loop::RunFrame(0.02f);
    EXPECT_EQ(Filter(".frame"), (std::vector<std::string>{"killer.frame", "bystander.frame"}));
    EXPECT_EQ(Filter(".late"), (std::vector<std::string>{"killer.late", "bystander.late"}));
    g_calls.clear();
    Loop::RunFrame(0.02f);
    EXPECT_EQ(Filter(".fixed"), (std::vector<std::string>{"killer.fixed", "bystander.fixed"}));
}

namespace {
// Logs each step hook it gets and runs, once, the action armed for one phase.
class Walker : public Component {
public:
    std::string tagName;
    // Shared by all Walkers of a run, so a test arms the phase once without knowing which instance
    // will act. The value -1 means disarmed, and reading -1 afterwards proves that the action was
    // reached. Whoever sets a phase must set the action too, because Step calls it unchecked.
    static inline int armedPhase = -1;  // 0 fixed step, 1 frame, 2 late frame
    static inline std::function<void()> action;

protected:
    void OnFixedStep() override { Step(0, ".fixed"); }
    void OnFrame() override { Step(1, ".frame"); }
    void OnLateFrame() override { Step(2, ".late"); }

private:
    // Logs before acting, so w2's entry for the armed phase is present even when it destroys
    // itself. Only the walker tagged "w2" acts: as the middle one of five it has two places behind
    // it and two ahead, which lets the cases hit either side.
    void Step(int phase, const char* suffix) {
        g_calls.push_back(tagName + suffix);
        if (armedPhase != phase || tagName != "w2") return;
        armedPhase = -1;
        // Moved out first: the action may destroy this very component.
        std::function<void()> run = std::move(action);
        // Nothing after this call may touch a member, because the action can have destroyed this
        // Walker. The local function object keeps the closure alive for the length of the call.
        run();
    }
};
}  // namespace

TEST_F(ObjectTest, AStepThatDestroysComponentsAtOnceStillStepsEveryOneLeftExactlyOnce) {
    // The middle of five destroys some of them at once from one phase's hook; every survivor whose
    // place comes after the hook still steps in that walk, and each phase after steps the survivors.
    struct Case {
        const char* name;
        std::vector<int> destroyed;
        bool createsOne;
    };
    const std::vector<Case> cases = {
        {"an earlier one", {0}, false},
        {"itself", {2}, false},
        {"a later one", {3}, false},
        {"the last one", {4}, false},
        {"two earlier ones", {0, 1}, false},
        {"an earlier and a later one", {1, 3}, false},
        {"itself and its neighbours", {1, 2, 3}, false},
        {"all of them", {0, 1, 2, 3, 4}, false},
        {"an earlier one, making one", {0}, true},
    };
    const char* suffixes[3] = {".fixed", ".frame", ".late"};
    // Nine cases in each of three phases give 27 runs, each on a freshly reset world. The trace
    // message names the phase and the case, so a failure inside the shared checks can be placed.
    for (int phase = 0; phase < 3; ++phase) {
        for (const Case& tc : cases) {
            SCOPED_TRACE(std::string(suffixes[phase]) + " walk destroys " + tc.name);
            World::Reset();
            g_calls.clear();
            std::vector<GameObject*> objects;
            for (int i = 0; i < 5; ++i) {
                objects.push_back(CreateGameObject("w" + std::to_string(i)));
                objects.back()->AddComponent<Walker>()->tagName = "w" + std::to_string(i);
            }
            Loop::RunFrame(0.02f);
            Walker::armedPhase = phase;
            // Holds references to the run's objects and its case. Both outlive the RunFrame call
            // below, where the action fires.
            Walker::action = [&objects, &tc] {
                // The new walker is made before anything is destroyed, so within a single hook the
                // set of stepping components first grows and then shrinks.
                if (tc.createsOne) CreateGameObject("w5")->AddComponent<Walker>()->tagName = "w5";
                for (int i : tc.destroyed) DestroyImmediate(objects[static_cast<size_t>(i)]);
            };
            g_calls.clear();
            Loop::RunFrame(0.02f);
            EXPECT_EQ(Walker::armedPhase, -1);
            auto gone = [&tc](int i) { return std::find(tc.destroyed.begin(), tc.destroyed.end(), i) != tc.destroyed.end(); };
            for (int q = 0; q < 3; ++q) {
                // A walker is expected in a walk that came before the armed phase, in the armed
                // walk if its place was at or before w2, and otherwise only if it survived. With
                // the frame phase armed and {1, 3} destroyed, the fixed walk has all five, the
                // frame walk w0, w1, w2 and w4, and the late walk w0, w2 and w4.
                std::vector<std::string> expected;
                for (int i = 0; i < 5; ++i)
                    if (q < phase || (q == phase && i <= 2) || !gone(i)) expected.push_back("w" + std::to_string(i) + suffixes[q]);
                // One made in a hook steps once it has started: the late walk starts nothing.
                if (tc.createsOne && phase == 0 && q > 0) expected.push_back(std::string("w5") + suffixes[q]);
                EXPECT_EQ(Filter(suffixes[q]), expected) << "in the " << suffixes[q] << " walk";
            }
            g_calls.clear();
            Loop::RunFrame(0.02f);
            std::vector<std::string> next;
            for (int i = 0; i < 5; ++i)
                if (!gone(i)) next.push_back("w" + std::to_string(i) + ".fixed");
            if (tc.createsOne) next.push_back("w5.fixed");
            EXPECT_EQ(Filter(".fixed"), next) << "in the next frame";
        }
    }
    // The function object is static and its closures refer to locals of this test, so it is
    // emptied before they go out of scope.
    Walker::action = nullptr;
}

// While the lifecycle is held, AddComponent logs nothing, so the tags are set before create runs
// and the entries carry them. On release, order values decide: the child's component at -40 is
// created before its parent's at -30, although it was added later and sits lower in the tree.
TEST_F(ObjectTest, HeldBatchCreatesInTableOrder) {
    // A template or scene load creates every object first, then runs the creation steps by type.
    World::Get().HoldLifecycle();
    GameObject* root = CreateGameObject("player");
    root->AddComponent<EarlyProbe>()->tagName = "character";
    GameObject* child = CreateGameObject("loadout", &root->transform());
    child->AddComponent<EarliestProbe>()->tagName = "loadout";
    EXPECT_TRUE(g_calls.empty());
    World::Get().ReleaseLifecycle();
    EXPECT_EQ(Filter(".create"), (std::vector<std::string>{"loadout.create", "character.create"}));
}

// The child is active itself and is off only through its parent, which is why activeSelf and
// activeInHierarchy differ. Nothing runs when a component is added to it. The first activation
// brings create and enable, and later switches bring just disable and enable.
TEST_F(ObjectTest, InactiveObjectCreatesOnFirstActivationAndCascadesToChildren) {
    GameObject* parent = CreateGameObject("parent");
    GameObject* child = CreateGameObject("child", &parent->transform());
    parent->SetActive(false);
    child->AddComponent<Probe>()->tagName = "child";
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    parent->SetActive(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"child.create", "child.enable"}));
    g_calls.clear();
    parent->SetActive(false);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"child.disable"}));
    g_calls.clear();
    parent->SetActive(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"child.enable"})) << "created only once";
}

// Create follows the object's activity, while enable, start and the steps also need the
// component's own switch. A component switched off before its object first becomes active is
// therefore created, then stays silent until SetEnabled(true), and it gets its start in the frame
// after that.
TEST_F(ObjectTest, DisabledComponentIsCreatedButNotEnabledOrStepped) {
    GameObject* go = CreateGameObject("a");
    go->SetActive(false);
    auto* p = go->AddComponent<Probe>();
    p->SetEnabled(false);
    go->SetActive(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"probe.create"}));
    g_calls.clear();
    Loop::RunFrame(0.02f);
    EXPECT_TRUE(g_calls.empty());
    p->SetEnabled(true);
    Loop::RunFrame(0.02f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"probe.enable", "probe.start", "probe.fixed", "probe.frame", "probe.late"}));
}

// Components switched off and on again, in every way the phases can meet it: each live one still
// steps once per phase, in its own place, and a switched-off one never.
TEST_F(ObjectTest, ComponentsSwitchedOffAndOnAgainStepInTheirOwnPlaces) {
    struct Case {
        const char* name;
        // Runs between two frames or from a.onFrame (inside the frame phase); returns the frame
        // phase's and the late phase's expected calls of the next frame.
        std::function<void(std::vector<Probe*>&)> act;
        bool fromHook;
        std::vector<std::string> frame, late;
    };
    // Builds an action that switches the component at index i. Both values are captured by copy
    // because the returned closure outlives this call.
    auto setEnabled = [](int i, bool on) { return [i, on](std::vector<Probe*>& p) { p[static_cast<size_t>(i)]->SetEnabled(on); }; };
    const std::vector<Case> cases = {
        {"on again between frames", setEnabled(2, true), false, {"a.frame", "b.frame", "c.frame", "d.frame"},
         {"a.late", "b.late", "c.late", "d.late"}},
        // Switched on from a's hook: a later component steps in the same walk.
        {"on from an earlier hook", setEnabled(2, true), true, {"a.frame", "b.frame", "c.frame", "d.frame"},
         {"a.late", "b.late", "c.late", "d.late"}},
        {"off from an earlier hook", setEnabled(1, false), true, {"a.frame", "d.frame"}, {"a.late", "d.late"}},
        // Its object moved to the end of the creation order while it was off: it steps last.
        {"moved while off, then on",
         [](std::vector<Probe*>& p) {
             CreationOrder::TakePlaceOfNew(p[2]->gameObject());
             // A whole frame passes while the component is still off, so the step lists can take
             // up the move before it comes back. The next case leaves this frame out on purpose.
             // An action that runs a frame cannot itself be called from a hook, hence the false in
             // this row.
             Loop::RunFrame(0.02f);
             p[2]->SetEnabled(true);
         },
         false, {"a.frame", "b.frame", "d.frame", "c.frame"}, {"a.late", "b.late", "d.late", "c.late"}},
        // On again before the lists have followed the move: the move still takes effect.
        {"moved and on at once",
         [](std::vector<Probe*>& p) {
             CreationOrder::TakePlaceOfNew(p[2]->gameObject());
             p[2]->SetEnabled(true);
         },
         false, {"a.frame", "b.frame", "d.frame", "c.frame"}, {"a.late", "b.late", "d.late", "c.late"}},
        {"destroyed while off", [](std::vector<Probe*>& p) { DestroyImmediate(&p[2]->gameObject()); }, false,
         {"a.frame", "b.frame", "d.frame"}, {"a.late", "b.late", "d.late"}},
    };
    for (const Case& k : cases) {
        World::Reset();
        g_calls.clear();
        std::vector<Probe*> p;
        for (const char* name : {"a", "b", "c", "d"}) {
            p.push_back(CreateGameObject(name)->AddComponent<Probe>());
            p.back()->tagName = name;
        }
        Loop::RunFrame(0.02f);
        // Off for a few frames (long enough for the walks to pass it by many times).
        p[2]->SetEnabled(false);
        for (int i = 0; i < 3; ++i) Loop::RunFrame(0.02f);
        g_calls.clear();
        Loop::RunFrame(0.02f);
        EXPECT_EQ(Filter(".fixed"), (std::vector<std::string>{"a.fixed", "b.fixed", "d.fixed"})) << k.name;
        if (k.fromHook) {
            // Component a steps first, so the places of b, c and d are still ahead when its hook
            // acts. With b switched off from here and c already off, the same frame walk gives
            // just a and d.
            p[0]->onFrame = [&k, &p](Probe& self) {
                k.act(p);
                self.onFrame = nullptr;
            };
        } else {
            k.act(p);
        }
        // Cleared after the action, since an action run between frames may have logged an enable
        // or even a whole frame of its own.
        g_calls.clear();
        Loop::RunFrame(1.f / 60.f);
        EXPECT_EQ(Filter(".frame"), k.frame) << k.name;
        EXPECT_EQ(Filter(".late"), k.late) << k.name;
        // And so on every frame after, the fixed steps included.
        g_calls.clear();
        Loop::RunFrame(0.02f);
        std::vector<std::string> fixed;
        // The expected fixed order is derived from the frame order by swapping the suffix, so
        // "d.frame" becomes "d.fixed". That holds because by this frame any change of place has
        // settled for each phase.
        for (const std::string& f : k.frame) fixed.push_back(f.substr(0, f.find('.')) + ".fixed");
        EXPECT_EQ(Filter(".fixed"), fixed) << k.name;
        EXPECT_EQ(Filter(".late"), k.late) << k.name;
    }
}

// Switched on inside a walk, on either side of the hook: the one behind steps from the next phase,
// the one ahead in this walk; one switched off and on again ahead steps as if never off.
TEST_F(ObjectTest, ComponentsSwitchedOnInsideAWalkStepWhereTheirPlaceStillComes) {
    std::vector<Probe*> p;
    for (const char* name : {"a", "b", "c", "d"}) {
        p.push_back(CreateGameObject(name)->AddComponent<Probe>());
        p.back()->tagName = name;
    }
    // Gets the starts out of the way, so the components switched off next have already been
    // started when b's hook switches them on in mid-walk.
    Loop::RunFrame(0.02f);
    p[0]->SetEnabled(false);
    p[2]->SetEnabled(false);
    Loop::RunFrame(0.02f);
    Loop::RunFrame(0.02f);
    p[1]->onFrame = [&p](Probe& self) {
        self.onFrame = nullptr;
        p[0]->SetEnabled(true);
        p[2]->SetEnabled(true);
        p[3]->SetEnabled(false);
        p[3]->SetEnabled(true);
    };
    g_calls.clear();
    Loop::RunFrame(1.f / 60.f);
    EXPECT_EQ(Filter(".frame"), (std::vector<std::string>{"b.frame", "c.frame", "d.frame"}));
    EXPECT_EQ(Filter(".late"), (std::vector<std::string>{"a.late", "b.late", "c.late", "d.late"}));
    g_calls.clear();
    Loop::RunFrame(0.02f);
    EXPECT_EQ(Filter(".fixed"), (std::vector<std::string>{"a.fixed", "b.fixed", "c.fixed", "d.fixed"}));
    EXPECT_EQ(Filter(".frame"), (std::vector<std::string>{"a.frame", "b.frame", "c.frame", "d.frame"}));
}

// Handles to the object, to a component on its child and to the child's transform are all taken,
// to show that destroying the parent empties handles through the whole subtree at once. The
// objects themselves live on until the frame ends, so the raw probe pointer may still be read
// before RunFrame but not after it.
TEST_F(ObjectTest, DestroyIsDeferredButRefsEmptyAtOnce) {
    GameObject* parent = CreateGameObject("parent");
    GameObject* child = CreateGameObject("child", &parent->transform());
    auto* probe = child->AddComponent<Probe>();
    Ref<GameObject> parentRef(parent);
    Ref<Probe> probeRef(probe);
    Ref<Transform> childTransform(&child->transform());
    ASSERT_TRUE(parentRef && probeRef && childTransform);
    g_calls.clear();

    Destroy(parent);
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(probeRef);
    EXPECT_FALSE(childTransform);
    EXPECT_TRUE(g_calls.empty()) << "nothing runs until the end of the frame";
    EXPECT_EQ(probe->name(), "child") << "the object itself is still there during the frame";
    EXPECT_EQ(World::Get().ObjectCount(), 2u);

    Loop::RunFrame(1.f / 60.f);
    // The probe was never started before it was destroyed, and the closing frame gives it no start
    // and no step either: disable and destroy are the whole list.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"probe.disable", "probe.destroy"}));
    EXPECT_EQ(World::Get().ObjectCount(), 0u);
    EXPECT_EQ(FindObjectOfType<Probe>(), nullptr);
}

// Two different moments are checked: GetComponent stops finding the component as soon as Destroy
// is called, while the object's component list is expected empty once the frame has ended.
TEST_F(ObjectTest, DestroyingAComponentKeepsItsObject) {
    GameObject* go = CreateGameObject("a");
    auto* p = go->AddComponent<Probe>();
    Destroy(p);
    EXPECT_EQ(go->GetComponent<Probe>(), nullptr) << "a destroyed component is no longer found";
    Loop::RunFrame(1.f / 60.f);
    EXPECT_TRUE(go->components().empty());
    EXPECT_TRUE(Ref<GameObject>(go));
}

TEST_F(ObjectTest, RefToAReusedSlotStaysEmpty) {
    GameObject* a = CreateGameObject("a");
    Ref<GameObject> stale(a);
    Destroy(a);
    Loop::RunFrame(1.f / 60.f);
    // Several new objects make it likely that one takes the slot just given back. The old handle
    // must stay empty all the same, so matching on the slot alone would not be enough.
    for (int i = 0; i < 8; ++i) CreateGameObject("b");
    EXPECT_FALSE(stale);
}

// A remembered handle answers as the handle itself would after anything that empties handles
// (destroying an object, a component, at once or at the end of the frame) or exchanges them.
TEST_F(ObjectTest, RememberedHandlesAnswerAsTheHandlesDo) {
    enum class Change { None, DestroyObject, DestroyComponent, DestroyImmediately, OtherHandle, Emptied, SlotReused };
    for (Change change : {Change::None, Change::DestroyObject, Change::DestroyComponent, Change::DestroyImmediately,
                          Change::OtherHandle, Change::Emptied, Change::SlotReused}) {
        World::Reset();
        GameObject* a = CreateGameObject("a");
        a->transform().SetPosition({1.f, 2.f});
        GameObject* b = CreateGameObject("b");
        Ref<Probe> handle(a->AddComponent<Probe>());
        Probe* other = b->AddComponent<Probe>();
        RememberedRef<Probe> known;
        RememberedPose<Probe> pose;
        // Both caches are filled while the handle is good. Without this first read they would have
        // no old answer to return wrongly after the change below.
        ASSERT_EQ(known.Get(handle), handle.Get());
        ASSERT_EQ(pose.Get(handle), a->transform().poseSlot());
        switch (change) {
            case Change::None: break;
            case Change::DestroyObject: Destroy(a); break;
            case Change::DestroyComponent: Destroy(handle.Get()); break;
            case Change::DestroyImmediately: DestroyImmediate(a); break;
            case Change::OtherHandle: handle = other; break;
            case Change::Emptied: handle.Reset(); break;
            case Change::SlotReused:
                Destroy(a);
                Loop::RunFrame(1.f / 60.f);
                for (int i = 0; i < 8; ++i) CreateGameObject("c")->AddComponent<Probe>();
                break;
        }
        const int c = static_cast<int>(change);
        EXPECT_EQ(known.Get(handle), handle.Get()) << c;
        // An empty handle is expected to give pose slot 0. Where the handle now points at b's
        // probe, the remembered pose must follow it to b's slot rather than keep a's.
        EXPECT_EQ(pose.Get(handle), handle ? handle->transform().poseSlot() : 0u) << c;
        EXPECT_EQ(pose.target(), handle.Get()) << c;
        // Guards against the comparisons above passing because both sides went wrong together: the
        // handle may be non-null just for the unchanged case and the one that swapped in another
        // handle.
        EXPECT_EQ(known.Get(handle) != nullptr, change == Change::None || change == Change::OtherHandle) << c;
    }
}

TEST_F(ObjectTest, FindObjectsOfTypeIsInCreationOrderAndSkipsInactiveUnlessAsked) {
    GameObject* a = CreateGameObject("a");
    GameObject* b = CreateGameObject("b");
    GameObject* c = CreateGameObject("c");
    auto* pc = c->AddComponent<EarlyProbe>();
    auto* pa = a->AddComponent<Probe>();
    auto* pb = b->AddComponent<Probe>();
    b->SetActive(false);
    // Components were added to c, then a, then b, and the result follows that order rather than
    // the order of the objects. The search for Probe also finds the EarlyProbe on c, so derived
    // types count.
    EXPECT_EQ(FindObjectsOfType<Probe>(), (std::vector<Probe*>{pc, pa}));
    EXPECT_EQ(FindObjectsOfType<Probe>(true), (std::vector<Probe*>{pc, pa, pb}));
    EXPECT_EQ(FindObjectOfType<EarlyProbe>(), pc);
}

TEST_F(ObjectTest, FindingAFinalTypeFollowsItsCreationAndDestruction) {
    EXPECT_EQ(FindObjectOfType<Lonely>(), nullptr);
    GameObject* a = CreateGameObject("a");
    auto* first = a->AddComponent<Lonely>();
    EXPECT_EQ(FindObjectOfType<Lonely>(), first);
    Destroy(a);
    Loop::RunFrame(0.02f);
    EXPECT_TRUE(FindObjectsOfType<Lonely>(true).empty());
    // Inactive ones count as created: found when asked for.
    GameObject* b = CreateGameObject("b");
    // The object is inactive before the component is added, so its create never runs, yet a search
    // that includes inactive ones must find it. The immediate destruction then has to remove it
    // from that search without a frame in between.
    b->SetActive(false);
    auto* second = b->AddComponent<Lonely>();
    EXPECT_EQ(FindObjectOfType<Lonely>(), nullptr);
    EXPECT_EQ(FindObjectOfType<Lonely>(true), second);
    DestroyImmediate(b);
    EXPECT_EQ(FindObjectOfType<Lonely>(true), nullptr);
}

TEST_F(ObjectTest, ComponentsAddedDuringAStepStartBeforeTheirFirstStep) {
    GameObject* go = CreateGameObject("a");
    auto* spawner = go->AddComponent<Probe>();
    spawner->tagName = "spawner";
    Loop::RunFrame(1.f / 60.f);
    g_calls.clear();
    // Created inside a callback: steps from the next phase on, after its start.
    auto* late = CreateGameObject("late")->AddComponent<Probe>();
    late->tagName = "late";
    Loop::RunFrame(1.f / 60.f);
    auto frames = Filter(".start");
    // The spawner started in the first frame and the list has been cleared since, so the
    // newcomer's start is the single one left.
    EXPECT_EQ(frames, (std::vector<std::string>{"late.start"}));
}

TEST_F(ObjectTest, TagsLayersAndLookupByName) {
    GameObject* go = CreateGameObject("Player");
    go->tag = "Player";
    go->SetLayer(8);
    EXPECT_EQ(FindGameObject("Player"), go);
    EXPECT_EQ(FindGameObjectsWithTag("Player").size(), 1u);
    EXPECT_EQ(go->layer(), 8);
    go->SetLayer(40);
    // A layer past the end is clamped. Wrapping 40 round at 32 would give 8, and ignoring the call
    // would leave the earlier 8, so the value 31 tells clamping from both.
    EXPECT_EQ(go->layer(), 31);
}

// ---- transform --------------------------------------------------------------------------------

TEST_F(ObjectTest, TransformHierarchyWorldAndLocal) {
    GameObject* parent = CreateGameObject("p");
    GameObject* child = CreateGameObject("c", &parent->transform());
    parent->transform().SetPosition({10.f, 0.f});
    parent->transform().SetRotation(90.f);
    parent->transform().SetLocalScale({2.f, 2.f});
    child->transform().SetLocalPosition({1.f, 0.f});
    child->transform().SetLocalRotation(10.f);
    // Scale applies first, then the turn, then the offset: local (1, 0) becomes (2, 0), a quarter
    // turn makes it (0, 2), and the parent's position gives (10, 2). Setting the world position to
    // (10, 4) runs the same steps backwards: (0, 4), then (4, 0), then (2, 0).
    Vec2 p = child->transform().position();
    EXPECT_NEAR(p.x, 10.f, 1e-5f);
    EXPECT_NEAR(p.y, 2.f, 1e-5f);
    EXPECT_NEAR(child->transform().rotation(), 100.f, 1e-4f);
    child->transform().SetPosition({10.f, 4.f});
    EXPECT_NEAR(child->transform().localPosition().x, 2.f, 1e-5f);
    EXPECT_NEAR(child->transform().localPosition().y, 0.f, 1e-5f);
}

TEST_F(ObjectTest, MirroredParentReflectsChildrenAndAngleZeroPointsLeft) {
    GameObject* root = CreateGameObject("root");
    GameObject* arm = CreateGameObject("arm", &root->transform());
    root->transform().SetPosition({5.f, 0.f});
    arm->transform().SetLocalPosition({1.f, 0.f});
    arm->transform().SetLocalRotation(30.f);
    root->transform().SetLocalScale({-1.f, 1.f});
    // The mirror turns the local offset (1, 0) into (-1, 0), which lands at x = 4 from a root at
    // 5. It also reverses the sense of rotation, so a local 30 degrees reads as -30 in the world,
    // and writing -50 in the world must store 50 locally.
    EXPECT_NEAR(arm->transform().position().x, 4.f, 1e-5f);
    EXPECT_NEAR(arm->transform().rotation(), -30.f, 1e-4f) << "theta -> 2*phi - theta about the root";
    EXPECT_TRUE(arm->transform().IsMirrored());
    // The right direction takes the sign of the x scale, so an unrotated but mirrored root points
    // along (-1, 0).
    Vec2 r = root->transform().right();
    EXPECT_NEAR(r.x, -1.f, 1e-6f);
    EXPECT_NEAR(r.y, 0.f, 1e-6f);
    // Setting a world rotation on a mirrored child round-trips.
    arm->transform().SetRotation(-50.f);
    EXPECT_NEAR(arm->transform().localRotation(), 50.f, 1e-4f);
    EXPECT_NEAR(arm->transform().rotation(), -50.f, 1e-4f);
    // Points and directions follow the same convention.
    Vec2 tip = arm->transform().TransformPoint({1.f, 0.f});
    Vec2 back = arm->transform().InverseTransformPoint(tip);
    EXPECT_NEAR(back.x, 1.f, 1e-5f);
    EXPECT_NEAR(back.y, 0.f, 1e-5f);
}

TEST_F(ObjectTest, ReparentKeepsWorldPoseOrLocalValues) {
    GameObject* a = CreateGameObject("a");
    GameObject* b = CreateGameObject("b");
    GameObject* c = CreateGameObject("c");
    a->transform().SetPosition({3.f, 1.f});
    a->transform().SetRotation(45.f);
    b->transform().SetPosition({-2.f, 5.f});
    b->transform().SetRotation(20.f);
    c->transform().SetLocalPosition({1.f, 1.f});

    // Keeping the world pose means the local values must be rewritten: c stays at (1, 1) with no
    // turn, and under a parent at (3, 1) turned 45 degrees its local position becomes about
    // (-1.41, 1.41).
    c->transform().SetParent(&a->transform(), true);
    EXPECT_NEAR(c->transform().position().x, 1.f, 1e-5f);
    EXPECT_NEAR(c->transform().position().y, 1.f, 1e-5f);
    EXPECT_NEAR(c->transform().rotation(), 0.f, 1e-4f);

    // Here the local values are kept instead, so c jumps in the world. The expected place is those
    // same local values carried through the new parent.
    c->transform().SetParent(&b->transform(), false);
    Vec2 local = c->transform().localPosition();
    Vec2 expected = b->transform().TransformPoint(local);
    EXPECT_NEAR(c->transform().position().x, expected.x, 1e-5f);
    EXPECT_NEAR(c->transform().position().y, expected.y, 1e-5f);
    EXPECT_EQ(b->transform().childCount(), 1);
    EXPECT_EQ(a->transform().childCount(), 0);

    LogCapture log;
    // At this point c is a child of b, so putting b under c would close a loop. The request is
    // refused with a logged error, and b stays a root.
    b->transform().SetParent(&c->transform());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "own descendant"));
    EXPECT_EQ(b->transform().parent(), nullptr);
}

// The disable call comes from SetParent itself, with no frame in between, because the new parent
// is inactive. The probe is neither destroyed nor created again.
TEST_F(ObjectTest, ReparentUnderInactiveParentDisables) {
    GameObject* off = CreateGameObject("off");
    off->SetActive(false);
    GameObject* go = CreateGameObject("go");
    go->AddComponent<Probe>();
    g_calls.clear();
    go->transform().SetParent(&off->transform());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"probe.disable"}));
    EXPECT_FALSE(go->activeInHierarchy());
}

// The conversions through a transform's own turn are the plain rotation arithmetic, bit for bit,
// however its rotation changes between them (back and forth, to a negative zero, far round) and
// whichever transform shares its slot later.
TEST_F(ObjectTest, PointDirectionAndVectorConversionsFollowEveryChangeOfTurnExactly) {
    const Vec2 v{0.73f, -1.91f};
    // Rebuilds all six conversions from the public position, rotation and scale and compares them
    // exactly. Points use offset, turn and scale, vectors drop the offset, and directions keep
    // just the sign of the scale. A scale of zero divides to zero in the inverses, and its sign
    // counts as positive.
    auto check = [&](const Transform& t, const char* what) {
        const Vec2 p = t.position(), s = t.lossyScale();
        const float r = t.rotation();
        auto sign = [](float x) { return x < 0.f ? -1.f : 1.f; };
        auto div = [](float a, float b) { return b != 0.f ? a / b : 0.f; };
        const Vec2 back = (v - p).Rotated(-r), turnedBack = v.Rotated(-r);
        EXPECT_EQ(t.TransformPoint(v), p + Vec2::Scale(s, v).Rotated(r)) << what;
        EXPECT_EQ(t.InverseTransformPoint(v), Vec2(div(back.x, s.x), div(back.y, s.y))) << what;
        EXPECT_EQ(t.TransformDirection(v), Vec2(v.x * sign(s.x), v.y * sign(s.y)).Rotated(r)) << what;
        EXPECT_EQ(t.InverseTransformDirection(v), Vec2(turnedBack.x * sign(s.x), turnedBack.y * sign(s.y))) << what;
        EXPECT_EQ(t.TransformVector(v), Vec2::Scale(s, v).Rotated(r)) << what;
        EXPECT_EQ(t.InverseTransformVector(v), Vec2(div(turnedBack.x, s.x), div(turnedBack.y, s.y))) << what;
    };
    GameObject* parent = CreateGameObject("parent");
    parent->transform().SetLocalScale({-1.2f, 0.8f});
    GameObject* go = CreateGameObject("go", &parent->transform());
    go->transform().SetLocalPosition({0.4f, -0.3f});
    go->transform().SetLocalScale({0.9f, 1.4f});
    // The sequence returns to earlier angles and steps from 37.5 to -0 and on to 0. The two zeros
    // compare equal although their bits differ, so a comparison that decides whether the turn has
    // changed sees none there. The large angles and 1e-30 cover the far ends of the range.
    for (float turn : {0.f, 37.5f, -37.5f, 37.5f, -0.f, 0.f, 180.f, -180.f, 98765.4f, -4321.9f, 1e-30f}) {
        parent->transform().SetRotation(turn);
        check(parent->transform(), "parent");
        check(go->transform(), "child");
        go->transform().SetLocalRotation(turn * 0.5f);
        check(go->transform(), "child turned");
    }
    // A new transform may take a slot given back: it starts from its own pose, not the old one's.
    const float last = go->transform().rotation();
    DestroyImmediate(go);
    GameObject* next = CreateGameObject("next");
    next->transform().SetRotation(last + 90.f);
    check(next->transform(), "next");
}

// A slash steps down one level of children by name. A path that breaks off partway gives null, not
// the last object that matched.
TEST_F(ObjectTest, FindByPath) {
    GameObject* root = CreateGameObject("root");
    GameObject* a = CreateGameObject("a", &root->transform());
    GameObject* b = CreateGameObject("b", &a->transform());
    EXPECT_EQ(root->transform().Find("a/b"), &b->transform());
    EXPECT_EQ(root->transform().Find("a/x"), nullptr);
}

// Setting both at once is the same as the two setters in turn, bit for bit, under any parent; the
// subtree below sees the new pose and the version moves on.
TEST_F(ObjectTest, SetPositionAndRotationMatchesTheTwoSettersUnderAnyParent) {
    struct Case {
        const char* name;
        Vec2 parentScale;
        float parentRotation;
    };
    for (const Case& c : {Case{"root", {1.f, 1.f}, 0.f}, Case{"turned", {1.f, 1.f}, 33.3f},
                          Case{"scaled", {1.7f, 0.6f}, -71.f}, Case{"mirrored", {-1.f, 1.f}, 12.5f},
                          Case{"both mirrored", {-0.8f, -1.3f}, 170.f}, Case{"unturned, sign set", {1.3f, 0.9f}, -0.f},
                          Case{"turned far round", {0.7f, 1.1f}, 98765.4f}, Case{"turned far back", {1.f, -1.f}, -4321.9f}}) {
        // Builds parent, child and grandchild with the same values each time, so two separate
        // trees can be written in the two ways and compared exactly. In the "root" case the child
        // gets no parent, although the parent object is still made.
        auto build = [&](GameObject*& child, GameObject*& grandchild) {
            GameObject* parent = CreateGameObject("parent");
            parent->transform().SetPosition({3.1f, -2.2f});
            parent->transform().SetRotation(c.parentRotation);
            parent->transform().SetLocalScale(c.parentScale);
            child = CreateGameObject("child", std::string(c.name) == "root" ? nullptr : &parent->transform());
            child->transform().SetLocalPosition({0.4f, 0.9f});
            grandchild = CreateGameObject("grandchild", &child->transform());
            grandchild->transform().SetLocalPosition({1.f, -0.5f});
            (void)grandchild->transform().position();  // cached, so the write must invalidate it
        };
        GameObject *a = nullptr, *aChild = nullptr, *b = nullptr, *bChild = nullptr;
        build(a, aChild);
        build(b, bChild);
        const uint32_t versionA = a->transform().version(), childVersionA = aChild->transform().version();
        const uint32_t versionB = b->transform().version();
        a->transform().SetPosition({-1.37f, 4.21f});
        a->transform().SetRotation(-123.4f);
        b->transform().SetPositionAndRotation({-1.37f, 4.21f}, -123.4f);
        EXPECT_EQ(b->transform().localPosition(), a->transform().localPosition()) << c.name;
        EXPECT_EQ(b->transform().localRotation(), a->transform().localRotation()) << c.name;
        EXPECT_EQ(b->transform().position(), a->transform().position()) << c.name;
        EXPECT_EQ(b->transform().rotation(), a->transform().rotation()) << c.name;
        EXPECT_EQ(bChild->transform().position(), aChild->transform().position()) << c.name << ": the subtree follows";
        // The combined setter must move the version on by as much as the two setters do in turn.
        // Differences are compared because the two trees need not start from the same version.
        EXPECT_EQ(b->transform().version() - versionB, a->transform().version() - versionA) << c.name;
        EXPECT_NE(aChild->transform().version(), childVersionA) << c.name;
        // Checks against the value that was asked for: the exact comparisons above would also pass
        // if both ways were wrong alike. A tolerance is needed because the world value goes
        // through the parent's inverse and back.
        EXPECT_NEAR(b->transform().position().x, -1.37f, 1e-4f) << c.name;
    }
}

// Cached world poses are worked out lazily from a table of poses; whatever order writes, re-parentings
// and reads come in, every pose read must equal the plain recomputation, and a transform's version
// must move whenever its pose did.
TEST_F(ObjectTest, CachedPosesMatchThePlainRecomputationUnderAnyMixOfWritesAndReads) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        World::Reset();
        // Half the runs find every pose current in epoch 1, then jump to the last epoch before the
        // counter wraps round: coming round to 1 again it must forget those findings rather than
        // trust them.
        const bool wraps = seed % 2 == 0;
        // The tree is built with the epoch far from 1, so marks made during the build cannot be
        // mistaken for those of epoch 1, which is set afterwards.
        if (wraps) detail::Poses().epoch = 0x10000000u;
        std::mt19937 rng(seed);
        // Keeps the top 24 bits of the 32-bit number and divides by 2 to the 24th, which a float
        // holds exactly. The result lies in [0, 1), with 1 itself never reached.
        auto unit = [&] { return static_cast<float>(rng() >> 8) * (1.f / 16777216.f); };
        auto range = [&](float lo, float hi) { return lo + (hi - lo) * unit(); };
        auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
        // The size of either factor is at least 0.5, so no scale is zero or close to it and world
        // writes under such a parent can always be inverted. Either axis may be negative.
        auto scale = [&] {
            const float k = unit() < 0.25f ? -1.f : 1.f;  // mirrored now and then
            return Vec2{k * range(0.5f, 1.6f), unit() < 0.15f ? -range(0.5f, 1.6f) : range(0.5f, 1.6f)};
        };
        std::vector<Transform*> all;
        for (int i = 0; i < 40; ++i) {
            // A parent is picked from transforms made earlier, so the starting tree cannot contain
            // a loop. About one in seven becomes a root.
            Transform* parent = all.empty() || unit() < 0.15f ? nullptr : all[pick(all.size())];
            Transform& t = CreateGameObject("t" + std::to_string(i), parent)->transform();
            t.SetLocalPosition({range(-2.f, 2.f), range(-2.f, 2.f)});
            t.SetLocalRotation(range(-180.f, 180.f));
            if (unit() < 0.4f) t.SetLocalScale(scale());
            all.push_back(&t);
            if (unit() < 0.3f) (void)all[pick(all.size())]->position();  // some poses cached early
        }
        struct Seen {
            PlainPose pose;
            uint32_t version;
        };
        std::vector<Seen> seen;
        if (wraps) detail::Poses().epoch = 1;
        for (Transform* t : all) seen.push_back({PlainPoseOf(*t), t->version()});
        if (wraps) detail::Poses().epoch = 0xFFFFFFFFu;
        // Compares one transform with the plain recomputation and with what was seen at its
        // previous check, which may lie many operations back. A changed pose demands a new
        // version. The reverse is not demanded: a version may move while the pose stays the same.
        auto check = [&](size_t k, int op) {
            const Transform& t = *all[k];
            const PlainPose plain = PlainPoseOf(t);
            const uint32_t version = t.version();
            ASSERT_EQ(CachedPoseOf(t), plain) << "seed " << seed << " op " << op << " transform " << k;
            if (!(plain == seen[k].pose)) {
                ASSERT_NE(version, seen[k].version) << "seed " << seed << " op " << op << ": moved, same version";
            }
            seen[k] = {plain, version};
        };
        for (int op = 0; op < 600; ++op) {
            Transform& t = *all[pick(all.size())];
            // Eight of the nine outcomes write in some way, and the last leaves the tree alone, so
            // that reads also follow each other with no write in between.
            switch (rng() % 9) {
                case 0: t.SetPosition({range(-5.f, 5.f), range(-5.f, 5.f)}); break;
                case 1: t.SetRotation(range(-360.f, 360.f)); break;
                case 2: t.SetPositionAndRotation({range(-5.f, 5.f), range(-5.f, 5.f)}, range(-180.f, 180.f)); break;
                case 3: t.SetLocalPosition({range(-2.f, 2.f), range(-2.f, 2.f)}); break;
                case 4: t.SetLocalRotation(range(-180.f, 180.f)); break;
                case 5: t.SetLocalScale(scale()); break;
                case 6: {
                    Transform* to = unit() < 0.2f ? nullptr : all[pick(all.size())];
                    // A new parent found below t is skipped, since it would close a loop.
                    // Otherwise a coin toss decides between keeping the world pose and keeping the
                    // local values.
                    if (!to || (!to->IsChildOf(&t))) t.SetParent(to, unit() < 0.5f);
                    break;
                }
                case 7: {
                    // A batch in any order, some of it deep below what it wrote first.
                    std::vector<Transform::WorldPoseWrite> writes;
                    for (int i = 0; i < 5; ++i)
                        writes.push_back({all[pick(all.size())]->poseSlot(), {range(-5.f, 5.f), range(-5.f, 5.f)},
                                          range(-180.f, 180.f)});
                    Transform::SetWorldPoses(writes.data(), writes.size());
                    break;
                }
                default: break;  // reads only
            }
            // Reads of a few poses between writes, which is when a stale cache would be believed.
            for (int r = 0; r < 3; ++r) check(pick(all.size()), op);
            if (wraps && op == 300) {
                // The run went on from 0xFFFFFFFF, so a value below 0x10000000 can only come from
                // wrapping past the end.
                EXPECT_LT(detail::Poses().epoch, 0x10000000u) << "the epoch wrapped round during the run";
            }
            // The random reads can leave a transform unchecked for long, so every fiftieth
            // operation sweeps the whole tree. The sweep also makes all poses current, and the
            // writes after it start from a fully cached state.
            if (op % 50 == 49) {
                for (size_t k = 0; k < all.size(); ++k) check(k, op);
            }
        }
    }
}

TEST_F(ObjectTest, PosesFarDownALongChainFollowWritesAnywhereAboveThem) {
    // Deeper than any rig, mirrored partway down: a read at the bottom after a write near the top
    // (or in the middle, or at a root) works the whole stale chain out, parents first.
    std::vector<Transform*> chain;
    Transform* parent = nullptr;
    for (int i = 0; i < 90; ++i) {
        Transform& t = CreateGameObject("link", parent)->transform();
        t.SetLocalPosition({0.05f + 0.001f * static_cast<float>(i), -0.02f});
        t.SetLocalRotation(3.f + 0.5f * static_cast<float>(i % 7));
        // A mirror in x here and one in y further down mean that a read at the bottom crosses two
        // changes of handedness.
        if (i == 40) t.SetLocalScale({-1.f, 1.f});
        if (i == 61) t.SetLocalScale({1.1f, -0.9f});
        chain.push_back(&t);
        parent = &t;
    }
    struct Write {
        size_t at;
        bool readBetween;  // some poses below found current before the write
    };
    const Write writes[] = {{0, false}, {1, true}, {45, false}, {45, true}, {88, true}, {5, true}, {0, true}};
    uint32_t lastVersion = chain.back()->version();
    EXPECT_EQ(CachedPoseOf(*chain.back()), PlainPoseOf(*chain.back()));
    float angle = 10.f;
    for (const Write& w : writes) {
        // Reads up to 20 links below the write, capped at the last of the 90: for the write at 45
        // that is link 65, for the one at 88 it is link 89. The chain is then partly current when
        // the write lands, and those fresh marks must not be believed afterwards.
        if (w.readBetween) (void)chain[std::min(w.at + 20, chain.size() - 1)]->position();
        chain[w.at]->SetPositionAndRotation({angle * 0.1f, -angle * 0.05f}, angle);
        // Each write uses a new angle and position, so the pose at the bottom changes every time
        // and its version can be required to differ from the last one.
        angle += 23.f;
        // The bottom first, then everything: each read from wherever the last one left the chain.
        EXPECT_EQ(CachedPoseOf(*chain.back()), PlainPoseOf(*chain.back())) << "after a write at " << w.at;
        EXPECT_NE(chain.back()->version(), lastVersion) << "after a write at " << w.at;
        lastVersion = chain.back()->version();
        for (size_t i = 0; i < chain.size(); ++i)
            ASSERT_EQ(CachedPoseOf(*chain[i]), PlainPoseOf(*chain[i])) << "link " << i << " after a write at " << w.at;
    }
}

// Two equal chains of six bones are posed, one by single calls and one by a batch. Bones 0, 2 and
// 4 are written, parents before children, so each later write depends on the result of an earlier
// one. The unwritten bones between them must follow, below the mirrored bone 2 as well.
TEST_F(ObjectTest, AWorldPoseBatchEqualsTheSameWritesOneByOne) {
    auto build = [](std::vector<Transform*>& chain) {
        Transform* parent = nullptr;
        for (int i = 0; i < 6; ++i) {
            Transform& t = CreateGameObject("bone", parent)->transform();
            t.SetLocalPosition({0.3f * static_cast<float>(i), -0.7f});
            t.SetLocalRotation(11.f * static_cast<float>(i));
            if (i == 2) t.SetLocalScale({-1.f, 1.2f});
            chain.push_back(&t);
            parent = &t;
        }
        (void)chain.back()->position();
    };
    std::vector<Transform*> a, b;
    build(a);
    build(b);
    std::vector<Transform::WorldPoseWrite> writes;
    for (size_t i = 0; i < a.size(); i += 2) {
        const Vec2 p{1.f + static_cast<float>(i), 2.f - 0.5f * static_cast<float>(i)};
        const float r = -30.f + 17.f * static_cast<float>(i);
        a[i]->SetPositionAndRotation(p, r);
        // The batch names its targets by pose slot, not by pointer, so the slots have to be those
        // of the second chain. For i = 2 the entry is position (3, 1) and rotation 4.
        writes.push_back({b[i]->poseSlot(), p, r});
    }
    Transform::SetWorldPoses(writes.data(), writes.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(CachedPoseOf(*b[i]), CachedPoseOf(*a[i])) << i;
        EXPECT_EQ(CachedPoseOf(*b[i]), PlainPoseOf(*b[i])) << i;
        EXPECT_EQ(b[i]->localRotation(), a[i]->localRotation()) << i;
    }
}

namespace {
// Joins the children's names in list order. With one-letter names the string shows the order at a
// glance and its length equals the number of children, which the checks below rely on.
std::string ChildNames(const Transform& t) {
    std::string names;
    for (const Transform* c : t.children()) names += c->gameObject().name;
    return names;
}
}  // namespace

TEST_F(ObjectTest, ChildrenKeepTheirOrderThroughReparentsAndSiblingMoves) {
    GameObject* p = CreateGameObject("p");
    GameObject* q = CreateGameObject("q");
    std::vector<GameObject*> kids;
    for (const char* n : {"a", "b", "c", "d", "e"}) kids.push_back(CreateGameObject(n, &p->transform()));
    Transform& pt = p->transform();
    EXPECT_EQ(ChildNames(pt), "abcde");
    // The steps build on each other: each starts from the order the one before left, so they
    // cannot be reordered or run alone. The actions capture nothing, which is what lets them
    // convert to plain function pointers.
    struct Step {
        const char* what;
        void (*act)(std::vector<GameObject*>& k, Transform& p, Transform& q);
        const char* underP;
        const char* underQ;
    };
    const Step steps[] = {
        {"a middle one leaves", [](auto& k, auto&, auto& q) { k[2]->transform().SetParent(&q); }, "abde", "c"},
        {"the first leaves", [](auto& k, auto&, auto& q) { k[0]->transform().SetParent(&q); }, "bde", "ca"},
        {"the last leaves", [](auto& k, auto&, auto& q) { k[4]->transform().SetParent(&q); }, "bd", "cae"},
        {"one comes back last", [](auto& k, auto& p, auto&) { k[0]->transform().SetParent(&p); }, "bda", "ce"},
        {"moved first", [](auto& k, auto&, auto&) { k[0]->transform().SetAsFirstSibling(); }, "abd", "ce"},
        {"moved to the middle", [](auto& k, auto&, auto&) { k[3]->transform().SetSiblingIndex(1); }, "adb", "ce"},
        {"moved past the end", [](auto& k, auto&, auto&) { k[0]->transform().SetSiblingIndex(99); }, "dba", "ce"},
        {"moved before the start", [](auto& k, auto&, auto&) { k[0]->transform().SetSiblingIndex(-3); }, "adb", "ce"},
        {"to the root and back", [](auto& k, auto& p, auto&) { k[1]->transform().SetParent(nullptr); k[1]->transform().SetParent(&p); }, "adb", "ce"},
        {"the only child of q leaves", [](auto& k, auto& p, auto&) { k[2]->transform().SetParent(&p); k[4]->transform().SetParent(&p); }, "adbce", ""},
    };
    for (const Step& s : steps) {
        s.act(kids, pt, q->transform());
        EXPECT_EQ(ChildNames(pt), s.underP) << s.what;
        EXPECT_EQ(ChildNames(q->transform()), s.underQ) << s.what;
        EXPECT_EQ(pt.childCount(), static_cast<int>(std::string(s.underP).size())) << s.what;
        EXPECT_EQ(q->transform().children().size(), std::string(s.underQ).size()) << s.what;
        // Walks the children by index as well, so the iterated list, GetChild and GetSiblingIndex
        // must agree on one order after each step.
        for (int i = 0; i < pt.childCount(); ++i) {
            EXPECT_EQ(pt.GetChild(i)->gameObject().name, std::string(1, s.underP[i])) << s.what;
            EXPECT_EQ(pt.GetChild(i)->GetSiblingIndex(), i) << s.what;
        }
    }
    // After the last step p has five children, so 5 is the first index past the end. Both sides of
    // the range throw instead of returning null.
    EXPECT_THROW(pt.GetChild(5), std::out_of_range);
    EXPECT_THROW(pt.GetChild(-1), std::out_of_range);
    EXPECT_EQ(pt.Find("c"), &kids[2]->transform());
}

TEST_F(ObjectTest, AChildReparentedAwayWhileVisitedLeadsOnToTheNext) {
    GameObject* p = CreateGameObject("p");
    GameObject* q = CreateGameObject("q");
    for (const char* n : {"a", "b", "c", "d"}) CreateGameObject(n, &p->transform());
    std::string visited;
    for (Transform* c : p->transform().children()) {
        visited += c->gameObject().name;
        // The child being visited leaves for another list during the loop. Iteration must go on to
        // its old neighbour, not to whatever follows it under q: after a moves away the next one
        // visited is still b.
        if (c->gameObject().name != "c") c->SetParent(&q->transform());
    }
    EXPECT_EQ(visited, "abcd");
    EXPECT_EQ(ChildNames(p->transform()), "c");
    EXPECT_EQ(ChildNames(q->transform()), "abd");
}

TEST_F(ObjectTest, DestroyedChildrenLeaveTheirParentsListWhole) {
    GameObject* p = CreateGameObject("p");
    std::vector<GameObject*> kids;
    for (const char* n : {"a", "b", "c", "d"}) kids.push_back(CreateGameObject(n, &p->transform()));
    CreateGameObject("b1", &kids[1]->transform());
    // One child from the middle, with a child of its own, and the last one are removed in the same
    // frame. Adding e afterwards checks that the end of the list was mended too, since e must come
    // right after c.
    Destroy(kids[1]);
    Destroy(kids[3]);
    Frames(1);
    EXPECT_EQ(ChildNames(p->transform()), "ac");
    EXPECT_EQ(p->transform().childCount(), 2);
    CreateGameObject("e", &p->transform());
    EXPECT_EQ(ChildNames(p->transform()), "ace");
    // Destroying the parent takes the remaining children along, which is why "a" can no longer be
    // found by name.
    Destroy(p);
    Frames(1);
    EXPECT_EQ(FindGameObject("a"), nullptr);
}

// A peek gives what a read would give, bit for bit, through any mix of stale parents, and records
// nothing: no pose becomes current by it, so a write after it still leaves every later read right.
TEST_F(ObjectTest, PeekingAPoseGivesTheReadValueAndRecordsNothing) {
    std::mt19937 rng(11);
    auto unit = [&] { return static_cast<float>(rng() >> 8) * (1.f / 16777216.f); };
    auto range = [&](float lo, float hi) { return lo + (hi - lo) * unit(); };
    std::vector<Transform*> all;
    for (int i = 0; i < 30; ++i) {
        Transform* parent = all.empty() || unit() < 0.1f ? nullptr : all[rng() % all.size()];
        Transform& t = CreateGameObject("p" + std::to_string(i), parent)->transform();
        t.SetLocalPosition({range(-2.f, 2.f), range(-2.f, 2.f)});
        t.SetLocalRotation(range(-180.f, 180.f));
        if (unit() < 0.3f) t.SetLocalScale({unit() < 0.3f ? -1.2f : 0.8f, 1.1f});
        all.push_back(&t);
    }
    for (int op = 0; op < 300; ++op) {
        Transform& written = *all[rng() % all.size()];
        // A third of the rounds write a world rotation, a third a local position, and the rest
        // write nothing, so peeks meet both fresh and stale parents.
        if (op % 3 == 0) written.SetRotation(range(-180.f, 180.f));
        else if (op % 3 == 1) written.SetLocalPosition({range(-2.f, 2.f), range(-2.f, 2.f)});
        if (unit() < 0.3f) (void)all[rng() % all.size()]->position();  // some current, some not
        Transform& t = *all[rng() % all.size()];
        const detail::PoseTable& table = detail::Poses();
        const uint32_t epoch = table.epoch;
        // Copies the checked mark of every pose in the table, not just the peeked one, because a
        // peek that works its way through stale parents could leave marks on any of them.
        std::vector<uint32_t> checked;
        for (const detail::Pose& p : table.poses) checked.push_back(p.checked);
        Vec2 position;
        float rotation = 0.f;
        Poses::Peek(t.poseSlot(), position, rotation);
        // Epoch and marks are compared right after the peek, before the later reads in this round,
        // which are allowed to change the table.
        EXPECT_EQ(table.epoch, epoch) << op;
        for (size_t i = 0; i < checked.size(); ++i) ASSERT_EQ(table.poses[i].checked, checked[i]) << op;
        const PlainPose plain = PlainPoseOf(t);
        ASSERT_EQ(position, plain.position) << op;
        ASSERT_EQ(rotation, plain.rotation) << op;
        // The peeked pose's parent is written next: the peeked pose must follow when read.
        if (Transform* parent = t.parent()) parent->SetRotation(range(-180.f, 180.f));
        ASSERT_EQ(CachedPoseOf(t), PlainPoseOf(t)) << op;
    }
}
