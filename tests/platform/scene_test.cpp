/*
 * Checks how scenes are loaded, replaced and unloaded, and that destroying objects in play does
 * not allocate. The fixture registers builders for two scenes, each leaving one named object, so
 * finding that object by name tells whether its scene is present. LoadSceneNow acts within the
 * call, while LoadScene and LoadSceneAsync need frames to run before their effect shows, which is
 * why tests look both before and after Frames.
 */
#include "alloc_count.h"
#include "engine_fixture.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace {
class Marker : public Component {
public:
    int created = 0;
protected:
    void OnCreate() override { ++created; }
};

class SceneTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The position in this list is the build index: First is 0 and Second is 1, the values
        // used by the loads by number.
        Scenes::SetBuildList({"First", "Second"});
        Scenes::RegisterBuilder("First", [](Scene&) {
            CreateGameObject("first-object")->AddComponent<Marker>();
            return true;
        });
        Scenes::RegisterBuilder("Second", [](Scene&) {
            CreateGameObject("second-object");
            return true;
        });
    }
};
}  // namespace

TEST_F(SceneTest, SingleLoadReplacesScenesButKeepsKeptObjects) {
    Scene* first = Scenes::LoadSceneNow("First");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->buildIndex(), 0);
    EXPECT_EQ(Scenes::GetActiveScene(), first);
    GameObject* keeper = CreateGameObject("keeper");
    // Marks the object to outlive the single load below, which removes first-object, created by
    // the scene's own builder.
    DontDestroyOnLoad(keeper);
    EXPECT_TRUE(keeper->IsKeptAcrossLoads());

    int loaded = 0;
    // Adds 1 only for Second, so a total of 1 means that its event fired exactly once.
    auto sub = Scenes::sceneLoaded().Subscribe([&](Scene* s, LoadSceneMode) { loaded += s->name() == "Second"; });
    ASSERT_TRUE(Scenes::LoadScene(1));
    EXPECT_NE(FindGameObject("first-object"), nullptr) << "a load takes effect at the end of the frame";
    Frames(1);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(FindGameObject("first-object"), nullptr);
    EXPECT_NE(FindGameObject("second-object"), nullptr);
    EXPECT_NE(FindGameObject("keeper"), nullptr);
    EXPECT_EQ(Scenes::GetActiveScene()->name(), "Second");
    EXPECT_EQ(Scenes::LoadedScenes().size(), 1u);
}

TEST_F(SceneTest, AsyncLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
    Scenes::LoadSceneNow("First");
    auto op = Scenes::LoadSceneAsync("Second", LoadSceneMode::Additive);
    ASSERT_TRUE(op);
    // Must be set before a frame runs, or the load could go on to activate the scene.
    op->allowSceneActivation = false;
    EXPECT_FLOAT_EQ(op->progress(), 0.f);
    // More frames than the load needs, to show that it stays at 0.9 and builds nothing while
    // activation is withheld.
    Frames(5);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(FindGameObject("second-object"), nullptr);
    op->allowSceneActivation = true;
    Frames(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.f);
    EXPECT_NE(FindGameObject("second-object"), nullptr);
    EXPECT_NE(FindGameObject("first-object"), nullptr) << "additive keeps the first scene";
    EXPECT_EQ(Scenes::GetActiveScene()->name(), "First") << "additive does not change the active scene";
    // The active scene is switched to Second first, so that First is no longer active when it is
    // unloaded.
    ASSERT_TRUE(Scenes::SetActiveScene(op->scene()));
    ASSERT_TRUE(Scenes::UnloadScene(Scenes::GetSceneByName("First")));
    Frames(1);
    EXPECT_EQ(FindGameObject("first-object"), nullptr);
    EXPECT_EQ(Scenes::LoadedScenes().size(), 1u);
}

TEST_F(SceneTest, UnknownSceneIsAnErrorNotACrash) {
    LogCapture cap;
    EXPECT_FALSE(Scenes::LoadScene("Nowhere"));
    // The build list has two entries, so 7 is out of range. Each of the three refused calls must
    // log one error.
    EXPECT_FALSE(Scenes::LoadScene(7));
    EXPECT_EQ(Scenes::LoadSceneAsync("Nowhere"), nullptr);
    EXPECT_EQ(cap.Count(LogLevel::Error), 3);
}

TEST_F(SceneTest, StartupHookRunsOnceBeforeTheFirstScene) {
    // Startup happens once per process, so it is reset here in case an earlier test has already
    // used it up.
    Scenes::ResetStartupForTests();
    int hooks = 0;
    // Starts as true so that a hook which never runs fails the last check instead of passing it by
    // default.
    bool sceneExistedAtHook = true;
    Scenes::AddStartupHook([&] {
        ++hooks;
        sceneExistedAtHook = FindGameObject("first-object") != nullptr;
    });
    Scenes::LoadSceneNow("First");
    Scenes::LoadSceneNow("Second");
    EXPECT_EQ(hooks, 1);
    EXPECT_FALSE(sceneExistedAtHook);
}

TEST_F(SceneTest, DestroyingInPlayAfterALoadAllocatesNothingInTheQueues) {
    Scenes::LoadSceneNow("First");
    // The second load unloads the first: the unload's teardown must not take the queues' room.
    Scenes::LoadSceneNow("Second");
    // Three rounds: the queues trade places with other lists at each frame's end.
    for (int round = 0; round < 3; ++round) {
        std::vector<GameObject*> objects;
        std::vector<Ref<GameObject>> holders;
        std::vector<Marker*> markers;
        for (int i = 0; i < 12; ++i) {
            objects.push_back(CreateGameObject("doomed"));
            GameObject* holder = CreateGameObject("holder");
            markers.push_back(holder->AddComponent<Marker>());
            holders.emplace_back(holder);
        }
        // Lets the creations settle before counting, so that their work is not charged to the
        // destroys.
        Frames(1);
        // The vectors are already filled, so the 24 Destroy calls below are the only work
        // measured: 12 whole objects and 12 single components.
        const long before = TestAllocations();
        for (GameObject* go : objects) Destroy(go);
        for (Marker* m : markers) Destroy(m);
        EXPECT_EQ(TestAllocations() - before, 0) << "round " << round;
        Frames(1);
        // The raw pointers in objects are not used again after this frame; the destroyed objects
        // are looked up by name instead. The holders are kept through Ref, which can be tested for
        // whether its object still exists.
        EXPECT_EQ(FindGameObject("doomed"), nullptr);
        for (const Ref<GameObject>& holder : holders) {
            ASSERT_TRUE(holder) << "a destroyed component leaves its object";
            EXPECT_EQ(holder->GetComponent<Marker>(), nullptr);
            // Clears the holders so that each round starts with the same objects in the world.
            Destroy(holder.Get());
        }
        Frames(1);
    }
}
