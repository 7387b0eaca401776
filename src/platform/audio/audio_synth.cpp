// Clip synthesis: parses a description (grammar in audio.h) and renders its voices.
#include "platform/audio/audio.h"

#include "platform/base/description_reader.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

using nlohmann::json;

namespace {

constexpr double kRate = kAudioSampleRate;
constexpr double kPi = 3.14159265358979323846;
// Upper bound on the "voices" list; ReadClip fails on a longer one instead of cutting it short.
constexpr size_t kMaxVoices = 32;

enum class Wave { Sine, Triangle, Square, Saw, White, Pink, Brown };
enum class FilterType { None, LowPass, HighPass, BandPass };

bool IsNoise(Wave w) { return w == Wave::White || w == Wave::Pink || w == Wave::Brown; }

struct Filter {
    FilterType type = FilterType::None;
    double cutoff = 1000.0, cutoffEnd = 0.0;  // cutoffEnd 0: no sweep
    double q = 1.0;
};

// Settings of one voice as ReadVoice leaves them. The defaults are what a field missing from the
// description means, and the negative or zero markers are resolved later in RenderVoice, once the
// clip length is known.
struct VoiceSpec {
    Wave wave = Wave::Sine;
    double frequency = 440.0, frequencyEnd = 0.0;  // 0: no glide
    double glide = -1.0;                           // < 0: the voice's duration
    double duty = 0.5, softness = 0.3;
    double start = 0.0, duration = -1.0;           // < 0: to the clip's end
    double attack = 0.005, decay = 0.0, sustain = 1.0, release = 0.05;
    double gain = 1.0;
    bool hasSeed = false;
    uint32_t seed = 0;
    Filter filter;
};

struct ClipSpec {
    double length = 0.5, peak = 0.5, fadeIn = 0.001, fadeOut = 0.005;
    // When false, a mix quieter than `peak` keeps its level, but a louder one is still scaled down
    // to it.
    bool normalize = true;
    uint32_t seed = 1;
    std::vector<VoiceSpec> voices;
};

bool ReadWave(DescriptionReader& r, const json& v, const std::string& place, Wave& out) {
    static const std::pair<const char*, Wave> kWaves[] = {
        {"sine", Wave::Sine}, {"triangle", Wave::Triangle}, {"square", Wave::Square}, {"saw", Wave::Saw},
        {"noise", Wave::White}, {"pink", Wave::Pink}, {"brown", Wave::Brown},
    };
    if (v.is_string())
        for (const auto& [name, wave] : kWaves)
            if (v.get_ref<const std::string&>() == name) {
                out = wave;
                return true;
            }
    return r.Fail(place, "expected one of sine, triangle, square, saw, noise, pink, brown");
}

// A filter object switches filtering on by its mere presence: one without "type" is a lowpass.
bool ReadFilter(DescriptionReader& r, const json& v, const std::string& place, Filter& f) {
    if (!v.is_object()) return r.Fail(place, "expected an object");
    f.type = FilterType::LowPass;
    if (v.contains("type")) {
        const json& t = v["type"];
        // A "type" that is not a string equals none of the three names, so it fails here as well.
        if (t == "lowpass") f.type = FilterType::LowPass;
        else if (t == "highpass") f.type = FilterType::HighPass;
        else if (t == "bandpass") f.type = FilterType::BandPass;
        else return r.Fail(place + ".type", "expected one of lowpass, highpass, bandpass");
    }
    // The type had to be settled before this loop: json objects iterate in key order, so "q" comes
    // ahead of "type" and its warning would otherwise test the default.
    for (const auto& [key, value] : v.items()) {
        const std::string at = place + "." + key;
        if (key == "type" || key == "comment") continue;
        if (key == "cutoff") {
            if (!r.Number(value, at, 10.0, 20000.0, f.cutoff)) return false;
        } else if (key == "cutoffEnd") {
            if (!r.Number(value, at, 10.0, 20000.0, f.cutoffEnd)) return false;
        } else if (key == "q") {
            if (!r.Number(value, at, 0.1, 20.0, f.q)) return false;
            // The range check has already run, so an out-of-range q fails the clip even on a
            // filter that ignores it.
            if (f.type != FilterType::BandPass) r.Warn(place, "field 'q' applies to a bandpass only, skipped");
        } else {
            r.Unknown(place, key);
        }
    }
    return true;
}

bool ReadVoice(DescriptionReader& r, const json& v, const std::string& place, VoiceSpec& s) {
    if (!v.is_object()) return r.Fail(place, "expected an object");
    // Read ahead of the loop because the field checks below depend on the wave, and "duty" or
    // "frequency" sort before "wave".
    if (v.contains("wave") && !ReadWave(r, v["wave"], place + ".wave", s.wave)) return false;
    for (const auto& [key, value] : v.items()) {
        const std::string at = place + "." + key;
        if (key == "wave" || key == "comment") continue;
        bool tonalOnly = key == "frequency" || key == "frequencyEnd" || key == "glide";
        bool squareOnly = key == "duty" || key == "softness";
        if ((tonalOnly && IsNoise(s.wave)) || (squareOnly && s.wave != Wave::Square)) {
            r.Warn(place, fmt::format("field '{}' does not apply to this wave, skipped", key));
            // Skipped before any range check, so a bad value in a field the wave does not use
            // cannot fail the clip.
            continue;
        }
        bool ok = true;
        if (key == "frequency") ok = r.Number(value, at, 1.0, 20000.0, s.frequency);
        else if (key == "frequencyEnd") ok = r.Number(value, at, 1.0, 20000.0, s.frequencyEnd);
        else if (key == "glide") ok = r.Number(value, at, 0.0, 10.0, s.glide);
        else if (key == "duty") ok = r.Number(value, at, 0.05, 0.95, s.duty);
        else if (key == "softness") ok = r.Number(value, at, 0.0, 1.0, s.softness);
        else if (key == "start") ok = r.Number(value, at, 0.0, 10.0, s.start);
        else if (key == "duration") ok = r.Number(value, at, 0.0, 10.0, s.duration);
        else if (key == "attack") ok = r.Number(value, at, 0.0, 10.0, s.attack);
        else if (key == "decay") ok = r.Number(value, at, 0.0, 10.0, s.decay);
        else if (key == "sustain") ok = r.Number(value, at, 0.0, 1.0, s.sustain);
        else if (key == "release") ok = r.Number(value, at, 0.0, 10.0, s.release);
        else if (key == "gain") ok = r.Number(value, at, 0.0, 10.0, s.gain);
        else if (key == "seed") {
            ok = r.Seed(value, at, s.seed);
            // Tells an explicit seed, 0 included, from an absent one, which GenerateAudioClip
            // replaces with a seed derived from the clip's.
            s.hasSeed = true;
        } else if (key == "filter") ok = ReadFilter(r, value, at, s.filter);
        else r.Unknown(place, key);
        if (!ok) return false;
    }
    return true;
}

// Stops at the first error and may leave `c` half filled, so the caller must drop it on false.
bool ReadClip(DescriptionReader& r, const json& desc, ClipSpec& c) {
    if (!desc.is_object()) return r.Fail("", "expected a JSON object");
    for (const auto& [key, value] : desc.items()) {
        bool ok = true;
        if (key == "comment") continue;
        if (key == "length") ok = r.Number(value, key, 0.01, 10.0, c.length);
        else if (key == "peak") ok = r.Number(value, key, 0.0, 1.0, c.peak);
        else if (key == "normalize") ok = r.Bool(value, key, c.normalize);
        else if (key == "fadeIn") ok = r.Number(value, key, 0.0, 10.0, c.fadeIn);
        else if (key == "fadeOut") ok = r.Number(value, key, 0.0, 10.0, c.fadeOut);
        else if (key == "seed") ok = r.Seed(value, key, c.seed);
        else if (key == "voices") {
            if (!value.is_array()) return r.Fail(key, "expected a list of voices");
            if (value.size() > kMaxVoices) return r.Fail(key, fmt::format("at most {} voices", kMaxVoices));
            // Sizing the list first gives each voice its defaults, which ReadVoice then overwrites
            // in place.
            c.voices.resize(value.size());
            for (size_t i = 0; i < value.size(); ++i)
                if (!ReadVoice(r, value[i], fmt::format("voices[{}]", i), c.voices[i])) return false;
        } else r.Unknown("", key);
        if (!ok) return false;
    }
    // Even a description asking for no fade gets 1 ms in and 2 ms out, as an abrupt edge would
    // click.
    c.fadeIn = std::max(c.fadeIn, 0.001);
    c.fadeOut = std::max(c.fadeOut, 0.002);
    return true;
}

// ---- rendering ----------------------------------------------------------------------------------

// xorshift32: small, fast and the same everywhere.
class Noise {
public:
    // The multiplier is odd, so under 32-bit wraparound different seeds give different sums, and
    // neighbouring seeds, which successive voices receive, start far apart. Zero must be replaced
    // because xorshift maps it to itself and the noise would be constant.
    explicit Noise(uint32_t seed) : _state(seed * 2654435761u + 0x9E3779B9u) {
        if (_state == 0) _state = 1;
    }
    float White() {  // uniform in [-1, 1)
        _state ^= _state << 13;
        _state ^= _state >> 17;
        _state ^= _state << 5;
        return static_cast<float>(static_cast<double>(_state) / 2147483648.0 - 1.0);
    }
    // A three-pole approximation of a -3 dB/octave slope, scaled to about white's loudness.
    float Pink() {
        // One white sample drives all three poles, so every call advances the generator by a
        // single step, as White and Brown do.
        float w = White();
        _b0 = 0.99765f * _b0 + w * 0.0990460f;
        _b1 = 0.96300f * _b1 + w * 0.2965164f;
        _b2 = 0.57000f * _b2 + w * 1.0526913f;
        return (_b0 + _b1 + _b2 + w * 0.1848f) * 0.25f;
    }
    // Leaky integration of white noise (-6 dB/octave).
    float Brown() {
        // The division leaks the sum toward zero and keeps it within -1 to 1: from 1, the largest
        // step gives (1 + 0.02) / 1.02 = 1. The scaled result can thus go beyond 1 in size, which
        // the final peak scaling takes care of.
        _brown = (_brown + 0.02f * White()) / 1.02f;
        return _brown * 3.5f;
    }

private:
    uint32_t _state;
    float _b0 = 0.f, _b1 = 0.f, _b2 = 0.f, _brown = 0.f;
};

double RaisedCosine(double x) {  // 0 → 0, 1 → 1, flat at both ends
    x = std::clamp(x, 0.0, 1.0);
    return 0.5 - 0.5 * std::cos(kPi * x);
}

// Exponential-looking fall from 1 at x = 0 to 0 at x = 1.
double DecayCurve(double x) {
    // exp(-4) is about 0.018, so the bare exponential would end in a small step. Subtracting that
    // floor and rescaling makes the end exactly 0; halfway, the curve is at about 0.12.
    constexpr double k = 4.0;
    static const double floor = std::exp(-k);
    x = std::clamp(x, 0.0, 1.0);
    return (std::exp(-k * x) - floor) / (1.0 - floor);
}

// Gain of a voice over its own time: attack, decay to the sustain level, hold, then a release that
// ends at `duration`. The release is placed from the end backwards, so it can cut the decay short.
struct Envelope {
    double attack, decay, sustain, release, duration;

    Envelope(const VoiceSpec& s, double dur) : decay(s.decay), sustain(s.sustain), duration(dur) {
        // The minimum of half a millisecond prevents a click at the start and keeps the division
        // in Held away from zero.
        attack = std::max(s.attack, 0.0005);
        if (sustain < 1.0) decay = std::max(decay, 0.002);  // no step down after the attack
        release = std::max(s.release, 0.002);
        // An attack and release that do not fit shrink in proportion. With attack 0.3, release 0.1
        // and duration 0.2, k is 0.5 and they become 0.15 and 0.05, leaving no time for the decay.
        if (attack + release > duration && attack + release > 0.0) {
            double k = duration / (attack + release);
            attack *= k;
            release *= k;
        }
    }
    // Level without the release. A decay of 0 skips its branch, so it never divides by zero.
    double Held(double t) const {
        if (t < attack) return RaisedCosine(t / attack);
        t -= attack;
        if (t < decay) return sustain + (1.0 - sustain) * DecayCurve(t / decay);
        return sustain;
    }
    double At(double t) const {
        double releaseAt = duration - release;
        if (t < releaseAt) return Held(t);
        // The level reached when the release begins is frozen and faded, so a release that
        // interrupts the decay starts without a jump.
        return Held(releaseAt) * RaisedCosine((duration - t) / release);
    }
};

// Band-limited step correction for the saw's jump (polynomial BLEP).
double PolyBlep(double t, double dt) {
    // `t` is the phase in 0..1 and `dt` the phase step per sample; only samples within one step of
    // the wrap are corrected. At t = 0 the result is -1, so the saw's raw -1 becomes 0, the middle
    // of the jump.
    if (dt <= 0.0) return 0.0;
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Adds one voice to `out`, leaving what earlier voices put there. Each frame goes through
// oscillator, filter, then envelope and gain.
void RenderVoice(const VoiceSpec& s, uint32_t seed, std::vector<double>& out) {
    const size_t total = out.size();
    const size_t first = static_cast<size_t>(std::llround(s.start * kRate));
    // A voice that starts past the clip's end is silent, not an error.
    if (first >= total) return;
    double duration = s.duration >= 0.0 ? s.duration : static_cast<double>(total - first) / kRate;
    size_t frames = std::min(total - first, static_cast<size_t>(std::llround(duration * kRate)));
    if (frames == 0) return;
    // Taken again from the cropped frame count so the envelope ends inside the clip. A voice of 1
    // s starting at 0.4 s in a 0.5 s clip gets a duration of 0.1 s and still completes its
    // release.
    duration = static_cast<double>(frames) / kRate;

    const Envelope env(s, duration);
    Noise noise(seed);
    // Stays below half the sample rate, above which a tone would alias. The same limit on the
    // cutoffs below keeps the tan() of the filters finite and positive.
    const double f0 = std::min(s.frequency, kRate * 0.45);
    const double f1 = s.frequencyEnd > 0.0 ? std::min(s.frequencyEnd, kRate * 0.45) : f0;
    const double glide = s.glide >= 0.0 ? s.glide : duration;
    const double c0 = std::clamp(s.filter.cutoff, 10.0, kRate * 0.45);
    const double c1 = s.filter.cutoffEnd > 0.0 ? std::clamp(s.filter.cutoffEnd, 10.0, kRate * 0.45) : c0;
    // Drive into tanh: softness 1 gives 1, a rounded wave close to a sine, and softness 0 gives
    // 15, nearly hard edges. The default 0.3 gives 10.8.
    const double squareK = 1.0 + (1.0 - s.softness) * 14.0;
    // The sine lies above cos(pi * duty) for exactly the `duty` part of a cycle. For duty 0.25 the
    // threshold is 0.707, passed between 45 and 135 degrees, a quarter of the turn.
    const double squareBias = std::cos(kPi * s.duty);
    // Brings the peaks at duty 0.5 to 1; with softness 1 they would otherwise reach only tanh(1),
    // about 0.76.
    const double squareNorm = std::tanh(squareK);

    double phase = 0.0;  // cycles, 0..1
    double state = 0.0;           // one-pole filter state
    double ic1 = 0.0, ic2 = 0.0;  // state-variable filter state
    for (size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / kRate;
        double freq = f0;
        // Glides by equal ratios, so the pitch moves evenly to the ear: from 200 to 800 Hz it
        // passes 400 halfway. It then holds f1, and a glide of 0 starts there at once.
        if (f1 != f0) freq = glide > 0.0 ? f0 * std::pow(f1 / f0, std::min(t / glide, 1.0)) : f1;
        const double dt = freq / kRate;

        double x = 0.0;
        switch (s.wave) {
            case Wave::Sine: x = std::sin(2.0 * kPi * phase); break;
            case Wave::Triangle: {
                double p = std::fmod(phase + 0.75, 1.0);  // starts at 0, rising, like the sine
                x = 4.0 * std::fabs(p - 0.5) - 1.0;
                break;
            }
            case Wave::Square: x = std::tanh(squareK * (std::sin(2.0 * kPi * phase) - squareBias)) / squareNorm; break;
            case Wave::Saw: {
                double p = std::fmod(phase + 0.5, 1.0);  // starts at 0
                x = 2.0 * p - 1.0 - PolyBlep(p, dt);
                break;
            }
            case Wave::White: x = noise.White(); break;
            case Wave::Pink: x = noise.Pink(); break;
            case Wave::Brown: x = noise.Brown(); break;
        }
        // Summing the steps, rather than multiplying frequency by time, keeps the wave continuous
        // while the pitch glides. The wrap keeps the phase in the range the saw and PolyBlep
        // expect.
        phase += dt;
        phase -= std::floor(phase);

        if (s.filter.type != FilterType::None) {
            // The sweep covers the whole voice by equal ratios, whatever the pitch glide does.
            const double cutoff = c1 != c0 ? c0 * std::pow(c1 / c0, t / duration) : c0;
            if (s.filter.type == FilterType::BandPass) {
                // Trapezoidal state-variable filter; k * band has unity gain at the centre.
                const double g = std::tan(kPi * cutoff / kRate);
                // Damping is the inverse of q, so a higher q gives a narrower band.
                const double k = 1.0 / s.filter.q;
                const double a1 = 1.0 / (1.0 + g * (g + k));
                const double a2 = g * a1;
                const double a3 = g * a2;
                const double v3 = x - ic2;
                const double v1 = a1 * ic1 + a2 * v3;
                const double v2 = ic2 + a2 * ic1 + a3 * v3;
                // The trapezoidal rule's state update; v1 and v2 must both be computed from the
                // old states before either is replaced.
                ic1 = 2.0 * v1 - ic1;
                ic2 = 2.0 * v2 - ic2;
                x = k * v1;
            } else {
                // Trapezoidal one-pole: the analogue response, warped so the cutoff lands exactly.
                const double g = std::tan(kPi * cutoff / kRate);
                const double v = (x - state) * (g / (1.0 + g));
                const double low = v + state;
                state = low + v;
                // The highpass is what the lowpass leaves over, so the two outputs add up to the
                // input.
                x = s.filter.type == FilterType::LowPass ? low : x - low;
            }
        }
        // The envelope comes after the filter, so any ringing of the filter fades out with the
        // voice too.
        out[first + n] += s.gain * env.At(t) * x;
    }
}

}  // namespace

// Parses the description, mixes the voices in double precision, scales to the peak, then fades the
// edges. On false only `error` and `warnings` may have changed; `out` is assigned at the very end.
bool GenerateAudioClip(const json& desc, AudioClip& out, std::string& error, std::vector<std::string>& warnings) {
    DescriptionReader r(warnings);
    ClipSpec spec;
    if (!ReadClip(r, desc, spec)) {
        error = r.Error();
        return false;
    }
    const size_t total = std::max<size_t>(1, static_cast<size_t>(std::llround(spec.length * kRate)));
    std::vector<double> mix(total, 0.0);
    for (size_t i = 0; i < spec.voices.size(); ++i) {
        const VoiceSpec& v = spec.voices[i];
        // Voices without a seed use the clip's plus their index, so two noise voices differ: with
        // clip seed 1, voices 0 and 2 get 1 and 3. Reordering voices therefore changes their
        // noise.
        RenderVoice(v, v.hasSeed ? v.seed : spec.seed + static_cast<uint32_t>(i), mix);
    }

    double loudest = 0.0;
    for (double s : mix) loudest = std::max(loudest, std::fabs(s));
    double scale = 1.0;
    // A silent mix keeps scale 1, avoiding a division by zero. With peak 0.5, a loudest sample of
    // 2 gives 0.25; one of 0.2 gives 2.5 when normalizing and 1 otherwise.
    if (loudest > 0.0 && (spec.normalize || loudest > spec.peak)) scale = spec.peak / loudest;

    // Edge fades last, so the first and last samples are silent whatever the voices did.
    const size_t fadeIn = std::min(total / 2, static_cast<size_t>(std::llround(spec.fadeIn * kRate)));
    // Each fade is held to half the clip so the two cannot overlap.
    const size_t fadeOut = std::min(total / 2, static_cast<size_t>(std::llround(spec.fadeOut * kRate)));
    auto samples = std::make_shared<std::vector<float>>(total);
    for (size_t i = 0; i < total; ++i) {
        double g = scale;
        if (i < fadeIn) g *= RaisedCosine(static_cast<double>(i) / static_cast<double>(fadeIn));
        size_t fromEnd = total - 1 - i;
        if (fromEnd < fadeOut) g *= RaisedCosine(static_cast<double>(fromEnd) / static_cast<double>(fadeOut));
        (*samples)[i] = static_cast<float>(mix[i] * g);
    }
    out.samples = std::move(samples);
    // Derived from the frame count, not the requested length, so it matches the buffer after
    // rounding.
    out.length = static_cast<float>(static_cast<double>(total) / kRate);
    return true;
}
