#pragma once
// Sound: clips synthesised at load from small JSON descriptions (there are no recordings), the
// audio service that plays them through a pool of voices, and the AudioSource component.
//
// A clip description (one *.json file under assets/audio/, or a json value given to Add):
//   {
//     "length": 0.25,       seconds, 0.01..10 (default 0.5)
//     "peak": 0.4,          the loudest sample after mixing, 0..1 (default 0.5)
//     "normalize": true,    true scales the mix to exactly "peak"; false only scales it down to
//                           "peak" when it is louder (default true)
//     "fadeIn": 0.001,      seconds of the fade at the clip's start (default and minimum 0.001)
//     "fadeOut": 0.005,     seconds of the fade at the clip's end (default 0.005, minimum 0.002)
//     "seed": 1,            noise seed (default 1); voice i uses seed + i unless it sets its own
//     "voices": [ ... ]     layers, summed (default none: silence)
//   }
// A voice:
//   "wave":         "sine" (default), "triangle", "square", "saw", "noise" (white), "pink", "brown"
//   "frequency":    Hz at the voice's start, 1..20000 (default 440); tonal waves only
//   "frequencyEnd": Hz reached after "glide" seconds, on an exponential curve (default: no glide)
//   "glide":        seconds the glide takes (default the voice's duration)
//   "duty":         square only, fraction of the period that is high, 0.05..0.95 (default 0.5)
//   "softness":     square only, rounding of its edges, 0 (hard) ..1 (nearly a sine) (default 0.3)
//   "start":        seconds into the clip where the voice begins (default 0)
//   "duration":     seconds it lasts (default to the clip's end)
//   "attack":       seconds of the rise from silence, curved (default 0.005, at least 0.0005)
//   "decay":        seconds of the fall from full to "sustain" (default 0; at least 0.002 below full sustain)
//   "sustain":      level held after the decay, 0..1 (default 1)
//   "release":      seconds of the curved fall to silence at the voice's end (default 0.05, at least 0.002)
//   "gain":         linear factor, 0..10 (default 1)
//   "seed":         this voice's noise seed
//   "filter":       {"type": "lowpass" (default) | "highpass" (one-pole) | "bandpass" (state-variable),
//                    "cutoff": Hz (default 1000), "cutoffEnd": Hz swept to over the voice
//                    (exponential; default no sweep), "q": band-pass resonance 0.1..20 (default 1)}
// "comment" is accepted and ignored anywhere; // comments are allowed in files. A missing field takes
// its default; an unknown field is logged as a warning and skipped; a wrong type or value fails the
// whole clip with one error line naming the file and the field. Noise is seeded, so a description
// always gives the same samples.
#include "platform/base/maths.h"
#include "platform/object.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Every clip and the output run at this rate; nothing is resampled except by pitch.
inline constexpr int kAudioSampleRate = 48000;

struct AudioClip {
    std::string name;
    // Mono PCM at kAudioSampleRate. Shared with the voices playing it and never changed once made,
    // so a voice keeps its sound even if the library replaces the clip.
    std::shared_ptr<const std::vector<float>> samples;
    float length = 0.f;  // seconds
    size_t SampleCount() const { return samples ? samples->size() : 0; }
};

// Generates a clip from a description without a library (the grammar above). False and a message
// naming the place ("voices[1].filter.cutoff: ...") in `error` when the description is broken;
// unknown fields are reported through `warnings`, one text each. `out.name` is left as it was.
bool GenerateAudioClip(const nlohmann::json& desc, AudioClip& out, std::string& error, std::vector<std::string>& warnings);

// Owns clips by name. Pointers and references it hands out stay valid while the library lives;
// re-adding a name replaces that clip's samples in place.
class AudioLibrary {
public:
    AudioLibrary();
    ~AudioLibrary();
    AudioLibrary(const AudioLibrary&) = delete;
    AudioLibrary& operator=(const AudioLibrary&) = delete;

    // Loads every *.json under `folder`, subfolders too, in path order. The clip name is the path
    // relative to the folder without .json, with '/' separators. Broken files are logged and skipped.
    void LoadFolder(const std::filesystem::path& folder);
    // Loads one file under `name`. False + one error line naming the file and the problem.
    bool LoadFile(const std::filesystem::path& file, std::string name);
    const AudioClip* Find(std::string_view name) const;  // nullptr when missing
    // Missing: logs a warning once per name and returns a silent clip of length 0.
    const AudioClip& Get(std::string_view name) const;
    // Synthesises a clip from `desc` under `name`. A broken description logs one error and returns
    // the silent clip, adding nothing.
    const AudioClip& Add(std::string name, const nlohmann::json& desc);
    size_t Count() const { return _clips.size(); }
    std::vector<std::string> Names() const;  // sorted
    const AudioClip& Silence() const { return *_silence; }

private:
    const AudioClip& Store(AudioClip clip);

    // Looked up by any string form without building a key string.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::vector<std::unique_ptr<AudioClip>> _clips;
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> _byName;
    std::unique_ptr<AudioClip> _silence;
    mutable std::unordered_set<std::string> _warnedMissing;
};

// ---- playback ---------------------------------------------------------------------------------

// A playing sound. Ids are unique in the process and never reused; 0 is "no voice".
using VoiceId = uint64_t;

// How a voice sounds. A positional voice (spatialBlend > 0) is panned by its horizontal offset from
// the listener and attenuated by its distance (see SpatialSettings); 1 is fully positional.
struct VoiceDesc {
    float volume = 1.f;        // linear gain, clamped to 0..4
    float pitch = 1.f;         // playback rate: 2 is an octave up and half as long; |pitch| clamped to 0.05..8
    bool loop = false;
    float spatialBlend = 0.f;  // 0..1
    Vec2 position{};           // world units; used when spatialBlend > 0
    float startTime = 0.f;     // seconds into the clip where playback begins (Play only)
};

// Distance falloff and panning of positional voices, in world units.
struct SpatialSettings {
    float minDistance = 10.f;  // full volume up to this distance
    float maxDistance = 40.f;  // silent from this distance; linear in between
    float panWidth = 15.f;     // horizontal offset that pans fully to one side
};

// The sound service. Volumes are linear; times are seconds; a voice that ends or is replaced reads
// as not playing. Every call is made from the game thread.
class Audio {
public:
    virtual ~Audio() = default;

    // Starts `clip` as a new voice. When every voice is busy the quietest (then the oldest) one is
    // faded out to make room. A clip without samples starts nothing and returns 0.
    virtual VoiceId Play(const AudioClip& clip, const VoiceDesc& desc) = 0;
    // Changes a playing voice's volume, pitch, loop, spatial blend and position (not its time).
    virtual void Update(VoiceId voice, const VoiceDesc& desc) = 0;
    // Stops a voice (a few milliseconds' fade so it does not click). Unknown ids are ignored.
    virtual void Stop(VoiceId voice) = 0;
    virtual void StopAll() = 0;
    virtual bool IsPlaying(VoiceId voice) const = 0;
    // Seconds into the clip of a playing voice; 0 otherwise.
    virtual float VoiceTime(VoiceId voice) const = 0;
    virtual int PlayingCount() const = 0;

    // Master volume applied to everything, 0..4 (default 1).
    virtual void SetListenerVolume(float volume) = 0;
    virtual float ListenerVolume() const = 0;
    // Where positional voices are heard from (the service moves it to the main camera every frame).
    virtual void SetListenerPosition(Vec2 position) = 0;
    virtual Vec2 ListenerPosition() const = 0;
    virtual void SetSpatialSettings(const SpatialSettings& settings) = 0;

    // Once a frame on the game thread: releases the buffers of finished voices.
    virtual void Collect() = 0;

    // Once, non-positional.
    VoiceId PlayOneShot(const AudioClip& clip, float volume, float pitch = 1.f) {
        return Play(clip, VoiceDesc{.volume = volume, .pitch = pitch});
    }
    // Once, fully positional at a world position.
    VoiceId PlayOneShotAt(const AudioClip& clip, Vec2 position, float volume, float pitch = 1.f) {
        return Play(clip, VoiceDesc{.volume = volume, .pitch = pitch, .spatialBlend = 1.f, .position = position});
    }
};

// What the headless backend was asked to play.
struct PlayRecord {
    std::string clip;             // the clip's name
    float volume = 1.f;           // as asked, before the listener volume
    float pitch = 1.f;
    bool loop = false;
    float spatialBlend = 0.f;
    std::optional<Vec2> position; // positional voices only
    Vec2 listener;                // the listener's position at the time
    float time = 0.f;             // Time::realtimeSinceStartup() when it started
    VoiceId voice = 0;
};

// Mixes nothing; remembers every play, and lets voices run on Time::realtimeSinceStartup(), so
// IsPlaying and VoiceTime behave as they would with a device.
class HeadlessAudio : public Audio {
public:
    const std::vector<PlayRecord>& Plays() const { return _plays; }
    void ClearPlays() { _plays.clear(); }
    // Plays are remembered for tests; a long run that reads none (a benchmark) can stop that.
    void SetRecording(bool on) { _recording = on; }

protected:
    std::vector<PlayRecord> _plays;
    bool _recording = true;
};

std::unique_ptr<HeadlessAudio> MakeHeadlessAudio(int maxVoices = 32);
// Opens the default output device (float32, stereo, kAudioSampleRate, small buffer). nullptr and the
// reason in `error` when there is none.
std::unique_ptr<Audio> MakeSdlAudio(std::string& error, int maxVoices = 32);
// The game's choice: headless when asked, else the device, else (saying so once) headless.
std::unique_ptr<Audio> MakeAudio(bool headless);

namespace AudioService {
// Installs the backend and (re)loads the clip library from assets/audio.
void Init(std::unique_ptr<Audio> backend);
// Stops every sound and drops the backend and the clips.
void Shutdown();
bool Ready();
// The installed backend; a headless one is installed on first use when none was.
Audio& Get();
// The installed backend when it is the headless one, else nullptr.
HeadlessAudio* Headless();
// The clip library; loaded from assets/audio on first use when Init was not called.
AudioLibrary& Clips();
// A clip by name: nullptr for an empty name, the silent clip (logged once) for a missing one.
const AudioClip* Clip(std::string_view name);
// Where the listener stands while no camera is in the scene (default the origin).
void SetListenerPoint(Vec2 point);
// Moves the listener to the main camera (or the listener point) and applies AudioSource changes;
// runs every frame after OnLateFrame.
void Update();
}  // namespace AudioService

// A sound emitter on an object. Positional when spatialBlend > 0: it follows its object's position.
// Changes to volume, pitch, loop and spatialBlend apply to what is playing at the end of the frame.
class AudioSource final : public Component {
public:
    ~AudioSource() override;

    std::string clip;  // name in the clip library
    float volume = 1.f;
    float pitch = 1.f;
    bool loop = false;
    bool playOnAwake = true;    // plays `clip` each time the source is enabled
    float spatialBlend = 0.f;   // 0 = non-positional, 1 = fully positional

    // Plays `clip` from the start (restarting it if it plays). Nothing while inactive or without a clip.
    void Play();
    // Stops `clip` and every one-shot of this source.
    void Stop();
    // Plays another clip once over whatever plays, at volume × volumeScale; Stop ends it too.
    void PlayOneShot(const AudioClip& oneShot, float volumeScale = 1.f);
    void PlayOneShot(std::string_view clipName, float volumeScale = 1.f);
    // True while `clip` or a one-shot of this source plays.
    bool isPlaying() const;
    // Seconds into `clip` while it plays, else 0.
    float time() const;
    // The library clip named by `clip` (nullptr when empty).
    const AudioClip* GetClip() const;
    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct AudioSourceAccess;
    struct OneShot {
        VoiceId voice;
        float volumeScale;
    };
    VoiceDesc Desc(float volumeScale) const;
    void Prune() const;
    void Sync();

    VoiceId _voice = 0;
    mutable std::vector<OneShot> _oneShots;
    VoiceDesc _synced;  // what the voices were last given
    size_t _index = 0;
    bool _registered = false;
};
