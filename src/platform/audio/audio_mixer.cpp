/*
 * Mixes mono clips into interleaved stereo from a fixed array of voices. A voice is Playing until
 * its clip ends, or Stopping while it fades out, then Ended until Collect frees it or Start reuses
 * it. Start, Update and the listener setters turn descriptions into target gains through Retarget;
 * Mix ramps towards those per frame, while Advance moves the same state on without making sound.
 * The mixer takes no lock itself, so its calls must not overlap across threads.
 */
#include "platform/audio/audio_mixer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {
// Shared by every mixer so an id from an old backend can never name a voice of a new one.
VoiceId NextVoiceId() {
    // The increment comes first, so ids begin at 1 and 0 stays "no voice".
    static std::atomic<VoiceId> counter{0};
    return ++counter;
}

// The sign is dropped, so -2 plays forwards at 2. The lower bound keeps the step above zero,
// without which a voice would never reach its end.
float ClampPitch(float pitch) {
    float p = std::fabs(pitch);
    if (!std::isfinite(p)) return 1.f;
    return std::clamp(p, 0.05f, 8.f);
}

float ClampVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 4.f) : 0.f; }
}  // namespace

AudioMixer::AudioMixer(int maxVoices, int outputRate)
    : _maxVoices(std::max(1, maxVoices)),
      _rateRatio(static_cast<double>(kAudioSampleRate) / static_cast<double>(outputRate > 0 ? outputRate : kAudioSampleRate)) {
    // Twice the voice limit, so that voices fading out keep their slots while new ones start: a
    // limit of 32 gives 64 slots.
    _voices.resize(static_cast<size_t>(_maxVoices) * 2);
}

// For example, with volume 1, blend 0.5, distances 10 to 40 and panWidth 15, a voice 25 away and
// 7.5 to the right has attenuation 0.5, so gain 0.75. Its pan of 0.5 is halved by the blend to
// 0.25, giving left 0.5625 and right 0.75.
void AudioMixer::Gains(const VoiceDesc& desc, Vec2 listener, const SpatialSettings& s, float& left, float& right) {
    float volume = ClampVolume(desc.volume);
    float blend = std::isfinite(desc.spatialBlend) ? Mathf::Clamp01(desc.spatialBlend) : 0.f;
    if (blend <= 0.f) {
        left = right = volume;
        return;
    }
    float distance = Vec2::Distance(desc.position, listener);
    float attenuation = 1.f;
    if (!(distance <= s.minDistance)) {
        // When maxDistance is not above minDistance the falloff is a hard cut, which also avoids
        // dividing by zero below.
        if (s.maxDistance <= s.minDistance || distance >= s.maxDistance) attenuation = 0.f;
        else attenuation = 1.f - (distance - s.minDistance) / (s.maxDistance - s.minDistance);
    }
    float pan = s.panWidth > 0.f ? Mathf::Clamp((desc.position.x - listener.x) / s.panWidth, -1.f, 1.f) : 0.f;
    if (!std::isfinite(pan)) pan = 0.f;
    float gain = volume * Mathf::LerpUnclamped(1.f, attenuation, blend);
    pan *= blend;
    // Panning turns down the far side and leaves the near one at full gain, so a centred voice is
    // equally loud in both.
    left = gain * std::min(1.f, 1.f - pan);
    right = gain * std::min(1.f, 1.f + pan);
}

// Samples up to 0.8 pass unchanged and louder ones bend smoothly towards 1: an input of 1.0 gives
// 0.8 + 0.2 × tanh(1), about 0.95. The curve's slope is 1 at the knee, so there is no corner
// there.
float AudioMixer::Limit(float x) {
    constexpr float knee = 0.8f, room = 1.f - knee;
    float a = std::fabs(x);
    if (a <= knee) return x;
    float y = knee + room * std::tanh((a - knee) / room);
    return x < 0.f ? -y : y;
}

// A freed slot keeps its last id, hence the state check. Ended and Stopping voices are still
// found, so callers test for Playing themselves.
AudioMixer::Voice* AudioMixer::FindVoice(VoiceId id) {
    if (id == 0) return nullptr;
    for (Voice& v : _voices)
        if (v.id == id && v.state != State::Free) return &v;
    return nullptr;
}

const AudioMixer::Voice* AudioMixer::FindVoice(VoiceId id) const { return const_cast<AudioMixer*>(this)->FindVoice(id); }

// A voice that is not Playing gets a target of zero, which is how BeginStop fades it. Steps start
// from the current gain, so a new target in mid-ramp causes no jump.
void AudioMixer::Retarget(Voice& v, int rampFrames) {
    float l = 0.f, r = 0.f;
    if (v.state == State::Playing) {
        Gains(v.desc, _listener, _spatial, l, r);
        // Taken before the master volume, so Start can still rank voices by loudness when the
        // master is 0.
        v.loudness = std::max(l, r);
        l *= _master;
        r *= _master;
    }
    v.targetL = l;
    v.targetR = r;
    if (rampFrames <= 0) {
        v.gainL = l;
        v.gainR = r;
        v.rampLeft = 0;
        return;
    }
    v.stepL = (l - v.gainL) / static_cast<float>(rampFrames);
    v.stepR = (r - v.gainR) / static_cast<float>(rampFrames);
    v.rampLeft = rampFrames;
}

void AudioMixer::Configure(Voice& v, const VoiceDesc& desc) {
    v.desc = desc;
    v.desc.volume = ClampVolume(desc.volume);
    v.desc.pitch = ClampPitch(desc.pitch);
    // Clip samples to move per output frame: pitch 2 on a 24000 Hz output gives 2 × 2 = 4.
    v.step = static_cast<double>(v.desc.pitch) * _rateRatio;
}

void AudioMixer::BeginStop(Voice& v) {
    // A second stop must not restart a fade already under way.
    if (v.state != State::Playing) return;
    v.state = State::Stopping;
    Retarget(v, kStopFrames);
}

VoiceId AudioMixer::Start(const AudioClip& clip, const VoiceDesc& desc) {
    if (!clip.samples || clip.samples->empty()) return 0;
    const size_t count = clip.samples->size();
    double position = std::isfinite(desc.startTime) ? std::max(0.0, static_cast<double>(desc.startTime) * kAudioSampleRate) : 0.0;
    if (position >= static_cast<double>(count)) {
        if (!desc.loop) return 0;
        // A looping start past the end wraps: 0.6 s into a 0.5 s clip is sample 28800 of 24000, so
        // it begins at 4800.
        position = std::fmod(position, static_cast<double>(count));
    }

    if (PlayingCount() >= _maxVoices) {
        Voice* victim = nullptr;
        for (Voice& v : _voices) {
            if (v.state != State::Playing) continue;
            if (!victim || v.loudness < victim->loudness ||
                (v.loudness == victim->loudness && v.sequence < victim->sequence))
                victim = &v;
        }
        // The victim becomes Stopping and no longer counts as Playing, so the new voice keeps the
        // total within _maxVoices.
        if (victim) BeginStop(*victim);
    }

    Voice* slot = nullptr;
    for (Voice& v : _voices)
        if (v.state == State::Free || v.state == State::Ended) {
            slot = &v;
            break;
        }
    if (!slot) {
        // Every slot holds a fading tail: cut the one closest to silence.
        for (Voice& v : _voices)
            if (v.state == State::Stopping && (!slot || v.rampLeft < slot->rampLeft)) slot = &v;
    }
    if (!slot) return 0;

    Voice& v = *slot;
    v.state = State::Playing;
    v.id = NextVoiceId();
    v.sequence = ++_sequence;
    v.buffer = clip.samples;
    v.data = v.buffer->data();
    v.count = count;
    v.position = position;
    Configure(v, desc);
    // Must follow the state change and Configure, because Retarget reads both. Zero ramp frames
    // also wipe the gains and ramp left by the slot's previous voice.
    Retarget(v, 0);
    return v.id;
}

bool AudioMixer::Update(VoiceId id, const VoiceDesc& desc) {
    Voice* v = FindVoice(id);
    // Refusing a Stopping voice keeps an update from cancelling its fade.
    if (!v || v->state != State::Playing) return false;
    Configure(*v, desc);
    Retarget(*v, kRampFrames);
    return true;
}

void AudioMixer::Stop(VoiceId id) {
    if (Voice* v = FindVoice(id)) BeginStop(*v);
}

void AudioMixer::StopAll() {
    for (Voice& v : _voices) BeginStop(v);
}

bool AudioMixer::IsPlaying(VoiceId id) const {
    const Voice* v = FindVoice(id);
    return v && v->state == State::Playing;
}

float AudioMixer::Time(VoiceId id) const {
    const Voice* v = FindVoice(id);
    if (!v || v->state != State::Playing) return 0.f;
    // Position counts clip samples, so the clip rate applies whatever the output rate; at pitch 2
    // this time runs twice as fast.
    return static_cast<float>(v->position / kAudioSampleRate);
}

int AudioMixer::PlayingCount() const {
    int n = 0;
    for (const Voice& v : _voices) n += v.state == State::Playing ? 1 : 0;
    return n;
}

void AudioMixer::SetListenerPosition(Vec2 position) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || position == _listener) return;
    _listener = position;
    for (Voice& v : _voices)
        if (v.state == State::Playing && v.desc.spatialBlend > 0.f) Retarget(v, kRampFrames);
}

void AudioMixer::SetListenerVolume(float volume) {
    volume = ClampVolume(volume);
    if (volume == _master) return;
    _master = volume;
    for (Voice& v : _voices)
        if (v.state == State::Playing) Retarget(v, kRampFrames);
}

void AudioMixer::SetSpatialSettings(const SpatialSettings& settings) {
    _spatial = settings;
    for (Voice& v : _voices)
        if (v.state == State::Playing) Retarget(v, kRampFrames);
}

void AudioMixer::Mix(float* out, int frames) {
    if (frames <= 0) return;
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    for (Voice& v : _voices) {
        if (v.state != State::Playing && v.state != State::Stopping) continue;
        const double n = static_cast<double>(v.count);
        for (int f = 0; f < frames; ++f) {
            if (v.rampLeft > 0) {
                v.gainL += v.stepL;
                v.gainR += v.stepR;
                if (--v.rampLeft == 0) {
                    // Snapping to the target removes the rounding error the added steps leave.
                    v.gainL = v.targetL;
                    v.gainR = v.targetR;
                    if (v.state == State::Stopping) {
                        v.state = State::Ended;
                        break;
                    }
                }
            }
            // Position stays below count, so reading sample i is in range. At 10.25 the result is
            // three quarters of sample 10 and one quarter of sample 11; after the last sample, a
            // loop blends into its first and other clips into zero.
            const size_t i = static_cast<size_t>(v.position);
            const float frac = static_cast<float>(v.position - static_cast<double>(i));
            const float a = v.data[i];
            const float b = i + 1 < v.count ? v.data[i + 1] : (v.desc.loop ? v.data[0] : 0.f);
            const float s = a + (b - a) * frac;
            out[2 * f] += s * v.gainL;
            out[2 * f + 1] += s * v.gainR;
            v.position += v.step;
            if (v.position >= n) {
                if (!v.desc.loop) {
                    v.state = State::Ended;
                    break;
                }
                // fmod keeps the fraction so loops stay in time, and copes with a step longer than
                // the clip.
                v.position = std::fmod(v.position, n);
            }
        }
    }
    // Limiting follows the summing because the voices together can pass full scale.
    for (int i = 0; i < 2 * frames; ++i) out[i] = Limit(out[i]);
}

void AudioMixer::Advance(int64_t frames) {
    if (frames <= 0) return;
    for (Voice& v : _voices) {
        if (v.state != State::Playing && v.state != State::Stopping) continue;
        if (v.rampLeft > 0) {
            // Fades must end here as they do in Mix, or a stopped voice would hold its slot. In
            // the other branch frames is below rampLeft, so the cast to int fits.
            if (frames >= v.rampLeft) {
                v.gainL = v.targetL;
                v.gainR = v.targetR;
                v.rampLeft = 0;
                if (v.state == State::Stopping) {
                    v.state = State::Ended;
                    continue;
                }
            } else {
                v.gainL += v.stepL * static_cast<float>(frames);
                v.gainR += v.stepR * static_cast<float>(frames);
                v.rampLeft -= static_cast<int>(frames);
            }
        }
        const double n = static_cast<double>(v.count);
        v.position += v.step * static_cast<double>(frames);
        if (v.position >= n) {
            if (v.desc.loop) v.position = std::fmod(v.position, n);
            else v.state = State::Ended;
        }
    }
}

// Mix and Advance just mark voices Ended; the buffer reference is dropped here, so freeing a
// clip's last samples does not fall inside mixing.
void AudioMixer::Collect() {
    for (Voice& v : _voices) {
        if (v.state != State::Ended) continue;
        v.state = State::Free;
        v.buffer.reset();
        v.data = nullptr;
        v.count = 0;
    }
}
