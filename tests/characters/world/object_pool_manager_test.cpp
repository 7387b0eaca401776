#include "characters/world/object_pool_manager.h"
#include "alloc_count.h"
#include "engine_fixture.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/base/random.h"
#include "platform/log.h"
#include "platform/particles.h"
#include "platform/render.h"
#include "platform/scene.h"

#include <set>

using nlohmann::json;

namespace {
// Draws from the game's randomness as it is made, as some effects do.
class DrawsOnCreate final : public Component {
public:
    static inline int made = 0;

protected:
    void OnCreate() override {
        ++made;
        (void)Random::Value();
    }
};

// Draws from the game's randomness every step and notes what it drew.
class StepDrawer final : public Component {
public:
    static inline std::vector<float>* drawn = nullptr;

protected:
    void OnFixedStep() override {
        if (drawn) drawn->push_back(Random::Value());
    }
};

// Draws as it is made, and draws the same again when a pool hands it out made ahead.
class RedrawsOnCreate final : public Component, public DrawsAsMade {
public:
    float value = 0.f;
    void DrawAsMade() override { value = Random::Value(); }

protected:
    void OnCreate() override { DrawAsMade(); }
};

// Sparks thrown in a cone at random speeds: where they fly says when the system drew.
constexpr const char* kSparks = R"({"objects": [{"id": 1, "name": "Sparks", "components": [{"type": "ParticleSystem",
    "duration": 0.1, "looping": false, "rateOverTime": 0, "bursts": [[0, 6]], "angle": 40,
    "startSpeedRange": [1, 4], "startLifetime": 2}]}]})";
}  // namespace

class PoolTest : public EngineTest {
protected:
    const Template* spark = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
        ObjectPoolManager::ForgetPlan();
        spark = Assets::AddTemplate("test/spark", json::parse(R"({"objects": [{"id": 1, "name": "Spark"}]})"));
        CreateGameObject("Pool")->AddComponent<ObjectPoolManager>();
    }
};

TEST_F(PoolTest, ReturnedInstancesComeBackLastInFirstOutUnderTheirName) {
    GameObject* a = ObjectPoolManager::SpawnObject(*spark, {1.f, 2.f}, 0.f, PoolType::Effect);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "Spark");
    EXPECT_EQ(a->transform().parent(), ObjectPoolManager::GetPoolParent(PoolType::Effect));
    EXPECT_EQ(a->transform().position(), (Vec2{1.f, 2.f}));
    GameObject* b = ObjectPoolManager::SpawnObject(*spark, {0.f, 0.f}, 0.f, PoolType::Effect);
    EXPECT_NE(a, b);
    ObjectPoolManager::ReturnObjectToPool(a);
    ObjectPoolManager::ReturnObjectToPool(b);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(ObjectPoolManager::IdleCount("Spark"), 2u);
    EXPECT_EQ(ObjectPoolManager::SpawnObject(*spark, {5.f, 5.f}, 30.f, PoolType::Effect), b);
    EXPECT_TRUE(b->activeSelf());
    EXPECT_EQ(b->transform().position(), (Vec2{5.f, 5.f}));
    EXPECT_EQ(ObjectPoolManager::SpawnObject(*spark, {}, 0.f, PoolType::Effect), a);
    EXPECT_EQ(World::Get().ObjectCount(), 7u + 2u) << "the manager and its holders, plus two instances, reused";
}

TEST_F(PoolTest, SteadyInstanceCountUnderRepeatedSpawnsAndReturns) {
    for (int frame = 0; frame < 50; ++frame) {
        std::vector<GameObject*> live;
        for (int i = 0; i < 5; ++i) live.push_back(ObjectPoolManager::SpawnObject(*spark, {}, 0.f, PoolType::Effect));
        for (GameObject* g : live) ObjectPoolManager::ReturnObjectToPool(g);
        Frames(1);
    }
    EXPECT_EQ(ObjectPoolManager::IdleCount("Spark"), 5u);
    EXPECT_EQ(World::Get().ObjectCount(), 7u + 5u);
}

TEST_F(PoolTest, UnknownObjectsAreDestroyedWithAWarning) {
    LogCapture log;
    GameObject* stranger = CreateGameObject("Stranger");
    Ref<GameObject> ref(stranger);
    ObjectPoolManager::ReturnObjectToPool(stranger);
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "Trying to release an object that is not managed by the pool: Stranger. Destroying instead."));
    EXPECT_FALSE(ref);
    // An object that merely shares a pooled name is taken in.
    ObjectPoolManager::ReturnObjectToPool(ObjectPoolManager::SpawnObject(*spark, {}, 0.f, PoolType::Effect));
    GameObject* lookalike = CreateGameObject("Spark");
    ObjectPoolManager::ReturnObjectToPool(lookalike);
    EXPECT_EQ(ObjectPoolManager::IdleCount("Spark"), 2u);
}

TEST_F(PoolTest, DeadEntriesAndDoubleReturnsAreNeverHandedOut) {
    GameObject* a = ObjectPoolManager::SpawnObject(*spark, {}, 0.f, PoolType::Effect);
    GameObject* body = CreateGameObject("Body");
    a->transform().SetParent(&body->transform());
    ObjectPoolManager::ReturnObjectToPool(a);
    ObjectPoolManager::ReturnObjectToPool(a);
    EXPECT_EQ(ObjectPoolManager::IdleCount("Spark"), 1u) << "a second return does not stack it twice";
    Destroy(body);  // takes the idle instance with it
    Frames(1);
    GameObject* fresh = ObjectPoolManager::SpawnObject(*spark, {}, 0.f, PoolType::Effect);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->IsAlive());
    EXPECT_TRUE(fresh->activeSelf());
}

TEST_F(PoolTest, AReusedInstanceKeepsItsParentAndUnparentedSpawnsStayAtTheRoot) {
    GameObject* a = ObjectPoolManager::SpawnObject(*spark, {}, 0.f, PoolType::Unparented);
    EXPECT_EQ(a->transform().parent(), nullptr);
    GameObject* arm = CreateGameObject("Arm");
    a->transform().SetParent(&arm->transform());
    ObjectPoolManager::ReturnObjectToPool(a);
    GameObject* again = ObjectPoolManager::SpawnObject(*spark, {}, 0.f, PoolType::Effect);
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->transform().parent(), &arm->transform());
}

TEST_F(PoolTest, ANewPoolManagerForgetsTheOldScenesInstances) {
    GameObject* a = ObjectPoolManager::SpawnObject(*spark, {}, 0.f, PoolType::Effect);
    ObjectPoolManager::ReturnObjectToPool(a);
    Destroy(&FindObjectOfType<ObjectPoolManager>()->gameObject());
    Frames(1);
    EXPECT_FALSE(ObjectPoolManager::Knows("Spark"));
    CreateGameObject("Pool 2")->AddComponent<ObjectPoolManager>();
    EXPECT_EQ(ObjectPoolManager::IdleCount("Spark"), 0u);
}

TEST_F(PoolTest, ReturnToPoolSendsItsObjectBackAfterTheDelay) {
    const Template* timed = Assets::AddTemplate(
        "test/timed", json::parse(R"({"objects": [{"id": 1, "name": "Puff", "components": [{"type": "ReturnToPool", "_disableDelay": 0.5}]}]})"));
    GameObject* puff = ObjectPoolManager::SpawnObject(*timed, {}, 0.f, PoolType::Effect);
    Loop::RunSeconds(0.4f, 0.02f);
    EXPECT_TRUE(puff->activeSelf());
    Loop::RunSeconds(0.2f, 0.02f);
    EXPECT_FALSE(puff->activeSelf());
    EXPECT_EQ(ObjectPoolManager::IdleCount("Puff"), 1u);
}

TEST_F(PoolTest, PrewarmLeavesAtLeastThatManyIdleAndSpawnsThenMakeNone) {
    GameObject* out = ObjectPoolManager::SpawnObject(*spark, {}, 0.f, PoolType::Effect);
    ObjectPoolManager::Prewarm(*spark, 4, PoolType::Effect);
    EXPECT_EQ(ObjectPoolManager::IdleCount("Spark"), 4u);
    EXPECT_TRUE(out->activeSelf()) << "one already out stays out";
    const size_t objects = World::Get().ObjectCount();
    ObjectPoolManager::Prewarm(*spark, 2, PoolType::Effect);
    EXPECT_EQ(ObjectPoolManager::IdleCount("Spark"), 4u) << "never fewer than it had";
    std::vector<GameObject*> taken;
    for (int i = 0; i < 4; ++i) taken.push_back(ObjectPoolManager::SpawnObject(*spark, {1.f, 0.f}, 0.f, PoolType::Effect));
    EXPECT_EQ(World::Get().ObjectCount(), objects) << "four spawns, all from the idle ones";
    for (GameObject* g : taken) {
        ASSERT_TRUE(g);
        EXPECT_TRUE(g->activeSelf());
        EXPECT_NE(g, out);
        EXPECT_EQ(g->transform().parent(), ObjectPoolManager::GetPoolParent(PoolType::Effect));
    }
    EXPECT_EQ(ObjectPoolManager::IdleCount("Spark"), 0u);
}

TEST_F(PoolTest, PrewarmLeavesTheGamesRandomnessAsItWas) {
    Assets::RegisterComponent<DrawsOnCreate>("DrawsOnCreate");
    const Template* drawing = Assets::AddTemplate(
        "test/drawing", json::parse(R"({"objects": [{"id": 1, "name": "Drawing", "components": [{"type": "DrawsOnCreate"}]}]})"));
    Random::Seed(11);
    const float expected[3] = {Random::Value(), Random::Value(), Random::Value()};
    Random::Seed(11);
    DrawsOnCreate::made = 0;
    ObjectPoolManager::Prewarm(*drawing, 5, PoolType::Effect);
    ASSERT_EQ(DrawsOnCreate::made, 5) << "each instance drew as it was made";
    for (float e : expected) EXPECT_EQ(Random::Value(), e);
}

// A replayed level makes ahead, as it starts, the effects the last one made in play, so its own
// play makes none of them, those with particle systems too.
TEST_F(PoolTest, ANewSceneMakesAheadWhatAnEarlierOneNeeded) {
    const Template* puff = Assets::AddTemplate(
        "test/puff", json::parse(R"({"objects": [{"id": 1, "name": "Puff", "components": [{"type": "ParticleSystem"}]}]})"));
    std::vector<GameObject*> out;
    for (int i = 0; i < 3; ++i) out.push_back(ObjectPoolManager::SpawnObject(*spark, {}, 0.f, PoolType::Effect));
    ObjectPoolManager::ReturnObjectToPool(out[0]);
    (void)ObjectPoolManager::SpawnObject(*spark, {}, 0.f, PoolType::Effect);  // the idle one again
    (void)ObjectPoolManager::SpawnObject(*puff, {}, 0.f, PoolType::Effect);
    (void)ObjectPoolManager::SpawnObject(*spark, {}, 0.f, PoolType::Projectile);  // not an effect: never ahead
    Destroy(&FindObjectOfType<ObjectPoolManager>()->gameObject());
    Frames(1);
    CreateGameObject("Pool 2")->AddComponent<ObjectPoolManager>();
    EXPECT_EQ(ObjectPoolManager::PlannedCount("test/spark"), 3u) << "three made as effects; the projectile not counted";
    EXPECT_EQ(ObjectPoolManager::IdleCount("Spark"), 0u) << "nothing before the scene starts";
    Frames(1);
    EXPECT_GE(ObjectPoolManager::IdleCount("Puff"), 1u);
    const size_t idle = ObjectPoolManager::IdleCount("Spark");
    EXPECT_GE(idle, 3u);
    const size_t objects = World::Get().ObjectCount();
    for (size_t i = 0; i < idle; ++i) ASSERT_TRUE(ObjectPoolManager::SpawnObject(*spark, {}, 0.f, PoolType::Effect));
    EXPECT_EQ(World::Get().ObjectCount(), objects) << "play took only instances made ahead";
    // What the scene needed is remembered at most once per scene, not added up.
    Destroy(&FindObjectOfType<ObjectPoolManager>()->gameObject());
    Frames(1);
    CreateGameObject("Pool 3")->AddComponent<ObjectPoolManager>();
    EXPECT_EQ(ObjectPoolManager::PlannedCount("test/spark"), idle);
}

namespace {
// One play of a sparks effect between two steppers that draw randomness, from a seeded start:
// what the steppers drew and where the sparks flew.
std::vector<float> PlaySparks(const Template& sparks, GameObject** instance) {
    std::vector<float> out;
    StepDrawer::drawn = &out;
    Random::Seed(21);
    GameObject* before = CreateGameObject("Before");
    before->AddComponent<StepDrawer>();
    Loop::RunFrames(2, 0.02f);
    GameObject* fx = ObjectPoolManager::SpawnObject(sparks, {1.f, 2.f}, 30.f, PoolType::Effect);
    GameObject* after = CreateGameObject("After");
    after->AddComponent<StepDrawer>();
    Loop::RunFrames(5, 0.02f);
    *instance = fx;
    if (fx)
        for (const auto& p : fx->GetComponent<ParticleSystem>()->particles()) {
            out.push_back(p.position.x);
            out.push_back(p.position.y);
            out.push_back(p.velocity.x);
        }
    Destroy(before);
    Destroy(after);
    if (fx) ObjectPoolManager::ReturnObjectToPool(fx);
    Loop::RunFrames(1, 0.02f);
    StepDrawer::drawn = nullptr;
    return out;
}

void NextScene() {
    Destroy(&FindObjectOfType<ObjectPoolManager>()->gameObject());
    Loop::RunFrames(1, 0.02f);
    CreateGameObject("Next Pool")->AddComponent<ObjectPoolManager>();
    Loop::RunFrames(1, 0.02f);  // the scene starts: what the last one needed is made
}
}  // namespace

// Made ahead, a particle effect steps and draws where one made at its first use would: the
// randomness it and the others draw, and so the play, are the same.
TEST_F(PoolTest, AParticleEffectMadeAheadPlaysExactlyAsOneMadeAtFirstUse) {
    const Template* sparks = Assets::AddTemplate("test/sparks", json::parse(kSparks));
    GameObject* first = nullptr;
    const std::vector<float> fresh = PlaySparks(*sparks, &first);
    ASSERT_TRUE(first);
    ASSERT_GT(fresh.size(), 12u) << "the steppers drew and the sparks flew";

    NextScene();
    ASSERT_GE(ObjectPoolManager::IdleCount("Sparks"), 1u) << "made ahead as the scene started";
    const size_t objects = World::Get().ObjectCount();
    GameObject* ahead = nullptr;
    const std::vector<float> again = PlaySparks(*sparks, &ahead);
    EXPECT_EQ(World::Get().ObjectCount(), objects) << "the play took the instance made ahead";
    EXPECT_EQ(again, fresh);

    // Handed out a second time it keeps the place it took, as a reused instance always has.
    const uint64_t place = ahead->GetComponent<ParticleSystem>()->creationSequence();
    GameObject* reused = ObjectPoolManager::SpawnObject(*sparks, {}, 0.f, PoolType::Effect);
    EXPECT_EQ(reused, ahead);
    EXPECT_EQ(reused->GetComponent<ParticleSystem>()->creationSequence(), place);
}

TEST_F(PoolTest, AnEffectWhoseMakingDrawsRandomnessIsLeftToItsFirstUse) {
    Assets::RegisterComponent<DrawsOnCreate>("DrawsOnCreate");
    const Template* drawing = Assets::AddTemplate(
        "test/drawing_puff",
        json::parse(R"({"objects": [{"id": 1, "name": "Drawing Puff", "components": [{"type": "ParticleSystem"}, {"type": "DrawsOnCreate"}]}]})"));
    ObjectPoolManager::ReturnObjectToPool(ObjectPoolManager::SpawnObject(*drawing, {}, 0.f, PoolType::Effect));
    Random::Seed(7);
    const float expected[2] = {Random::Value(), Random::Value()};
    Random::Seed(7);
    LogCapture log;
    NextScene();
    EXPECT_EQ(ObjectPoolManager::IdleCount("Drawing Puff"), 0u);
    EXPECT_TRUE(ObjectPoolManager::MadeAtFirstUse("test/drawing_puff"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Pool: test/drawing_puff draws randomness as it is made; made at first use."));
    for (float e : expected) EXPECT_EQ(Random::Value(), e) << "the attempt left the randomness as it was";
    DrawsOnCreate::made = 0;
    ASSERT_TRUE(ObjectPoolManager::SpawnObject(*drawing, {}, 0.f, PoolType::Effect));
    EXPECT_EQ(DrawsOnCreate::made, 1) << "made at its use, drawing then";
    // Later scenes do not try again.
    NextScene();
    EXPECT_EQ(ObjectPoolManager::IdleCount("Drawing Puff"), 0u);
}

TEST_F(PoolTest, PhysicsEffectsAreNotMadeAheadAndSoundPlayersAre) {
    const Template* rock = Assets::AddTemplate(
        "test/rock", json::parse(R"({"objects": [{"id": 1, "name": "Rock", "components": [{"type": "Rigidbody2D"}, {"type": "CircleCollider2D"}]}]})"));
    const Template* voice = Assets::AddTemplate(
        "test/voice", json::parse(R"({"objects": [{"id": 1, "name": "Voice", "components": [{"type": "AudioSource", "playOnAwake": false}]}]})"));
    ObjectPoolManager::ReturnObjectToPool(ObjectPoolManager::SpawnObject(*rock, {}, 0.f, PoolType::Unparented));
    GameObject* v1 = ObjectPoolManager::SpawnObject(*voice, {}, 0.f, PoolType::SoundPlayer);
    GameObject* v2 = ObjectPoolManager::SpawnObject(*voice, {}, 0.f, PoolType::SoundPlayer);
    ASSERT_TRUE(v1 && v2);
    NextScene();
    EXPECT_EQ(ObjectPoolManager::IdleCount("Rock"), 0u) << "a body keeps its place in the physics world";
    EXPECT_GE(ObjectPoolManager::IdleCount("Voice"), 2u);
    GameObject* made = ObjectPoolManager::SpawnObject(*voice, {}, 0.f, PoolType::SoundPlayer);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->transform().parent(), ObjectPoolManager::GetPoolParent(PoolType::SoundPlayer));
}

// A hand's shell stands for a new one on every spawn, and templates whose objects share a name
// never trade instances.
TEST_F(PoolTest, ShellsSpawnAsNewUnderTheirTemplatesName) {
    const Template* brass = Assets::AddTemplate(
        "test/shell_brass",
        json::parse(R"({"objects": [{"id": 1, "name": "Shell", "components": [{"type": "SpriteRenderer", "sprite": "brass"}]}]})"));
    const Template* red = Assets::AddTemplate(
        "test/shell_red",
        json::parse(R"({"objects": [{"id": 1, "name": "Shell", "components": [{"type": "SpriteRenderer", "sprite": "red"}]}]})"));
    GameObject* hand = CreateGameObject("Hand");
    GameObject* a = ObjectPoolManager::SpawnAsNew(*brass, &hand->transform());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->transform().parent(), &hand->transform());
    a->transform().SetParent(ObjectPoolManager::GetPoolParent(PoolType::Casing), false);
    ObjectPoolManager::ReturnObjectToPool(a);
    GameObject* b = ObjectPoolManager::SpawnAsNew(*red, &hand->transform());
    ASSERT_TRUE(b);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->GetComponent<SpriteRenderer>()->sprite, "red");
    const uint64_t newest = CreateGameObject("Newest")->creationSequence();
    const size_t objects = World::Get().ObjectCount();
    GameObject* again = ObjectPoolManager::SpawnAsNew(*brass, &hand->transform());
    EXPECT_EQ(again, a);
    EXPECT_EQ(World::Get().ObjectCount(), objects);
    EXPECT_TRUE(again->activeSelf());
    EXPECT_EQ(again->transform().parent(), &hand->transform());
    EXPECT_EQ(again->GetComponent<SpriteRenderer>()->sprite, "brass");
    EXPECT_GT(again->creationSequence(), newest);
    EXPECT_GT(again->GetComponent<SpriteRenderer>()->creationSequence(), newest) << "drawn among equals as a new one";
    // The next scene has one of each ready.
    ObjectPoolManager::ReturnObjectToPool(again);
    NextScene();
    EXPECT_GE(ObjectPoolManager::IdleCount("test/shell_brass"), 1u);
    EXPECT_GE(ObjectPoolManager::IdleCount("test/shell_red"), 1u);
}

TEST_F(PoolTest, AnEffectThatDrawsAgainAsMadeIsMadeAheadAndHoldsWhatANewOneWould) {
    Assets::RegisterComponent<RedrawsOnCreate>("RedrawsOnCreate");
    const Template* redraw = Assets::AddTemplate(
        "test/redraw",
        json::parse(R"({"objects": [{"id": 1, "name": "Redraw", "components": [{"type": "ParticleSystem"}, {"type": "RedrawsOnCreate"}]}]})"));
    ObjectPoolManager::ReturnObjectToPool(ObjectPoolManager::SpawnObject(*redraw, {}, 0.f, PoolType::Effect));
    NextScene();
    EXPECT_FALSE(ObjectPoolManager::MadeAtFirstUse("test/redraw"));
    ASSERT_GE(ObjectPoolManager::IdleCount("Redraw"), 1u);
    Random::Seed(3);
    const float expected = Random::Value();
    const float next = Random::Value();
    Random::Seed(3);
    const size_t objects = World::Get().ObjectCount();
    GameObject* go = ObjectPoolManager::SpawnObject(*redraw, {}, 0.f, PoolType::Effect);
    ASSERT_TRUE(go);
    EXPECT_EQ(World::Get().ObjectCount(), objects);
    EXPECT_EQ(go->GetComponent<RedrawsOnCreate>()->value, expected) << "drew at its spawn, as a new one would";
    EXPECT_EQ(Random::Value(), next) << "and only that";
}

// A hand-held object whose making draws what it cannot draw again is made new every time: a
// reused one would hold values drawn at another point of the game's randomness.
TEST_F(PoolTest, AnAsNewTemplateWhoseMakingDrawsIsNeverReused) {
    Assets::RegisterComponent<DrawsOnCreate>("DrawsOnCreate");
    const Template* drawing = Assets::AddTemplate(
        "test/drawing_shell", json::parse(R"({"objects": [{"id": 1, "name": "Shell", "components": [{"type": "DrawsOnCreate"}]}]})"));
    GameObject* hand = CreateGameObject("Hand");
    DrawsOnCreate::made = 0;
    GameObject* first = ObjectPoolManager::SpawnAsNew(*drawing, &hand->transform());
    ASSERT_TRUE(first);
    Ref<GameObject> kept(first);
    ObjectPoolManager::ReturnObjectToPool(first);
    EXPECT_FALSE(kept) << "destroyed, not kept idle";
    GameObject* second = ObjectPoolManager::SpawnAsNew(*drawing, &hand->transform());
    ASSERT_TRUE(second);
    EXPECT_EQ(DrawsOnCreate::made, 2) << "each spawn made one, drawing as it was made";
    EXPECT_EQ(ObjectPoolManager::IdleCount("test/drawing_shell"), 0u);
}

// An instance taken back off an object about to be destroyed outlives it, idle under its holder in
// its pose as made. Play goes on as if it had died there: idle ones go out first, and it goes out
// only where a new one would be made, taking that one's creation place and counting as made.
TEST_F(PoolTest, AnInstanceTakenBackOffADoomedObjectStandsForTheNextNewOne) {
    GameObject* corpse = CreateGameObject("Corpse");
    corpse->transform().SetPosition({3.f, 1.f});
    corpse->transform().SetLocalScale({-1.f, 2.f});  // mirrored and stretched, as a fallen rig may be
    GameObject* a = ObjectPoolManager::SpawnObject(*spark, {3.f, 1.f}, 20.f, PoolType::Effect);
    GameObject* b = ObjectPoolManager::SpawnObject(*spark, {3.5f, 1.f}, 0.f, PoolType::Effect);
    GameObject* c = ObjectPoolManager::SpawnObject(*spark, {}, 0.f, PoolType::Effect);
    ASSERT_TRUE(a && b && c);
    a->transform().SetParent(&corpse->transform(), true);
    b->transform().SetParent(&corpse->transform(), true);
    ObjectPoolManager::ReturnObjectToPool(c);
    ASSERT_TRUE(ObjectPoolManager::TakeBack(a));
    ASSERT_TRUE(ObjectPoolManager::TakeBack(b));
    EXPECT_TRUE(ObjectPoolManager::TakeBack(b)) << "a second take-back changes nothing";
    EXPECT_EQ(ObjectPoolManager::IdleCount("Spark"), 3u);
    for (GameObject* g : {a, b}) {
        EXPECT_FALSE(g->activeSelf());
        EXPECT_EQ(g->transform().parent(), ObjectPoolManager::GetPoolParent(PoolType::Effect));
        EXPECT_EQ(g->transform().localScale(), (Vec2{1.f, 1.f})) << "back in its pose as made";
    }
    Ref<GameObject> ra(a), rb(b);
    Destroy(corpse);
    Frames(1);
    ASSERT_TRUE(ra && rb) << "they outlived the object they hung on";

    const uint64_t newest = CreateGameObject("Newest")->creationSequence();
    const size_t objects = World::Get().ObjectCount();
    EXPECT_EQ(ObjectPoolManager::SpawnObject(*spark, {}, 0.f, PoolType::Effect), c) << "the idle one goes out first";
    EXPECT_LT(c->creationSequence(), newest) << "where it always was";
    std::set<GameObject*> standIns;
    for (int i = 0; i < 2; ++i) {
        GameObject* g = ObjectPoolManager::SpawnObject(*spark, {1.f, 1.f}, 0.f, PoolType::Effect);
        ASSERT_TRUE(g);
        standIns.insert(g);
        EXPECT_TRUE(g->activeSelf());
        EXPECT_GT(g->creationSequence(), newest) << "in a new one's creation place";
        EXPECT_EQ(g->transform().position(), (Vec2{1.f, 1.f}));
        EXPECT_EQ(g->transform().lossyScale(), (Vec2{1.f, 1.f}));
    }
    EXPECT_EQ(standIns, (std::set<GameObject*>{a, b}));
    EXPECT_EQ(World::Get().ObjectCount(), objects) << "no instance made while taken-back ones wait";
    ASSERT_TRUE(ObjectPoolManager::SpawnObject(*spark, {}, 0.f, PoolType::Effect));
    EXPECT_EQ(World::Get().ObjectCount(), objects + 1) << "then new ones";
    // Three made, two taken back and handed out as new ones, one made after: six, as if the two
    // had died with the corpse and been made again.
    NextScene();
    EXPECT_EQ(ObjectPoolManager::PlannedCount("test/spark"), 6u);
}

TEST_F(PoolTest, OnlyThePoolsInstancesWhoseMakingDrawsNothingAreTakenBack) {
    Assets::RegisterComponent<DrawsOnCreate>("DrawsOnCreate");
    const Template* drawing = Assets::AddTemplate(
        "test/drawing_spark", json::parse(R"({"objects": [{"id": 1, "name": "Drawing", "components": [{"type": "DrawsOnCreate"}]}]})"));
    GameObject* holder = CreateGameObject("Holder");
    GameObject* stranger = CreateGameObject("Stranger");
    GameObject* drawn = ObjectPoolManager::SpawnObject(*drawing, {}, 0.f, PoolType::Effect);
    ASSERT_TRUE(drawn);
    for (GameObject* g : {stranger, drawn}) g->transform().SetParent(&holder->transform());
    EXPECT_FALSE(ObjectPoolManager::TakeBack(stranger));
    EXPECT_FALSE(ObjectPoolManager::TakeBack(drawn)) << "kept, it would miss what a new one draws";
    EXPECT_FALSE(ObjectPoolManager::TakeBack(nullptr));
    for (GameObject* g : {stranger, drawn}) {
        EXPECT_EQ(g->transform().parent(), &holder->transform()) << g->name;
        EXPECT_TRUE(g->activeSelf());
    }
    EXPECT_EQ(ObjectPoolManager::IdleCount("Drawing"), 0u);
}

namespace {
// A part of an effect with nothing of its own on the heap.
class Ember final : public Component {};

// One object of `parts` embers: a component list of a room no other test keeps.
const Template* Flare(const char* name, int parts) {
    json embers = json::array();
    for (int i = 0; i < parts; ++i) embers.push_back({{"type", "Ember"}});
    json objects = json::array();
    objects.push_back({{"id", 1}, {"name", "Flare"}, {"components", embers}});
    return Assets::AddTemplate(name, json{{"objects", objects}});
}
}  // namespace

TEST_F(PoolTest, InstancesPlayMakesBeyondThoseMadeAheadFindTheirStorageKept) {
    Assets::RegisterComponent<Ember>("Ember");
    const Template* flare = Flare("test/flare", 37);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(ObjectPoolManager::SpawnObject(*flare, {}, 0.f, PoolType::Effect));
    NextScene();
    ASSERT_EQ(ObjectPoolManager::IdleCount("Flare"), 4u);
    // The world's own lists are warmed by an object of another room, made and destroyed.
    DestroyImmediate(Assets::Instantiate(*Flare("test/flare_warm", 90), {0.f, 0.f}));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(ObjectPoolManager::SpawnObject(*flare, {}, 0.f, PoolType::Effect));
    const long before = TestAllocations();
    GameObject* fifth = ObjectPoolManager::SpawnObject(*flare, {}, 0.f, PoolType::Effect);
    const long made = TestAllocations() - before;
    ASSERT_TRUE(fifth);
    EXPECT_EQ(fifth->GetComponents<Ember>().size(), 37u);
    EXPECT_EQ(made, 0) << "the scene kept a list for one more than the last scene made";
}

TEST_F(PoolTest, AnEffectNamedAheadFindsItsStorageKeptBeforeAnySceneMadeOne) {
    Assets::RegisterComponent<Ember>("Ember");
    const Template* named = Flare("test/flare_named", 41);
    const Template* unnamed = Flare("test/flare_unnamed", 43);
    ObjectPoolManager::Expect(*named);
    ObjectPoolManager::Expect(*named);  // a second gun of the kind names it again
    NextScene();
    EXPECT_EQ(ObjectPoolManager::IdleCount("Flare"), 0u) << "nothing is made ahead for it";
    EXPECT_EQ(ObjectPoolManager::PlannedCount("test/flare_named"), 0u);
    EXPECT_FALSE(ObjectPoolManager::Knows("Flare")) << "naming it ahead opens no pool";
    // The world's own lists are warmed by an object of another room, made and destroyed.
    DestroyImmediate(Assets::Instantiate(*Flare("test/flare_warm", 90), {0.f, 0.f}));
    struct Case {
        const Template* tmpl;
        bool kept;
    } cases[] = {{named, true}, {unnamed, false}};
    for (const Case& c : cases) {
        // A few alive first warm the reader and the world's lists for the shape; they hold their
        // lists, so the next one needs a list of its own.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(Assets::Instantiate(*c.tmpl, {0.f, 0.f}));
        DestroyImmediate(Assets::Instantiate(*Flare("test/flare_warm", 90), {0.f, 0.f}));
        const long before = TestAllocations();
        GameObject* made = Assets::Instantiate(*c.tmpl, {0.f, 0.f});
        const long allocations = TestAllocations() - before;
        ASSERT_TRUE(made);
        EXPECT_EQ(made->components().size(), c.tmpl == named ? 41u : 43u);
        if (c.kept) EXPECT_EQ(allocations, 0) << c.tmpl->name << ": its component list was kept at the scene's start";
        else EXPECT_GT(allocations, 0) << c.tmpl->name << ": nothing kept room for it";
    }
}

TEST_F(PoolTest, APoolFirstOpenedInALaterSceneTakesAKeptEntry) {
    // A shell with a long asset name, spawned as new for the first time two scenes in.
    const Template* shell = Assets::AddTemplate("test/a_shell_whose_asset_name_is_long_enough_for_the_heap",
                                                json::parse(R"({"objects": [{"id": 1, "name": "Shell"}]})"));
    (void)ObjectPoolManager::SpawnObject(*spark, {}, 0.f, PoolType::Effect);
    NextScene();
    Transform* hand = &CreateGameObject("Hand")->transform();
    // A first shell of another name warms the instance's own storage.
    const Template* warm = Assets::AddTemplate("test/another_shell_whose_asset_name_is_long_for_the_heap",
                                               json::parse(R"({"objects": [{"id": 1, "name": "Shell"}]})"));
    ASSERT_TRUE(ObjectPoolManager::SpawnAsNew(*warm, hand));
    // An object of as long a name, gone, leaves its block and its name's room for the next one.
    DestroyImmediate(CreateGameObject(shell->name));
    const long before = TestAllocations();
    GameObject* held = ObjectPoolManager::SpawnAsNew(*shell, hand);
    const long made = TestAllocations() - before;
    ASSERT_TRUE(held);
    EXPECT_EQ(held->name, shell->name);
    EXPECT_TRUE(ObjectPoolManager::Knows(shell->name));
    EXPECT_EQ(made, 0) << "its pool and its count took entries kept as the scene started";
    ObjectPoolManager::ReturnObjectToPool(held);
    EXPECT_EQ(ObjectPoolManager::IdleCount(shell->name), 1u);
    EXPECT_EQ(ObjectPoolManager::SpawnAsNew(*shell, hand), held);
}
