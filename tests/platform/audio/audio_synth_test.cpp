// Clip synthesis from descriptions, and the clip library.
#include "platform/assets.h"
#include "platform/audio/audio.h"
#include "platform/log.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Turns JSON descriptions into clips and judges the sound by measuring it: sign changes stand for
// frequency, peaks for level and RMS for what a filter lets through. Most synthesis tests go
// through Generate, which fails the test on an error or a warning, while the tests of faulty input
// call GenerateAudioClip themselves to read its messages. The library tests then follow clips by
// name through loading, lookup and replacement. A LogCapture has to exist before the call whose
// messages it counts.
AudioClip Generate(const json& desc) {
    AudioClip clip;
    std::string error;
    std::vector<std::string> warnings;
    EXPECT_TRUE(GenerateAudioClip(desc, clip, error, warnings)) << error;
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    return clip;
}

const std::vector<float>& Samples(const AudioClip& c) { return *c.samples; }

// Rounds to the nearest frame, because a product such as 0.3 * 48000 may land just below a whole
// number and truncating it would lose a frame.
size_t Frame(double seconds) { return static_cast<size_t>(std::llround(seconds * kAudioSampleRate)); }

// Sign changes between two times (seconds).
int ZeroCrossings(const AudioClip& c, double from, double to) {
    const auto& s = Samples(c);
    int n = 0;
    // Starts at 1 or later because each step looks back at s[i - 1]. A sample of exactly 0 counts
    // as positive, so -0.1, 0, 0.1 is one crossing and not two.
    for (size_t i = std::max<size_t>(Frame(from), 1); i < std::min(Frame(to), s.size()); ++i)
        if ((s[i - 1] < 0.f) != (s[i] < 0.f)) ++n;
    return n;
}

// The default end lies far beyond a clip and is cut to its size. An empty range gives 0.
float Peak(const AudioClip& c, double from = 0.0, double to = 1e9) {
    const auto& s = Samples(c);
    float p = 0.f;
    for (size_t i = Frame(from); i < std::min(Frame(to), s.size()); ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

double Rms(const AudioClip& c, double from = 0.0, double to = 1e9) {
    const auto& s = Samples(c);
    double sum = 0.0;
    size_t a = Frame(from), b = std::min(Frame(to), s.size());
    for (size_t i = a; i < b; ++i) sum += static_cast<double>(s[i]) * s[i];
    // An empty range gives 0 instead of a division by zero.
    return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0.0;
}

}  // namespace

TEST(AudioSynthesis, TonalWavesRunAtTheirFrequency) {
    struct Case {
        const char* wave;
        double frequency;
    };
    for (Case c : {Case{"sine", 110}, Case{"sine", 440}, Case{"sine", 1000}, Case{"triangle", 300}, Case{"square", 250},
                   Case{"saw", 200}}) {
        AudioClip clip = Generate({{"length", 1.0}, {"voices", {{{"wave", c.wave}, {"frequency", c.frequency}}}}});
        ASSERT_EQ(clip.SampleCount(), static_cast<size_t>(kAudioSampleRate)) << c.wave;
        EXPECT_NEAR(clip.length, 1.f, 1e-6f);
        // Away from the edge fades: two crossings per cycle.
        int crossings = ZeroCrossings(clip, 0.1, 0.9);
        // The window is 0.8 s long, so 440 Hz should give 704 crossings. The slack of 3 covers
        // cycles cut by the window's edges.
        EXPECT_NEAR(crossings, 2.0 * c.frequency * 0.8, 3.0) << c.wave << " at " << c.frequency;
    }
}

TEST(AudioSynthesis, GlideReachesItsEndFrequency) {
    AudioClip clip = Generate(
        {{"length", 0.6}, {"voices", {{{"frequency", 200}, {"frequencyEnd", 800}, {"glide", 0.2}, {"release", 0.01}}}}});
    // The pitch is already rising here, from 200 to about 230 Hz after 20 ms. The factor 1.05
    // allows for that.
    EXPECT_NEAR(ZeroCrossings(clip, 0.0, 0.02), 2.0 * 200 * 0.02 * 1.05, 2.0);  // still near the start
    EXPECT_NEAR(ZeroCrossings(clip, 0.3, 0.55), 2.0 * 800 * 0.25, 3.0);        // held at the end
    // Exponential: half-way through the glide it is at the geometric mean (400 Hz), not 500.
    EXPECT_NEAR(ZeroCrossings(clip, 0.09, 0.11), 2.0 * 400 * 0.02, 2.0);
}

TEST(AudioSynthesis, EnvelopeRisesAndFallsToSilence) {
    // With normalising off and a peak of 1, the measured peaks are the envelope levels themselves.
    // The attack ends at 0.05 s, the decay at 0.1 s, and the release runs from 0.2 s to 0.3 s.
    AudioClip clip = Generate({{"length", 0.3},
                               {"normalize", false},
                               {"peak", 1.0},
                               {"voices", {{{"frequency", 500}, {"attack", 0.05}, {"decay", 0.05}, {"sustain", 0.5}, {"release", 0.1}}}}});
    const auto& s = Samples(clip);
    EXPECT_EQ(s.front(), 0.f);
    EXPECT_LT(std::fabs(s.back()), 1e-6f);
    EXPECT_LT(Peak(clip, 0.0, 0.005), 0.03f);    // curved attack: barely started after 5 ms
    EXPECT_NEAR(Peak(clip, 0.045, 0.055), 1.f, 0.02f);  // full at the end of the attack
    EXPECT_NEAR(Peak(clip, 0.12, 0.18), 0.5f, 0.02f);   // sustain
    EXPECT_LT(Peak(clip, 0.29, 0.3), 0.02f);             // nearly gone at the end of the release
    // The level never jumps: neighbouring cycles' peaks change smoothly.
    float previous = 0.f;
    // 2 ms is one full cycle at 500 Hz, so each window holds a crest and its peak follows the
    // envelope rather than the wave.
    for (double t = 0.0; t < 0.3; t += 0.002) {
        float p = Peak(clip, t, t + 0.002);
        EXPECT_LT(std::fabs(p - previous), 0.08f) << "at " << t;
        previous = p;
    }
}

TEST(AudioSynthesis, ClipEdgesAreSilentEvenWithoutEnvelopes) {
    // Noise voice with no attack or release asked for: the minimums and the clip fades still apply.
    AudioClip clip = Generate({{"length", 0.1}, {"voices", {{{"wave", "noise"}, {"attack", 0}, {"release", 0}}}}});
    const auto& s = Samples(clip);
    EXPECT_EQ(s.front(), 0.f);
    EXPECT_EQ(s.back(), 0.f);
    // 0.0002 s is about 10 frames, so this looks at the very start of the fade; the next line does
    // the same at the end.
    EXPECT_LT(Peak(clip, 0.0, 0.0002), 0.1f);
    EXPECT_LT(Peak(clip, 0.0998, 0.1), 0.1f);
}

TEST(AudioSynthesis, NoStepsInsideAClip) {
    // Envelopes that would jump (a sustain drop with no decay, a voice cut short, a late voice with
    // no attack) still move smoothly: no sample-to-sample step beyond what the tone itself makes.
    for (json voice : {json{{"frequency", 440}, {"attack", 0.01}, {"sustain", 0.2}},
                       json{{"frequency", 440}, {"duration", 0.05}, {"release", 0}},
                       json{{"frequency", 440}, {"start", 0.05}, {"attack", 0}}}) {
        AudioClip clip = Generate({{"length", 0.1}, {"peak", 0.5}, {"voices", {voice}}});
        const auto& s = Samples(clip);
        // The steepest step of a sine at amplitude 0.5: 2 * pi * 440 / 48000 * 0.5, about 0.029.
        // An envelope falling at once from full level to 0.2 could add a step of up to 0.4 at a
        // crest.
        const float toneStep = 2.f * Mathf::PI * 440.f / kAudioSampleRate * 0.5f;
        float largest = 0.f;
        for (size_t i = 1; i < s.size(); ++i) largest = std::max(largest, std::fabs(s[i] - s[i - 1]));
        EXPECT_LT(largest, toneStep * 1.5f) << voice.dump();
    }
}

TEST(AudioSynthesis, PeakNormalisation) {
    struct Case {
        double gain;
        bool normalize;
        double peak;
        float expected;
    };
    // With normalize on, the peak is a target, so gains of 0.1 and 3 both end up exactly there.
    // With it off, the peak is only a ceiling: gain 3 is held at 0.5, but gain 0.1 stays at 0.1.
    for (Case c : {Case{0.1, true, 0.4, 0.4f}, Case{3.0, true, 0.25, 0.25f}, Case{3.0, false, 0.5, 0.5f},
                   Case{0.1, false, 0.5, 0.1f}}) {
        AudioClip clip = Generate({{"length", 0.2},
                                   {"peak", c.peak},
                                   {"normalize", c.normalize},
                                   {"voices", {{{"frequency", 300}, {"gain", c.gain}}}}});
        EXPECT_NEAR(Peak(clip), c.expected, 0.002f) << c.gain << " " << c.normalize << " " << c.peak;
    }
    // Layers sum before normalising: two equal voices at half gain match one at full gain.
    AudioClip one = Generate({{"length", 0.1}, {"normalize", false}, {"peak", 1.0}, {"voices", {{{"frequency", 300}}}}});
    AudioClip two = Generate({{"length", 0.1},
                              {"normalize", false},
                              {"peak", 1.0},
                              {"voices", {{{"frequency", 300}, {"gain", 0.5}}, {{"frequency", 300}, {"gain", 0.5}}}}});
    ASSERT_EQ(one.SampleCount(), two.SampleCount());
    // One cycle of 300 Hz is 160 samples. A step of 97 shares no factor with it, so the
    // comparisons fall on many different phases of the wave.
    for (size_t i = 0; i < one.SampleCount(); i += 97) EXPECT_NEAR(Samples(one)[i], Samples(two)[i], 1e-5f);
}

TEST(AudioSynthesis, NoiseIsSeeded) {
    // One voice of each noise type, none with a seed of its own, so all of them depend on the
    // clip's seed.
    json desc = {{"length", 0.05}, {"seed", 7}, {"voices", {{{"wave", "noise"}}, {{"wave", "pink"}}, {{"wave", "brown"}}}}};
    AudioClip a = Generate(desc);
    AudioClip b = Generate(desc);
    EXPECT_EQ(Samples(a), Samples(b));
    desc["seed"] = 8;
    AudioClip c = Generate(desc);
    EXPECT_NE(Samples(a), Samples(c));
    // A voice's own seed overrides the clip's.
    AudioClip d = Generate({{"length", 0.05}, {"seed", 1}, {"voices", {{{"wave", "noise"}, {"seed", 42}}}}});
    AudioClip e = Generate({{"length", 0.05}, {"seed", 99}, {"voices", {{{"wave", "noise"}, {"seed", 42}}}}});
    EXPECT_EQ(Samples(d), Samples(e));
}

TEST(AudioSynthesis, NoiseColoursDifferInBrightness) {
    // Mean absolute slope relative to RMS: white is brightest, brown darkest.
    auto brightness = [](const char* wave) {
        AudioClip clip = Generate({{"length", 0.5}, {"voices", {{{"wave", wave}}}}});
        const auto& s = Samples(clip);
        double slope = 0.0;
        for (size_t i = 1; i < s.size(); ++i) slope += std::fabs(s[i] - s[i - 1]);
        // Dividing by the RMS takes loudness out of the result. Normalising evens out the peaks,
        // but noises with equal peaks can still differ in RMS.
        return slope / static_cast<double>(s.size()) / Rms(clip);
    };
    double white = brightness("noise"), pink = brightness("pink"), brown = brightness("brown");
    EXPECT_GT(white, pink * 1.5);
    EXPECT_GT(pink, brown * 1.5);
}

TEST(AudioSynthesis, FiltersShapeTheSpectrum) {
    // Plays a single tone through one filter and returns what is left of it. Normalising is off,
    // as it would lift a damped tone back to full level and hide the filter's effect.
    auto level = [](double frequency, json filter) {
        json voice = {{"frequency", frequency}};
        if (!filter.is_null()) voice["filter"] = filter;
        AudioClip clip = Generate({{"length", 0.4}, {"normalize", false}, {"peak", 1.0}, {"voices", {voice}}});
        // The middle of the clip, clear of its start, where envelope and filter are still
        // settling, and of the fade at its end.
        return Rms(clip, 0.15, 0.3);
    };
    const double raw = level(1000, nullptr);
    // The RMS of a full-scale sine is the square root of 0.5, about 0.707. The levels below are
    // compared with this one.
    EXPECT_NEAR(raw, std::sqrt(0.5), 0.01);
    json low = {{"type", "lowpass"}, {"cutoff", 200}};
    json high = {{"type", "highpass"}, {"cutoff", 2000}};
    json band = {{"type", "bandpass"}, {"cutoff", 1000}, {"q", 4}};
    EXPECT_LT(level(4000, low), raw * 0.1);
    EXPECT_GT(level(50, low), raw * 0.9);
    EXPECT_LT(level(50, high), raw * 0.05);
    EXPECT_GT(level(8000, high), raw * 0.9);
    EXPECT_GT(level(1000, band), raw * 0.95);  // unity at the centre
    // 4000 Hz and 250 Hz both lie two octaves from the centre, one on each side, so the band must
    // fall off in both directions.
    EXPECT_LT(level(4000, band), raw * 0.1);
    EXPECT_LT(level(250, band), raw * 0.1);
    // A sweep moves the band: early on it passes 300 Hz, late it passes 3000 Hz.
    json sweep = {{"type", "bandpass"}, {"cutoff", 300}, {"cutoffEnd", 3000}, {"q", 4}};
    // The tone stays at 3000 Hz while the band climbs towards it from 300 Hz, so it starts out
    // nearly silent and grows loud.
    AudioClip swept = Generate({{"length", 0.4}, {"normalize", false}, {"peak", 1.0},
                                {"voices", {{{"frequency", 3000}, {"release", 0.01}, {"filter", sweep}}}}});
    EXPECT_LT(Rms(swept, 0.02, 0.06), 0.05);
    // The window closes at 0.385 s, just before the release of 0.01 s begins at 0.39 s.
    EXPECT_GT(Rms(swept, 0.37, 0.385), 0.3);
}

TEST(AudioSynthesis, VoicesStartAndStopWhereTold) {
    AudioClip clip = Generate({{"length", 0.3}, {"voices", {{{"frequency", 600}, {"start", 0.1}, {"duration", 0.1}}}}});
    // Compared with exactly 0: a voice adds nothing outside its own span. Peak leaves out the end
    // frame, so the voice's first frame at 0.1 s is not part of this window.
    EXPECT_EQ(Peak(clip, 0.0, 0.1), 0.f);
    EXPECT_GT(Peak(clip, 0.11, 0.19), 0.4f);
    // The last 24 frames of the voice, where its fade is almost done.
    EXPECT_LT(Peak(clip, 0.1995, 0.2), 0.02f);
    EXPECT_EQ(Peak(clip, 0.2, 0.3), 0.f);
    // The defaults: half a second of silence.
    AudioClip empty = Generate(json::object());
    EXPECT_EQ(empty.SampleCount(), static_cast<size_t>(kAudioSampleRate / 2));
    EXPECT_EQ(Peak(empty), 0.f);
}

TEST(AudioSynthesis, BrokenDescriptionsNameTheField) {
    struct Case {
        const char* desc;
        const char* place;
    };
    // Each text is valid JSON, so parsing succeeds and the refusal comes from GenerateAudioClip.
    // The place is the path to the bad field, with voices counted from 0. The last case has no
    // field to name, because the description itself is not an object.
    for (Case c : {Case{R"({"length": -1})", "length"},
                   Case{R"({"length": "long"})", "length"},
                   Case{R"({"peak": 2})", "peak"},
                   Case{R"({"normalize": 1})", "normalize"},
                   Case{R"({"seed": -3})", "seed"},
                   Case{R"({"voices": {}})", "voices"},
                   Case{R"({"voices": [{"wave": "organ"}]})", "voices[0].wave"},
                   Case{R"({"voices": [{}, {"frequency": 0}]})", "voices[1].frequency"},
                   Case{R"({"voices": [{"sustain": 1.5}]})", "voices[0].sustain"},
                   Case{R"({"voices": [{"filter": {"type": "comb"}}]})", "voices[0].filter.type"},
                   Case{R"({"voices": [{"filter": {"cutoff": "high"}}]})", "voices[0].filter.cutoff"},
                   Case{R"({"voices": [3]})", "voices[0]"},
                   Case{R"([1, 2])", ""}}) {
        AudioClip clip;
        std::string error;
        std::vector<std::string> warnings;
        EXPECT_FALSE(GenerateAudioClip(json::parse(c.desc), clip, error, warnings)) << c.desc;
        EXPECT_FALSE(error.empty());
        if (*c.place) {
            // rfind with position 0 can match only at the start, so the message has to begin with
            // the path and a colon.
            EXPECT_EQ(error.rfind(std::string(c.place) + ": ", 0), 0u) << c.desc << " -> " << error;
        }
        // A refused description leaves the clip without a buffer.
        EXPECT_EQ(clip.samples, nullptr);
    }
}

TEST(AudioSynthesis, UnknownFieldsAreReportedAndSkipped) {
    AudioClip clip;
    std::string error;
    std::vector<std::string> warnings;
    json desc = json::parse(R"({"lenght": 2, "comment": "fine", "length": 0.1,
        "voices": [{"wave": "noise", "frequency": 300, "bogus": 1, "filter": {"type": "lowpass", "q": 2, "x": 0}},
                   {"wave": "sine", "duty": 0.3}]})");
    ASSERT_TRUE(GenerateAudioClip(desc, clip, error, warnings)) << error;
    // 0.1 s is 4800 frames. The misspelt field asks for 2 s and must not have any effect on the
    // length.
    EXPECT_EQ(clip.SampleCount(), Frame(0.1));
    auto has = [&](const std::string& text) {
        return std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) { return w == text; });
    };
    // The six texts checked below account for all the warnings, so "comment" is accepted without
    // one. Fields that exist but do not suit the wave or filter type are reported in the same way
    // as unknown ones.
    EXPECT_EQ(warnings.size(), 6u);
    EXPECT_TRUE(has("unknown field 'lenght', skipped"));
    EXPECT_TRUE(has("voices[0]: unknown field 'bogus', skipped"));
    EXPECT_TRUE(has("voices[0]: field 'frequency' does not apply to this wave, skipped"));
    EXPECT_TRUE(has("voices[0].filter: field 'q' applies to a bandpass only, skipped"));
    EXPECT_TRUE(has("voices[0].filter: unknown field 'x', skipped"));
    EXPECT_TRUE(has("voices[1]: field 'duty' does not apply to this wave, skipped"));
}

// ---- library ------------------------------------------------------------------------------------

TEST(AudioLibrary, LoadsAFolderByRelativeName) {
    TempDir dir;
    dir.Write("a.json", R"({"length": 0.1, "voices": [{"frequency": 300}]})");
    // Files may hold // comments, which plain JSON does not allow.
    dir.Write("sub/b.json", R"(// a comment
        {"length": 0.2, "voices": [{"wave": "noise"}]})");
    dir.Write("sub/broken.json", R"({"length": 0.2, "voices": [{"wave": "kazoo"}]})");
    dir.Write("sub/odd.json", R"({"length": 0.05, "volume": 1})");
    dir.Write("notes.txt", "not a clip");
    AudioLibrary lib;
    LogCapture cap;
    lib.LoadFolder(dir.path());
    // Names are paths relative to the folder, with forward slashes and no extension. The file with
    // an unknown field is still loaded, the one with a bad wave is left out, and the text file is
    // passed over.
    EXPECT_EQ(lib.Names(), (std::vector<std::string>{"a", "sub/b", "sub/odd"}));
    ASSERT_NE(lib.Find("sub/b"), nullptr);
    EXPECT_EQ(lib.Find("sub/b")->name, "sub/b");
    EXPECT_NEAR(lib.Find("sub/b")->length, 0.2f, 1e-6f);
    // Exactly one error, from the broken clip: notes.txt is not reported as a bad file.
    EXPECT_EQ(cap.Count(LogLevel::Error), 1);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "broken.json: voices[0].wave: expected one of"));
    EXPECT_EQ(cap.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "odd.json: unknown field 'volume', skipped"));

    // Drops the messages of the first load, so that the checks below can match only new ones.
    cap.Clear();
    lib.LoadFolder(dir.path() / "missing");
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "not found"));
    dir.Write("bad.json", "{ nope");
    EXPECT_FALSE(lib.LoadFile(dir.path() / "bad.json", "bad"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "bad.json: not valid JSON"));
}

TEST(AudioLibrary, MissingClipIsSilentAndLoggedOnce) {
    AudioLibrary lib;
    LogCapture cap;
    const AudioClip& a = lib.Get("nothing/here");
    const AudioClip& b = lib.Get("nothing/here");
    // Get returns a shared silent clip for a missing name, so a caller always has a valid
    // reference. Find returns null for the same name.
    EXPECT_EQ(&a, &lib.Silence());
    EXPECT_EQ(&b, &lib.Silence());
    EXPECT_EQ(a.SampleCount(), 0u);
    EXPECT_EQ(a.length, 0.f);
    EXPECT_EQ(cap.Count(LogLevel::Warning, "no clip named 'nothing/here'"), 1);
    lib.Get("other");
    // The limit is per name: a second missing name brings the total to 2.
    EXPECT_EQ(cap.Count(LogLevel::Warning), 2);
    // Asking for a missing clip does not add its name to the library.
    EXPECT_EQ(lib.Find("nothing/here"), nullptr);
}

TEST(AudioLibrary, AddReplacesInPlaceAndKeepsPlayingBuffers) {
    AudioLibrary lib;
    const AudioClip& first = lib.Add("beep", {{"length", 0.1}, {"voices", {{{"frequency", 300}}}}});
    // Copies the pointer, not the samples. It has to happen before the second Add, because first
    // refers to the library's own entry and shows the new sound afterwards.
    std::shared_ptr<const std::vector<float>> held = first.samples;  // as a playing voice would
    std::vector<float> before = *held;
    const AudioClip& second = lib.Add("beep", {{"length", 0.2}, {"voices", {{{"frequency", 900}}}}});
    // The entry keeps its address when it is replaced, so references handed out earlier stay valid
    // and see the new clip.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(lib.Count(), 1u);
    EXPECT_NEAR(second.length, 0.2f, 1e-6f);
    EXPECT_EQ(*held, before);  // the old sound survives for its voice
    EXPECT_NE(held, second.samples);

    LogCapture cap;
    const AudioClip& broken = lib.Add("other", {{"voices", {{{"gain", -1}}}}});
    // A refused description yields the silent clip and is not stored, so the count stays at 1.
    EXPECT_EQ(&broken, &lib.Silence());
    EXPECT_EQ(lib.Count(), 1u);
    EXPECT_EQ(cap.Count(LogLevel::Error, "'other': voices[0].gain:"), 1);
}

TEST(AudioLibrary, ShippedClipsLoadCleanlyAndSoundSoft) {
    AudioLibrary lib;
    LogCapture cap;
    lib.LoadFolder(Assets::Root() / "audio");
    EXPECT_EQ(cap.Count(LogLevel::Warning), 0) << (cap.Entries().empty() ? "" : cap.Entries().front().text);
    EXPECT_EQ(cap.Count(LogLevel::Error), 0) << (cap.Entries().empty() ? "" : cap.Entries().front().text);
    // The loop further down sees only clips that were loaded, so a missing one has to be looked
    // for by name here.
    for (const char* name : {"footstep/1", "footstep/2", "footstep/3", "footstep/4", "impact/body", "impact/heavy",
                             "casing/1", "casing/2", "casing/3", "grunt/1", "grunt/2", "grunt/3", "ui/tap", "coin",
                             "type", "warp"})
        EXPECT_NE(lib.Find(name), nullptr) << name;
    for (const std::string& name : lib.Names()) {
        const AudioClip& c = *lib.Find(name);
        // Stops the test on an empty clip, since front() and back() below need at least one
        // sample.
        ASSERT_GT(c.SampleCount(), 0u) << name;
        const auto& s = Samples(c);
        EXPECT_LE(c.length, 1.f) << name;
        EXPECT_LE(Peak(c), 0.5f) << name;
        EXPECT_GT(Peak(c), 0.1f) << name << " is nearly silent";
        EXPECT_LT(std::fabs(s.front()), 1e-4f) << name;
        EXPECT_LT(std::fabs(s.back()), 1e-4f) << name;
        // Covers the first 14 frames. The check of the first sample alone would miss a clip that
        // starts at 0 and then jumps.
        EXPECT_LT(Peak(c, 0.0, 0.0003), 0.05f) << name << " starts with a click";
        EXPECT_LT(Peak(c, c.length - 0.0005, c.length), 0.05f) << name << " ends with a click";
    }
    // A little variety: the footsteps are not copies of each other.
    EXPECT_NE(Samples(*lib.Find("footstep/1")), Samples(*lib.Find("footstep/2")));
}
