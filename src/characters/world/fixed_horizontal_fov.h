#pragma once
// Keeps an orthographic camera's horizontal extent the same on every screen shape: the half-width
// stays referenceOrthographicSize x referenceAspect world units.
#include "platform/object.h"

class Camera;

class FixedHorizontalFOV final : public Component {
public:
    float referenceOrthographicSize = 7.f;
    float referenceAspect = 2.1641026f;
    Ref<Camera> targetCamera;

    // The size that keeps the reference half-width at `aspect` (width / height), or none for a
    // screen without area.
    static float SizeForAspect(float referenceSize, float referenceAspect, float aspect);
    // Applies the size for the current screen now (also when the camera's size was changed).
    void Apply();
    float lastAppliedAspect() const { return _lastAppliedAspect; }
    float lastAppliedOrthographicSize() const { return _lastAppliedOrthographicSize; }
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnLateFrame() override;

private:
    float _lastAppliedAspect = -1.f;
    float _lastAppliedOrthographicSize = -1.f;
};
