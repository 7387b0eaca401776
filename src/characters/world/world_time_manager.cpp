/*
 * Switches a scene between day and night by storing the choice in the shared setting and then
 * writing the sky colour and light intensity. Lamps are not called by the manager; they read the
 * same setting each frame and follow it.
 */
#include "characters/world/world_time_manager.h"

#include "platform/fields.h"
#include "platform/render.h"
#include "presentation/menus/vrelk_settings.h"

void WorldTimeManager::Inspect(Fields& f) {
    f("_cam", _cam);
    f("_globalLight", _globalLight);
    f("_daySkyColor", _daySkyColor);
    f("_nightSkyColor", _nightSkyColor);
    f("_dayLightIntensity", _dayLightIntensity);
    f("_nightLightIntensity", _nightLightIntensity);
}

void WorldTimeManager::OnStart() {
    // The switch outlives scene loads while the scene's look is authored for day: a scene that
    // opens at night shows the night at once.
    if (!Vrelk::Settings::DayTime) SetNightTime();
}

void WorldTimeManager::Apply(Color sky, float intensity) {
    // Either target may be missing; the other is still updated.
    if (Camera* c = _cam.Get()) c->backgroundColor = sky;
    if (Light2D* l = _globalLight.Get()) l->intensity = intensity;
}

void WorldTimeManager::SetDayTime() {
    Vrelk::Settings::DayTime = true;
    Apply(_daySkyColor, _dayLightIntensity);
}

void WorldTimeManager::SetNightTime() {
    Vrelk::Settings::DayTime = false;
    Apply(_nightSkyColor, _nightLightIntensity);
}

void NightLight::Inspect(Fields& f) { f("_light", _light); }

void NightLight::OnCreate() {
    // A light that is already set wins; the search only fills the gap.
    if (!_light) _light = gameObject().GetComponent<Light2D>();
}

void NightLight::OnFrame() {
    if (Light2D* l = _light.Get()) l->SetEnabled(!Vrelk::Settings::DayTime);
}
