#pragma once
// The follow camera of the player: trails the lower torso with separate horizontal and vertical
// smoothing, looks ahead in the facing direction, shifts with the head's tilt and with the mouse
// or stick, and shakes on request. The follow runs on game time; look-ahead, tilt and shake on
// real time, so slow motion slows only the follow.
#include "core/util/singleton.h"
#include "platform/event.h"
#include "platform/routine.h"

class Camera;
class Character;

class CameraManager final : public Vrelk::Singleton<CameraManager> {
public:
    Vec3 _offset{0.f, 1.5f, -10.f};
    Ref<Transform> head;
    float yOffsetStrength = 0.f;
    float yOffsetSpeed = 0.f;
    float _xSmoothTime = 0.15f;
    float _ySmoothTime = 1.f;
    float _parallaxStrengthX = 3.f;
    float _parallaxStrengthY = 3.f;
    float _facingShiftDistance = 2.f;
    float _facingShiftSpeed = 20.f;

    static constexpr float kMinBaseOrthoSize = 0.0001f;
    // The look-ahead, tilt, parallax and shake together move the view at most this share of its
    // half-extent away from the followed point. The horizontal extent stays fixed on tall screens
    // while the zoom scales those shifts, so without a bound they would push the player out of
    // view; at the reference aspect the bound is never reached.
    static constexpr float kMaxLeadShare = 0.6f;

    // Restarts the shake: offsets in the unit disc x magnitude, fading linearly to nothing over
    // `duration` seconds of real time, scaled by the zoom at the start.
    void Shake(float magnitude, float duration);
    // Shakes the scene's camera, or does nothing in a scene without one.
    static void ShakeIfPresent(float magnitude, float duration);
    void ChangeCameraSize(float size);
    void SetTarget(Character* player);
    void ClearTarget(Character* player);

    // Current orthographic size / the size when created.
    float Zoom() const;
    // `lead` (the shift of the view from the followed point) within kMaxLeadShare of the view.
    Vec2 ClampLead(Vec2 lead) const;
    // The parallax shift for the current input device and zoom.
    Vec2 Parallax() const;
    Vec2 MouseParallax(float zoom) const;
    Vec2 GamepadParallax(float zoom) const;

    Camera* cam() const;
    Character* target() const;
    float baseOrthoSize() const { return _baseOrthoSize; }
    float smoothedSide() const { return _smoothedSide; }
    // The smoothed follow point (target + offset, lagging behind).
    Vec2 followPoint() const { return {_baseCamX, _baseCamY}; }
    Vec3 shakeOffset() const { return _shakeOffset; }
    bool isShaking() const { return static_cast<bool>(_shakeRoutine); }
    void Inspect(Fields& f) override;

protected:
    void SetUpInstance() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;
    void OnLateFrame() override;

private:
    Routine ShakeRoutine(float magnitude, float duration);

    Ref<Camera> _cam;
    float _baseOrthoSize = 7.f;
    Ref<Character> _characterTarget;
    Ref<Transform> _target;
    float _baseCamX = 0.f, _baseCamY = 0.f, _xVel = 0.f, _yVel = 0.f;
    float _targetSide = 1.f, _smoothedSide = 1.f;
    float yOffset = 0.f, ySmoothedOffset = 0.f;
    Vec3 _shakeOffset;
    RoutineHandle _shakeRoutine;
    Subscription _spawned, _despawned;
};
