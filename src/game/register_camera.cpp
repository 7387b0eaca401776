/*
 * Registers the camera, world-time, haptics and rating-window components by name, along with
 * methods that can be called through a class name and a method name. It also supplies the camera
 * part of the run summary, which is computed from the main camera and the current screen size.
 */
#include "characters/world/camera_manager.h"
#include "characters/world/fixed_horizontal_fov.h"
#include "characters/world/parallax.h"
#include "characters/world/world_time_manager.h"
#include "core/services/haptics_manager.h"
#include "core/services/rate_game_window_canvas.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/persistent_call.h"
#include "platform/render.h"
#include "presentation/menus/setting_panel.h"

nlohmann::json CameraSummary() {
    Camera* cam = Camera::main();
    // A null pointer becomes JSON null, so the summary keeps its "camera" key even without a
    // camera.
    if (!cam) return nullptr;
    int w = 0, h = 0;
    Graphics::ScreenSize(w, h);
    const CameraView view = cam->View();
    const float halfHeight = view.orthographicSize;
    // orthographicSize is half the view's height, and the width follows the screen's shape. At
    // 1280x592 a size of 5 gives a half width of about 10.8, so the view is about 21.6 by 10
    // units. A zero screen height gives zero width instead of a division by zero.
    const float halfWidth = h > 0 ? halfHeight * static_cast<float>(w) / static_cast<float>(h) : 0.f;
    return {{"name", cam->gameObject().name},
            {"orthographicSize", halfHeight},
            {"center", {{"x", view.center.x}, {"y", view.center.y}}},
            {"view", {{"xMin", view.center.x - halfWidth},
                      {"yMin", view.center.y - halfHeight},
                      {"xMax", view.center.x + halfWidth},
                      {"yMax", view.center.y + halfHeight}}}};
}

void RegisterCameraTypes() {
    Assets::RegisterComponent<CameraManager>("CameraManager");
    Assets::RegisterComponent<FixedHorizontalFOV>("FixedHorizontalFOV");
    Assets::RegisterComponent<Parallax>("Parallax");
    Assets::RegisterComponent<WorldTimeManager>("WorldTimeManager");
    Assets::RegisterComponent<NightLight>("NightLight");
    Assets::RegisterComponent<HapticsManager>("HapticsManager");
    Assets::RegisterComponent<RateGameWindowCanvas>("RateGameWindowCanvas");
    // Both strings are lookup keys, so renaming a C++ method does not require changing them, but
    // changing them breaks callers that use the old names.
    PersistentCalls::Register<HapticsManager>("HapticsManager", "ToggleHaptics", &HapticsManager::ToggleHaptics);
    PersistentCalls::Register<HapticsManager>("HapticsManager", "PlayTap", &HapticsManager::PlayTap);
    PersistentCalls::Register<RateGameWindowCanvas>("RateGameWindowCanvas", "Toggle", &RateGameWindowCanvas::Toggle);
    PersistentCalls::Register<WorldTimeManager>("WorldTimeManager", "SetDayTime", &WorldTimeManager::SetDayTime);
    PersistentCalls::Register<WorldTimeManager>("WorldTimeManager", "SetNightTime", &WorldTimeManager::SetNightTime);
    PersistentCalls::Register<CameraManager>("CameraManager", "ChangeCameraSize", &CameraManager::ChangeCameraSize);
    // The settings panel's open and close buttons.
    PersistentCalls::Register<SettingPanel>("SettingPanel", "Toggle", &SettingPanel::Toggle);
    // Passes the function itself, so the camera is read when a summary is built and not at
    // registration.
    AddSummarySection("camera", CameraSummary);
}
