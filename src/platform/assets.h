#pragma once
// The asset side of the editor's output: the component and data-asset registries, object
// templates (a template may extend another and override its values), data assets and scenes,
// all read from JSON under the assets folder.
//
// Scene and template files:
//   {"extends": "base template",                       (templates only, optional)
//    "objects": [{"id": 1, "name": "Crate", "parent": 0, "active": true, "tag": "Untagged",
//                 "layer": "Default", "position": [0, 0], "rotation": 0, "scale": [1, 1],
//                 "components": [{"type": "SpriteRenderer", "enabled": true, ...fields}]},
//                {"id": 2, "template": "props/crate", "parent": 1, "position": [3, 0],
//                 "overrides": [{"path": "Lid", "component": "SpriteRenderer", "values": {...}}]}]}
// A template's root is its first object without a parent. In a template that extends another,
// an object with a base object's id merges into it (components merge by type; "remove": true
// drops one), and new ids add objects.
#include "platform/fields.h"
#include "platform/object.h"
#include "platform/scene.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

class Template {
public:
    std::string name;
    nlohmann::json objects;  // resolved: "extends" already merged in
    // Room for its instances was kept ahead (Assets::KeepRoomFor): they take it.
    mutable bool roomKept = false;
};

namespace Assets {
// The folder everything is read from (default: the build's assets folder).
void SetRoot(std::filesystem::path root);
const std::filesystem::path& Root();

// ---- registries ----
using ComponentFactory = std::function<std::unique_ptr<Component>()>;
void RegisterComponent(std::string typeName, ComponentFactory factory);
// `executionOrder`: where the type runs in every phase (lower first; see SetExecutionOrder).
// The type a component name makes and its size, so room can be kept for it (KeepRoomFor).
void NoteComponentType(std::string_view typeName, std::type_index type, std::size_t size);
template <class T>
void RegisterComponent(std::string typeName, int executionOrder = 0) {
    SetExecutionOrder(typeid(T), executionOrder);
    NoteComponentType(typeName, typeid(T), sizeof(T));
    RegisterComponent(std::move(typeName), [] { return std::make_unique<T>(); });
}
bool IsComponentRegistered(std::string_view typeName);

using AssetFactory = std::function<std::unique_ptr<DataAsset>()>;
void RegisterAssetType(std::string typeName, AssetFactory factory);
template <class T>
void RegisterAssetType(std::string typeName) {
    RegisterAssetType(std::move(typeName), [] { return std::make_unique<T>(); });
}

// Reads the project's settings (data/project.json under the root): the physics layer names, the
// layers that never collide, and the sorting layers in draw order. A missing or broken file is
// logged and the engine's defaults stay.
void LoadProjectSettings();

// ---- templates ----
// Loaded on first use from templates/<name>.json; nullptr (after an error log) when missing or broken.
const Template* GetTemplate(std::string_view name);
// The template if it was read already (nothing is loaded by asking).
const Template* LoadedTemplate(std::string_view name);
// Registers a template from JSON in memory (tests, generated content).
const Template* AddTemplate(std::string name, const nlohmann::json& file);
// Creates the template's objects in the active scene (or under `parent`); OnCreate/OnEnable run in
// execution order before this returns. The root keeps the template's root name.
GameObject* Instantiate(const Template& tmpl, Vec2 position, float rotation = 0.f, Transform* parent = nullptr);
GameObject* Instantiate(const Template& tmpl, Transform* parent = nullptr);
// Keeps the storage `copies` instances of the template take (component lists, names, and what
// component types with a SetKeepRoom hook hold) ready ahead, so making them during play allocates
// none of it. Asked while a scene loads, by what will make them; asks of one scene add up.
void KeepRoomFor(const Template& tmpl, std::size_t copies);
// What a component made from `values` (its entry in a file) takes from kept storage, kept
// `copies` times ahead.
using KeepRoomHook = void (*)(const nlohmann::json& values, std::size_t copies);
void SetKeepRoom(std::string typeName, KeepRoomHook hook);

// ---- data assets ----
DataAsset* GetAsset(std::string_view name);
template <class T>
T* Get(std::string_view name) {
    return dynamic_cast<T*>(GetAsset(name));
}
DataAsset* AddAsset(std::string name, const nlohmann::json& file);
// Whether the data asset was already read (nothing is loaded by asking).
bool IsAssetLoaded(std::string_view name);

// ---- scenes ----
bool SceneExists(std::string_view name);
// Fills `scene` from scenes/<name>.json (or from JSON in memory registered with AddScene).
bool LoadSceneFile(Scene& scene, std::string_view name);
void AddScene(std::string name, nlohmann::json file);
// Reads scenes/build.json ({"scenes": [names in build order]}) and hooks the scene manager up.
void InstallSceneSource();

// Layer names, index 0..31 ("Default" is 0).
void SetLayerNames(std::vector<std::string> names);
int LayerFromName(std::string_view name);  // -1 when unknown
const std::string& LayerName(int layer);

// Forgets templates, assets and scenes read so far (tests).
void ClearCaches();
}  // namespace Assets
