#pragma once
// Day and night: the sky colour of the camera and the intensity of the scene's global light, and
// lamps that are lit only at night.
#include "core/util/singleton.h"

class Camera;
class Light2D;

class WorldTimeManager final : public Vrelk::Singleton<WorldTimeManager> {
public:
    Ref<Camera> _cam;
    Ref<Light2D> _globalLight;
    Color _daySkyColor{0.55f, 0.7f, 0.85f, 1.f};
    Color _nightSkyColor{0.05f, 0.07f, 0.15f, 1.f};
    float _dayLightIntensity = 1.f;
    float _nightLightIntensity = 0.35f;

    void SetDayTime();
    void SetNightTime();
    void Inspect(Fields& f) override;

protected:
    void OnStart() override;

private:
    void Apply(Color sky, float intensity);
};

class NightLight final : public Component {
public:
    Ref<Light2D> _light;  // the light on the same object when none is set
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnFrame() override;
};
