// The SDL output device: the mixer runs in SDL's audio callback, guarded by the device lock.
#include "platform/audio/audio.h"
#include "platform/audio/audio_mixer.h"

#include <SDL.h>
#include <fmt/format.h>

namespace {
class SdlBackend final : public MixerAudio<Audio> {
public:
    explicit SdlBackend(int maxVoices) : MixerAudio(maxVoices) {}
    ~SdlBackend() override {
        if (_device) SDL_CloseAudioDevice(_device);  // waits for a running callback
        if (_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Open(std::string& error) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = fmt::format("cannot start SDL audio: {}", SDL_GetError());
            return false;
        }
        _started = true;
        SDL_AudioSpec want{};
        want.freq = kAudioSampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 512;  // about 11 ms
        want.callback = &SdlBackend::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No allowed changes: SDL converts to whatever the hardware wants, so the mixer's format holds.
        _device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (_device == 0) {
            error = fmt::format("cannot open an audio device: {}", SDL_GetError());
            return false;
        }
        SDL_PauseAudioDevice(_device, 0);
        return true;
    }

protected:
    void Lock() const override {
        if (_device) SDL_LockAudioDevice(_device);
    }
    void Unlock() const override {
        if (_device) SDL_UnlockAudioDevice(_device);
    }

private:
    static void Callback(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<SdlBackend*>(user);
        self->_mixer.Mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
    }

    SDL_AudioDeviceID _device = 0;
    bool _started = false;
};
}  // namespace

std::unique_ptr<Audio> MakeSdlAudio(std::string& error, int maxVoices) {
    auto audio = std::make_unique<SdlBackend>(maxVoices);
    if (!audio->Open(error)) return nullptr;
    return audio;
}
