#pragma once
// The first scene's start-up: loads the launch scene ("Timeline" on the very first launch, else
// the era of the current map) additively behind the loading screen, waits for the ad and SDK
// service and for a minimum real time, then hands over and unloads the first scene.
#include "core/util/singleton.h"

#include <string>

class Routine;

class BootstrapManager final : public SingletonOf<BootstrapManager> {
public:
    static constexpr const char* FirstOpenKey = "FirstOpen";
    // Longest the start-up waits for the ad and SDK service, in real seconds from the start of
    // the load; past it the game goes on and ads stay unavailable until the service is ready.
    static constexpr float kServiceWaitLimit = 12.f;

    std::string firstOpenSceneName = "Timeline";
    float minimumSceneTransitionDelay = 5.f;

    // The scene this launch hands over to.
    std::string LaunchScene() const;
    // Whether the routine has finished (handed over, or given up).
    bool finished() const { return _finished; }

    // Fields: _persistent, firstOpenSceneName, minimumSceneTransitionDelay.
    void Inspect(Fields& f) override;

protected:
    void OnStart() override;

private:
    Routine StartUp();
    bool _finished = false;
};
