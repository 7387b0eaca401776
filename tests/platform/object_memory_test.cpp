#include "platform/object_memory.h"

#include "alloc_count.h"
#include "engine_fixture.h"
#include "platform/assets.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/register_platform_types.h"
#include "platform/scene.h"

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

namespace {
class Unspelled final : public Component {};
}  // namespace

TEST_F(ObjectMemoryTest, ARegisteredTypeIsSpelledAsItRegisters) {
    Assets::RegisterComponent<Unspelled>("Unspelled");
    Unspelled* first = CreateGameObject("Holder")->AddComponent<Unspelled>();
    const long before = TestAllocations();
    const std::string& name = first->typeName();
    EXPECT_EQ(TestAllocations() - before, 0) << "the first one made in play spells nothing";
    EXPECT_NE(name.find("Unspelled"), std::string::npos) << name;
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

namespace {
// Stands for what makes a template's instances in play: it keeps their storage ready as its
// scene loads.
class TestSpawner : public Component {
public:
    static inline const Template* what = nullptr;
    static inline size_t copies = 0;

protected:
    void OnCreate() override {
        if (what) Assets::KeepRoomFor(*what, copies);
    }
};

// Objects of many components with names too long for a short string: neither the warm-up nor
// other tests leave lists or names of these sizes behind.
const json& SquadFile() {
    static const json file = json::parse(R"({"objects": [
      {"id": 1, "name": "A squad leader whose name runs to fifty-three letters",
       "components": [{"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"},
                      {"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"},
                      {"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"}]},
      {"id": 2, "parent": 1, "name": "A squad member with a name of forty-seven letters",
       "components": [{"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"},
                      {"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"},
                      {"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"},
                      {"type": "Limb"}]},
      {"id": 3, "parent": 2, "template": "test/squad_gear",
       "name": "Gear carried by the squad, placed with a long name"}
    ]})");
    return file;
}

class PrefillTest : public ObjectMemoryTest {
protected:
    void SetUp() override {
        ObjectMemoryTest::SetUp();
        Assets::RegisterComponent<TestSpawner>("TestSpawner");
        Assets::AddTemplate("test/squad_gear", json::parse(R"({"objects": [
          {"id": 1, "name": "Gear of the squad with a name of forty-two", "components": [
            {"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"},
            {"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"}]}]})"));
        squad = Assets::AddTemplate("test/squad", SquadFile());
        // Enough single-limb objects to leave idle blocks for every object and limb of two squads.
        json warm = json::object({{"objects", json::array()}});
        for (int i = 1; i <= 60; ++i)
            warm["objects"].push_back(
                {{"id", i}, {"parent", i == 1 ? 0 : 1}, {"name", "w"}, {"components", json::array({{{"type", "Limb"}}})}});
        warm["objects"].push_back({{"id", 61}, {"parent", 1}, {"template", "test/hand"}});
        warmUp = Assets::AddTemplate("test/warm_up", warm);
        Scenes::RegisterBuilder("Squad Field", [](Scene&) {
            CreateGameObject("Spawner")->AddComponent<TestSpawner>();
            return true;
        });
    }
    void TearDown() override {
        TestSpawner::what = nullptr;
        ObjectMemoryTest::TearDown();
    }

    // Loads the scene, then warms what every spawn uses whatever it spawns (the reader's
    // bookkeeping, the world's lists, pooled blocks) with objects of another shape.
    void LoadField(const Template* spawned, size_t copies) {
        TestSpawner::what = spawned;
        TestSpawner::copies = copies;
        ASSERT_NE(Scenes::LoadSceneNow("Squad Field"), nullptr);
        for (int i = 0; i < 3; ++i) {
            GameObject* a = Assets::Instantiate(*warmUp, {0.f, 0.f});
            GameObject* b = Assets::Instantiate(*warmUp, {0.f, 0.f});
            Frames(1);
            Destroy(a);
            Destroy(b);
            Frames(1);
        }
    }

    // Two squads alive at once, the first one cleared, and a third made in its place.
    long SpawnRound() {
        const long before = TestAllocations();
        GameObject* first = Assets::Instantiate(*squad, {1.f, 0.f});
        Frames(1);
        GameObject* second = Assets::Instantiate(*squad, {2.f, 0.f});
        Frames(1);
        Destroy(first);
        Frames(1);
        GameObject* third = Assets::Instantiate(*squad, {3.f, 0.f});
        Frames(1);
        const long made = TestAllocations() - before;
        EXPECT_EQ(second->name, "A squad leader whose name runs to fifty-three letters");
        EXPECT_EQ(third->GetComponents<Limb>().size(), squad->objects[0]["components"].size());
        Transform* member = third->transform().Find("A squad member with a name of forty-seven letters");
        EXPECT_TRUE(member && member->Find("Gear carried by the squad, placed with a long name"));
        Destroy(second);
        Destroy(third);
        Frames(1);
        return made;
    }

    const Template* squad = nullptr;
    const Template* warmUp = nullptr;
};
}  // namespace

TEST_F(PrefillTest, SpawningInPlayAfterTheSceneKeptRoomAllocatesNothing) {
    LoadField(squad, 2);
    EXPECT_EQ(SpawnRound(), 0) << "component lists and names were kept ready as the scene loaded";
}

TEST_F(PrefillTest, ASmallObjectMadeInPlayLeavesTheRoomKeptForASpawn) {
    LoadField(squad, 2);
    // An effect made before the spawns, smaller than every object of the squad and with a
    // shorter long name, stays for the rest of the round: it must not take a kept list or name.
    const Template* spark = Assets::AddTemplate("test/spark_in_play", json::parse(R"({"objects": [
      {"id": 1, "name": "A spark of twenty-four", "components": [
        {"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"}, {"type": "Limb"}]}]})"));
    GameObject* effect = Assets::Instantiate(*spark, {0.f, 0.f});
    Frames(1);
    EXPECT_EQ(SpawnRound(), 0) << "the squads found the lists and names kept for them";
    EXPECT_EQ(effect->GetComponents<Limb>().size(), 4u);
    EXPECT_EQ(effect->name, "A spark of twenty-four");
    Destroy(effect);
    Frames(1);
}

TEST_F(PrefillTest, AnObjectOfTheSameRoomFromAnotherTemplateLeavesTheKeptRoom) {
    LoadField(squad, 2);
    // Shaped and named like the squad's leader, but nothing kept room for it: it must find its
    // storage elsewhere, and the squads theirs where it was kept.
    json file = SquadFile();
    file["objects"] = json::array({file["objects"][0]});
    file["objects"][0]["name"] = "A lookalike leader with a name of fifty-one letters";
    const Template* lookalike = Assets::AddTemplate("test/lookalike", file);
    GameObject* other = Assets::Instantiate(*lookalike, {0.f, 0.f});
    Frames(1);
    EXPECT_EQ(SpawnRound(), 0) << "the squads found the lists and names kept for them";
    EXPECT_EQ(other->GetComponents<Limb>().size(), squad->objects[0]["components"].size());
    Destroy(other);
    Frames(1);
}

TEST_F(PrefillTest, AKeptBufferGoesOnlyToAnAskOfAboutItsRoom) {
    ObjectMemory::SpareBuffers<std::vector<int>> spare;
    ObjectMemory::BeginKeeping(301);
    spare.KeepRoom(11, 1);
    struct Case {
        size_t asked;
        size_t got;
    };
    // Up to half as much again (and one) above the ask; more is left for an ask that needs it.
    for (const Case c : {Case{6, 0}, Case{7, 11}, Case{11, 11}, Case{12, 0}}) {
        std::vector<int> taken = spare.TakeAtLeast(c.asked);
        EXPECT_EQ(taken.capacity(), c.got) << "asked for " << c.asked;
        if (taken.capacity() > 0) spare.Put(std::move(taken));
    }
    ObjectMemory::SpareBuffers<std::string> names;
    names.KeepRoom(20, 1);
    const size_t room = names.TakeAtLeast(20).capacity();
    ASSERT_GE(room, 20u);
    names.KeepRoom(20, 1);
    EXPECT_EQ(names.TakeAtLeast(16).capacity(), room) << "a name past the inline room takes one grown from it";
}

TEST_F(PrefillTest, WithoutKeptRoomTheFirstSpawnsInPlayAllocate) {
    // The same round in a scene that kept nothing ready: the measure above can see a fault.
    // Another squad shape, so nothing an earlier test kept fits it.
    json file = SquadFile();
    file["objects"][0]["components"].push_back({{"type", "Limb"}});
    file["objects"][0]["components"].push_back({{"type", "Limb"}});
    file["objects"][0]["components"].push_back({{"type", "Limb"}});
    squad = Assets::AddTemplate("test/squad_unkept", file);
    LoadField(nullptr, 0);
    EXPECT_GT(SpawnRound(), 0);
}

TEST_F(PrefillTest, TheRoomAScenesSpawnersAskForAddsUpAndAsksAfreshNextScene) {
    ObjectMemory::SpareBuffers<std::vector<int>> spare;
    ObjectMemory::BeginKeeping(101);
    spare.KeepRoom(7, 2);
    EXPECT_EQ(spare.size(), 2u);
    spare.KeepRoom(7, 3);
    EXPECT_EQ(spare.size(), 5u) << "two spawners of one scene each get their own";
    spare.KeepRoom(4, 1);
    EXPECT_EQ(spare.size(), 6u);

    std::vector<int> taken = spare.TakeAtLeast(5);
    EXPECT_EQ(taken.capacity(), 7u) << "the smallest kept list that fits";
    std::vector<int> small = spare.TakeAtLeast(2);
    EXPECT_EQ(small.capacity(), 4u);
    spare.Put(std::move(taken));
    spare.Put(std::move(small));

    ObjectMemory::BeginKeeping(102);
    spare.KeepRoom(7, 4);
    EXPECT_EQ(spare.size(), 6u) << "the next scene's ask is met by the lists kept already";
    spare.KeepRoom(7, 2);
    EXPECT_EQ(spare.size(), 7u);
    spare.KeepRoom(0, 10);
    spare.KeepRoom(9, 0);
    EXPECT_EQ(spare.size(), 7u) << "no room and no copies keep nothing";
    EXPECT_EQ(spare.TakeAtLeast(100).capacity(), 0u) << "with none big enough, none: a kept one is not wasted";
    EXPECT_EQ(spare.size(), 7u);
}

TEST_F(PrefillTest, KeptRoomCoversCollidersAndNestedTemplates) {
    const Template* rigged = Assets::AddTemplate("test/rigged", json::parse(R"({"objects": [
      {"id": 1, "name": "Rigged", "components": [{"type": "Rigidbody2D"}, {"type": "BoxCollider2D"},
                                                {"type": "CircleCollider2D"}]},
      {"id": 2, "parent": 1, "template": "test/hand"}]})"));
    RegisterPlatformTypes();
    // The lists kept so far are set aside, so what the ask keeps can be counted.
    auto& handles = ObjectMemory::SpareHandleLists();
    std::vector<std::vector<void*>> aside;
    while (handles.size() > 0) aside.push_back(handles.Take());
    ObjectMemory::BeginKeeping(201);
    Assets::KeepRoomFor(*rigged, 3);
    EXPECT_EQ(handles.size(), 6u) << "a fixture list for each collider of each copy";
    Assets::KeepRoomFor(*rigged, 1);
    EXPECT_EQ(handles.size(), 8u) << "a second ask in the same round adds to the first";
    ObjectMemory::BeginKeeping(202);
    Assets::KeepRoomFor(*rigged, 2);
    EXPECT_EQ(handles.size(), 8u) << "a later round finds its lists kept";
    for (auto& list : aside) handles.Put(std::move(list));
}

TEST(SpareBuffersTest, TheFirstBuffersOfASizeGivenBackAreShelvedWithoutAllocating) {
    ObjectMemory::SpareBuffers<std::string> names;
    ObjectMemory::SpareBuffers<std::vector<int>> lists;
    // A few of one size, and one too big for the sized shelves.
    std::vector<std::string> given;
    std::vector<std::vector<int>> givenLists;
    for (int i = 0; i < 3; ++i) {
        given.emplace_back(40, 'n');
        givenLists.emplace_back(9, i);
    }
    givenLists.emplace_back(300, 0);
    const long before = TestAllocations();
    for (std::string& s : given) names.Put(std::move(s));
    for (std::vector<int>& v : givenLists) lists.Put(std::move(v));
    EXPECT_EQ(TestAllocations() - before, 0);
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(lists.size(), 4u);
    EXPECT_GE(names.TakeAtLeast(40).capacity(), 40u);
    EXPECT_EQ(lists.TakeAtLeast(300).capacity(), 300u);
}

namespace {
// A kind of component the world holds none of until a spawn in play makes the first.
class Antenna : public Component {
public:
    float reach = 2.f;
};
}  // namespace

TEST_F(PrefillTest, AComponentTypeFirstMadeInPlayWasCountedAsTheSceneKeptRoom) {
    Assets::RegisterComponent<Antenna>("Antenna");
    const Template* scout = Assets::AddTemplate("test/scout", json::parse(R"({"objects": [
      {"id": 1, "name": "Scout", "components": [{"type": "Limb"}, {"type": "Antenna"}, {"type": "Limb"}]}]})"));
    LoadField(scout, 1);
    EXPECT_EQ(World::Get().CountOfExactType(typeid(Antenna)), 0u);
    const long before = TestAllocations();
    GameObject* made = Assets::Instantiate(*scout, {0.f, 0.f});
    const long allocations = TestAllocations() - before;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(World::Get().CountOfExactType(typeid(Antenna)), 1u);
    EXPECT_EQ(allocations, 0) << "the world's count for the new type was there from the scene's load";
    Destroy(made);
    Frames(1);
    EXPECT_EQ(World::Get().CountOfExactType(typeid(Antenna)), 0u);
}

namespace {
// A component of a size nothing else in the tests has, so no idle block of its class is left over.
class Bulky : public Component {
public:
    std::array<char, 3900> cargo{};
};
}  // namespace

TEST_F(PrefillTest, KeptRoomHoldsIdleBlocksForTheCopiesObjectsAndComponents) {
    Assets::RegisterComponent<Bulky>("Bulky");
    const Template* crate = Assets::AddTemplate("test/crate", json::parse(R"({"objects": [
      {"id": 1, "name": "Crate", "components": [{"type": "Bulky"}, {"type": "Limb"}]},
      {"id": 2, "parent": 1, "name": "Lid", "components": [{"type": "Bulky"}]}]})"));
    constexpr size_t kCopies = 7;  // 14 bulky blocks: more than one chunk of their class holds
    ASSERT_EQ(ObjectMemory::IdleFor(sizeof(Bulky)), 0u);
    LoadField(crate, kCopies);
    EXPECT_GE(ObjectMemory::IdleFor(sizeof(Bulky)), 2 * kCopies);
    EXPECT_GE(ObjectMemory::IdleFor(sizeof(GameObject)), 2 * kCopies);
    const size_t made = ObjectMemory::Made();
    std::vector<GameObject*> crates;
    for (size_t i = 0; i < kCopies; ++i) crates.push_back(Assets::Instantiate(*crate, {float(i), 0.f}));
    EXPECT_EQ(ObjectMemory::Made(), made) << "the copies took the blocks kept for them, no new chunk";
    EXPECT_EQ(crates.back()->transform().Find("Lid")->gameObject().GetComponents<Bulky>().size(), 1u);
    for (GameObject* go : crates) Destroy(go);
    Frames(1);

    // A later scene's ask counts the blocks idle already: it makes none.
    LoadField(crate, kCopies);
    EXPECT_EQ(ObjectMemory::Made(), made);
}

TEST(SpareBuffersTest, AsksForNamesOfOneRoomAddUpAcrossScenes) {
    // Names of different lengths past the inline room can be given buffers of one room: what
    // a scene asks for all of them adds up, and none is counted for another length's ask.
    ObjectMemory::SpareBuffers<std::string> names;
    std::string probe, other;
    probe.reserve(16);
    other.reserve(25);
    ASSERT_EQ(probe.capacity(), other.capacity()) << "the case needs two lengths sharing a room";
    ObjectMemory::BeginKeeping(401);
    names.KeepRoom(16, 1);
    names.KeepRoom(25, 1);
    EXPECT_EQ(names.size(), 2u);
    ObjectMemory::BeginKeeping(402);
    names.KeepRoom(16, 2);
    names.KeepRoom(25, 1);
    EXPECT_EQ(names.size(), 3u) << "the scene asked for three names of that room";
    ObjectMemory::BeginKeeping(403);
    names.KeepRoom(25, 1);
    names.KeepRoom(16, 1);
    EXPECT_EQ(names.size(), 3u) << "fewer asked than kept: none made";
    for (size_t i = 0; i < 3; ++i) EXPECT_GE(names.TakeAtLeast(16).capacity(), 25u);
    EXPECT_EQ(names.size(), 0u);
}
