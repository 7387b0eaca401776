// The voice pool and mixer, driven directly: no device, no clock.
#include "platform/audio/audio_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

// Renders short synthetic clips through the mixer into a plain buffer and compares single samples
// with values worked out by hand. The helpers build the clips and pull stereo frames, left at 2 *
// f and right at 2 * f + 1, from a mixer that keeps its voices between calls. The frame counts
// passed to Mix or Advance take the place of a clock, so their order and size decide where each
// voice stands when it is checked. Voices are addressed by the id that Start returns, and 0 means
// that nothing was started.
AudioClip MakeClip(std::vector<float> samples, std::string name = "test") {
    AudioClip c;
    c.name = std::move(name);
    // Must run before the samples are moved out below, as a moved-from vector no longer has a size
    // to rely on.
    c.length = static_cast<float>(samples.size()) / static_cast<float>(kAudioSampleRate);
    c.samples = std::make_shared<const std::vector<float>>(std::move(samples));
    return c;
}

// 0, 0.001, 0.002, ...: interpolation and pitch show directly in the output.
AudioClip Ramp(size_t n) {
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = 0.001f * static_cast<float>(i);
    return MakeClip(std::move(s));
}

AudioClip Constant(size_t n, float value) { return MakeClip(std::vector<float>(n, value)); }

// Carries on where the last call on the same mixer stopped. frames counts stereo pairs, so 300
// frames fill 600 floats.
std::vector<float> Mix(AudioMixer& m, int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2, 123.f);  // garbage: Mix must overwrite it
    m.Mix(out.data(), frames);
    return out;
}

}  // namespace

TEST(AudioMixer, MixesTheClipScaledByVolume) {
    AudioMixer m;
    AudioClip clip = Ramp(400);
    VoiceId id = m.Start(clip, {.volume = 0.5f});
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(m.IsPlaying(id));
    std::vector<float> out = Mix(m, 300);
    for (int f = 0; f < 300; ++f) {
        EXPECT_FLOAT_EQ(out[2 * f], 0.5f * (*clip.samples)[f]) << f;
        EXPECT_FLOAT_EQ(out[2 * f + 1], 0.5f * (*clip.samples)[f]) << f;
    }
    EXPECT_NEAR(m.Time(id), 300.f / kAudioSampleRate, 1e-7f);
    // The rest of the clip, then silence; the voice ends with its clip.
    out = Mix(m, 200);
    // The first call used samples 0 to 299, so frame 99 here is sample 399, the last one, and
    // frame 100 is already past the end.
    EXPECT_FLOAT_EQ(out[2 * 99], 0.5f * (*clip.samples)[399]);
    for (int f = 100; f < 200; ++f) EXPECT_EQ(out[2 * f], 0.f);
    EXPECT_FALSE(m.IsPlaying(id));
    // An ended voice reports time 0, not the length of its clip.
    EXPECT_EQ(m.Time(id), 0.f);
    EXPECT_EQ(m.PlayingCount(), 0);
}

TEST(AudioMixer, VoicesAddUp) {
    AudioMixer m;
    AudioClip a = Constant(100, 0.2f), b = Constant(100, 0.1f);
    m.Start(a, {});
    m.Start(b, {.volume = 2.f});
    std::vector<float> out = Mix(m, 50);
    // 0.2 * 1 + 0.1 * 2 = 0.4, which is low enough for the output stage to pass it unchanged.
    // Indices 10 and 11 are the two channels of frame 5.
    EXPECT_FLOAT_EQ(out[10], 0.4f);
    EXPECT_FLOAT_EQ(out[11], 0.4f);
}

TEST(AudioMixer, PansAndAttenuatesByPosition) {
    const SpatialSettings s;  // full volume to 10, silent from 40, hard pan at 15
    struct Case {
        Vec2 position;
        Vec2 listener;
        float blend;
        float left, right;
    };
    // Panning lowers only the far channel: 7.5 of 15 to the right leaves left at 0.5 and right at
    // 1. Distance scales both: at 15 the level is 1 - (15 - 10) / 30 = 5/6. The blend weakens each
    // effect before they are multiplied. At 25 with blend 0.5 the distance level is 0.75 and the
    // pan leaves left at 0.5, giving 0.375 and 0.75; averaging the final gains would give 0.5 on
    // the left instead.
    for (Case c : {Case{{0, 0}, {0, 0}, 1.f, 1.f, 1.f},
                   Case{{7.5f, 0}, {0, 0}, 1.f, 0.5f, 1.f},
                   Case{{-15, 0}, {0, 0}, 1.f, 5.f / 6.f, 0.f},  // a little beyond full volume
                   Case{{-30, 0}, {-20, 0}, 1.f, 1.f, 1.f / 3.f},  // 10 left of the listener
                   Case{{0, 25}, {0, 0}, 1.f, 0.5f, 0.5f},       // straight above: quieter, centred
                   Case{{25, 0}, {0, 0}, 1.f, 0.f, 0.5f},
                   Case{{100, 0}, {0, 0}, 1.f, 0.f, 0.f},
                   Case{{25, 0}, {0, 0}, 0.5f, 0.375f, 0.75f},   // half positional
                   Case{{100, 0}, {0, 0}, 0.f, 1.f, 1.f}}) {     // not positional at all
        float l = -1.f, r = -1.f;
        AudioMixer::Gains({.volume = 1.f, .spatialBlend = c.blend, .position = c.position}, c.listener, s, l, r);
        EXPECT_NEAR(l, c.left, 1e-5f) << c.position.x << "," << c.position.y << " blend " << c.blend;
        EXPECT_NEAR(r, c.right, 1e-5f) << c.position.x << "," << c.position.y << " blend " << c.blend;
    }
    // Through the mixer: a voice right of the listener plays mostly on the right.
    AudioMixer m;
    // Set before Start, so the voice begins at its final gains and frame 0 can be checked without
    // waiting for a ramp. It sits 7.5 to the right, hence the extra 0.5 on the left.
    m.SetListenerPosition({10, 0});
    AudioClip clip = Constant(100, 0.4f);
    m.Start(clip, {.volume = 0.5f, .spatialBlend = 1.f, .position = {17.5f, 0}});
    std::vector<float> out = Mix(m, 10);
    EXPECT_FLOAT_EQ(out[0], 0.4f * 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.4f * 0.5f);
}

TEST(AudioMixer, ListenerMovesAreHeardSmoothly) {
    AudioMixer m;
    AudioClip clip = Constant(10000, 0.5f);
    m.Start(clip, {.spatialBlend = 1.f, .position = {15, 0}});
    std::vector<float> out = Mix(m, 10);
    EXPECT_FLOAT_EQ(out[0], 0.f);  // hard right
    m.SetListenerPosition({15, 0});
    // The listener now stands on the source, so the left gain climbs from 0 to 1. The 10 extra
    // frames leave room to read the settled level after the ramp.
    out = Mix(m, AudioMixer::kRampFrames + 10);
    for (int f = 1; f <= AudioMixer::kRampFrames; ++f) {
        EXPECT_GE(out[2 * f], out[2 * (f - 1)]);
        // An even ramp to 0.5 rises by 0.5 / kRampFrames per frame; the 1% on top allows for
        // rounding. A sudden jump in gain would break this bound.
        EXPECT_LT(out[2 * f] - out[2 * (f - 1)], 0.5f / AudioMixer::kRampFrames * 1.01f);
    }
    EXPECT_FLOAT_EQ(out[2 * (AudioMixer::kRampFrames + 5)], 0.5f);
}

TEST(AudioMixer, PitchResamplesWithLinearInterpolation) {
    AudioClip clip = Ramp(1000);
    const auto& s = *clip.samples;
    {
        AudioMixer m;
        VoiceId id = m.Start(clip, {.pitch = 2.f});
        std::vector<float> out = Mix(m, 400);
        // Output frame f reads source sample 2 * f, so no interpolation is involved.
        for (int f = 0; f < 400; ++f) EXPECT_NEAR(out[2 * f], s[2 * f], 1e-6f) << f;
        Mix(m, 99);
        EXPECT_TRUE(m.IsPlaying(id));
        Mix(m, 1);  // twice as fast: the clip ends after 500 output frames
        EXPECT_FALSE(m.IsPlaying(id));
    }
    {
        AudioMixer m;
        VoiceId id = m.Start(clip, {.pitch = 0.5f});
        std::vector<float> out = Mix(m, 400);
        for (int f = 0; f < 400; f += 2) EXPECT_NEAR(out[2 * f], s[f / 2], 1e-6f) << f;
        // Odd frames fall half-way between two samples: frame 3 is at position 1.5 and gives the
        // mean of s[1] and s[2].
        for (int f = 1; f < 400; f += 2) EXPECT_NEAR(out[2 * f], 0.5f * (s[f / 2] + s[f / 2 + 1]), 1e-6f) << f;
        // Time is the position in the clip, not the time spent playing: 400 frames at half speed
        // cover 200 samples.
        EXPECT_NEAR(m.Time(id), 200.f / kAudioSampleRate, 1e-7f);
    }
    {
        AudioMixer m;  // negative pitch plays forwards at |pitch|, not backwards
        m.Start(clip, {.pitch = -1.5f});
        std::vector<float> out = Mix(m, 10);
        EXPECT_NEAR(out[2 * 2], s[3], 1e-6f);
    }
}

TEST(AudioMixer, LoopingWrapsAndKeepsPlaying) {
    AudioMixer m;
    // Steps of 0.0001 keep the top at 0.3999. Ramp(4000) would climb to 3.999, where the output
    // stage no longer leaves samples alone.
    std::vector<float> ramp(4000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.0001f * static_cast<float>(i);
    AudioClip clip = MakeClip(ramp);
    VoiceId id = m.Start(clip, {.loop = true, .startTime = 0.0625f});  // 3000 frames in
    std::vector<float> out = Mix(m, 1250);
    EXPECT_FLOAT_EQ(out[0], ramp[3000]);
    EXPECT_FLOAT_EQ(out[2 * 999], ramp[3999]);
    // 1000 samples remain from 3000 on, so frame 1000 is sample 0 again, and after 1250 frames the
    // position is 250.
    EXPECT_EQ(out[2 * 1000], ramp[0]);
    EXPECT_FLOAT_EQ(out[2 * 1100], ramp[100]);
    EXPECT_TRUE(m.IsPlaying(id));
    EXPECT_NEAR(m.Time(id), 250.f / kAudioSampleRate, 1e-7f);
    // Between the last sample and the first, a loop interpolates towards the start.
    AudioMixer half;
    half.Start(clip, {.pitch = 0.5f, .loop = true, .startTime = 0.0625f});
    out = Mix(half, 2002);
    // At half speed, frame 1999 is at position 3999.5, between the last sample and the first.
    EXPECT_NEAR(out[2 * 1999], 0.5f * (ramp[3999] + ramp[0]), 1e-6f);
    EXPECT_NEAR(out[2 * 2000], ramp[0], 1e-6f);

    // Changes the voice while it plays. From position 250 it has 3750 samples left, so 4000 frames
    // are enough to reach the end.
    m.Update(id, {.loop = false});
    Mix(m, 4000);
    EXPECT_FALSE(m.IsPlaying(id));
    // A start past the end of a clip that does not loop starts nothing.
    EXPECT_EQ(m.Start(clip, {.startTime = 1.f}), 0u);
}

TEST(AudioMixer, StopFadesOutWithoutAClick) {
    AudioMixer m;
    AudioClip clip = Constant(10000, 0.5f);
    VoiceId id = m.Start(clip, {});
    Mix(m, 10);
    m.Stop(id);
    EXPECT_FALSE(m.IsPlaying(id));  // at once, although its tail is still heard
    EXPECT_EQ(m.PlayingCount(), 0);
    std::vector<float> out = Mix(m, AudioMixer::kStopFrames + 20);
    float previous = 0.5f;
    for (int f = 0; f < AudioMixer::kStopFrames + 20; ++f) {
        EXPECT_LE(out[2 * f], previous);
        // The first pass compares with 0.5, the level heard before Stop, so a drop right at the
        // start of the fade is caught as well.
        EXPECT_LT(previous - out[2 * f], 0.5f / AudioMixer::kStopFrames * 1.01f) << f;
        previous = out[2 * f];
    }
    EXPECT_EQ(out[2 * AudioMixer::kStopFrames], 0.f);
    // Stopping twice, or an id nobody knows, changes nothing.
    m.Stop(id);
    m.Stop(987654321);
    m.Stop(0);
}

TEST(AudioMixer, ListenerVolumeScalesEverything) {
    AudioMixer m;
    AudioClip clip = Constant(10000, 0.4f);
    m.Start(clip, {});
    m.SetListenerVolume(0.25f);
    EXPECT_EQ(m.ListenerVolume(), 0.25f);
    std::vector<float> out = Mix(m, AudioMixer::kRampFrames + 4);
    EXPECT_LT(out[0], 0.4f);
    EXPECT_FLOAT_EQ(out[2 * (AudioMixer::kRampFrames + 1)], 0.1f);
    // A voice started later plays at the listener volume from its first frame.
    m.StopAll();
    // Lets the stopped voice fade out completely, so that the next frame holds the new voice
    // alone: 0.4 * 2 * 0.25 = 0.2.
    Mix(m, AudioMixer::kStopFrames);
    m.Start(clip, {.volume = 2.f});
    out = Mix(m, 2);
    EXPECT_FLOAT_EQ(out[0], 0.2f);
}

TEST(AudioMixer, VoiceCapReplacesTheQuietestThenTheOldest) {
    AudioMixer m(4);
    AudioClip clip = Constant(48000, 0.1f);
    std::vector<VoiceId> ids;
    // ids[1], at 0.2, is the only quiet voice. Once it is replaced, all four have volume 1 and age
    // decides.
    for (float v : {1.f, 0.2f, 1.f, 1.f}) ids.push_back(m.Start(clip, {.volume = v}));
    EXPECT_EQ(m.PlayingCount(), 4);
    VoiceId fifth = m.Start(clip, {});
    EXPECT_EQ(m.PlayingCount(), 4);
    EXPECT_TRUE(m.IsPlaying(fifth));
    EXPECT_FALSE(m.IsPlaying(ids[1]));  // the quiet one made room
    VoiceId sixth = m.Start(clip, {});
    EXPECT_FALSE(m.IsPlaying(ids[0]));  // then the oldest of equals
    EXPECT_TRUE(m.IsPlaying(ids[2]) && m.IsPlaying(ids[3]) && m.IsPlaying(sixth));
    // Far more plays than voices in one go: the cap holds and the newest always plays.
    for (int i = 0; i < 50; ++i) {
        VoiceId id = m.Start(clip, {});
        ASSERT_NE(id, 0u);
        EXPECT_TRUE(m.IsPlaying(id));
        EXPECT_EQ(m.PlayingCount(), 4);
    }
    std::vector<float> out = Mix(m, 1);
    // Nothing was mixed during the 50 starts, so no tail had time to fade. The bound of 0.8 holds
    // only if the number of tails is limited too.
    EXPECT_LE(out[0], 0.1f * 4 * 2 + 1e-6f);  // four voices plus fading tails, no more
}

TEST(AudioMixer, AdvanceMatchesMix) {
    AudioMixer a, b;
    AudioClip clip = Ramp(3000);
    std::vector<std::pair<VoiceId, VoiceId>> ids;
    for (VoiceDesc d : {VoiceDesc{}, VoiceDesc{.pitch = 1.37f}, VoiceDesc{.pitch = 0.61f, .loop = true}})
        ids.push_back({a.Start(clip, d), b.Start(clip, d)});
    a.Stop(ids[0].first);
    b.Stop(ids[0].second);
    // The voice at pitch 1.37 needs about 3000 / 1.37 = 2190 frames. The calls add up to more than
    // 2507, so it ends in the last one, while the looping voice goes on.
    for (int frames : {7, AudioMixer::kStopFrames, 1000, 1500}) {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        a.Mix(out.data(), frames);
        b.Advance(frames);
        for (auto [x, y] : ids) {
            EXPECT_EQ(a.IsPlaying(x), b.IsPlaying(y)) << frames;
            EXPECT_NEAR(a.Time(x), b.Time(y), 1e-6f) << frames;
        }
        EXPECT_EQ(a.PlayingCount(), b.PlayingCount());
    }
    EXPECT_FALSE(b.IsPlaying(ids[1].second));
    EXPECT_TRUE(b.IsPlaying(ids[2].second));
}

TEST(AudioMixer, FinishedVoicesLetGoOfTheirBuffersOnCollect) {
    AudioMixer m;
    AudioClip clip = Constant(100, 0.1f);
    m.Start(clip, {});
    // One reference belongs to the clip here, the other to the voice.
    EXPECT_EQ(clip.samples.use_count(), 2);
    Mix(m, 200);
    EXPECT_EQ(clip.samples.use_count(), 2);  // never freed on the audio thread
    m.Collect();
    EXPECT_EQ(clip.samples.use_count(), 1);
}

TEST(AudioMixer, EmptyClipsStartNothingAndIdsAreNeverReused) {
    AudioMixer m;
    AudioClip none;
    EXPECT_EQ(m.Start(none, {}), 0u);
    AudioClip empty = MakeClip({});
    EXPECT_EQ(m.Start(empty, {}), 0u);
    EXPECT_FALSE(m.IsPlaying(0));

    AudioMixer other(2);
    AudioClip clip = Constant(10, 0.1f);
    std::set<VoiceId> seen;
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(seen.insert(m.Start(clip, {})).second);
        // Both mixers share one set, so ids must differ between mixers as well. The first mixer
        // finishes and collects its voice every round; this one is never mixed, so from the third
        // start on it has to replace a voice.
        EXPECT_TRUE(seen.insert(other.Start(clip, {})).second);
        Mix(m, 20);
        m.Collect();
    }
}

TEST(AudioMixer, OutputStageLimitsSoftly) {
    EXPECT_EQ(AudioMixer::Limit(0.5f), 0.5f);
    EXPECT_EQ(AudioMixer::Limit(-0.8f), -0.8f);
    float previous = 0.8f;
    for (float x = 0.81f; x < 20.f; x *= 1.1f) {
        float y = AudioMixer::Limit(x);
        // The small tolerance allows for rounding where the curve flattens out close to 1.
        EXPECT_GT(y, previous - 1e-7f);
        EXPECT_LE(y, 1.f);
        EXPECT_EQ(AudioMixer::Limit(-x), -y);
        previous = y;
    }
    AudioMixer m;
    AudioClip loud = Constant(100, 1.f);
    // Four voices of 1.0 at volume 4 add up to 16 before the output stage.
    for (int i = 0; i < 4; ++i) m.Start(loud, {.volume = 4.f});
    std::vector<float> out = Mix(m, 4);
    EXPECT_LE(out[0], 1.f);
    EXPECT_GT(out[0], 0.99f);
}
