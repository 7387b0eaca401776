/*
 * Brings the whole game up, runs it frame by frame and tears it down again. RunGame calls
 * StartGame, loops over Loop::RunFrame until a limit is reached or event pumping reports the end,
 * then writes the screenshot and summary and calls StopGame. StartGame works in a fixed order:
 * seed, data folder and settings first, then renderer, ads, audio and type registration, and the
 * scene load near the end. The summary sections, the flush hook and the start-scene flag outlive a
 * single call and are shared through the unnamed namespace.
 */
#include "game/game.h"

#include "game/autoplay.h"

#include "characters/body/character.h"
#include "characters/body/character_health.h"
#include "characters/world/object_pool_manager.h"
#include "core/experiments/game_object_condition_enabler.h"
#include "core/flow/animate_timeline.h"
#include "core/save/persistent_data_manager.h"
#include "core/util/average_rotation.h"
#include "core/services/tavrol_kit.h"
#include "platform/ads.h"
#include "platform/assets.h"
#include "platform/audio/audio.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/loop.h"
#include "platform/physics/physics.h"
#include "platform/register_platform_types.h"
#include "platform/base/random.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/ui/text_reveal.h"
#include "platform/time.h"
#include "platform/ui/ui.h"
#include "platform/world.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <thread>

namespace {
// The map is created on the first call, so adding a section does not depend on the order in which
// globals are initialised.
std::map<std::string, std::function<nlohmann::json()>>& Sections() {
    static std::map<std::string, std::function<nlohmann::json()>> s;
    return s;
}
// Zero means no hook is installed. StartGame tests this before adding one, and StopGame removes
// the hook and sets it back to zero.
int g_flushHook = 0;
// Written just before the scene load, because the start-up hook reads it during that load.
bool g_startsPastFirstScene = false;
double g_lastFlush = 0.0;
}  // namespace

// The flag is never cleared, not even by StopGame, so a second start in the same process keeps the
// registrations made by the first.
void RegisterGameTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterPlatformTypes();
    Assets::LoadProjectSettings();
    Assets::RegisterComponent<Vrelk::AverageRotation>("Vrelk.AverageRotation");
    Assets::RegisterComponent<GameObjectConditionEnabler>("GameObjectConditionEnabler");
    RegisterCharacterTypes();
    RegisterProgressionTypes();
    RegisterPresentationTypes();
    RegisterFlowTypes();
    RegisterCoinTypes();
    RegisterTimelineTypes();
    RegisterDamageTypes();
    RegisterWeaponTypes();
    RegisterInputTypes();
    RegisterCameraTypes();
    RegisterGunTypes();
    RegisterSpawningTypes();
    RegisterBrainTypes();
    RegisterMobTypes();
    RegisterServiceTypes();
    RegisterLoadoutTypes();
    RegisterUpgradeGateTypes();
    RegisterHudBindingTypes();
}

// Adding a key a second time replaces the earlier function. The function is kept and called again
// for each summary, so whatever it captures must live that long.
void AddSummarySection(std::string key, std::function<nlohmann::json()> section) {
    Sections()[std::move(key)] = std::move(section);
}

// Reads live scene objects, so it has to run before StopGame resets the world.
nlohmann::json GameSummary() {
    nlohmann::json j;
    Scene* s = Scenes::GetActiveScene();
    j["scene"] = s ? s->name() : "";
    j["time"] = Time::time();
    j["frames"] = Time::frameCount();
    j["characters"] = nlohmann::json::array();
    for (Character* c : FindObjectsOfType<Character>(true)) {
        nlohmann::json e;
        e["name"] = c->gameObject().name;
        e["player"] = c->IsPlayer;
        // A missing torso, head or health leaves its key out of the entry instead of writing null,
        // so readers must test for the key.
        if (Transform* t = c->LowerTorso.transform()) {
            e["lowerTorso"] = {{"x", t->position().x}, {"y", t->position().y}, {"angle", t->rotation()}};
        }
        if (Transform* h = c->Head.transform()) e["head"] = {{"x", h->position().x}, {"y", h->position().y}};
        e["conscious"] = c->IsConscious;
        e["dead"] = c->IsDead;
        if (const CharacterHealth* h = c->Health.Get()) e["health"] = h->GetHealth();
        j["characters"].push_back(std::move(e));
    }
    // Sections are written last, so one named "time" or "characters" would replace the built-in
    // value.
    for (auto& [key, fn] : Sections()) j[key] = fn();
    return j;
}

// Failure can come late: an unknown scene is found only after the renderer and audio are up. The
// caller must therefore shut those down after a false result, as RunGame does.
bool StartGame(const GameOptions& o, std::string& error) {
    // The separate flag lets 0 be used as a real seed. Without it the randomness is left as it is.
    if (o.seeded) Random::Seed(o.seed);
    if (!o.dataDir.empty()) Files::SetDataDir(o.dataDir);
    // The settings file lives in the data folder, so the folder has to be chosen first.
    Prefs::UseFile();

    std::unique_ptr<RenderBackend> backend;
    if (o.headless) {
        backend = MakeHeadlessRenderer(o.width, o.height);
    } else {
        // Without a display server the video library may fall back to an invisible window;
        // say so plainly instead of playing unseen.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) {
            error = "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set). ragwalk needs one to open its "
                    "window; without one, run it with --headless (for example: ragwalk --headless --scene TestLevel "
                    "--frames 60 --screenshot out.png), or set SDL_VIDEODRIVER to choose a video driver.";
            return false;
        }
        std::string why;
        backend = MakeSdlRenderer("ragwalk", o.width, o.height, why);
        if (!backend) {
            error = "cannot open a window (" + why +
                    "). ragwalk needs a display for play; without one, run it with --headless "
                    "(for example: ragwalk --headless --scene TestLevel --frames 60 --screenshot out.png).";
            return false;
        }
    }
    Graphics::Init(std::move(backend));
    {
        LocalAdsOptions ads;
        ads.window = !o.headless;
        if (!o.ads.empty()) ads.answer = ParseLocalAdAnswer(o.ads);
        Ads::Use(MakeLocalAds(ads));
    }
    AudioService::Init(MakeAudio(o.headless));
    RegisterGameTypes();
    // StopGame leaves the start-up hooks in place, so this flag keeps a second start from adding
    // them twice.
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        Scenes::AddStartupHook([] { PlayerManager::ResetStatics(); });
        // The save file's owner exists before the first scene and survives every load.
        Scenes::AddStartupHook([] {
            PersistentDataManager::CreatePersistentDataManager();
            // A start past the first scene still needs the SDK service, before the scene's objects.
            if (g_startsPastFirstScene) TavrolKit::CreateService();
        });
    }
    Assets::InstallSceneSource();

    // Settings are flushed at most once a second while they change, and at exit.
    g_lastFlush = Time::realtimeSinceStartup();
    if (!g_flushHook)
        g_flushHook = Loop::AddHook(LoopHook::EndOfFrame, [] {
            // A change made 0.4 s after the last flush waits until a full second has passed, and
            // further changes in that time go out in the same write.
            if (Prefs::IsDirty() && Time::realtimeSinceStartup() - g_lastFlush >= 1.0) {
                g_lastFlush = Time::realtimeSinceStartup();
                Prefs::Flush();
            }
        });

    std::string scene = o.scene;
    // Without a named scene the game opens on the first scene, which brings up the services and
    // hands over to the launch scene.
    if (scene.empty()) {
        if (Scenes::BuildList().empty()) {
            error = "no scene to start: the build list (assets/scenes/build.json) is empty and --scene was not given.";
            return false;
        }
        scene = Scenes::BuildList().front();
    }
    if (!Scenes::Exists(scene)) {
        // A name typed in another case is taken when only one scene matches it.
        auto lower = [](std::string t) {
            // The cast to unsigned char is needed because std::tolower is undefined for negative
            // values, which a plain char can hold for non-ASCII bytes.
            for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return t;
        };
        std::vector<std::string> matches;
        std::string known;
        for (const std::string& name : Scenes::BuildList()) {
            if (lower(name) == lower(scene)) matches.push_back(name);
            known += (known.empty() ? "" : ", ") + name;
        }
        // "testlevel" is accepted if TestLevel is the one match. No match, or two names differing
        // only in case, is an error that lists the known scenes.
        if (matches.size() != 1) {
            error = "unknown scene '" + scene + "'. The scenes are: " + known + ".";
            return false;
        }
        scene = matches.front();
    }
    // With an empty build list there is no first scene to bring up the services, so a named scene
    // counts as past it.
    g_startsPastFirstScene = Scenes::BuildList().empty() || scene != Scenes::BuildList().front();
    Scenes::LoadSceneNow(scene);
    // A second start in one process runs no start-up hooks; the service is still needed.
    if (g_startsPastFirstScene && !TavrolKit::Instance()) TavrolKit::CreateService();
    if (o.autoplay) Autoplay::Install();
    return true;
}

void StopGame() {
    Autoplay::Uninstall();
    // The quit callbacks run before the flush, so settings they change still reach the file.
    World::Get().Quit();
    if (Prefs::IsDirty()) Prefs::Flush();
    if (g_flushHook) Loop::RemoveHook(g_flushHook);
    g_flushHook = 0;
    // The world goes while audio and graphics are still up, so objects being torn down do not
    // outlive them.
    World::Reset();
    ObjectPoolManager::ForgetPlan();  // a new run starts without the old run's needs
    AudioService::Shutdown();
    Graphics::Shutdown();
}

int RunGame(const GameOptions& o) {
    std::string error;
    if (!StartGame(o, error)) {
        std::fprintf(stderr, "ragwalk: %s\n", error.c_str());
        World::Reset();
        AudioService::Shutdown();
        Graphics::Shutdown();
        return 1;
    }
    // An explicit step wins. Otherwise headless runs use 1/60 and windowed runs use 0, which
    // selects measured time in the loop below.
    const float fixedDt = o.fixedDt > 0.f ? o.fixedDt : (o.headless ? 1.f / 60.f : 0.f);
    int frameLimit = o.frames;
    double secondsLimit = o.seconds;
    // Negative limits mean unlimited, and a headless run has no window to close. At the default
    // step, 600 frames are 10 seconds of game time.
    if (o.headless && frameLimit < 0 && secondsLimit < 0) {
        frameLimit = 600;
        Log::Info("Game: Headless run without --frames or --seconds: running 600 frames.");
    }

    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    const auto frameBudget = std::chrono::microseconds(16667);
    for (int frame = 0;; ++frame) {
        if (frameLimit >= 0 && frame >= frameLimit) break;
        // The small tolerance absorbs rounding in the summed steps. With --seconds 2 at 1/60, a
        // total a hair under 2 after 120 frames would otherwise cost one more frame.
        if (secondsLimit >= 0 && Time::time() >= secondsLimit - 1e-6) break;
        if (!Graphics::Backend()->PumpEvents()) break;
        auto now = clock::now();
        float real = std::chrono::duration<float>(now - last).count();
        last = now;
        if (fixedDt > 0.f) {
            // Headless runs pass the fixed step as real time too, so the machine's speed does not
            // enter the frame.
            Loop::RunFrame(fixedDt, o.headless ? fixedDt : real);
        } else {
            // A 2-second stall advances the game by only 0.1 s, while the second argument still
            // carries the full 2 seconds.
            Loop::RunFrame(std::min(real, 0.1f), real);
        }
        if (!o.headless) {
            // A frame that took 10 ms sleeps for about 6.7 ms, holding roughly 60 frames a second.
            // A slower one does not sleep.
            auto spent = clock::now() - now;
            if (spent < frameBudget) std::this_thread::sleep_for(frameBudget - spent);
        }
    }

    int status = 0;
    // The image and summary need the renderer and world that StopGame removes. A failed screenshot
    // changes the exit code but still lets the summary print.
    if (!o.screenshot.empty() && !Graphics::SaveScreenshot(o.screenshot)) status = 1;
    if (o.summary) std::printf("%s\n", GameSummary().dump().c_str());
    StopGame();
    return status;
}
