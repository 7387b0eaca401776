// The SDL output device: opens with the dummy driver, or says why it cannot. What it mixes is
// the mixer's job (audio_mixer_test.cpp); here only the device side is checked.
#include "platform/audio/audio.h"
#include "platform/log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

namespace {
// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : _name(name) {
        if (const char* old = std::getenv(name)) _old = old;
        _had = std::getenv(name) != nullptr;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (_had) setenv(_name.c_str(), _old.c_str(), 1);
        else unsetenv(_name.c_str());
    }

private:
    std::string _name, _old;
    bool _had = false;
};
}  // namespace

TEST(SdlAudio, DummyDeviceOpensOrExplainsWhyNot) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    std::string error;
    std::unique_ptr<Audio> audio = MakeSdlAudio(error, 4);
    if (!audio) {
        EXPECT_FALSE(error.empty());
        GTEST_SKIP() << "no dummy audio driver in this SDL build: " << error;
    }
    EXPECT_TRUE(error.empty());
    AudioLibrary lib;
    const AudioClip& clip = lib.Add("tone", {{"length", 2.0}, {"voices", {{{"frequency", 440}}}}});
    VoiceId id = audio->PlayOneShot(clip, 0.5f);
    EXPECT_NE(id, 0u);
    for (int i = 0; i < 6; ++i) audio->PlayOneShot(clip, 0.5f);
    EXPECT_LE(audio->PlayingCount(), 4);  // the cap holds on the device too
    audio->SetListenerVolume(0.5f);
    EXPECT_EQ(audio->ListenerVolume(), 0.5f);
    audio->StopAll();
    EXPECT_EQ(audio->PlayingCount(), 0);
    EXPECT_FALSE(audio->IsPlaying(id));
    audio->Collect();
    audio.reset();  // closes the device while its callback may be running
}

TEST(SdlAudio, MissingDriverFailsCleanlyAndTheGameFallsBack) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    std::string error;
    EXPECT_EQ(MakeSdlAudio(error), nullptr);
    EXPECT_FALSE(error.empty());

    LogCapture cap;
    std::unique_ptr<Audio> first = MakeAudio(false);
    std::unique_ptr<Audio> second = MakeAudio(false);
    EXPECT_NE(dynamic_cast<HeadlessAudio*>(first.get()), nullptr);
    EXPECT_NE(dynamic_cast<HeadlessAudio*>(second.get()), nullptr);
    EXPECT_LE(cap.Count(LogLevel::Warning, "no sound device"), 1);  // said once per process
}
