/*
 * Plays sounds through AudioManager and ImpactSound into a headless backend that records each
 * play, so clip, volume, pitch and position can be checked without a device. SetUp puts the object
 * pool and the manager on one object and runs a frame before a test starts. A sound player is
 * taken from the pool while its clip runs and goes back afterwards, so the tests weigh VoiceCount,
 * the busy ones, against IdleCount, the waiting ones. The voice limit tests depend on clip lengths
 * and on how far the loop has run.
 */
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
        ObjectPoolManager::ForgetPlan();  // each test plays as a new run: nothing made ahead
        auto backend = MakeHeadlessAudio();
        // The pointer is taken before ownership moves to AudioService; it is only borrowed and
        // must not be used after Shutdown.
        audio = backend.get();
        AudioService::Init(std::move(backend));
        GameObject* services = CreateGameObject("World Services");
        services->AddComponent<ObjectPoolManager>();
        manager = services->AddComponent<AudioManager>();
        manager->_soundPlayerPrefab.name = "world/sound_player";
        Frames(1);
    }
    void TearDown() override {
        // The world goes first, so its components are gone before the audio service they play
        // through.
        World::Reset();
        AudioService::Shutdown();
        // The time scale is global, and a test here ends with it at 0, which would freeze the next
        // one.
        Time::SetTimeScale(1.f);
        EngineTest::TearDown();
    }
};

TEST_F(WorldSoundTest, PlaysThroughAPooledPlayerWithASmallSpread) {
    manager->PlaySound("impact/body", {3.f, 1.f}, 0.5f, 0.f);
    ASSERT_EQ(audio->Plays().size(), 1u);
    const auto& p = audio->Plays()[0];
    EXPECT_EQ(p.clip, "impact/body");
    // Volume varies by a tenth either way: 0.5 may come out between 0.45 and 0.55. The pitch
    // varies likewise around 1.
    EXPECT_GE(p.volume, 0.45f - 1e-4f);
    EXPECT_LE(p.volume, 0.55f + 1e-4f);
    EXPECT_GE(p.pitch, 0.9f);
    EXPECT_LE(p.pitch, 1.1f);
    ASSERT_TRUE(p.position.has_value());
    EXPECT_NEAR(p.position->x, 3.f, 1e-5f);
    EXPECT_EQ(ObjectPoolManager::IdleCount("Sound Player"), 0u);
    // Well past the clip's end: 0.32 s at the lowest pitch of 0.9 takes about 0.36 s.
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
    // The highest random pitch times the time scale: 1.1 x 0.5 = 0.55.
    EXPECT_LE(audio->Plays().back().pitch, 0.55f + 1e-4f);
    Time::SetTimeScale(0.f);
    manager->PlaySound("impact/body", {}, 1.f, 0.f);
    // Multiplying by a scale of 0 would give pitch 0, so a pause has to leave the usual 0.9 to
    // 1.1.
    EXPECT_GE(audio->Plays().back().pitch, 0.9f);
}

TEST_F(WorldSoundTest, MasterVolumeIsStoredAndScalesSounds) {
    manager->SetMasterVolume(0.25f);
    // The fallback of 1 differs from the value set, so a volume that was not stored would show.
    EXPECT_FLOAT_EQ(Prefs::GetFloat("Master Volume", 1.f), 0.25f);
    manager->PlaySound("impact/body", {}, 1.f, 0.f);
    // 0.25 with the largest spread on top is 0.275.
    EXPECT_LE(audio->Plays().back().volume, 0.25f * 1.1f + 1e-4f);
}

TEST_F(WorldSoundTest, WithoutAManagerWorldSoundsAreDroppedSilently) {
    // This takes the object pool away along with the manager, as both sit on the same object.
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
    // Half volume at speed 8, silence at 1, and no more than full volume however fast the impact.
    EXPECT_FLOAT_EQ(sound->VolumeFor(8.f), 0.5f);
    EXPECT_FLOAT_EQ(sound->VolumeFor(1.f), 0.f);
    EXPECT_FLOAT_EQ(sound->VolumeFor(40.f), 1.f);
    GameObject* floor = CreateGameObject("Floor");
    auto* col = floor->AddComponent<BoxCollider2D>();
    // The collision is filled in by hand and passed straight to OnImpact, so no physics step is
    // involved.
    Collision2D hit;
    hit.collider = col;
    hit.relativeVelocity = {0.f, -8.f};
    sound->OnImpact(hit);
    sound->OnImpact(hit);
    EXPECT_EQ(audio->Plays().size(), 1u) << "the second impact falls in the cooldown";
    // Slower than the speed of 1 that gave zero volume above, so waiting does not make it heard.
    hit.relativeVelocity = {0.f, -0.5f};
    Loop::RunSeconds(0.3f, 0.02f);
    sound->OnImpact(hit);
    EXPECT_EQ(audio->Plays().size(), 1u) << "too slow to sound";
}

// Fills every voice: clips alternate between the two names given.
static void FillVoices(AudioManager* manager, const char* a, const char* b) {
    // Even turns play a, so a owns the oldest voice. The count reaches the limit exactly only when
    // no voice is in use beforehand.
    for (size_t i = 0; i < AudioManager::kMaxVoices; ++i) manager->PlaySound(i % 2 ? b : a, {}, 1.f, 0.f);
}

TEST_F(WorldSoundTest, PastTheVoiceLimitASoundTakesOverTheOldestVoiceOfItsClip) {
    // At pitch 0.9-1.1 the body thumps (0.32 s) end 0.39-0.46 s in, the heavy ones (0.55 s) after 0.6 s.
    ASSERT_NEAR(AudioService::Clip("impact/body")->length, 0.32f, 1e-4f);
    ASSERT_NEAR(AudioService::Clip("impact/heavy")->length, 0.55f, 1e-4f);
    FillVoices(manager, "impact/heavy", "impact/body");  // the oldest voice of all is a heavy one
    ASSERT_EQ(manager->VoiceCount(), AudioManager::kMaxVoices);
    // Short of 0.39 s, the earliest end of a body thump, so every voice is still busy when the
    // extra sound arrives.
    Loop::RunSeconds(0.3f, 0.02f);
    ASSERT_EQ(manager->VoiceCount(), AudioManager::kMaxVoices);
    const size_t plays = audio->Plays().size();
    manager->PlaySound("impact/body", {7.f, 2.f}, 1.f, 0.f);
    EXPECT_EQ(audio->Plays().size(), plays + 1) << "the new sound plays";
    EXPECT_EQ(manager->VoiceCount(), AudioManager::kMaxVoices) << "on a voice taken over, not a new one";
    ASSERT_TRUE(audio->Plays().back().position.has_value());
    EXPECT_NEAR(audio->Plays().back().position->x, 7.f, 1e-5f) << "from where it was played";
    // The other body thumps have ended; the player taken over goes on with the newer one (ends
    // 0.59-0.66 s in), every heavy one still plays.
    Loop::RunSeconds(0.22f, 0.02f);
    // Now 0.52 s in: after the last of the first body thumps at 0.46 s and before the first heavy
    // one ends. The heavy half and the voice taken over remain; with a limit of 16 that would be 9
    // busy and 7 idle.
    EXPECT_EQ(manager->VoiceCount(), AudioManager::kMaxVoices / 2 + 1);
    EXPECT_EQ(ObjectPoolManager::IdleCount("Sound Player"), AudioManager::kMaxVoices / 2 - 1);
    Loop::RunSeconds(0.5f, 0.02f);
    EXPECT_EQ(manager->VoiceCount(), 0u);
    // Exactly as many players as the limit: an extra one made for the new sound would be idle here
    // too.
    EXPECT_EQ(ObjectPoolManager::IdleCount("Sound Player"), AudioManager::kMaxVoices) << "no player made past the limit";
}

TEST_F(WorldSoundTest, PastTheVoiceLimitASoundOfAnotherClipIsDropped) {
    // With every voice on the body clip, a limb sound finds none of its own clip to take over.
    FillVoices(manager, "impact/body", "impact/body");
    const size_t plays = audio->Plays().size();
    LogCapture log;
    manager->PlaySound("impact/limb", {}, 1.f, 0.f);
    manager->PlaySound("impact/limb", {}, 1.f, 0.2f);  // delayed: dropped when it comes due
    // Covers the 0.2 s delay yet ends before the first body voice is free, so the delayed sound
    // also comes due at a full house.
    Loop::RunSeconds(0.3f, 0.02f);
    EXPECT_EQ(audio->Plays().size(), plays);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    Loop::RunSeconds(1.f, 0.02f);
    EXPECT_EQ(manager->VoiceCount(), 0u);
    EXPECT_EQ(ObjectPoolManager::IdleCount("Sound Player"), AudioManager::kMaxVoices);
    manager->PlaySound("impact/limb", {}, 1.f, 0.f);
    EXPECT_EQ(audio->Plays().size(), plays + 1) << "a free voice plays it again";
}

TEST_F(WorldSoundTest, ADisabledManagerForgetsItsVoices) {
    manager->PlaySound("impact/body", {}, 1.f, 0.f);
    ASSERT_EQ(manager->VoiceCount(), 1u);
    manager->SetEnabled(false);
    // The clip has had no time to end, so the count can only drop because of the disabling.
    EXPECT_EQ(manager->VoiceCount(), 0u);
}
