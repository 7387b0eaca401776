#pragma once
// Start-up and shut-down of the whole game, shared by the executable and the end-to-end tests.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

struct GameOptions {
    bool headless = false;
    int width = 1280;
    int height = 592;
    std::string dataDir;
    std::string scene;
    int frames = -1;
    double seconds = -1.0;
    float fixedDt = 0.f;  // 0: real time in a window, 1/60 headless
    uint32_t seed = 0;
    bool seeded = false;
    std::string screenshot;
    bool autoplay = false;
    bool summary = false;
    std::string ads;  // the local ad backend's answer (granted, declined, fail, unfilled, silent); empty: the stored one
};

// Registers every component and data-asset type with the asset loader (idempotent).
void RegisterGameTypes();
void RegisterCharacterTypes();
void RegisterProgressionTypes();
void RegisterPresentationTypes();
void RegisterFlowTypes();
void RegisterCoinTypes();
void RegisterTimelineTypes();
void RegisterDamageTypes();
void RegisterWeaponTypes();
void RegisterInputTypes();
void RegisterCameraTypes();
// The main camera's name, size, centre and view rectangle in world units (null without a camera).
nlohmann::json CameraSummary();
void RegisterGunTypes();
void RegisterSpawningTypes();
void RegisterBrainTypes();
void RegisterMobTypes();
void RegisterServiceTypes();
void RegisterLoadoutTypes();
void RegisterUpgradeGateTypes();
void RegisterHudBindingTypes();

// Sets up the data folder, settings, renderer, registries and the first scene. False with a
// reason in `error` (no display, unknown scene).
bool StartGame(const GameOptions& options, std::string& error);
// Quits (the quit callbacks run), flushes the settings, and tears the world down.
void StopGame();
// The --summary object for the current state.
nlohmann::json GameSummary();
// Adds a key to the summary (subsystems add theirs as they land).
void AddSummarySection(std::string key, std::function<nlohmann::json()> section);

// The executable's main loop; returns the process exit code.
int RunGame(const GameOptions& options);
