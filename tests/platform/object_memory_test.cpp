#include "platform/object_memory.h"

#include "alloc_count.h"
#include "engine_fixture.h"
#include "platform/assets.h"
#include "platform/fields.h"
#include "platform/log.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace {
// A part of a recycled rig: values from the file and references to other objects of the same
// template. (Its own members are its business: a long string or a list read from the file would
// need the heap whatever memory the component sits in, so the file gives it none.)
class Limb : public Component {
public:
    float length = 1.f;
    int hits = 0;
    std::string label = "limb";
    std::vector<float> weights;
    Ref<Transform> tip;
    Ref<Limb> partner;
    bool created = false;
    void Inspect(Fields& f) override {
        f("length", length);
        f("label", label);
        f("weights", weights);
        f("tip", tip);
        f("partner", partner);
    }

protected:
    void OnCreate() override { created = true; }
};

// Bigger than any pooled block: served by the heap as before.
class Hoard : public Component {
public:
    std::array<unsigned char, 8192> bytes{};
};

const json& RigFile() {
    static const json file = json::parse(R"({"objects": [
      {"id": 1, "name": "A rig whose name is longer than short strings", "tag": "Enemy",
       "components": [{"type": "Limb", "length": 2.5, "label": "root limb", "tip": {"ref": 3},
                       "partner": {"ref": 2}}]},
      {"id": 2, "name": "An upper arm with a long enough name", "parent": 1, "position": [1, 0],
       "components": [{"type": "Limb", "length": 1.5, "partner": {"ref": 1}}, {"type": "Limb", "length": 0.5}]},
      {"id": 3, "name": "A forearm tip with a long enough name", "parent": 2, "position": [1, 0],
       "components": [{"type": "Limb", "label": "tip"}]},
      {"id": 4, "template": "test/hand", "parent": 3, "name": "A hand placed with a long name",
       "overrides": [{"path": "Finger", "component": "Limb", "values": {"length": 0.25}}]}
    ]})");
    return file;
}

class ObjectMemoryTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Assets::RegisterComponent<Limb>("Limb");
        Assets::RegisterComponent<Hoard>("Hoard");
        Assets::AddTemplate("test/hand", json::parse(R"({"objects": [
          {"id": 1, "name": "Hand", "components": [{"type": "Limb", "label": "hand"}]},
          {"id": 2, "name": "Finger", "parent": 1, "components": [{"type": "Limb"}]}]})"));
        rig = Assets::AddTemplate("test/rig", RigFile());
    }
    const Template* rig = nullptr;

    // One enemy's life: created, a frame of play, destroyed, collected at the frame's end.
    GameObject* Cycle() {
        GameObject* go = Assets::Instantiate(*rig, {4.f, 2.f});
        Frames(1);
        Destroy(go);
        Frames(1);
        return go;
    }
};
}  // namespace

TEST_F(ObjectMemoryTest, CreatingAndDestroyingATemplateAllocatesNothingOnceWarm) {
    for (int i = 0; i < 4; ++i) Cycle();
    const size_t made = ObjectMemory::Made();
    const long before = TestAllocations();
    for (int i = 0; i < 8; ++i) Cycle();
    EXPECT_EQ(TestAllocations() - before, 0) << "objects, names, lists and the reader's bookkeeping are all reused";
    EXPECT_EQ(ObjectMemory::Made(), made) << "the same blocks served every later round";
}

TEST_F(ObjectMemoryTest, RecycledMemoryGivesAFreshObject) {
    GameObject* first = Assets::Instantiate(*rig, {4.f, 2.f});
    ASSERT_NE(first, nullptr);
    Ref<GameObject> firstRef = first;
    std::set<const void*> firstMemory;
    for (const auto& go : World::Get().Objects()) firstMemory.insert(go.get());
    Limb* limb = first->GetComponent<Limb>();
    ASSERT_NE(limb, nullptr);
    Ref<Limb> firstLimb = limb;
    // Play changes the first one in every way the next one must not inherit.
    limb->length = 99.f;
    limb->hits = 7;
    limb->label = "scribbled over during play, and long enough to need the heap";
    limb->weights.assign(40, 9.f);
    first->name = "renamed during play";
    first->SetLayer(5);
    Frames(1);
    Destroy(first);
    Frames(1);
    EXPECT_FALSE(firstRef) << "a handle to the destroyed rig stays empty";

    GameObject* second = Assets::Instantiate(*rig, {1.f, 1.f});
    ASSERT_NE(second, nullptr);
    std::set<const void*> secondMemory;
    for (const auto& go : World::Get().Objects()) secondMemory.insert(go.get());
    EXPECT_EQ(secondMemory, firstMemory) << "the destroyed rig's memory served the new one";
    EXPECT_FALSE(firstRef) << "the old handle does not find the new object at the same address";
    EXPECT_FALSE(firstLimb);
    EXPECT_EQ(second->name, "A rig whose name is longer than short strings");
    EXPECT_EQ(second->tag, "Enemy");
    EXPECT_EQ(second->layer(), 0);
    EXPECT_EQ(second->transform().position(), (Vec2{1.f, 1.f}));
    Limb* fresh = second->GetComponent<Limb>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->IsAlive());
    EXPECT_TRUE(fresh->created);
    EXPECT_FLOAT_EQ(fresh->length, 2.5f);
    EXPECT_EQ(fresh->hits, 0);
    EXPECT_EQ(fresh->label, "root limb");
    EXPECT_TRUE(fresh->weights.empty());
    Transform* upper = second->transform().Find("An upper arm with a long enough name");
    ASSERT_NE(upper, nullptr);
    Transform* tip = upper->Find("A forearm tip with a long enough name");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(fresh->tip.Get(), tip) << "references resolve to the new instance's own objects";
    EXPECT_EQ(fresh->partner.Get(), upper->gameObject().GetComponent<Limb>());
    auto upperLimbs = upper->gameObject().GetComponents<Limb>();
    ASSERT_EQ(upperLimbs.size(), 2u);
    EXPECT_EQ(upperLimbs[0]->partner.Get(), fresh);
    EXPECT_FLOAT_EQ(upperLimbs[1]->length, 0.5f);
    EXPECT_EQ(upperLimbs[1]->label, "limb");
    EXPECT_TRUE(upperLimbs[1]->weights.empty());
    EXPECT_EQ(tip->position(), (Vec2{3.f, 1.f}));
    Transform* hand = tip->Find("A hand placed with a long name");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->gameObject().GetComponent<Limb>()->label, "hand");
    Transform* finger = hand->Find("Finger");
    ASSERT_NE(finger, nullptr);
    EXPECT_FLOAT_EQ(finger->gameObject().GetComponent<Limb>()->length, 0.25f) << "the placing file's override applies";
    int objects = 0;
    for (const auto& go : World::Get().Objects()) objects += go->IsAlive() ? 1 : 0;
    EXPECT_EQ(objects, 5);
}

TEST_F(ObjectMemoryTest, BlocksAreReusedBySizeAndBigObjectsUseTheHeap) {
    GameObject* go = CreateGameObject("Holder");
    Limb* a = go->AddComponent<Limb>();
    void* where = a;
    Destroy(a);
    Frames(1);
    const size_t made = ObjectMemory::Made();
    const size_t idle = ObjectMemory::Idle();
    Limb* b = go->AddComponent<Limb>();
    EXPECT_EQ(static_cast<void*>(b), where) << "the last block given back of a size is the next one handed out";
    EXPECT_EQ(ObjectMemory::Idle(), idle - 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % alignof(std::max_align_t), 0u);

    ASSERT_GT(sizeof(Hoard), ObjectMemory::LargestPooled());
    Hoard* h = go->AddComponent<Hoard>();
    EXPECT_EQ(ObjectMemory::Made(), made);
    EXPECT_EQ(ObjectMemory::Idle(), idle - 1) << "a big object takes no pooled block";
    h->bytes[8191] = 1;
    Destroy(go);
    Frames(1);
    EXPECT_EQ(ObjectMemory::Idle(), idle + 1) << "the object and its limb go back; the big one goes to the heap";
}

TEST_F(ObjectMemoryTest, AKeptLongComponentListGoesToTheObjectThatNeedsIt) {
    const Template* crowded = Assets::AddTemplate("test/crowded", json::parse(R"({"objects": [
      {"name": "Crowded", "components": [{"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"},
                                         {"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"}]}]})"));
    auto cycle = [&] {
        GameObject* go = Assets::Instantiate(*crowded, {0.f, 0.f});
        Frames(1);
        Destroy(go);
        Frames(1);
    };
    for (int i = 0; i < 3; ++i) cycle();
    // Objects of one component come and go in between, leaving short lists on top of the long one.
    std::vector<GameObject*> small;
    for (int i = 0; i < 3; ++i) {
        small.push_back(CreateGameObject("Small"));
        small.back()->AddComponent<Limb>();
    }
    Frames(1);
    for (GameObject* go : small) Destroy(go);
    Frames(1);
    const long before = TestAllocations();
    cycle();
    EXPECT_EQ(TestAllocations() - before, 0) << "the six-component object found the long kept list";
}
