// The SDL output device: the mixer runs in SDL's audio callback, guarded by the device lock.
#include "platform/audio/audio.h"
#include "platform/audio/audio_mixer.h"

#include <SDL.h>
#include <fmt/format.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {
// The sound libraries under SDL print their own complaints straight to stderr while SDL probes
// for a device (a machine without one gets a screenful); the game says it once, as a warning.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        _saved = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (_saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (_saved >= 0) {
            ::dup2(_saved, STDERR_FILENO);
            ::close(_saved);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int _saved = -1;
};

class SdlBackend final : public MixerAudio<Audio> {
public:
    explicit SdlBackend(int maxVoices) : MixerAudio(maxVoices) {}
    ~SdlBackend() override {
        if (_device) SDL_CloseAudioDevice(_device);  // waits for a running callback
        if (_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Open(std::string& error) {
        QuietStderr quiet;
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
