#include "characters/world/audio_manager.h"

#include "characters/world/object_pool_manager.h"
#include "platform/audio/audio.h"
#include "platform/base/random.h"
#include "platform/settings.h"
#include "platform/time.h"

#include <algorithm>
#include <cmath>

void AudioManager::Inspect(Fields& f) {
    f("masterVolume", masterVolume);
    f("_soundPlayerPrefab", _soundPlayerPrefab);
}

void AudioManager::OnStart() {
    masterVolume = Prefs::GetFloat("Master Volume", 1.f);
    // Every voice's room is there before the first sound plays.
    _voices.reserve(kMaxVoices);
}

void AudioManager::OnDisable() {
    // Disabling stops the play routines; their voices are no longer held by anything.
    _voices.clear();
}

void AudioManager::SetMasterVolume(float newVolume) {
    masterVolume = newVolume;
    Prefs::SetFloat("Master Volume", newVolume);
}

void AudioManager::Play(const std::string& clip, Vec2 position, float volume, float delay) {
    if (AudioManager* m = TryInstance()) m->PlaySound(clip, position, volume, delay);
}

void AudioManager::PlaySound(const std::string& clip, Vec2 position, float volume, float delay) {
    if (clip.empty() || !isActiveAndEnabled()) return;
    // A sound that plays now is looked up now, so starting it copies no name.
    if (delay > 0.f) StartRoutine(PlayRoutine(nullptr, clip, position, masterVolume * volume, delay));
    else StartRoutine(PlayRoutine(AudioService::Clip(clip), {}, position, masterVolume * volume, delay));
}

Routine AudioManager::PlayRoutine(const AudioClip* c, std::string delayedClip, Vec2 position, float volume, float delay) {
    if (delay > 0.f) {
        co_await wait::seconds{delay};
        c = AudioService::Clip(delayedClip);
    }
    GameObject* player = TakeVoice(c, position);
    if (!player) co_return;
    const uint64_t serial = ++_voiceSerial;
    _voices.push_back({player, c, serial});
    Ref<GameObject> playerRef = player;
    AudioSource* source = player->GetComponent<AudioSource>();
    float pitch = Random::Range(MIN_PITCH_VARIATION, MAX_PITCH_VARIATION);
    if (Time::timeScale() > 0.f) pitch *= Time::timeScale();
    if (source && c) {
        source->pitch = pitch;
        source->PlayOneShot(*c, Random::Range(MIN_VOLUME_VARIATION, MAX_VOLUME_VARIATION) * volume);
    }
    co_await wait::real_seconds{(c ? c->length : 0.f) / std::fabs(pitch) + CLIP_END_BUFFER};
    auto mine = std::find_if(_voices.begin(), _voices.end(), [serial](const Voice& v) { return v.serial == serial; });
    // A newer sound took this voice over; the player is now its to give back.
    if (mine == _voices.end()) co_return;
    _voices.erase(mine);
    if (GameObject* p = playerRef.Get()) ObjectPoolManager::ReturnObjectToPool(p);
}

GameObject* AudioManager::TakeVoice(const AudioClip* clip, Vec2 position) {
    if (_voices.capacity() < kMaxVoices) _voices.reserve(kMaxVoices);  // a sound before the manager started
    if (_voices.size() >= kMaxVoices) std::erase_if(_voices, [](const Voice& v) { return !v.player; });
    if (_voices.size() < kMaxVoices) {
        const Template* t = _soundPlayerPrefab.Get();
        if (!t) return nullptr;
        // Sound players sit at a fixed depth in the original layout; a 2D world keeps only x and y.
        return ObjectPoolManager::SpawnObject(*t, position, 0.f, PoolType::SoundPlayer);
    }
    auto oldest = std::find_if(_voices.begin(), _voices.end(), [clip](const Voice& v) { return v.clip == clip; });
    if (oldest == _voices.end()) return nullptr;
    GameObject* player = oldest->player.Get();
    _voices.erase(oldest);
    if (AudioSource* source = player->GetComponent<AudioSource>()) source->Stop();
    player->transform().SetPosition(position);
    return player;
}
