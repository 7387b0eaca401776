#include "characters/world/audio_manager.h"
#include "characters/world/impact_sound.h"
#include "characters/world/object_pool_manager.h"
#include "engine_fixture.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/audio/audio.h"
#include "platform/settings.h"
#include "platform/time.h"

class WorldSoundTest : public EngineTest {
protected:
    AudioManager* manager = nullptr;
    HeadlessAudio* audio = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
        Prefs::UseMemory();
        auto backend = MakeHeadlessAudio();
        audio = backend.get();
        AudioService::Init(std::move(backend));
        GameObject* services = CreateGameObject("World Services");
        services->AddComponent<ObjectPoolManager>();
        manager = services->AddComponent<AudioManager>();
        manager->_soundPlayerPrefab.name = "world/sound_player";
        Frames(1);
    }
    void TearDown() override {
        World::Reset();
        AudioService::Shutdown();
        Time::SetTimeScale(1.f);
        EngineTest::TearDown();
    }
};

TEST_F(WorldSoundTest, PlaysThroughAPooledPlayerWithASmallSpread) {
    manager->PlaySound("impact/body", {3.f, 1.f}, 0.5f, 0.f);
    ASSERT_EQ(audio->Plays().size(), 1u);
    const auto& p = audio->Plays()[0];
    EXPECT_EQ(p.clip, "impact/body");
    EXPECT_GE(p.volume, 0.45f - 1e-4f);
    EXPECT_LE(p.volume, 0.55f + 1e-4f);
    EXPECT_GE(p.pitch, 0.9f);
    EXPECT_LE(p.pitch, 1.1f);
    ASSERT_TRUE(p.position.has_value());
    EXPECT_NEAR(p.position->x, 3.f, 1e-5f);
    EXPECT_EQ(ObjectPoolManager::IdleCount("Sound Player"), 0u);
    Loop::RunSeconds(2.f, 0.02f);
    EXPECT_EQ(ObjectPoolManager::IdleCount("Sound Player"), 1u) << "the player goes back once the clip ended";
    manager->PlaySound("impact/body", {0.f, 0.f}, 1.f, 0.f);
    EXPECT_EQ(ObjectPoolManager::IdleCount("Sound Player"), 0u) << "and is reused";
    manager->PlaySound("", {0.f, 0.f}, 1.f, 0.f);
    EXPECT_EQ(audio->Plays().size(), 2u) << "no clip, no sound";
}

TEST_F(WorldSoundTest, SlowMotionLowersThePitchAndAPauseDoesNot) {
    Time::SetTimeScale(0.5f);
    manager->PlaySound("impact/body", {}, 1.f, 0.f);
    EXPECT_LE(audio->Plays().back().pitch, 0.55f + 1e-4f);
    Time::SetTimeScale(0.f);
    manager->PlaySound("impact/body", {}, 1.f, 0.f);
    EXPECT_GE(audio->Plays().back().pitch, 0.9f);
}

TEST_F(WorldSoundTest, MasterVolumeIsStoredAndScalesSounds) {
    manager->SetMasterVolume(0.25f);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("Master Volume", 1.f), 0.25f);
    manager->PlaySound("impact/body", {}, 1.f, 0.f);
    EXPECT_LE(audio->Plays().back().volume, 0.25f * 1.1f + 1e-4f);
}

TEST_F(WorldSoundTest, WithoutAManagerWorldSoundsAreDroppedSilently) {
    Destroy(&manager->gameObject());
    Frames(1);
    LogCapture log;
    AudioManager::Play("impact/body", {}, 1.f);
    EXPECT_TRUE(audio->Plays().empty());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WorldSoundTest, ImpactVolumeFollowsSpeedWithACooldown) {
    GameObject* crate = CreateGameObject("Crate");
    auto* sound = crate->AddComponent<ImpactSound>();
    sound->_impactClips = {"impact/body"};
    EXPECT_FLOAT_EQ(sound->VolumeFor(8.f), 0.5f);
    EXPECT_FLOAT_EQ(sound->VolumeFor(1.f), 0.f);
    EXPECT_FLOAT_EQ(sound->VolumeFor(40.f), 1.f);
    GameObject* floor = CreateGameObject("Floor");
    auto* col = floor->AddComponent<BoxCollider2D>();
    Collision2D hit;
    hit.collider = col;
    hit.relativeVelocity = {0.f, -8.f};
    sound->OnImpact(hit);
    sound->OnImpact(hit);
    EXPECT_EQ(audio->Plays().size(), 1u) << "the second impact falls in the cooldown";
    hit.relativeVelocity = {0.f, -0.5f};
    Loop::RunSeconds(0.3f, 0.02f);
    sound->OnImpact(hit);
    EXPECT_EQ(audio->Plays().size(), 1u) << "too slow to sound";
}
