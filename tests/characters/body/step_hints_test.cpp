#include "characters/body/step_hints.h"

#include "engine_fixture.h"

#include <vector>

namespace {
// Records which turns a component's steps were handed.
class TurnTaker final : public Component {
public:
    StepHints<2>* hints = nullptr;
    std::vector<size_t>* turns = nullptr;

protected:
    void OnFixedStep() override {
        const size_t turn = hints->Begin(1);
        turns->push_back(turn);
        hints->Record(turn, {this, &gameObject()});
    }
};
}  // namespace

class StepHintsTest : public EngineTest {};

// Turns restart with every physics step, so a run's place is the same step after step; hints of
// objects destroyed since are only asked for, never read.
TEST_F(StepHintsTest, TurnsRestartEachStepAndStaleHintsAreHarmless) {
    StepHints<2> hints;
    std::vector<size_t> turns;
    std::vector<GameObject*> objects;
    for (int i = 0; i < 3; ++i) {
        GameObject* go = CreateGameObject("Taker");
        auto* t = go->AddComponent<TurnTaker>();
        t->hints = &hints;
        t->turns = &turns;
        objects.push_back(go);
    }
    Loop::RunFrame(0.02f);
    Loop::RunFrame(0.02f);
    EXPECT_EQ(turns, (std::vector<size_t>{0, 1, 2, 0, 1, 2}));

    Destroy(objects[1]);
    Loop::RunFrame(0.02f);  // the first taker asks for the destroyed one's hints
    turns.clear();
    Loop::RunFrame(0.02f);
    EXPECT_EQ(turns, (std::vector<size_t>{0, 1}));

    hints.Record(99, {nullptr, nullptr});  // a turn never handed out is ignored
    turns.clear();
    Loop::RunFrame(0.02f);
    EXPECT_EQ(turns, (std::vector<size_t>{0, 1}));
}

namespace {
class Marker final : public Component {};
}  // namespace

// A remembered pose slot follows the component it was found for: it holds across re-parenting,
// and a new component is looked up afresh, even one made where a destroyed one lived.
TEST_F(StepHintsTest, ARememberedPoseSlotBelongsToItsComponentOnly) {
    CachedPoseSlot cache;
    GameObject* parent = CreateGameObject("Parent");
    GameObject* first = CreateGameObject("First");
    Marker* m = first->AddComponent<Marker>();
    const uint32_t firstPose = first->transform().poseSlot();
    EXPECT_EQ(cache.Get(*m), firstPose);
    first->transform().SetParent(&parent->transform());
    EXPECT_EQ(cache.Get(*m), firstPose);

    const void* oldAddress = m;
    Destroy(first);
    Loop::RunFrame(0.02f);
    // Something else takes the freed pose first, so a new marker's pose differs from the old one.
    GameObject* taker = CreateGameObject("Taker");
    EXPECT_NE(taker->transform().poseSlot(), 0u);
    // Markers are made until one lands where the destroyed one lived (the allocator usually
    // hands that memory back at once); every one of them must get its own pose.
    bool reusedAddress = false;
    for (int i = 0; i < 32 && !reusedAddress; ++i) {
        GameObject* go = CreateGameObject("Next");
        Marker* next = go->AddComponent<Marker>();
        reusedAddress = static_cast<const void*>(next) == oldAddress;
        ASSERT_EQ(cache.Get(*next), go->transform().poseSlot()) << "marker " << i;
    }
    EXPECT_EQ(cache.Get(*taker->AddComponent<Marker>()), taker->transform().poseSlot());
}

namespace {
// Counts, in its place's memo, the steps run in that place.
class MemoTaker final : public Component {
public:
    StepHints<1, int>* hints = nullptr;

protected:
    void OnFixedStep() override {
        const size_t turn = hints->Begin(1);
        ++hints->memo(turn);
        hints->Record(turn, {this});
    }
};
}  // namespace

TEST_F(StepHintsTest, EachPlaceKeepsItsOwnMemoFromStepToStep) {
    StepHints<1, int> hints;
    for (int i = 0; i < 2; ++i) CreateGameObject("Taker")->AddComponent<MemoTaker>()->hints = &hints;
    Loop::RunFrames(3, 0.02f);
    EXPECT_EQ(hints.memo(0), 3);
    EXPECT_EQ(hints.memo(1), 3);
    CreateGameObject("Late")->AddComponent<MemoTaker>()->hints = &hints;
    Loop::RunFrames(2, 0.02f);
    EXPECT_EQ(hints.memo(0), 5);
    EXPECT_EQ(hints.memo(1), 5);
    EXPECT_EQ(hints.memo(2), 2) << "a new place starts from a fresh memo";
}

// A remembered slot entry follows its handle: a new handle is looked up afresh, and an empty
// target gives none.
TEST_F(StepHintsTest, ARememberedSlotEntryFollowsItsHandle) {
    const auto entryOf = [](const Object* o) -> const void* { return &detail::Slots()[o->SlotIndex()]; };
    CachedSlotEntry<Marker> cache;
    Marker* first = CreateGameObject("First")->AddComponent<Marker>();
    const Ref<Marker> firstRef(first);
    EXPECT_EQ(cache.Get(firstRef, first), entryOf(first));
    EXPECT_EQ(cache.Get(firstRef, first), entryOf(first));
    Marker* second = CreateGameObject("Second")->AddComponent<Marker>();
    ASSERT_NE(second->SlotIndex(), first->SlotIndex());
    const Ref<Marker> secondRef(second);
    EXPECT_EQ(cache.Get(secondRef, second), entryOf(second));
    EXPECT_EQ(cache.Get(secondRef, nullptr), nullptr);
    EXPECT_EQ(cache.Get(firstRef, first), entryOf(first));
}
