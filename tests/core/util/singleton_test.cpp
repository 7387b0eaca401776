/*
 * Checks two singleton bases and a component that averages two rotations, all inside a live world.
 * Manager and Service stand for the two bases: both keep one instance and remove the others, but
 * they differ in what they log. The static Quitting flag is shared by every test here, so the
 * fixture lowers it on both sides of each one.
 */
#include "core/util/average_rotation.h"
#include "core/util/singleton.h"
#include "engine_fixture.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace {
class Manager : public SingletonOf<Manager> {
public:
    // Counted per instance, so a test can tell that the survivor was awakened once and that later
    // lookups did not repeat it.
    int awakes = 0;
protected:
    void OnAwake() override { ++awakes; }
};

class Service : public Vrelk::Singleton<Service> {};

class SingletonTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Left true by an earlier test, the flag would make Instance() return null here even with
        // a live Manager.
        Singleton::Quitting = false;
    }
    void TearDown() override {
        Singleton::Quitting = false;
        EngineTest::TearDown();
    }
};
}  // namespace

TEST_F(SingletonTest, FirstInCreationOrderWinsAndTheOthersAreDestroyed) {
    Manager* first = CreateGameObject("first")->AddComponent<Manager>();
    Manager* second = CreateGameObject("second")->AddComponent<Manager>();
    // The Ref turns false once its object is destroyed, which the raw pointer could not show.
    Ref<GameObject> secondObject(&second->gameObject());
    EXPECT_EQ(Manager::Instance(), first);
    EXPECT_FALSE(secondObject) << "the other instance's object is destroyed";
    EXPECT_EQ(Manager::Instance(), first);
    EXPECT_EQ(first->awakes, 1);
}

TEST_F(SingletonTest, NoneWhileQuittingAndAfterTheInstanceIsGone) {
    Manager* m = CreateGameObject("m")->AddComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), m);
    World::Get().Quit();
    EXPECT_TRUE(Singleton::Quitting);
    EXPECT_EQ(Manager::Instance(), nullptr);
    // Lowered by hand so that the next null can only come from the destroyed object, not from the
    // flag.
    Singleton::Quitting = false;
    Destroy(&m->gameObject());
    EXPECT_EQ(Manager::Instance(), nullptr);
}

TEST_F(SingletonTest, EnablingOneClearsTheQuittingFlag) {
    Manager* m = CreateGameObject("m")->AddComponent<Manager>();
    Singleton::Quitting = true;
    // Switched off first so that switching it on is a real change of state.
    m->SetEnabled(false);
    m->SetEnabled(true);
    EXPECT_FALSE(Singleton::Quitting);
}

TEST_F(SingletonTest, PersistentCopyInTheNextSceneIsDestroyedWithoutAwake) {
    // The builder runs on each load, so the second load makes another Manager while the first is
    // still kept.
    Scenes::RegisterBuilder("WithManager", [](Scene&) {
        GameObject* go = World::Get().NewObject("Manager Object", nullptr, nullptr);
        auto c = std::make_unique<Manager>();
        // Set before the component is attached, so the flag is already in place when it comes
        // alive.
        c->_persistent = true;
        go->AddComponent(std::move(c));
        return true;
    });
    Scenes::LoadSceneNow("WithManager");
    Manager* kept = Manager::Instance();
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->gameObject().IsKeptAcrossLoads());
    EXPECT_EQ(kept->awakes, 1);

    // Capturing starts after the first load, so the warning must come from the second.
    LogCapture log;
    Scenes::LoadSceneNow("WithManager");
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "[Singleton<Manager>] An instance of Manager already exists in the scene. The new instance on "
                             "Manager Object will be destroyed. Please ensure only one instance of this singleton exists in "
                             "the scene."));
    Frames(1);
    auto all = FindObjectsOfType<Manager>(true);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], kept);
    EXPECT_EQ(kept->awakes, 1);
}

TEST_F(SingletonTest, SceneServiceLogsWhenMissingAndDuplicatesDestroyThemselves) {
    LogCapture log;
    EXPECT_EQ(Service::Instance(), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "No instance of Service found in the scene!"));
    // Emptied so that the count below covers the quiet lookup alone.
    log.Clear();
    EXPECT_EQ(Service::TryInstance(), nullptr);
    EXPECT_EQ(log.Entries().size(), 0u) << "the quiet lookup says nothing";

    Service* a = CreateGameObject("a")->AddComponent<Service>();
    Service* b = CreateGameObject("b")->AddComponent<Service>();
    Ref<GameObject> bObject(&b->gameObject());
    EXPECT_EQ(Service::Instance(), a);
    EXPECT_FALSE(bObject);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

TEST_F(SingletonTest, AverageRotationTakesTheMidpointOfTheShorterArc) {
    struct Case {
        float a, b, expected;
    };
    // 10 and 350 lie 20 degrees apart across zero, so the answer is 0 and not the plain mean of
    // 180. For 180 and 0 both arcs are equally long, and 90 is the expected side.
    const Case cases[] = {{10.f, 350.f, 0.f}, {350.f, 10.f, 0.f}, {90.f, 0.f, 45.f}, {0.f, 90.f, 45.f}, {180.f, 0.f, 90.f}};
    for (const Case& c : cases) {
        World::Reset();
        GameObject* ta = CreateGameObject("a");
        GameObject* tb = CreateGameObject("b");
        ta->transform().SetRotation(c.a);
        tb->transform().SetRotation(c.b);
        auto* avg = CreateGameObject("avg")->AddComponent<Vrelk::AverageRotation>();
        avg->_targetA = &ta->transform();
        avg->_targetB = &tb->transform();
        Frames(1);
        // Compared as an angle difference, so a result just under 360 still counts as 0.
        EXPECT_NEAR(Mathf::DeltaAngle(avg->transform().rotation(), c.expected), 0.f, 1e-3f) << c.a << " " << c.b;
    }
    // A missing target leaves the rotation alone.
    auto* avg = CreateGameObject("lonely")->AddComponent<Vrelk::AverageRotation>();
    avg->transform().SetRotation(33.f);
    Frames(1);
    EXPECT_FLOAT_EQ(avg->transform().rotation(), 33.f);
}
