/*
 * Declares a component, reached through a static reference, that turns a clip name and a relative
 * volume into a sound. The named play methods all go through PlaySound at full relative volume and
 * differ only in their clip, so an unset clip makes one do nothing.
 */
#pragma once
// The scene's UI sound player: a small pool of non-positional sources at the master volume.
#include "platform/event.h"
#include "platform/object.h"

#include <string>
#include <vector>

class AudioSource;
class Slider;

class UIAudioManager final : public Component {
public:
    static constexpr const char* MasterVolumeKey = "Master Volume";
    Ref<Slider> volumeSlider;
    // Values below one are raised to one when the pool is built.
    int audioSourcePoolSize = 5;
    bool playOnAwake = false;
    std::string confettiClip, chargeClip, mergeClip, chestRattleClip, chestOpenClip;
    Event<float> onMasterVolumeChanged;

    // The scene's player, or none (callers then stay silent).
    static UIAudioManager* Instance() { return _instance.Get(); }
    // The volume is a factor on the master volume, not an absolute level.
    void PlaySound(const std::string& clip, float volume);
    void PlayConfetti() { PlaySound(confettiClip, 1.f); }
    void PlayCharge() { PlaySound(chargeClip, 1.f); }
    void PlayMerge() { PlaySound(mergeClip, 1.f); }
    void PlayChestRattle() { PlaySound(chestRattleClip, 1.f); }
    void PlayChestOpen() { PlaySound(chestOpenClip, 1.f); }
    void SetMasterVolume(float volume);
    float MasterVolume() const { return masterVolume; }
    const std::vector<Ref<AudioSource>>& sources() const { return audioSources; }
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    static inline Ref<UIAudioManager> _instance;
    float masterVolume = 1.f;
    std::vector<Ref<AudioSource>> audioSources;
};
