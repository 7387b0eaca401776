/*
 * Connects scene sources to a sound backend: descriptions become clips in a library, and
 * AudioSource turns its fields into VoiceDescs and keeps the voice ids that Play returns. The
 * backend, the library, the list of enabled sources and the listener point share one static
 * AudioState. A render hook runs Update, which moves the listener, sends changed source fields to
 * their voices and then lets the backend collect finished ones. The backend and the library are
 * each made on first use, so sources also work before Init.
 */
#include "platform/audio/audio.h"

#include "platform/base/description_reader.h"
#include "platform/base/json_file.h"

#include "platform/assets.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/loop.h"
#include "platform/render.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

using nlohmann::json;

// ---- library ----------------------------------------------------------------------------------

AudioLibrary::AudioLibrary() : _silence(std::make_unique<AudioClip>()) {
    // The silent clip stands outside _clips and _byName, so Count, Names and Find do not see it.
    // Its buffer is empty rather than null.
    _silence->name = "silence";
    _silence->samples = std::make_shared<const std::vector<float>>();
}

AudioLibrary::~AudioLibrary() = default;

void AudioLibrary::LoadFolder(const std::filesystem::path& folder) {
    for (auto& [file, name] : JsonFile::ListFolder(folder, "Audio")) LoadFile(file, name);
}

bool AudioLibrary::LoadFile(const std::filesystem::path& file, std::string name) {
    json desc;
    if (!JsonFile::Read(file, desc, "Audio")) return false;
    AudioClip clip;
    std::string error;
    std::vector<std::string> warnings;
    if (!DescriptionLog::Report("Audio", file.string(), GenerateAudioClip(desc, clip, error, warnings), error, warnings))
        return false;
    if (_byName.count(name)) Log::Warning("Audio: {}: replaces an earlier clip named '{}'", file.string(), name);
    clip.name = std::move(name);
    Store(std::move(clip));
    return true;
}

const AudioClip& AudioLibrary::Add(std::string name, const json& desc) {
    AudioClip clip;
    std::string error;
    std::vector<std::string> warnings;
    const bool ok = GenerateAudioClip(desc, clip, error, warnings);
    if (!DescriptionLog::Report("Audio", fmt::format("'{}'", name), ok, error, warnings)) return *_silence;
    clip.name = std::move(name);
    return Store(std::move(clip));
}

const AudioClip& AudioLibrary::Store(AudioClip clip) {
    auto it = _byName.find(clip.name);
    if (it != _byName.end()) {
        // In place: holders of the old pointer see the new sound; playing voices keep the old buffer.
        AudioClip& existing = *_clips[it->second];
        existing = std::move(clip);
        return existing;
    }
    // The index stays valid because clips are not removed, and the unique_ptr keeps a clip's
    // address when the vector grows. The key is copied here, before the clip is moved from.
    _byName.emplace(clip.name, _clips.size());
    _clips.push_back(std::make_unique<AudioClip>(std::move(clip)));
    return *_clips.back();
}

const AudioClip* AudioLibrary::Find(std::string_view name) const {
    auto it = _byName.find(name);
    return it == _byName.end() ? nullptr : _clips[it->second].get();
}

const AudioClip& AudioLibrary::Get(std::string_view name) const {
    if (const AudioClip* c = Find(name)) return *c;
    if (_warnedMissing.emplace(name).second) Log::Warning("Audio: no clip named '{}', playing silence", name);
    return *_silence;
}

std::vector<std::string> AudioLibrary::Names() const {
    std::vector<std::string> names;
    names.reserve(_clips.size());
    for (const auto& c : _clips) names.push_back(c->name);
    std::sort(names.begin(), names.end());
    return names;
}

// ---- service ----------------------------------------------------------------------------------

namespace {
struct AudioState {
    std::unique_ptr<Audio> backend;
    std::unique_ptr<AudioLibrary> clips;
    std::vector<AudioSource*> sources;
    Vec2 listenerPoint;
    int hook = 0;
};

AudioState& S() {
    static AudioState s;
    return s;
}

void EnsureHook() {
    AudioState& s = S();
    // A hook id of 0 means none is installed, so repeated calls add one hook at most.
    if (!s.hook) s.hook = Loop::AddHook(LoopHook::Render, [] { AudioService::Update(); });
}
}  // namespace

struct AudioSourceAccess {
    static void Add(AudioSource* a) {
        auto& list = S().sources;
        a->_index = list.size();
        a->_registered = true;
        list.push_back(a);
    }
    static void Remove(AudioSource* a) {
        auto& list = S().sources;
        a->_registered = false;
        // Removal swaps the last source into the gap and corrects its index: taking B out of [A,
        // B, C] gives [A, C] with C's _index now 1. The check makes a stale index harmless to
        // other entries, and the list's order is not kept.
        if (a->_index >= list.size() || list[a->_index] != a) return;
        list[a->_index] = list.back();
        list[a->_index]->_index = a->_index;
        list.pop_back();
    }
    static void Sync(AudioSource* a) { a->Sync(); }
};

std::unique_ptr<Audio> MakeAudio(bool headless) {
    if (headless) return MakeHeadlessAudio();
    std::string why;
    if (std::unique_ptr<Audio> device = MakeSdlAudio(why)) return device;
    static bool said = false;
    if (!said) {
        said = true;
        Log::Warning("Audio: no sound device ({}); playing silently", why);
    }
    return MakeHeadlessAudio();
}

namespace AudioService {
void Init(std::unique_ptr<Audio> backend) {
    AudioState& s = S();
    if (s.backend) s.backend->StopAll();
    s.backend = backend ? std::move(backend) : MakeHeadlessAudio();
    // The old library dies here, and with it every clip pointer or reference taken from it.
    s.clips = std::make_unique<AudioLibrary>();
    s.clips->LoadFolder(Assets::Root() / "audio");
    EnsureHook();
}

void Shutdown() {
    AudioState& s = S();
    // The source list is left alone, since sources take themselves out when disabled. A later Get
    // installs a backend and the hook again, and Clips reloads the library.
    if (s.hook) Loop::RemoveHook(s.hook);
    s.hook = 0;
    if (s.backend) s.backend->StopAll();
    s.backend.reset();
    s.clips.reset();
    s.listenerPoint = {};
}

bool Ready() { return S().backend != nullptr; }

Audio& Get() {
    AudioState& s = S();
    if (!s.backend) {
        s.backend = MakeHeadlessAudio();
        EnsureHook();
    }
    return *s.backend;
}

HeadlessAudio* Headless() { return dynamic_cast<HeadlessAudio*>(S().backend.get()); }

AudioLibrary& Clips() {
    AudioState& s = S();
    if (!s.clips) {
        s.clips = std::make_unique<AudioLibrary>();
        // The error_code overload does not throw, so a missing folder gives an empty library.
        std::error_code ec;
        std::filesystem::path folder = Assets::Root() / "audio";
        if (std::filesystem::is_directory(folder, ec)) s.clips->LoadFolder(folder);
    }
    return *s.clips;
}

const AudioClip* Clip(std::string_view name) {
    if (name.empty()) return nullptr;
    return &Clips().Get(name);
}

void SetListenerPoint(Vec2 point) {
    AudioState& s = S();
    s.listenerPoint = point;
    // Without a camera the point applies at once; with one it is kept for a frame that has no
    // camera.
    if (s.backend && !Camera::main()) s.backend->SetListenerPosition(point);
}

void Update() {
    AudioState& s = S();
    if (!s.backend) return;
    Camera* camera = Camera::main();
    // The listener moves first, so the positions sent below are judged against where it stands
    // this frame.
    s.backend->SetListenerPosition(camera ? camera->transform().position() : s.listenerPoint);
    for (AudioSource* a : s.sources) AudioSourceAccess::Sync(a);
    s.backend->Collect();
}
}  // namespace AudioService

// ---- AudioSource ------------------------------------------------------------------------------

namespace {
// Position counts only for positional sounds, so a moving source with spatialBlend 0 causes no
// voice updates. startTime is left out because it matters only to Play.
bool SameSound(const VoiceDesc& a, const VoiceDesc& b) {
    if (a.volume != b.volume || a.pitch != b.pitch || a.loop != b.loop || a.spatialBlend != b.spatialBlend) return false;
    return a.spatialBlend <= 0.f || a.position == b.position;
}
}  // namespace

// loop is false here to suit one-shots; Play and Sync set it afterwards for the main voice.
VoiceDesc AudioSource::Desc(float volumeScale) const {
    return VoiceDesc{.volume = volume * volumeScale,
                     .pitch = pitch,
                     .loop = false,
                     .spatialBlend = spatialBlend,
                     .position = transform().position()};
}

const AudioClip* AudioSource::GetClip() const { return AudioService::Clip(clip); }

void AudioSource::Play() {
    if (!isActiveAndEnabled()) return;
    const AudioClip* c = GetClip();
    if (!c) return;
    Audio& audio = AudioService::Get();
    // The old voice must be stopped before its id is overwritten, or a looping one would play on
    // with nothing left to stop it by.
    if (_voice) audio.Stop(_voice);
    VoiceDesc d = Desc(1.f);
    d.loop = loop;
    _voice = audio.Play(*c, d);
    _synced = d;
}

void AudioSource::Stop() {
    // Leaving early also keeps a source that has played nothing from installing a headless backend
    // through Get.
    if (!_voice && _oneShots.empty()) return;
    Audio& audio = AudioService::Get();
    if (_voice) audio.Stop(_voice);
    for (const OneShot& o : _oneShots) audio.Stop(o.voice);
    _voice = 0;
    _oneShots.clear();
}

void AudioSource::PlayOneShot(const AudioClip& oneShot, float volumeScale) {
    if (!isActiveAndEnabled()) return;
    // Dropping finished shots before adding one keeps the list from growing with every shot fired.
    Prune();
    VoiceId id = AudioService::Get().Play(oneShot, Desc(volumeScale));
    if (id) _oneShots.push_back({id, volumeScale});
    // With no main voice, _synced may date from an earlier sound, so it is set to the current
    // fields. While there is one it is left alone, or Sync would miss a change that voice has not
    // been given yet.
    if (!_voice) {
        _synced = Desc(1.f);
        _synced.loop = loop;
    }
}

void AudioSource::PlayOneShot(std::string_view clipName, float volumeScale) {
    if (const AudioClip* c = AudioService::Clip(clipName)) PlayOneShot(*c, volumeScale);
}

// Works from const methods because _oneShots is mutable. Erasing keeps the vector's capacity.
void AudioSource::Prune() const {
    if (_oneShots.empty()) return;
    Audio& audio = AudioService::Get();
    std::erase_if(_oneShots, [&](const OneShot& o) { return !audio.IsPlaying(o.voice); });
}

bool AudioSource::isPlaying() const {
    if (!_voice && _oneShots.empty()) return false;
    Audio& audio = AudioService::Get();
    if (_voice && audio.IsPlaying(_voice)) return true;
    Prune();
    return !_oneShots.empty();
}

float AudioSource::time() const { return _voice ? AudioService::Get().VoiceTime(_voice) : 0.f; }

void AudioSource::Sync() {
    if (!_voice && _oneShots.empty()) return;
    VoiceDesc d = Desc(1.f);
    d.loop = loop;
    // Sources whose sound is unchanged cost no backend calls. A finished main voice can therefore
    // keep its id for a while, which is why isPlaying asks the backend instead of trusting a
    // non-zero _voice.
    if (SameSound(d, _synced)) return;
    Audio& audio = AudioService::Get();
    if (_voice && !audio.IsPlaying(_voice)) _voice = 0;
    if (_voice) audio.Update(_voice, d);
    Prune();
    // Each shot keeps its own scale: with the source's volume at 0.5, a shot started at 0.5 is
    // sent 0.25.
    for (const OneShot& o : _oneShots) audio.Update(o.voice, Desc(o.volumeScale));
    _synced = d;
}

AudioSource::~AudioSource() {
    // Covers a source destroyed while still registered, whose pointer Update would otherwise
    // follow.
    if (_registered) AudioSourceAccess::Remove(this);
}

void AudioSource::Inspect(Fields& f) {
    f("clip", clip);
    f("volume", volume);
    f("pitch", pitch);
    f("loop", loop);
    f("playOnAwake", playOnAwake);
    f("spatialBlend", spatialBlend);
}

void AudioSource::OnEnable() {
    // Room for a few overlapping one-shots, made as the source comes active (a pool's making
    // ahead), not at its first shot.
    if (_oneShots.capacity() < 4) _oneShots.reserve(4);
    AudioSourceAccess::Add(this);
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
    // Stop comes with leaving the list: an unregistered source gets no more Sync calls, so its
    // voices could no longer follow its fields.
    Stop();
    if (_registered) AudioSourceAccess::Remove(this);
}
