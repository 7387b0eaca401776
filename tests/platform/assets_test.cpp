/*
 * Loads scenes, templates and data assets from small JSON texts and checks the objects that come
 * out. The loader finds a registered type by its "type" name, builds it and lets its Inspect
 * method match JSON keys to members; references are resolved before OnCreate runs. Wrong input is
 * meant to cost only the value concerned and to leave a warning naming its place, while a broken
 * template fails as a whole. Files are written to a temporary asset root, and they must be there
 * before the asset is first asked for, because results are cached by name.
 */
#include "alloc_count.h"
#include "engine_fixture.h"
#include "platform/assets.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/scene.h"

#include <filesystem>
#include <fstream>

using nlohmann::json;

namespace {
// A nested value rather than a component: its own Inspect is called for the "tuning" object inside
// a Mover, and a missing key leaves the default alone.
struct Tuning {
    float min = 1.f;
    float max = 2.f;
    void Inspect(Fields& f) {
        f("min", min);
        f("max", max);
    }
};

enum class Mode { Walk = 0, Run = 1 };

// Holds one member for each kind of field the loader can read: plain values, an enum, a list, a
// nested struct, and references to a transform, a component and an object.
class Mover : public Component {
public:
    float speed = 3.f;
    int count = 7;
    bool flag = false;
    std::string label = "none";
    Vec2 offset;
    Color tint;
    Mode mode = Mode::Walk;
    std::vector<float> steps;
    Tuning tuning;
    Ref<Transform> target;
    Ref<Mover> partner;
    Ref<GameObject> thing;
    // The strings are the JSON keys. A key in the file that is not listed here is reported as an
    // unknown field.
    void Inspect(Fields& f) override {
        f("speed", speed);
        f("count", count);
        f("flag", flag);
        f("label", label);
        f("offset", offset);
        f("tint", tint);
        // The file stores the enumerator's name, so the numbers behind the enum can change without
        // touching it.
        f.Enum("mode", mode, {{"Walk", Mode::Walk}, {"Run", Mode::Run}});
        f("steps", steps);
        f("tuning", tuning);
        f("target", target);
        f("partner", partner);
        f("thing", thing);
    }
    // Left out of Inspect, so only OnCreate sets it; it shows what speed was at that moment, and
    // -1 means OnCreate has not run.
    float speedAtCreate = -1.f;
    Vec2 targetAtCreate;

protected:
    void OnCreate() override {
        speedAtCreate = speed;
        // A reference that was not given or not found is empty, so it is tested before use.
        if (target) targetAtCreate = target->position();
    }
};

// A data asset belongs to no game object; it is loaded from a file under data/ and handed out by
// name.
class Stats : public DataAsset {
public:
    float damage = 1.f;
    std::vector<int> table;
    void Inspect(Fields& f) override {
        f("damage", damage);
        f("table", table);
    }
};

// Names the assets it uses, as a gun names its tuning and its shells.
class Armory : public Component {
public:
    AssetRef<Stats> stats;
    TemplateRef shell;
    void Inspect(Fields& f) override {
        f("stats", stats);
        f("shell", shell);
    }
};

class AssetsTest : public EngineTest {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        EngineTest::SetUp();
        // The test's name in the path gives each test a folder of its own.
        dir = std::filesystem::temp_directory_path() / ("ragwalk-assets-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left, so a stale file can't answer for one that
        // a test expects to be missing.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "templates");
        std::filesystem::create_directories(dir / "data");
        std::filesystem::create_directories(dir / "scenes");
        Assets::SetRoot(dir);
        // Assets are cached by name alone, so entries loaded under the previous root must go once
        // the root has changed.
        Assets::ClearCaches();
        // The string is what "type" must say in the JSON. Registration comes before any load,
        // since an unregistered type is skipped with a warning.
        Assets::RegisterComponent<Mover>("Mover");
        Assets::RegisterAssetType<Stats>("Stats");
    }
    void TearDown() override {
        Assets::ClearCaches();
        // The root is shared by the process, so it goes back to the shipped assets before the
        // temporary folder is deleted.
        Assets::SetRoot(RAGWALK_ASSETS_DIR);
        std::filesystem::remove_all(dir);
        EngineTest::TearDown();
    }
    // The path is relative to the asset root, and its subfolder must be one that SetUp made. The
    // stream is a temporary that closes at once, so the file is complete on return.
    void Write(const std::string& rel, const std::string& text) {
        std::ofstream(dir / rel) << text;
    }
};
}  // namespace

TEST_F(AssetsTest, SceneFieldsAndReferencesAreSetBeforeCreation) {
    // A refers to objects 2 and 3, which come later in the list, so references can't be resolved
    // while the list is being read; the loader has to make the objects first. "thing" goes through
    // object 2 and then down the path to Child.
    Assets::AddScene("S", json::parse(R"({"objects": [
      {"id": 1, "name": "A", "position": [1, 2], "components": [
        {"type": "Mover", "speed": 9.5, "count": 3, "flag": true, "label": "hi", "offset": [4, 5],
         "tint": "#FF000080", "mode": "Run", "steps": [1, 2, 3], "tuning": {"min": 5},
         "target": {"ref": 2}, "partner": {"ref": 2}, "thing": {"ref": 2, "path": "Child"}}]},
      {"id": 2, "name": "B", "position": [10, 0], "components": [{"type": "Mover"}]},
      {"id": 3, "name": "Child", "parent": 2, "position": [0, 1]}
    ]})"));
    // Scenes asks an installed source for its content, so this has to come before LoadSceneNow.
    Assets::InstallSceneSource();
    Scene* scene = Scenes::LoadSceneNow("S");
    ASSERT_NE(scene, nullptr);
    Mover* a = FindGameObject("A")->GetComponent<Mover>();
    Mover* b = FindGameObject("B")->GetComponent<Mover>();
    ASSERT_TRUE(a && b);
    EXPECT_FLOAT_EQ(a->speed, 9.5f);
    EXPECT_FLOAT_EQ(a->speedAtCreate, 9.5f) << "fields are read before OnCreate";
    EXPECT_EQ(a->count, 3);
    EXPECT_TRUE(a->flag);
    EXPECT_EQ(a->label, "hi");
    EXPECT_EQ(a->offset, (Vec2{4.f, 5.f}));
    EXPECT_FLOAT_EQ(a->tint.r, 1.f);
    // The last two hex digits are the alpha: 0x80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(a->tint.a, 128.f / 255.f, 1e-6f);
    EXPECT_EQ(a->mode, Mode::Run);
    EXPECT_EQ(a->steps, (std::vector<float>{1, 2, 3}));
    EXPECT_FLOAT_EQ(a->tuning.min, 5.f);
    EXPECT_FLOAT_EQ(a->tuning.max, 2.f) << "a missing field keeps its default";
    EXPECT_EQ(a->target.Get(), &b->transform());
    // B was already in place when A's OnCreate ran, although B stands later in the file.
    EXPECT_EQ(a->targetAtCreate, (Vec2{10.f, 0.f}));
    EXPECT_EQ(a->partner.Get(), b);
    EXPECT_EQ(a->thing->name, "Child");
    EXPECT_FLOAT_EQ(b->speed, 3.f);
    // Positions in the file are relative to the parent: B at (10, 0) plus Child at (0, 1) gives
    // (10, 1).
    EXPECT_EQ(FindGameObject("Child")->transform().position(), (Vec2{10.f, 1.f}));
}

TEST_F(AssetsTest, UnknownFieldsTypesAndBadValuesAreLoggedAndSkipped) {
    LogCapture log;
    // Four mistakes in one scene: text where a number belongs, an unknown key, a reference to a
    // missing id and an unknown type. The scene still loads, and speed keeps its default of 3.
    Assets::AddScene("S", json::parse(R"({"objects": [
      {"id": 1, "name": "A", "components": [{"type": "Mover", "speed": "fast", "bogus": 1, "target": {"ref": 99}},
                                           {"type": "NoSuchThing"}]}]})"));
    Assets::InstallSceneSource();
    ASSERT_NE(Scenes::LoadSceneNow("S"), nullptr);
    Mover* a = FindGameObject("A")->GetComponent<Mover>();
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->speed, 3.f);
    EXPECT_FALSE(a->target);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "scenes/S.json: objects[0].components[0](Mover).speed: expected a number"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "unknown field 'bogus'"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "unknown component type 'NoSuchThing'"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "no object with id 99"));
}

TEST_F(AssetsTest, TemplateExtendsAndSceneOverrides) {
    Write("templates/base.json", R"({"objects": [
      {"id": 1, "name": "Base", "components": [{"type": "Mover", "speed": 1, "count": 1, "target": {"ref": 2}}]},
      {"id": 2, "name": "Hand", "parent": 1, "position": [1, 0], "components": [{"type": "Mover", "speed": 2}]}]})");
    // Objects are matched with the base by id. Id 1 is merged, taking speed 5 and keeping the
    // base's count of 1; id 3 is added; id 2, the Hand, is inherited untouched.
    Write("templates/derived.json", R"({"extends": "base", "objects": [
      {"id": 1, "name": "Derived", "components": [{"type": "Mover", "speed": 5}]},
      {"id": 3, "name": "Extra", "parent": 1}]})");
    const Template* t = Assets::GetTemplate("derived");
    ASSERT_NE(t, nullptr);
    GameObject* go = Assets::Instantiate(*t, {3.f, 0.f});
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->name, "Derived");
    Mover* m = go->GetComponent<Mover>();
    EXPECT_FLOAT_EQ(m->speed, 5.f);
    EXPECT_EQ(m->count, 1) << "values the derived template does not set come from the base";
    // The reference written in the base points at this instance's own Hand.
    EXPECT_EQ(m->target.Get(), go->transform().Find("Hand"));
    EXPECT_NE(go->transform().Find("Extra"), nullptr);
    // The instance stands at x = 3 and Hand sits 1 to its right, hence 4.
    EXPECT_EQ(go->transform().Find("Hand")->position(), (Vec2{4.f, 0.f}));

    // Ids in a scene and ids in a template are separate: the placed object is 1 here without
    // clashing with the template's own 1. The {"ref": 7} inside the override is looked up among
    // the scene's objects, which lets a template part point at something outside it.
    Assets::AddScene("S", json::parse(R"({"objects": [
      {"id": 7, "name": "Anchor"},
      {"id": 1, "template": "derived", "name": "Placed", "position": [0, 5],
       "overrides": [{"path": "Hand", "component": "Mover", "values": {"speed": 8, "thing": {"ref": 7}}}]}]})"));
    Assets::InstallSceneSource();
    Scenes::LoadSceneNow("S");
    GameObject* placed = FindGameObject("Placed");
    ASSERT_NE(placed, nullptr);
    Mover* hand = placed->transform().Find("Hand")->gameObject().GetComponent<Mover>();
    EXPECT_FLOAT_EQ(hand->speed, 8.f);
    EXPECT_EQ(hand->thing.Get(), FindGameObject("Anchor"));
    EXPECT_EQ(placed->transform().position(), (Vec2{0.f, 5.f}));
}

TEST_F(AssetsTest, ASceneCanSwitchATemplatesChildOffOrOn) {
    Write("templates/pair.json", R"({"objects": [
      {"id": 1, "name": "Pair"},
      {"id": 2, "name": "Left", "parent": 1, "components": [{"type": "Mover", "speed": 1}]},
      {"id": 3, "name": "Right", "parent": 1, "active": false}]})");
    // One override switches a child off and sets a value as well; the other only switches, and
    // then needs no "component". Both forms must load without a warning.
    Assets::AddScene("S", json::parse(R"({"objects": [
      {"id": 1, "template": "pair", "overrides": [
        {"path": "Left", "active": false, "component": "Mover", "values": {"speed": 4}},
        {"path": "Right", "active": true}]}]})"));
    Assets::InstallSceneSource();
    LogCapture log;
    ASSERT_NE(Scenes::LoadSceneNow("S"), nullptr);
    GameObject* pair = FindGameObject("Pair");
    ASSERT_NE(pair, nullptr);
    // Find must reach a child that is switched off, or this would dereference null.
    GameObject& left = pair->transform().Find("Left")->gameObject();
    EXPECT_FALSE(left.activeSelf());
    EXPECT_FLOAT_EQ(left.GetComponent<Mover>()->speed, 4.f) << "values still apply beside the switch";
    EXPECT_TRUE(pair->transform().Find("Right")->gameObject().activeSelf());
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

TEST_F(AssetsTest, BrokenTemplateFailsWithTheFileNamed) {
    Write("templates/broken.json", R"({"objects": [ {"id": 1,, } ]})");
    LogCapture log;
    EXPECT_EQ(Assets::GetTemplate("broken"), nullptr);
    // The second request is answered from the cache, so a template used many times does not fill
    // the log with the same error.
    EXPECT_EQ(Assets::GetTemplate("broken"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "broken"), 1) << "logged once, then remembered as broken";
    EXPECT_TRUE(log.Contains(LogLevel::Error, "line 1"));
    // A template that names itself as its base would otherwise be followed without end; it is
    // refused with an error and a null result.
    Write("templates/loop.json", R"({"extends": "loop", "objects": []})");
    EXPECT_EQ(Assets::GetTemplate("loop"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "extends itself"));
}

TEST_F(AssetsTest, DataAssetsLoadOnceByName) {
    Write("data/gun.json", R"({"type": "Stats", "damage": 12.5, "table": [1, 2]})");
    Stats* s = Assets::Get<Stats>("gun");
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->damage, 12.5f);
    EXPECT_EQ(s->table, (std::vector<int>{1, 2}));
    // The same pointer comes back, so everyone who names this asset shares one object, and a
    // change made to it is seen by all.
    EXPECT_EQ(Assets::Get<Stats>("gun"), s);
    AssetRef<Stats> ref{"gun"};
    EXPECT_EQ(ref.Get(), s);
    LogCapture log;
    // Unlike a bad field, a missing asset is an error, and the caller gets null.
    EXPECT_EQ(Assets::Get<Stats>("missing"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "missing"));
}

TEST_F(AssetsTest, AssetNamesReadFromAFileShareOneCopyAndRenamingOneLeavesTheOthers) {
    Assets::RegisterComponent<Armory>("Armory");
    // The names run to 37 characters and more, too long for the inline buffer of the usual
    // std::string, so a private copy would show up in the allocation count below.
    const Template* rack = Assets::AddTemplate("test/rack", json::parse(R"({"objects": [{"id": 1, "name": "Rack",
      "components": [{"type": "Armory", "stats": "weapons/a_long_machine_gun_stats_name",
                      "shell": "weapons/a_long_machine_gun_shell_template"}]}]})"));
    auto make = [&] { return Assets::Instantiate(*rack, {0.f, 0.f})->GetComponent<Armory>(); };
    Armory* first = make();
    Armory* second = make();
    EXPECT_EQ(first->stats.name, "weapons/a_long_machine_gun_stats_name");
    EXPECT_EQ(second->shell.name, std::string("weapons/a_long_machine_gun_shell_template"));
    // Compares addresses, not text: equal pointers prove that both references look at the same
    // characters.
    EXPECT_EQ(first->stats.name.data(), second->stats.name.data()) << "one copy of the name for both";
    EXPECT_EQ(first->shell.name.data(), second->shell.name.data());

    // Made and destroyed a few times more, so the memory of the object and its component is warm.
    for (int i = 0; i < 2; ++i) {
        // The frame after each Destroy lets the object really go before the next one is made.
        Destroy(&make()->gameObject());
        Frames(1);
    }
    // Taken only after the warm-up, so the difference covers just the third object and its names.
    const long before = TestAllocations();
    Armory* third = make();
    EXPECT_EQ(TestAllocations() - before, 0) << "a name seen before is not copied";
    EXPECT_EQ(third->stats.name, first->stats.name);

    // Assigning points this reference at another name and must not write into the shared text,
    // which first and third still use.
    second->stats.name = "other";
    EXPECT_EQ(second->stats.name, "other");
    EXPECT_EQ(first->stats.name, "weapons/a_long_machine_gun_stats_name") << "renaming one leaves the others";
    second->shell.name.clear();
    EXPECT_TRUE(second->shell.name.empty());
    // A reference with an empty name counts as unset.
    EXPECT_FALSE(second->shell);
    EXPECT_EQ(third->shell.name, "weapons/a_long_machine_gun_shell_template");
    const AssetRef<Stats> copy = third->stats;
    EXPECT_EQ(copy.name, third->stats.name);
    EXPECT_EQ(copy.name + "!", "weapons/a_long_machine_gun_stats_name!");
}

TEST_F(AssetsTest, AReferenceCanPickTheNthComponentOfAType) {
    // The index counts from 0 among components of the wanted type, so index 1 is the second Mover,
    // the one with speed 2. The third Mover refers to its own object this way.
    Assets::AddScene("S", json::parse(R"({"objects": [
      {"id": 1, "name": "A", "components": [{"type": "Mover", "speed": 1}, {"type": "Mover", "speed": 2},
                                           {"type": "Mover", "partner": {"ref": 1, "index": 1}}]}]})"));
    Assets::InstallSceneSource();
    ASSERT_NE(Scenes::LoadSceneNow("S"), nullptr);
    auto movers = FindGameObject("A")->GetComponents<Mover>();
    ASSERT_EQ(movers.size(), 3u);
    EXPECT_EQ(movers[2]->partner.Get(), movers[1]);
}

TEST_F(AssetsTest, WarningsNameThePlaceOfTheValueInItsFile) {
    Write("templates/inner.json", R"({"objects": [
      {"id": 1, "name": "Inner", "components": [{"type": "Mover", "count": "many"}]}]})");
    // Six mistakes, each at a different depth: a list element, two in a nested struct, a plain
    // field, an override's value, and one inside the template's own file.
    Assets::AddScene("S", json::parse(R"({"objects": [
      {"id": 1, "name": "A", "components": [{"type": "Mover"},
        {"type": "Mover", "steps": [1, "x", 3], "tuning": {"min": "low", "bogus": 1}, "flag": "yes"}]},
      {"id": 2, "template": "inner", "overrides": [{"component": "Mover", "values": {"speed": "quick"}}]}]})"));
    Assets::InstallSceneSource();
    LogCapture log;
    ASSERT_NE(Scenes::LoadSceneNow("S"), nullptr);
    // A place reads from the file inwards: object, component with its type, field, then list
    // index. A bad override is charged to the scene that holds it, a bad template value to the
    // template's file.
    const char* const expected[] = {
        "scenes/S.json: objects[0].components[1](Mover).steps[1]: expected a number",
        "scenes/S.json: objects[0].components[1](Mover).tuning.min: expected a number",
        "scenes/S.json: objects[0].components[1](Mover).tuning: unknown field 'bogus'",
        "scenes/S.json: objects[0].components[1](Mover).flag: expected a bool",
        "scenes/S.json: objects[1].overrides[0](Mover).speed: expected a number",
        "templates/inner.json: objects[0].components[0](Mover).count: expected an integer",
    };
    for (const char* line : expected) EXPECT_TRUE(log.Contains(LogLevel::Warning, line)) << line;
    // Exactly one warning for each mistake: none is repeated and none hides another.
    EXPECT_EQ(log.Count(LogLevel::Warning), 6);
    auto movers = FindGameObject("A")->GetComponents<Mover>();
    ASSERT_EQ(movers.size(), 2u);
    // The bad element becomes 0 and keeps its slot, so 3 stays at index 2 instead of moving up.
    EXPECT_EQ(movers[1]->steps, (std::vector<float>{1, 0, 3})) << "the good values of a list are kept";
}

TEST_F(AssetsTest, AMalformedOverrideIsLoggedAndSkipped) {
    Write("templates/pair.json", R"({"objects": [
      {"id": 1, "name": "Pair", "components": [{"type": "Mover", "speed": 1}]}]})");
    // The template sets speed 1 and the overrides would set 2, 3 and 4, so the final value tells
    // which of them applied. The last one has no "path" and therefore acts on the template's top
    // object.
    Assets::AddScene("S", json::parse(R"({"objects": [
      {"id": 1, "template": "pair", "overrides": ["not an object", {"path": 5, "component": "Mover", "values": {"speed": 2}},
        {"component": 7, "values": {"speed": 3}}, {"component": "Mover", "values": {"speed": 4}}]}]})"));
    Assets::InstallSceneSource();
    LogCapture log;
    ASSERT_NE(Scenes::LoadSceneNow("S"), nullptr);
    GameObject* pair = FindGameObject("Pair");
    ASSERT_NE(pair, nullptr);
    EXPECT_FLOAT_EQ(pair->GetComponent<Mover>()->speed, 4.f) << "only the well-formed override applies";
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "objects[0].overrides[0]: an override must be a JSON object"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "objects[0].overrides[1]: \"path\" must be a child path"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "objects[0].overrides[2]: \"component\" must be a type name"));
}

TEST_F(AssetsTest, SceneExistsFindsFilesAndAddedScenesAndAsksAgainWithoutTheHeap) {
    Write("scenes/OnDisk.json", R"({"objects": []})");
    // A directory whose name looks like a scene file. It counts as existing, because the check
    // asks only whether the path is there, not what it is.
    std::filesystem::create_directories(dir / "scenes" / "Folder.json");
    Assets::AddScene("InMemory", json::parse(R"({"objects": []})"));
    const struct {
        const char* name;
        bool exists;
    } cases[] = {
        {"OnDisk", true},      {"InMemory", true},    {"Missing", false}, {"ondisk", false},
        {"OnDisk.json", false}, {"", false},          {"Folder", true},   {"../scenes/OnDisk", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Assets::SceneExists(c.name), c.exists) << c.name;
        // Checks the table itself against the disk; the scene added in memory is the one
        // exception, as it has no file.
        EXPECT_EQ(std::filesystem::exists(dir / "scenes" / (std::string(c.name) + ".json")) ||
                      std::string(c.name) == "InMemory",
                  c.exists)
            << c.name << ": the same answer the file system gives";
    }
    // The first pass has asked for each name once, so this pass measures repeated questions,
    // including those whose answer is no.
    const long before = TestAllocations();
    for (const auto& c : cases) EXPECT_EQ(Assets::SceneExists(c.name), c.exists) << c.name;
    EXPECT_EQ(TestAllocations() - before, 0) << "a scene change in play checks its scene without the heap";
}

TEST_F(AssetsTest, SceneExistsTakesAnAbsoluteNameAsItsOwnPath) {
    Write("scenes/OnDisk.json", R"({"objects": []})");
    // Joining an absolute path onto a folder with std::filesystem drops the folder, so such a name
    // leads straight to its own file, again with ".json" added.
    const std::string absolute = (dir / "scenes" / "OnDisk").string();
    EXPECT_TRUE(Assets::SceneExists(absolute));
    EXPECT_FALSE(Assets::SceneExists((dir / "scenes" / "Gone").string()));
}
