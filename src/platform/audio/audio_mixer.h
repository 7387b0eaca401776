#pragma once
// The voice pool and the mixer behind both audio backends. It owns no device, so the SDL backend
// runs Mix in its callback and tests call it directly.
#include "platform/audio/audio.h"

#include <cstdint>
#include <vector>

class AudioMixer {
public:
    // At most `maxVoices` voices play at once; as many again may be fading out after a stop.
    explicit AudioMixer(int maxVoices = 32, int outputRate = kAudioSampleRate);

    // A new voice (0 for a clip without samples, or a start time past the end of a clip that does
    // not loop). When `maxVoices` already play, the quietest, then the oldest, is faded out.
    VoiceId Start(const AudioClip& clip, const VoiceDesc& desc);
    // False when the voice no longer plays.
    bool Update(VoiceId voice, const VoiceDesc& desc);
    void Stop(VoiceId voice);
    void StopAll();
    bool IsPlaying(VoiceId voice) const;
    float Time(VoiceId voice) const;  // seconds into its clip; 0 when not playing
    int PlayingCount() const;
    int MaxVoices() const { return _maxVoices; }

    void SetListenerPosition(Vec2 position);
    Vec2 ListenerPosition() const { return _listener; }
    void SetListenerVolume(float volume);
    float ListenerVolume() const { return _master; }
    void SetSpatialSettings(const SpatialSettings& settings);

    // Writes `frames` interleaved stereo frames (left, right) of every voice into `out`, advancing
    // the voices. Never allocates or frees memory, so it is safe on the audio thread.
    void Mix(float* out, int frames);
    // Advances every voice by `frames` exactly as Mix would, producing nothing.
    void Advance(int64_t frames);
    // Drops the sample buffers of voices that ended (game thread: a buffer is never freed in Mix).
    void Collect();

    // Left and right gains of a voice heard from `listener`, before the listener volume. Centred
    // sounds play at full gain on both sides; panning turns the far side down.
    static void Gains(const VoiceDesc& desc, Vec2 listener, const SpatialSettings& settings, float& left, float& right);
    // The output stage: unchanged up to 0.8, then a soft knee that never exceeds 1.
    static float Limit(float sample);

    static constexpr int kRampFrames = 128;  // gain changes glide over this many frames
    static constexpr int kStopFrames = 240;  // a stopped or replaced voice fades out over 5 ms

private:
    enum class State : uint8_t { Free, Playing, Stopping, Ended };
    struct Voice {
        State state = State::Free;
        VoiceId id = 0;
        uint64_t sequence = 0;
        std::shared_ptr<const std::vector<float>> buffer;  // keeps the samples alive
        const float* data = nullptr;
        size_t count = 0;
        double position = 0.0;  // frames into the clip
        double step = 1.0;      // clip frames per output frame
        VoiceDesc desc;
        float loudness = 0.f;   // gain before the listener volume, for choosing whom to replace
        float gainL = 0.f, gainR = 0.f, targetL = 0.f, targetR = 0.f, stepL = 0.f, stepR = 0.f;
        int rampLeft = 0;
    };

    Voice* FindVoice(VoiceId id);
    const Voice* FindVoice(VoiceId id) const;
    void Retarget(Voice& v, int rampFrames);
    void BeginStop(Voice& v);
    void Configure(Voice& v, const VoiceDesc& desc);

    std::vector<Voice> _voices;  // sized once; slots are reused, never added
    int _maxVoices;
    double _rateRatio;  // clip rate / output rate
    Vec2 _listener;
    float _master = 1.f;
    SpatialSettings _spatial;
    uint64_t _sequence = 0;
};

// An Audio over an AudioMixer; a backend adds locking (a device thread) or a clock (headless).
template <class Base>
class MixerAudio : public Base {
public:
    explicit MixerAudio(int maxVoices) : _mixer(maxVoices) {}

    VoiceId Play(const AudioClip& clip, const VoiceDesc& desc) override {
        Guard g(*this);
        return _mixer.Start(clip, desc);
    }
    void Update(VoiceId voice, const VoiceDesc& desc) override {
        Guard g(*this);
        _mixer.Update(voice, desc);
    }
    void Stop(VoiceId voice) override {
        Guard g(*this);
        _mixer.Stop(voice);
    }
    void StopAll() override {
        Guard g(*this);
        _mixer.StopAll();
    }
    bool IsPlaying(VoiceId voice) const override {
        Guard g(*this);
        return _mixer.IsPlaying(voice);
    }
    float VoiceTime(VoiceId voice) const override {
        Guard g(*this);
        return _mixer.Time(voice);
    }
    int PlayingCount() const override {
        Guard g(*this);
        return _mixer.PlayingCount();
    }
    void SetListenerVolume(float volume) override {
        Guard g(*this);
        _mixer.SetListenerVolume(volume);
    }
    float ListenerVolume() const override {
        Guard g(*this);
        return _mixer.ListenerVolume();
    }
    void SetListenerPosition(Vec2 position) override {
        Guard g(*this);
        _mixer.SetListenerPosition(position);
    }
    Vec2 ListenerPosition() const override {
        Guard g(*this);
        return _mixer.ListenerPosition();
    }
    void SetSpatialSettings(const SpatialSettings& settings) override {
        Guard g(*this);
        _mixer.SetSpatialSettings(settings);
    }
    void Collect() override {
        Guard g(*this);
        _mixer.Collect();
    }

protected:
    virtual void Lock() const {}
    virtual void Unlock() const {}
    // Brings the voices up to date before each call, under the lock (the headless clock).
    virtual void Sync() const {}

    struct Guard {
        explicit Guard(const MixerAudio& a) : audio(a) {
            audio.Lock();
            audio.Sync();
        }
        ~Guard() { audio.Unlock(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        const MixerAudio& audio;
    };

    mutable AudioMixer _mixer;
};
