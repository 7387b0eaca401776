#pragma once
// Scenes by name and build index: single and additive loads, asynchronous loads whose activation
// can be held back, unloading, the active scene and a scene-loaded event.
#include "platform/event.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GameObject;

class Scene {
public:
    const std::string& name() const { return _name; }
    int buildIndex() const { return _buildIndex; }
    bool isLoaded() const { return _loaded; }
    uint64_t handle() const { return _handle; }
    // Root objects in creation order (live ones only).
    std::vector<GameObject*> GetRootGameObjects() const;

private:
    friend class World;
    std::string _name;
    int _buildIndex = -1;
    bool _loaded = false;
    uint64_t _handle = 0;
};

enum class LoadSceneMode { Single, Additive };

// Progress of an asynchronous load. Progress stops at 0.9 until activation is allowed.
class AsyncLoad {
public:
    float progress() const { return _progress; }
    bool isDone() const { return _done; }
    bool allowSceneActivation = true;
    Scene* scene() const { return _scene; }
    bool failed() const { return _failed; }

private:
    friend class World;
    std::string _name;
    LoadSceneMode _mode = LoadSceneMode::Single;
    float _progress = 0.f;
    bool _done = false;
    bool _failed = false;
    int _framesWaited = 0;
    Scene* _scene = nullptr;
};

// Fills a freshly created, empty scene with its objects. Returns false when it cannot.
using SceneBuilder = std::function<bool(Scene&)>;

namespace Scenes {
// The build list: names in build-index order.
void SetBuildList(std::vector<std::string> names);
const std::vector<std::string>& BuildList();
int BuildIndexOf(std::string_view name);
// Where scene contents come from: a registered builder for the name, else the asset source.
void RegisterBuilder(std::string name, SceneBuilder builder);
void SetAssetSource(std::function<bool(Scene&, std::string_view name)> source);
bool Exists(std::string_view name);
void SetAssetExists(std::function<bool(std::string_view)> exists);
// Lets the start-up hooks run again (tests that start the game twice in one process).
void ResetStartupForTests();

// Queued: takes effect at the end of the frame. False (and an error log) for an unknown scene.
bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
bool LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
// Nullptr (and an error log) for an unknown scene.
std::shared_ptr<AsyncLoad> LoadSceneAsync(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
// Unloads at the end of the frame; false when the scene is not loaded or is the last one.
bool UnloadScene(Scene* scene);
// Loads immediately, outside the frame (start-up and tests).
Scene* LoadSceneNow(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);

Scene* GetActiveScene();
bool SetActiveScene(Scene* scene);
Scene* GetSceneByName(std::string_view name);
std::vector<Scene*> LoadedScenes();
// The scene that holds objects kept across loads.
Scene* KeptScene();

// Raised after a scene's objects were created and had OnCreate/OnEnable.
Event<Scene*, LoadSceneMode>& sceneLoaded();
Event<Scene*>& sceneUnloaded();
// Runs once, before the first scene is loaded.
void AddStartupHook(std::function<void()> hook);
}  // namespace Scenes
