// The audio service, the headless backend and AudioSource, run through the frame loop.
#include "platform/audio/audio.h"

#include "engine_fixture.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/time.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

using nlohmann::json;

namespace {

// Records what a source asks of its backend, so the frame-end sync can be checked exactly.
class FakeAudio final : public Audio {
public:
    // One type serves both logs. Entries in updates carry an empty clip, because Update is given
    // only a voice and its settings.
    struct Call {
        VoiceId voice;
        std::string clip;
        VoiceDesc desc;
    };
    std::vector<Call> plays, updates;
    std::vector<VoiceId> stops;
    std::map<VoiceId, bool> playing;
    Vec2 listener;
    float master = 1.f;
    // Play increments before use, so the first voice handed out is 1001.
    VoiceId next = 1000;

    // The id is raised inside the braces, where evaluation runs left to right, so the logged
    // voice, the playing entry and the returned id are the same number.
    VoiceId Play(const AudioClip& clip, const VoiceDesc& desc) override {
        plays.push_back({++next, clip.name, desc});
        playing[next] = true;
        return next;
    }
    void Update(VoiceId voice, const VoiceDesc& desc) override { updates.push_back({voice, "", desc}); }
    // Indexing the map means that stopping an id Play never gave out adds an entry marked silent,
    // which leaves PlayingCount unchanged.
    void Stop(VoiceId voice) override {
        stops.push_back(voice);
        playing[voice] = false;
    }
    // Marks the voices silent without adding to stops, so that list holds only voices stopped one
    // by one.
    void StopAll() override {
        for (auto& [id, on] : playing) on = false;
    }
    // Uses find because indexing would insert and is not allowed in a const method. An unknown id
    // reads as silent.
    bool IsPlaying(VoiceId voice) const override {
        auto it = playing.find(voice);
        return it != playing.end() && it->second;
    }
    // The fake has no clock: a voice plays until it is stopped, and its time stays at zero.
    float VoiceTime(VoiceId) const override { return 0.f; }
    int PlayingCount() const override {
        int n = 0;
        for (auto& [id, on] : playing) n += on ? 1 : 0;
        return n;
    }
    void SetListenerVolume(float v) override { master = v; }
    float ListenerVolume() const override { return master; }
    void SetListenerPosition(Vec2 p) override { listener = p; }
    Vec2 ListenerPosition() const override { return listener; }
    void SetSpatialSettings(const SpatialSettings&) override {}
    void Collect() override {}
};

// The timing tests depend on this length: six frames of 0.02 s make 0.12 s, just past the end of a
// 0.1 s clip at normal pitch.
const json kBeep = {{"length", 0.1}, {"voices", {{{"frequency", 440}}}}};
// Long enough to still be sounding after the few short frames a test runs, so a voice that goes
// silent was stopped or displaced.
const json kLong = {{"length", 1.0}, {"voices", {{{"frequency", 220}}}}};

class AudioTest : public EngineTest {
protected:
    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. The two
    // test clips are added once Init has run; a test that calls Init again adds the clip it needs
    // again.
    void SetUp() override {
        EngineTest::SetUp();
        auto headless = MakeHeadlessAudio();
        audio = headless.get();
        AudioService::Init(std::move(headless));
        AudioService::Clips().Add("test/beep", kBeep);
        AudioService::Clips().Add("test/long", kLong);
    }
    // The engine goes down while the service is still up. In the other order, a source that asks
    // about its voice during teardown could bring a headless backend back, as the last test shows
    // such a question does.
    void TearDown() override {
        EngineTest::TearDown();
        AudioService::Shutdown();
    }
    // The name must already be in the clip store, because the result of Find is dereferenced
    // directly.
    const AudioClip& Clip(const char* name) { return *AudioService::Clips().Find(name); }
    // The object is switched off before the component is added, because playOnAwake defaults to
    // true and acts on activation. By the time SetActive(true) runs, clip, flag and position are
    // all set, so a play on awake uses the caller's values.
    AudioSource* MakeSource(const std::string& clip, bool playOnAwake = false, Vec2 at = {}) {
        GameObject* go = CreateGameObject("speaker");
        go->transform().SetPosition(at);
        go->SetActive(false);
        auto* s = go->AddComponent<AudioSource>();
        s->clip = clip;
        s->playOnAwake = playOnAwake;
        go->SetActive(true);
        return s;
    }

    // Not owned: the service holds the backend. The pointer is good only until Init or Shutdown
    // replaces it, so tests that call those look the backend up again or keep their own pointer.
    HeadlessAudio* audio = nullptr;
};

}  // namespace

TEST_F(AudioTest, HeadlessRecordsEveryPlay) {
    EXPECT_EQ(AudioService::Headless(), audio);
    // Moves the clock off its start, so the time check below cannot pass on a record that was left
    // at zero.
    Frames(3);
    const float now = Time::realtimeSinceStartup();
    VoiceId a = audio->PlayOneShot(Clip("test/beep"), 0.7f, 1.2f);
    // This call takes no blend, yet its record must show a spatialBlend of 1, fully positional,
    // while the plain one-shot above has no position at all.
    VoiceId b = audio->PlayOneShotAt(Clip("test/long"), {3.f, -2.f}, 0.4f);
    VoiceId c = audio->Play(Clip("test/long"), {.volume = 0.2f, .loop = true, .spatialBlend = 0.5f, .position = {1.f, 1.f}});
    ASSERT_EQ(audio->Plays().size(), 3u);
    const PlayRecord& ra = audio->Plays()[0];
    EXPECT_EQ(ra.clip, "test/beep");
    EXPECT_EQ(ra.volume, 0.7f);
    EXPECT_EQ(ra.pitch, 1.2f);
    EXPECT_FALSE(ra.position.has_value());
    EXPECT_EQ(ra.time, now);
    EXPECT_EQ(ra.voice, a);
    const PlayRecord& rb = audio->Plays()[1];
    EXPECT_EQ(rb.clip, "test/long");
    ASSERT_TRUE(rb.position.has_value());
    EXPECT_EQ(*rb.position, Vec2(3.f, -2.f));
    EXPECT_EQ(rb.spatialBlend, 1.f);
    EXPECT_EQ(rb.voice, b);
    EXPECT_TRUE(audio->Plays()[2].loop);
    EXPECT_EQ(audio->Plays()[2].voice, c);
    EXPECT_EQ(audio->PlayingCount(), 3);
    audio->ClearPlays();
    EXPECT_TRUE(audio->Plays().empty());
    EXPECT_EQ(audio->PlayingCount(), 3);  // clearing the record stops nothing
    audio->StopAll();
    EXPECT_EQ(audio->PlayingCount(), 0);
}

TEST_F(AudioTest, HeadlessRecordKeepsTheNewestPlaysOnALongRun) {
    // An unattended run plays sounds for hours; the record keeps its newest plays, bounded.
    const AudioClip& beep = Clip("test/beep");
    for (int i = 0; i < 20000; ++i) {
        // The pitch doubles as a serial number, rising by 0.0001 per play, so the surviving
        // records show which plays they came from. StopAll keeps voices from piling up; only the
        // record grows.
        audio->PlayOneShot(beep, 1.f, 1.f + static_cast<float>(i) * 1e-4f);
        audio->StopAll();
    }
    const auto& plays = audio->Plays();
    ASSERT_FALSE(plays.empty());
    // The two bounds leave the backend free to drop old records in blocks rather than one per
    // play, as long as at least 4096 remain after 20000 plays.
    EXPECT_LE(plays.size(), 8192u);
    EXPECT_GE(plays.size(), 4096u);
    EXPECT_FLOAT_EQ(plays.back().pitch, 1.f + 19999 * 1e-4f);
    // Strictly rising pitch proves that trimming kept the order and left no duplicates.
    for (size_t i = 1; i < plays.size(); ++i) ASSERT_LT(plays[i - 1].pitch, plays[i].pitch);
}

TEST_F(AudioTest, HeadlessVoicesRunOnTheRealClock) {
    VoiceId normal = audio->PlayOneShot(Clip("test/beep"), 1.f);
    VoiceId fast = audio->PlayOneShot(Clip("test/beep"), 1.f, 2.f);
    VoiceId looped = audio->Play(Clip("test/beep"), {.loop = true});
    Frames(3, 0.02f);  // 0.06 s
    EXPECT_TRUE(audio->IsPlaying(normal));
    EXPECT_NEAR(audio->VoiceTime(normal), 0.06f, 1e-4f);
    EXPECT_FALSE(audio->IsPlaying(fast));  // 0.1 s at double speed is over after 0.05 s
    Frames(3, 0.02f);
    EXPECT_FALSE(audio->IsPlaying(normal));
    EXPECT_TRUE(audio->IsPlaying(looped));
    // 0.12 s have passed in all, so the 0.1 s loop has wrapped once and stands at 0.02 s.
    EXPECT_NEAR(audio->VoiceTime(looped), 0.02f, 1e-4f);
    // Real time, not game time: slow motion does not stretch a sound.
    Time::SetTimeScale(0.1f);
    VoiceId again = audio->PlayOneShot(Clip("test/beep"), 1.f);
    // 0.12 s of real time ends the clip. Scaled by 0.1 it would be only 0.012 s, and the voice
    // would still be playing.
    Frames(6, 0.02f);
    EXPECT_FALSE(audio->IsPlaying(again));
}

// With room for three voices, the fourth and fifth plays each push out the oldest one, so ids 0
// and 1 fall silent while the newest plays. The record still lists all five, because it logs
// requests rather than surviving voices.
TEST_F(AudioTest, HeadlessHonoursTheVoiceCap) {
    auto small = MakeHeadlessAudio(3);
    const AudioClip& clip = Clip("test/long");
    std::vector<VoiceId> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(small->PlayOneShot(clip, 1.f));
    EXPECT_EQ(small->PlayingCount(), 3);
    EXPECT_FALSE(small->IsPlaying(ids[0]));
    EXPECT_FALSE(small->IsPlaying(ids[1]));
    EXPECT_TRUE(small->IsPlaying(ids[4]));
    EXPECT_EQ(small->Plays().size(), 5u);
}

TEST_F(AudioTest, SourcePlaysStopsAndReportsTime) {
    AudioSource* s = MakeSource("test/long");
    EXPECT_TRUE(audio->Plays().empty());  // playOnAwake off
    EXPECT_FALSE(s->isPlaying());
    s->volume = 0.6f;
    s->pitch = 1.5f;
    s->Play();
    ASSERT_EQ(audio->Plays().size(), 1u);
    EXPECT_EQ(audio->Plays()[0].clip, "test/long");
    EXPECT_EQ(audio->Plays()[0].volume, 0.6f);
    EXPECT_EQ(audio->Plays()[0].pitch, 1.5f);
    EXPECT_FALSE(audio->Plays()[0].position.has_value());  // spatialBlend 0
    EXPECT_TRUE(s->isPlaying());
    Frames(10, 0.02f);
    // Time is measured in the clip, not on the clock: 0.2 s at pitch 1.5 is 0.3 s of clip.
    EXPECT_NEAR(s->time(), 0.2f * 1.5f, 1e-3f);
    // Play again restarts rather than layering.
    s->Play();
    EXPECT_EQ(audio->PlayingCount(), 1);
    EXPECT_NEAR(s->time(), 0.f, 1e-6f);
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    // A stopped source reports exactly zero, not the place where it was cut off.
    EXPECT_EQ(s->time(), 0.f);
    EXPECT_EQ(audio->PlayingCount(), 0);
    // The clip ends by itself; a looping one does not.
    s->clip = "test/beep";
    s->Play();
    // The pitch is still 1.5, so the beep is over after about 0.067 s, well inside these 0.12 s.
    Frames(6, 0.02f);
    EXPECT_FALSE(s->isPlaying());
    s->loop = true;
    s->Play();
    // 0.4 s at pitch 1.5 covers 0.6 s of a 0.1 s clip, so only looping can keep it alive this
    // long.
    Frames(20, 0.02f);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_TRUE(audio->Plays().back().loop);
}

TEST_F(AudioTest, PlayOnAwakePlaysEachTimeTheSourceIsEnabled) {
    AudioSource* s = MakeSource("test/long", /*playOnAwake=*/true);
    // The play happened inside MakeSource, at its final SetActive(true).
    ASSERT_EQ(audio->Plays().size(), 1u);
    EXPECT_TRUE(s->isPlaying());
    s->gameObject().SetActive(false);
    EXPECT_FALSE(s->isPlaying());  // disabling stops it
    EXPECT_EQ(audio->PlayingCount(), 0);
    s->gameObject().SetActive(true);
    EXPECT_EQ(audio->Plays().size(), 2u);
    // Switching off the component alone must silence the source just as switching off its object
    // did.
    s->SetEnabled(false);
    s->Play();  // an inactive source stays silent
    EXPECT_EQ(audio->Plays().size(), 2u);
    EXPECT_FALSE(s->isPlaying());
    // Without a clip, playOnAwake does nothing and logs nothing.
    LogCapture cap;
    MakeSource("", true);
    EXPECT_EQ(audio->Plays().size(), 2u);
    EXPECT_TRUE(cap.Entries().empty());
}

TEST_F(AudioTest, OneShotsLayerAndStopWithTheSource) {
    AudioSource* s = MakeSource("test/long");
    s->volume = 0.5f;
    // A one-shot's scale is multiplied by the source volume: 0.5 * 0.8 = 0.4 here and 0.5 * 0.5 =
    // 0.25 for the next. The clip and name overloads must behave alike.
    s->PlayOneShot(Clip("test/beep"), 0.8f);
    s->PlayOneShot("test/beep", 0.5f);
    ASSERT_EQ(audio->Plays().size(), 2u);
    EXPECT_FLOAT_EQ(audio->Plays()[0].volume, 0.4f);
    EXPECT_FLOAT_EQ(audio->Plays()[1].volume, 0.25f);
    EXPECT_FALSE(audio->Plays()[0].loop);
    EXPECT_TRUE(s->isPlaying());  // one-shots count
    EXPECT_EQ(s->time(), 0.f);    // but have no clip time
    s->Play();
    EXPECT_EQ(audio->PlayingCount(), 3);  // the clip plays over them, cutting none
    // One Stop ends the clip and both one-shots, so the source has to keep track of the one-shot
    // voices too.
    s->Stop();
    EXPECT_EQ(audio->PlayingCount(), 0);
    EXPECT_FALSE(s->isPlaying());
    // A one-shot that ended on its own no longer counts.
    s->PlayOneShot(Clip("test/beep"));
    Frames(6, 0.02f);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, MissingClipIsLoggedOnceAndSilent) {
    AudioSource* s = MakeSource("no/such/clip");
    LogCapture cap;
    s->Play();
    s->Play();
    s->PlayOneShot("no/such/clip");
    // Three requests by two routes give one warning, so the report is made once per name and not
    // per call or per method.
    EXPECT_EQ(cap.Count(LogLevel::Warning, "no clip named 'no/such/clip'"), 1);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(audio->PlayingCount(), 0);
    EXPECT_EQ(AudioService::Clip(""), nullptr);
}

TEST_F(AudioTest, PositionalSourceFollowsItsObjectAndTheListenerFollowsTheCamera) {
    AudioService::SetListenerPoint({-4.f, 1.f});
    // The listener is placed as part of the frame, so each change here needs one frame before the
    // backend shows it.
    Frames(1);
    EXPECT_EQ(audio->ListenerPosition(), Vec2(-4.f, 1.f));

    GameObject* cam = CreateGameObject("Main Camera");
    // Once a camera with this tag exists, it takes over from the point set above.
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>();
    cam->transform().SetPosition({3.f, 2.f});
    Frames(1);
    EXPECT_EQ(audio->ListenerPosition(), Vec2(3.f, 2.f));

    AudioSource* s = MakeSource("test/long", false, {5.f, 0.f});
    s->spatialBlend = 1.f;
    s->Play();
    ASSERT_EQ(audio->Plays().size(), 1u);
    ASSERT_TRUE(audio->Plays()[0].position.has_value());
    EXPECT_EQ(*audio->Plays()[0].position, Vec2(5.f, 0.f));
    // The record also stores where the listener was when the sound began.
    EXPECT_EQ(audio->Plays()[0].listener, Vec2(3.f, 2.f));
    // Moving the camera first makes the last check sharper: neither its old place (3, 2) nor its
    // last one (0, 0) matches the fallback point.
    cam->transform().SetPosition({0.f, 0.f});
    DestroyImmediate(cam);
    Frames(1);
    EXPECT_EQ(audio->ListenerPosition(), Vec2(-4.f, 1.f));  // back to the point without a camera
}

TEST_F(AudioTest, ChangesReachPlayingVoicesAtTheEndOfTheFrame) {
    auto fake = std::make_unique<FakeAudio>();
    FakeAudio* f = fake.get();
    // Replaces the fixture's backend, so audio must not be used from here on. The source is made
    // afterwards and its voices belong to the fake.
    AudioService::Init(std::move(fake));
    AudioService::Clips().Add("test/long", kLong);
    AudioSource* s = MakeSource("test/long", false, {1.f, 0.f});
    s->spatialBlend = 1.f;
    s->Play();
    s->PlayOneShot("test/long", 0.5f);
    ASSERT_EQ(f->plays.size(), 2u);
    Frames(2);
    EXPECT_TRUE(f->updates.empty());  // nothing changed, nothing sent

    s->transform().SetPosition({6.f, 2.f});
    s->volume = 0.3f;
    s->pitch = 0.8f;
    // Three properties changed and two voices are playing, yet only two updates go out: one per
    // voice, each with the complete new settings.
    Frames(1);
    ASSERT_EQ(f->updates.size(), 2u);
    EXPECT_EQ(f->updates[0].voice, f->plays[0].voice);
    EXPECT_EQ(f->updates[0].desc.position, Vec2(6.f, 2.f));
    EXPECT_FLOAT_EQ(f->updates[0].desc.volume, 0.3f);
    EXPECT_FLOAT_EQ(f->updates[0].desc.pitch, 0.8f);
    EXPECT_EQ(f->updates[1].voice, f->plays[1].voice);
    // 0.5 * 0.3 = 0.15: the scale given at the start is applied again to the new source volume.
    EXPECT_FLOAT_EQ(f->updates[1].desc.volume, 0.15f);  // the one-shot keeps its scale
    EXPECT_FALSE(f->updates[1].desc.loop);
    // The sent values become the new baseline, so a quiet frame sends nothing more.
    Frames(1);
    EXPECT_EQ(f->updates.size(), 2u);

    // A non-positional source ignores its object's moves.
    s->spatialBlend = 0.f;
    Frames(1);
    // Counted after the frame that carries the blend change itself, so only an update caused by
    // the move could raise it.
    size_t n = f->updates.size();
    s->transform().SetPosition({9.f, 9.f});
    Frames(1);
    EXPECT_EQ(f->updates.size(), n);

    // Destroying the source stops what it plays.
    Destroy(&s->gameObject());
    // Destroy takes effect during the frame, so the voices are checked only after one has run.
    Frames(1);
    EXPECT_EQ(f->PlayingCount(), 0);
}

TEST_F(AudioTest, SourceFieldsComeFromTheEditor) {
    json data = {{"clip", "coin"}, {"volume", 0.5}, {"pitch", 1.25}, {"loop", true},
                 {"playOnAwake", false}, {"spatialBlend", 1.0}};
    GameObject* go = CreateGameObject("speaker");
    // Kept inactive, so the default playOnAwake cannot start anything before the fields are read.
    go->SetActive(false);
    auto* s = go->AddComponent<AudioSource>();
    EXPECT_TRUE(s->playOnAwake);  // the editor default
    EXPECT_EQ(s->spatialBlend, 0.f);
    LogCapture cap;
    Fields f(data, nullptr, "test");
    s->Inspect(f);
    // Must follow Inspect, which marks the keys it reads. No warning means that each of the six
    // keys matched a field.
    f.WarnUnknown();
    EXPECT_EQ(cap.Count(LogLevel::Warning), 0);
    EXPECT_EQ(s->clip, "coin");
    EXPECT_EQ(s->volume, 0.5f);
    EXPECT_EQ(s->pitch, 1.25f);
    EXPECT_TRUE(s->loop);
    EXPECT_FALSE(s->playOnAwake);
    EXPECT_EQ(s->spatialBlend, 1.f);
    ASSERT_NE(s->GetClip(), nullptr);
    EXPECT_EQ(s->GetClip()->name, "coin");  // a shipped clip, loaded by Init
}

TEST_F(AudioTest, ServiceFallsBackToHeadlessAndShutsDownCleanly) {
    AudioSource* s = MakeSource("test/long");
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    AudioService::Shutdown();
    // Ready only reports. The isPlaying call below is what brings a backend back, so the order of
    // these checks matters.
    EXPECT_FALSE(AudioService::Ready());
    // A source whose backend went away reads as silent instead of pointing at the old voice.
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(AudioService::Ready());  // asking installed a headless backend
    EXPECT_NE(AudioService::Headless(), nullptr);
    EXPECT_NE(AudioService::Clips().Find("coin"), nullptr);  // loaded on first use

    std::unique_ptr<Audio> made = MakeAudio(true);
    EXPECT_NE(dynamic_cast<HeadlessAudio*>(made.get()), nullptr);
    AudioService::Init(nullptr);  // no backend given: headless
    EXPECT_NE(AudioService::Headless(), nullptr);
}
