// Audio without a device: voices run on the real-time clock so they end when they would, and
// every play is remembered for tests.
#include "platform/audio/audio.h"
#include "platform/audio/audio_mixer.h"
#include "platform/time.h"

#include <cmath>

namespace {
class HeadlessBackend final : public MixerAudio<HeadlessAudio> {
public:
    explicit HeadlessBackend(int maxVoices) : MixerAudio(maxVoices), _last(Time::realtimeSinceStartup()) {}

    VoiceId Play(const AudioClip& clip, const VoiceDesc& desc) override {
        VoiceId id = MixerAudio::Play(clip, desc);
        if (!_recording) return id;
        PlayRecord r;
        r.clip = clip.name;
        r.volume = desc.volume;
        r.pitch = desc.pitch;
        r.loop = desc.loop;
        r.spatialBlend = desc.spatialBlend;
        if (desc.spatialBlend > 0.f) r.position = desc.position;
        r.listener = _mixer.ListenerPosition();
        r.time = Time::realtimeSinceStartup();
        r.voice = id;
        // A long headless run (an unattended autoplay) must not grow without end: the oldest
        // half goes once the record is full, and a test reads far fewer plays than that.
        if (_plays.size() >= kMaxPlays) _plays.erase(_plays.begin(), _plays.begin() + kMaxPlays / 2);
        _plays.push_back(std::move(r));
        return id;
    }

protected:
    void Sync() const override {
        const double now = Time::realtimeSinceStartup();
        if (now <= _last) {
            _last = now;  // the clock did not move, or was reset
            return;
        }
        const double frames = (now - _last) * kAudioSampleRate + _carry;
        const double whole = std::floor(frames);
        _carry = frames - whole;
        _last = now;
        _mixer.Advance(static_cast<int64_t>(whole));
    }

private:
    static constexpr size_t kMaxPlays = 8192;
    mutable double _last;
    mutable double _carry = 0.0;
};
}  // namespace

std::unique_ptr<HeadlessAudio> MakeHeadlessAudio(int maxVoices) { return std::make_unique<HeadlessBackend>(maxVoices); }
