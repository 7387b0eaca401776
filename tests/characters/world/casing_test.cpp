/*
 * Throws shell casings and checks their landing sound, their sprite and their return to the pool.
 * SetUp installs a headless audio backend that records plays, then creates the object holding the
 * pool and the audio manager. A test spawns a Casing from the template or builds one by hand,
 * calls Play and steps the loop by kDt. The casing's own _disableDelay tells most of the longer
 * runs how far to go. Results are read from the particle system, the casing's flags, the recorded
 * plays and the pool's idle count.
 */
#include "characters/world/casing.h"

#include "characters/world/audio_manager.h"
#include "characters/world/object_pool_manager.h"
#include "engine_fixture.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/audio/audio.h"
#include "platform/particles.h"
#include "platform/physics/physics.h"
#include "platform/base/random.h"
#include "platform/render.h"
#include "platform/settings.h"

#include <string>

namespace {
constexpr float kDt = 0.02f;

class CasingTest : public EngineTest {
protected:
    // Points to the backend that AudioService takes over in SetUp, so use it only between Init and
    // the Shutdown in TearDown.
    HeadlessAudio* audio = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        // The template's start speed is a range, 2.5 to 4, so a fixed seed keeps the bounces the
        // same from run to run.
        Random::Seed(11);
        RegisterGameTypes();
        ObjectPoolManager::ForgetPlan();  // each test plays as a new run: nothing made ahead
        Prefs::UseMemory();
        auto backend = MakeHeadlessAudio();
        // Taken before the move below, which leaves the local pointer empty.
        audio = backend.get();
        AudioService::Init(std::move(backend));
        GameObject* services = CreateGameObject("World Services");
        services->AddComponent<ObjectPoolManager>();
        auto* manager = services->AddComponent<AudioManager>();
        manager->_soundPlayerPrefab.name = "world/sound_player";
        Frames(1, kDt);
    }
    void TearDown() override {
        // The world goes first, while the audio service its components may call still exists.
        World::Reset();
        AudioService::Shutdown();
        EngineTest::TearDown();
    }

    // The box is 1 high and centred at y = -0.5, so its top lies at y = 0, one unit below casings
    // spawned at y = 1. It stays inactive until layer, position and size are set, so the collider
    // goes live complete.
    static void Ground() {
        GameObject* go = CreateGameObject("Floor");
        go->SetActive(false);
        go->SetLayer(Assets::LayerFromName("Ground"));
        go->transform().SetPosition({0.f, -0.5f});
        go->AddComponent<BoxCollider2D>()->size = {40.f, 1.f};
        go->SetActive(true);
    }

    // Gives null when the template is missing, the spawn fails or the object has no Casing, so
    // callers assert on it first. Spawning unparented lets a test see Play move the casing under
    // its pool holder.
    static Casing* Spawn(Vec2 at) {
        const Template* tmpl = Assets::GetTemplate("effects/casing");
        if (!tmpl) return nullptr;
        GameObject* go = ObjectPoolManager::SpawnObject(*tmpl, at, 0.f, PoolType::Unparented);
        return go ? go->GetComponent<Casing>() : nullptr;
    }

    // Counts from the start of the test, since nothing clears the recorded plays: after a second
    // throw the total is 2, not 1.
    int LandingSounds() const {
        int n = 0;
        for (const auto& p : audio->Plays())
            if (p.clip == "casing/1") ++n;
        return n;
    }
};

TEST_F(CasingTest, TheTemplateCarriesASpriteAShellAndTheLandingClip) {
    // Opened before the spawn so that messages logged while the template is read and built are
    // counted too.
    LogCapture log;
    Casing* casing = Spawn({0.f, 1.f});
    EXPECT_EQ(log.Count(LogLevel::Warning), 0) << "every template field is known";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    ASSERT_NE(casing, nullptr);
    ASSERT_TRUE(casing->_spriteRenderer);
    ASSERT_TRUE(casing->_particleSystem);
    EXPECT_EQ(casing->_impactClip, "casing/1");
    EXPECT_FLOAT_EQ(casing->_volume, 1.f);
    EXPECT_EQ(casing->_spriteRenderer->sprite, "effects/casing");
    EXPECT_TRUE(casing->_spriteRenderer->enabled());
    const ParticleSystem& ps = *casing->_particleSystem;
    EXPECT_TRUE(ps.collision);
    EXPECT_GT(ps.gravityModifier, 0.f);
    EXPECT_TRUE(ps.collisionLayers.Contains(Assets::LayerFromName("Ground")));
    EXPECT_FALSE(ps.isPlaying()) << "nothing is thrown before Play";
    EXPECT_TRUE(ps.startSpeed.twoConstants) << "a [min, max] pair reads as a range";
    EXPECT_FLOAT_EQ(ps.startSpeed.min, 2.5f);
    EXPECT_FLOAT_EQ(ps.startSpeed.max, 4.f);
    ASSERT_EQ(ps.bursts.size(), 1u);
    EXPECT_EQ(ps.bursts[0].count, 1);
    EXPECT_EQ(ps.sortingLayerName, "Effects");
    casing->Play();
    Frames(3, kDt);
    EXPECT_EQ(ps.particleCount(), 1) << "one shell per throw";
    EXPECT_FLOAT_EQ(casing->_disableDelay, ps.startLifetime.UpperConstant());
}

// The shell touches the floor many times but may sound once. The casing's flag has to hold through
// the later touches and be cleared again when the pool hands the same instance out.
TEST_F(CasingTest, OneLandingSoundPerThrowThenBackToThePool) {
    Ground();
    Casing* casing = Spawn({0.f, 1.f});
    ASSERT_NE(casing, nullptr);
    int touches = 0;
    // Subscribed before Play so the first touch counts as well.
    Subscription sub = casing->_particleSystem->onParticleCollision.Subscribe([&](const ParticleCollision&) { ++touches; });

    casing->Play();
    EXPECT_FALSE(casing->_spriteRenderer->enabled()) << "the particle carries the shell now";
    ASSERT_NE(ObjectPoolManager::GetPoolParent(PoolType::Casing), nullptr);
    EXPECT_EQ(casing->transform().parent(), ObjectPoolManager::GetPoolParent(PoolType::Casing));
    EXPECT_NEAR(casing->transform().position().y, 1.f, 1e-5f) << "re-parented in place";

    // This run stops 0.2 s short of the delay and the later 0.4 s run ends 0.2 s past it, so the
    // return is caught between the two without relying on an exact step.
    Loop::RunSeconds(casing->_disableDelay - 0.2f, kDt);
    EXPECT_GT(touches, 1) << "the shell bounced and rolled";
    EXPECT_EQ(LandingSounds(), 1);
    EXPECT_TRUE(casing->_hasPlayedSound);
    EXPECT_TRUE(casing->gameObject().activeSelf());
    EXPECT_EQ(ObjectPoolManager::IdleCount("Casing"), 0u);
    // The particle lands near y = 0, yet the sound sits at y = 1: it takes the place of the
    // casing's transform, which does not follow the shell.
    ASSERT_TRUE(audio->Plays().back().position.has_value());
    EXPECT_NEAR(audio->Plays().back().position->y, 1.f, 1e-4f) << "at the casing's position";

    Loop::RunSeconds(0.4f, kDt);
    EXPECT_FALSE(casing->gameObject().activeSelf()) << "returned after its delay";
    EXPECT_EQ(ObjectPoolManager::IdleCount("Casing"), 1u);
    EXPECT_EQ(ParticleSystem::TotalLiveParticles(), 0);

    // Reused: the sprite shows again and the next throw sounds again.
    Casing* again = Spawn({1.f, 1.f});
    // It must be the same instance, because only a used casing has a hidden sprite and a set flag
    // to clear.
    ASSERT_EQ(again, casing);
    EXPECT_TRUE(again->_spriteRenderer->enabled());
    EXPECT_FALSE(again->_hasPlayedSound);
    again->Play();
    Loop::RunSeconds(1.5f, kDt);
    EXPECT_EQ(LandingSounds(), 2);
}

TEST_F(CasingTest, WithoutAManagerTheLandingIsSilent) {
    // Destruction completes with the frame, so one has to pass before the managers are gone.
    Destroy(FindGameObject("World Services"));
    Frames(1, kDt);
    Ground();
    GameObject* go = CreateGameObject("Loose Casing");
    // Inactive while it is put together, so the particle system does not wake before playOnAwake
    // is turned off.
    go->SetActive(false);
    go->transform().SetPosition({0.f, 1.f});
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->looping = false;
    ps->rateOverTime = 0.f;
    ps->bursts = {{0.f, 1}};
    ps->gravityModifier = 1.f;
    ps->collision = true;
    // With no start speed, gravity alone brings the shell from y = 1 to the floor, within the 0.8
    // s run and before its 1 s life ends.
    ps->startSpeed = MinMaxFloat::Constant(0.f);
    ps->startLifetime = MinMaxFloat::Constant(1.f);
    auto* casing = go->AddComponent<Casing>();
    casing->_impactClip = "casing/1";
    go->SetActive(true);
    LogCapture log;
    casing->Play();
    Loop::RunSeconds(0.8f, kDt);
    // The flag records the landing, not a successful play, so it is set even though no clip was
    // recorded.
    EXPECT_TRUE(casing->_hasPlayedSound) << "it landed";
    EXPECT_EQ(LandingSounds(), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_FALSE(casing->_spriteRenderer) << "no sprite on this object, and no crash";
}

struct DelayCase {
    const char* what;
    MinMaxFloat lifetime;
    float expected;
};

TEST_F(CasingTest, DisableDelayComesFromTheStartLifetime) {
    const DelayCase cases[] = {
        {"constant", MinMaxFloat::Constant(1.25f), 1.25f},
        {"two constants: the upper one", MinMaxFloat::Range(0.5f, 1.75f), 1.75f},
    };
    for (const DelayCase& c : cases) {
        GameObject* go = CreateGameObject("Casing Probe");
        go->SetActive(false);
        auto* ps = go->AddComponent<ParticleSystem>();
        // Set before activation because the delay is checked right after SetActive(true), with no
        // frame in between.
        ps->startLifetime = c.lifetime;
        go->AddComponent<SpriteRenderer>();
        auto* casing = go->AddComponent<Casing>();
        go->SetActive(true);
        EXPECT_FLOAT_EQ(casing->_disableDelay, c.expected) << c.what;
    }
}

// Without a floor there is no collision, which shows that the timer alone sends the casing back.
// The checks fall 0.1 s before and 0.1 s after the delay, five steps of kDt on each side.
TEST_F(CasingTest, ReturnsToThePoolAfterTheDelayEvenWithoutALanding) {
    Casing* casing = Spawn({0.f, 1.f});
    ASSERT_NE(casing, nullptr);
    casing->Play();
    Loop::RunSeconds(casing->_disableDelay - 0.1f, kDt);
    EXPECT_TRUE(casing->gameObject().activeSelf());
    EXPECT_FALSE(casing->_hasPlayedSound) << "no ground, no sound";
    Loop::RunSeconds(0.2f, kDt);
    EXPECT_FALSE(casing->gameObject().activeSelf());
    EXPECT_EQ(ObjectPoolManager::IdleCount("Casing"), 1u);
}
}  // namespace
