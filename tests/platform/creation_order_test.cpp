/*
 * Checks that CreationOrder::TakePlaceOfNew makes an existing object step as if it had just been
 * made, taking its children along. StepNote components append their names to the shared g_steps.
 * OneStep empties that list, runs one frame of 0.02 and returns it, so each comparison sees the
 * notes of that frame alone.
 */
#include "engine_fixture.h"
#include "platform/creation_order.h"

#include <string>
#include <vector>

namespace {
std::vector<std::string> g_steps;

class StepNote final : public Component {
public:
    std::string note;

protected:
    void OnFixedStep() override { g_steps.push_back(note); }
};

// The object's name doubles as its note, so a failed comparison lists object names in the order
// they stepped.
GameObject* Noted(const char* name, Transform* parent = nullptr) {
    GameObject* go = CreateGameObject(name);
    if (parent) go->transform().SetParent(parent, false);
    go->AddComponent<StepNote>()->note = name;
    return go;
}

class CreationOrderTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_steps.clear();
    }
    std::vector<std::string> OneStep() {
        g_steps.clear();
        Frames(1, 0.02f);
        return g_steps;
    }
};
}  // namespace

TEST_F(CreationOrderTest, AnObjectMadeEarlierStepsAsIfMadeNowWithItsChildrenInTheirOrder) {
    GameObject* early = Noted("early");
    Noted("early child", &early->transform());
    Noted("middle");
    Noted("late");
    Frames(1, 0.02f);
    ASSERT_EQ(OneStep(), (std::vector<std::string>{"early", "early child", "middle", "late"}));
    // "late" was made last, so its number is the highest so far; the moved object must get a
    // higher one.
    const uint64_t lateSequence = FindGameObject("late")->creationSequence();
    CreationOrder::TakePlaceOfNew(*early);
    EXPECT_GT(early->creationSequence(), lateSequence);
    // Only "early" was passed in, yet its child leaves the front with it and still steps right
    // after it.
    EXPECT_EQ(OneStep(), (std::vector<std::string>{"middle", "late", "early", "early child"}));
    // Something made after it still comes after it.
    Noted("newest");
    Frames(1, 0.02f);
    EXPECT_EQ(OneStep(), (std::vector<std::string>{"middle", "late", "early", "early child", "newest"}));
    // Lookups in creation order meet it where a new one would be.
    Noted("late");
    // Two objects are named "late" now, and the lookup returns the one that comes first in
    // creation order.
    GameObject* firstLate = FindGameObject("late");
    CreationOrder::TakePlaceOfNew(*firstLate);
    GameObject* lookedUp = FindGameObject("late");
    EXPECT_NE(lookedUp, firstLate) << "the other late object is now the older one";
    EXPECT_EQ(FindObjectsOfType<StepNote>().back()->note, "late");
    // Both candidates carry the note "late", so only the address shows which one is last.
    EXPECT_EQ(&FindObjectsOfType<StepNote>().back()->gameObject(), firstLate);
}

namespace {
// Moves its target to a new one's place during its first step.
class Mover final : public Component {
public:
    GameObject* target = nullptr;
    bool done = false;

protected:
    void OnFixedStep() override {
        // Without done, the second step would note "move" again and send the target to the end
        // once more.
        if (done || !target) return;
        done = true;
        g_steps.push_back("move");
        CreationOrder::TakePlaceOfNew(*target);
    }
};
}  // namespace

TEST_F(CreationOrderTest, AStepUnderWayKeepsItsOrderAndTheNextOneUsesTheNewPlaces) {
    // The mover is made first so that it steps before "a" and "b", while both are still due in the
    // same step.
    Mover* mover = CreateGameObject("mover")->AddComponent<Mover>();
    GameObject* a = Noted("a");
    Noted("b");
    mover->target = a;
    EXPECT_EQ(OneStep(), (std::vector<std::string>{"move", "a", "b"})) << "a keeps its place in the step that moved it";
    EXPECT_EQ(OneStep(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(CreationOrderTest, ADestroyedOrEmptyObjectIsLeftAlone) {
    GameObject* a = Noted("a");
    Noted("b");
    Frames(1, 0.02f);
    // The number is compared again after Destroy, before another frame runs, while the object can
    // still be read.
    const uint64_t before = a->creationSequence();
    Destroy(a);
    CreationOrder::TakePlaceOfNew(*a);
    EXPECT_EQ(a->creationSequence(), before);
    EXPECT_EQ(OneStep(), (std::vector<std::string>{"b"}));
}

TEST_F(CreationOrderTest, AnObjectDestroyedAtOnceAfterItsMoveLeavesNothingBehind) {
    GameObject* a = Noted("a");
    Noted("b");
    Frames(1, 0.02f);
    CreationOrder::TakePlaceOfNew(*a);
    DestroyImmediate(a);  // gone before the step lists take the move
    EXPECT_EQ(OneStep(), (std::vector<std::string>{"b"}));
    // A second step shows that the dropped move doesn't turn up late either.
    EXPECT_EQ(OneStep(), (std::vector<std::string>{"b"}));
}
