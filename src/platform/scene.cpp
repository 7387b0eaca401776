/*
 * Keeps one registry of scene builders, asset callbacks, the build list and startup hooks, and
 * checks scene names against it before passing loads to World. LoadScene and LoadSceneAsync only
 * queue a request, while LoadSceneNow loads during the call. The contents of a scene come from
 * detail_BuildScene, which looks up the scene's name in the same registry.
 */
#include "platform/scene.h"

#include "platform/log.h"
#include "platform/object_memory.h"
#include "platform/world.h"

#include <algorithm>
#include <map>

namespace {
struct SceneRegistry {
    std::vector<std::string> buildList;
    // The transparent comparator lets a string_view be looked up without building a string.
    std::map<std::string, SceneBuilder, std::less<>> builders;
    std::function<bool(Scene&, std::string_view)> assetSource;
    std::function<bool(std::string_view)> assetExists;
    std::vector<std::function<void()>> startupHooks;
    bool startupRan = false;
};
SceneRegistry& Registry() {
    static SceneRegistry r;
    return r;
}
void RunStartupHooks() {
    auto& r = Registry();
    if (r.startupRan) return;
    // Set before the hooks run, so a hook that calls LoadSceneNow does not start them all again.
    r.startupRan = true;
    for (auto& h : r.startupHooks) h();
}
}  // namespace

std::vector<GameObject*> Scene::GetRootGameObjects() const { return World::Get().RootsOf(this); }

namespace Scenes {
bool detail_BuildScene(Scene& scene) {
    // What this scene's spawners keep ready counts afresh.
    ObjectMemory::BeginKeeping(scene.handle());
    auto& r = Registry();
    auto it = r.builders.find(scene.name());
    // A registered builder wins over the asset source, and its result is final: returning false
    // does not fall back to the assets.
    if (it != r.builders.end()) return it->second(scene);
    if (r.assetSource) return r.assetSource(scene, scene.name());
    return false;
}

void SetBuildList(std::vector<std::string> names) { Registry().buildList = std::move(names); }
const std::vector<std::string>& BuildList() { return Registry().buildList; }
// Gives the first match if a name is listed twice, and -1 if it is absent, which LoadScene by
// index rejects.
int BuildIndexOf(std::string_view name) {
    auto& l = Registry().buildList;
    auto it = std::find(l.begin(), l.end(), name);
    return it == l.end() ? -1 : static_cast<int>(it - l.begin());
}

void RegisterBuilder(std::string name, SceneBuilder builder) { Registry().builders[std::move(name)] = std::move(builder); }
void SetAssetSource(std::function<bool(Scene&, std::string_view name)> source) { Registry().assetSource = std::move(source); }
void SetAssetExists(std::function<bool(std::string_view)> exists) { Registry().assetExists = std::move(exists); }

// Asks the builders and then the asset callback, not the build list. Scenes that only the asset
// source can build therefore need SetAssetExists as well, or loads refuse them.
bool Exists(std::string_view name) {
    auto& r = Registry();
    if (r.builders.count(name)) return true;
    return r.assetExists && r.assetExists(name);
}

bool LoadScene(std::string_view name, LoadSceneMode mode) {
    if (!Exists(name)) {
        Log::Error("Scene: '{}' couldn't be loaded because it has not been added to the build list.", name);
        return false;
    }
    // The request gets its own copy of the name, as the caller's view may end first. True means
    // queued, not loaded.
    World::Get().QueueSceneLoad(std::string(name), mode, nullptr);
    return true;
}

bool LoadScene(int buildIndex, LoadSceneMode mode) {
    auto& l = Registry().buildList;
    // With 3 scenes listed, indices 0 to 2 pass. The name found can still be refused by the
    // overload below.
    if (buildIndex < 0 || buildIndex >= static_cast<int>(l.size())) {
        Log::Error("Scene: Build index {} couldn't be loaded: the build list has {} scenes.", buildIndex, l.size());
        return false;
    }
    return LoadScene(l[static_cast<size_t>(buildIndex)], mode);
}

std::shared_ptr<AsyncLoad> LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    if (!Exists(name)) {
        Log::Error("Scene: '{}' couldn't be loaded because it has not been added to the build list.", name);
        return nullptr;
    }
    auto op = std::make_shared<AsyncLoad>();
    World::Get().QueueSceneLoad(std::string(name), mode, op);
    return op;
}

bool UnloadScene(Scene* scene) {
    // The last loaded scene is never queued for unloading.
    if (!scene || LoadedScenes().size() <= 1) return false;
    return World::Get().QueueUnload(scene);
}

Scene* LoadSceneNow(std::string_view name, LoadSceneMode mode) {
    // Hooks come before the name check, so a builder registered by a hook already counts for this
    // first load.
    RunStartupHooks();
    if (!Exists(name)) {
        Log::Error("Scene: '{}' couldn't be loaded because it has not been added to the build list.", name);
        return nullptr;
    }
    return World::Get().LoadSceneImmediately(name, mode);
}

Scene* GetActiveScene() { return World::Get().ActiveScene(); }
bool SetActiveScene(Scene* scene) {
    // A refused scene leaves the active one as it was.
    if (!scene || !scene->isLoaded()) return false;
    World::Get().SetActiveScene(scene);
    return true;
}
Scene* GetSceneByName(std::string_view name) { return World::Get().FindScene(name); }
std::vector<Scene*> LoadedScenes() { return World::Get().LoadedScenes(); }
Scene* KeptScene() { return World::Get().KeptScene(); }

Event<Scene*, LoadSceneMode>& sceneLoaded() {
    static Event<Scene*, LoadSceneMode> e;
    return e;
}
Event<Scene*>& sceneUnloaded() {
    static Event<Scene*> e;
    return e;
}
void AddStartupHook(std::function<void()> hook) { Registry().startupHooks.push_back(std::move(hook)); }
// The hooks stay registered, so the next LoadSceneNow runs them again.
void ResetStartupForTests() { Registry().startupRan = false; }
}  // namespace Scenes
