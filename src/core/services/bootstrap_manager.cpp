/*
 * Runs the start-up as one coroutine, started from OnStart. It loads a scene with activation held
 * back, sits out the waits, and only then lets the scene activate, so the loading screen stays up
 * meanwhile. Each way out sets _finished; the two that give up also hide the loading screens
 * themselves.
 */
#include "core/services/bootstrap_manager.h"

#include "core/flow/animate_timeline.h"
#include "core/services/startup_loading_screen.h"
#include "core/services/tavrol_kit.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/time.h"

#include <memory>
#include <vector>

namespace {
bool IsLoaded(uint64_t handle) {
    for (Scene* s : Scenes::LoadedScenes())
        if (s->handle() == handle) return s->isLoaded();
    return false;
}
Scene* ByHandle(uint64_t handle) {
    for (Scene* s : Scenes::LoadedScenes())
        if (s->handle() == handle) return s;
    return nullptr;
}
}  // namespace

void BootstrapManager::Inspect(Fields& f) {
    SingletonOf<BootstrapManager>::Inspect(f);
    f("firstOpenSceneName", firstOpenSceneName);
    f("minimumSceneTransitionDelay", minimumSceneTransitionDelay);
}

std::string BootstrapManager::LaunchScene() const {
    return Prefs::GetInt(FirstOpenKey, 0) == 0 ? firstOpenSceneName : AnimateTimeline::GetCurrentScene();
}

void BootstrapManager::OnStart() { StartRoutine(StartUp()); }

Routine BootstrapManager::StartUp() {
    Scene* first = Scenes::GetActiveScene();
    // The handle is kept rather than the pointer, because it can be looked up again after the
    // waits have let frames pass.
    const uint64_t firstHandle = first ? first->handle() : 0;
    const bool firstLaunch = Prefs::GetInt(FirstOpenKey, 0) == 0;
    std::string launch = LaunchScene();

    const float began = Time::realtimeSinceStartup();
    std::shared_ptr<AsyncLoad> load;
    // A launch scene that cannot be loaded gives way to the other one, so the screen never hangs.
    std::vector<std::string> candidates{launch};
    const std::string other = firstLaunch ? AnimateTimeline::GetCurrentScene() : firstOpenSceneName;
    if (other != launch) candidates.push_back(other);
    // The waits hold plain pointers: the frame keeps the load alive.
    for (size_t i = 0; i < candidates.size(); ++i) {
        const std::string name = candidates[i];
        load = Scenes::LoadSceneAsync(name, LoadSceneMode::Additive);
        if (load) {
            // With activation held back, the wait below settles for 0.9 progress instead of
            // requiring isDone.
            load->allowSceneActivation = false;
            AsyncLoad* pending = load.get();
            co_await wait::until{[pending] { return pending->progress() >= 0.9f || pending->failed() || pending->isDone(); }};
            if (!load->failed()) {
                launch = name;
                break;
            }
        }
        Log::Error("Bootstrap: The launch scene '{}' could not be loaded.", name);
        // A null load after the loop means that no candidate worked.
        load.reset();
    }
    if (!load) {
        Log::Error("Bootstrap: No launch scene could be loaded; the start-up stops here.");
        for (StartupLoadingScreen* screen : FindObjectsOfType<StartupLoadingScreen>()) screen->Hide();
        _finished = true;
        co_return;
    }

    // The kit is looked up on each poll, so one created during the wait is found too.
    co_await wait::until{[began] {
        TavrolKit* kit = TavrolKit::Instance();
        return (kit && kit->ready) || Time::realtimeSinceStartup() - began >= kServiceWaitLimit;
    }};
    if (TavrolKit* kit = TavrolKit::Instance(); !kit || !kit->ready)
        Log::Warning("Bootstrap: The ad and SDK service was not ready after {} s; starting without ads.",
                     kServiceWaitLimit);

    const float passed = Time::realtimeSinceStartup() - began;
    // Both waits count from began, so they overlap: a service ready at 3 s leaves 2 s of the
    // default 5, and one that runs into the 12 s limit leaves none.
    if (passed < minimumSceneTransitionDelay) co_await wait::real_seconds{minimumSceneTransitionDelay - passed};

    // Set only once a scene is ready to activate, so a start-up that gave up earlier still counts
    // as a first launch next time.
    if (firstLaunch) Prefs::SetInt(FirstOpenKey, 1);
    load->allowSceneActivation = true;
    AsyncLoad* activating = load.get();
    co_await wait::until{[activating] { return activating->isDone() || activating->failed(); }};

    _finished = true;
    Scene* target = Scenes::GetSceneByName(launch);
    if (!target || !target->isLoaded()) {
        // Nothing to hand over to; the loading screen must not stay up over nothing.
        for (StartupLoadingScreen* screen : FindObjectsOfType<StartupLoadingScreen>()) screen->Hide();
        co_return;
    }
    Scenes::SetActiveScene(target);
    // The target is made active before the first scene goes. The check covers a first scene that
    // is already unloaded.
    if (IsLoaded(firstHandle)) Scenes::UnloadScene(ByHandle(firstHandle));
}
