/*
 * Plays interface sounds through a set of child audio sources and keeps the master volume in the
 * saved preferences. OnCreate builds the sources, then loads the volume and shows it on the
 * slider. PlaySound picks an idle source, and SetMasterVolume stores a new level and announces it.
 */
#include "presentation/hud/ui_audio_manager.h"

#include "platform/audio/audio.h"
#include "platform/fields.h"
#include "platform/base/format.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"

#include <algorithm>

void UIAudioManager::Inspect(Fields& f) {
    f("volumeSlider", volumeSlider);
    f("audioSourcePoolSize", audioSourcePoolSize);
    f("playOnAwake", playOnAwake);
    f("confettiClip", confettiClip);
    f("chargeClip", chargeClip);
    f("mergeClip", mergeClip);
    f("chestRattleClip", chestRattleClip);
    f("chestOpenClip", chestOpenClip);
}

void UIAudioManager::OnCreate() {
    // A second manager removes its whole object and returns before building any source.
    if (UIAudioManager* other = _instance.Get(); other && other != this) {
        Destroy(&gameObject());
        return;
    }
    _instance = this;
    const int n = std::max(1, audioSourcePoolSize);
    for (int i = 0; i < n; ++i) {
        GameObject* child = CreateGameObject(Format("UiAudioSource_{0}", i), &transform());
        auto* source = child->AddComponent<AudioSource>();
        source->playOnAwake = playOnAwake;
        source->loop = false;
        source->spatialBlend = 0.f;
        source->clip.reserve(64);  // clip names are copied in at each play: room for them now
        audioSources.push_back(source);
    }
    masterVolume = Prefs::GetFloat(MasterVolumeKey, 1.f);
    if (Slider* s = volumeSlider.Get()) s->SetValueWithoutNotify(masterVolume);
}

void UIAudioManager::OnDestroy() {
    // A duplicate being destroyed leaves the first manager registered.
    if (_instance.Get() == this || !_instance) _instance = nullptr;
}

void UIAudioManager::PlaySound(const std::string& clip, float volume) {
    if (clip.empty() || audioSources.empty()) return;
    AudioSource* chosen = nullptr;
    for (auto& s : audioSources)
        if (AudioSource* src = s.Get(); src && !src->isPlaying()) {
            chosen = src;
            break;
        }
    if (!chosen) chosen = audioSources.front().Get();  // every source busy: the first is cut off
    if (!chosen) return;
    chosen->Stop();
    chosen->clip = clip;
    // Fixed when the sound starts: master 0.5 and volume 0.8 give 0.4, and SetMasterVolume does
    // not itself change sounds already playing.
    chosen->volume = masterVolume * volume;
    chosen->Play();
}

void UIAudioManager::SetMasterVolume(float volume) {
    masterVolume = volume;
    Prefs::SetFloat(MasterVolumeKey, volume);
    onMasterVolumeChanged.InvokeEach(volume);
}
