#pragma once
// Positional one-shot world sounds through pooled sound-player objects.
#include "core/util/singleton.h"
#include "platform/fields.h"
#include "platform/base/maths.h"
#include "platform/routine.h"

#include <cstdint>
#include <string>
#include <vector>

struct AudioClip;
class AudioManager final : public Vrelk::Singleton<AudioManager> {
public:
    static constexpr float SOUND_Z_POSITION = -10.f;
    static constexpr float MIN_PITCH_VARIATION = 0.9f, MAX_PITCH_VARIATION = 1.1f;
    static constexpr float MIN_VOLUME_VARIATION = 0.9f, MAX_VOLUME_VARIATION = 1.1f;
    static constexpr float CLIP_END_BUFFER = 0.1f;
    // World sounds that play at once. Past it a new sound takes over the oldest voice of the
    // same clip, or is dropped when every voice plays something else.
    static constexpr size_t kMaxVoices = 256;

    float masterVolume = 1.f;
    TemplateRef _soundPlayerPrefab;

    // `clip` names a clip in the sound library; an empty name plays nothing.
    void PlaySound(const std::string& clip, Vec2 position, float volume, float delay);
    void SetMasterVolume(float newVolume);
    // The world sound of a scene, or nothing (dropped silently) when the scene has no manager.
    static void Play(const std::string& clip, Vec2 position, float volume, float delay = 0.f);
    void Inspect(Fields& f) override;
    // World sounds playing now (each on its own sound player).
    size_t VoiceCount() const { return _voices.size(); }

protected:
    void OnStart() override;
    void OnDisable() override;

private:
    // `clip` is resolved at once when there is no delay; a delayed sound keeps its name
    // (`delayedClip`) and looks it up when it plays.
    Routine PlayRoutine(const AudioClip* clip, std::string delayedClip, Vec2 position, float volume, float delay);
    // The player a new sound plays on: a pooled one, or the oldest voice of the same clip when
    // every voice is busy; nullptr drops the sound.
    GameObject* TakeVoice(const AudioClip* clip, Vec2 position);

    struct Voice {
        Ref<GameObject> player;
        const AudioClip* clip = nullptr;
        uint64_t serial = 0;
    };
    std::vector<Voice> _voices;  // oldest first
    uint64_t _voiceSerial = 0;
};
