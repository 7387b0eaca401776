/*
 * Moves the camera after a target that the player's spawn and despawn events set and clear.
 * OnFrame eases the facing side and head tilt, and OnLateFrame then damps the follow point and
 * adds those shifts, the parallax and the shake as one bounded lead. The lead is never written
 * back into the follow point, so it can't disturb the damping. ShakeRoutine shares only
 * _shakeOffset and its own handle with the rest. Zoom relates the current size to the one recorded
 * in SetUpInstance and scales most of the shifts.
 */
#include "characters/world/camera_manager.h"

#include "characters/body/character.h"
#include "platform/base/random.h"
#include "platform/fields.h"
#include "platform/render.h"
#include "platform/time.h"
#include "weapons/input/player_info.h"

#include <algorithm>
#include <cmath>

void CameraManager::Inspect(Fields& f) {
    f("_offset", _offset);
    f("head", head);
    f("yOffsetStrength", yOffsetStrength);
    f("yOffsetSpeed", yOffsetSpeed);
    f("_xSmoothTime", _xSmoothTime);
    f("_ySmoothTime", _ySmoothTime);
    f("_parallaxStrengthX", _parallaxStrengthX);
    f("_parallaxStrengthY", _parallaxStrengthY);
    f("_facingShiftDistance", _facingShiftDistance);
    f("_facingShiftSpeed", _facingShiftSpeed);
}

void CameraManager::SetUpInstance() {
    Vrelk::Singleton<CameraManager>::SetUpInstance();
    if (!IsAlive()) return;
    _cam = gameObject().GetComponent<Camera>();
    const float size = _cam ? _cam->orthographicSize : 0.f;
    // Also a NaN size falls back to the floor, so the zoom ratio is always defined.
    _baseOrthoSize = size > kMinBaseOrthoSize ? size : kMinBaseOrthoSize;
}

void CameraManager::OnEnable() {
    _spawned = PlayerManager::OnPlayerSpawned().Subscribe([this](Character* p) { SetTarget(p); });
    _despawned = PlayerManager::OnPlayerDespawned().Subscribe([this](Character* p) { ClearTarget(p); });
    // A player spawned before this subscription raised its event unheard, so the current one is
    // taken up directly.
    if (Character* player = PlayerManager::Player()) SetTarget(player);
}

void CameraManager::OnDisable() {
    _spawned = {};
    _despawned = {};
}

void CameraManager::SetTarget(Character* player) {
    _characterTarget = player;
    _target = player ? player->LowerTorso.transform() : nullptr;
    Transform* t = _target.Get();
    if (!t) return;
    _baseCamX = t->position().x + _offset.x;
    _baseCamY = t->position().y + _offset.y;
    // A new target is reached in one jump rather than by damping; without a torso transform the
    // method has returned and the camera stays where it is.
    transform().SetPosition({_baseCamX, _baseCamY});
    // Both sides start equal, so the look-ahead doesn't slide across the view after a spawn.
    _targetSide = _smoothedSide = player->IsFacingRight ? 1.f : -1.f;
}

void CameraManager::ClearTarget(Character*) {
    _characterTarget = nullptr;
    _target = nullptr;
}

Camera* CameraManager::cam() const { return _cam.Get(); }
Character* CameraManager::target() const { return _characterTarget.Get(); }

float CameraManager::Zoom() const {
    Camera* c = _cam.Get();
    // With a base size of 7, a current size of 14 gives a zoom of 2.
    return c ? c->orthographicSize / _baseOrthoSize : 1.f;
}

Vec2 CameraManager::MouseParallax(float zoom) const {
    int w = 0, h = 0;
    Graphics::ScreenSize(w, h);
    if (w <= 0 || h <= 0) return {};
    const Vec2 p{std::clamp(PlayerInfo::mouseScreenPos.x, 0.f, static_cast<float>(w)),
                 std::clamp(PlayerInfo::mouseScreenPos.y, 0.f, static_cast<float>(h))};
    const Vec2 n{p.x / static_cast<float>(w), p.y / static_cast<float>(h)};
    // Maps the screen to -1..1 with the centre at 0: a pointer at three quarters of the width
    // gives 0.5, which at strength 3 and zoom 1 shifts the view by 1.5 units.
    return {(2.f * n.x - 1.f) * _parallaxStrengthX * zoom, (2.f * n.y - 1.f) * _parallaxStrengthY * zoom};
}

Vec2 CameraManager::GamepadParallax(float zoom) const {
    const Vec2 v = PlayerInfo::controllerInput;
    // Ignores stick input shorter than 0.01; written as a negation so that NaN is turned away too.
    if (!(v.SqrMagnitude() >= 0.0001f)) return {};
    const Vec2 u = v.Normalized();
    // Only the stick's direction counts, not how far it is pushed, and the shift is half the
    // mouse's greatest one.
    return {u.x * _parallaxStrengthX * zoom * 0.5f, u.y * _parallaxStrengthY * zoom * 0.5f};
}

Vec2 CameraManager::Parallax() const {
    const float zoom = Zoom();
    switch (PlayerInfo::currentDevice) {
        case InputDevice::Gamepad: return GamepadParallax(zoom);
        // Before any input has named a device there is no pointer to lean towards (the stored
        // position would be the screen's corner).
        case InputDevice::None: return {};
        default: return MouseParallax(zoom);
    }
}

void CameraManager::OnFrame() {
    const float dt = Time::unscaledDeltaTime();
    Character* c = _characterTarget.Get();
    _targetSide = c && c->IsFacingRight ? 1.f : -1.f;
    // The clamp keeps a long frame from overshooting: at speed 20 a frame of 0.01 s closes a fifth
    // of the gap, and one of 0.05 s or more closes it all.
    _smoothedSide += (_targetSide - _smoothedSide) * Mathf::Clamp01(dt * _facingShiftSpeed);
    Transform* h = head.Get();
    yOffset = h ? h->right().y : 0.f;
    ySmoothedOffset += (yOffset - ySmoothedOffset) * Mathf::Clamp01(yOffsetSpeed * dt);
}

void CameraManager::OnLateFrame() {
    Transform* t = _target.Get();
    if (t && _cam) {
        const float zoom = Zoom();
        const Vec2 parallax = Parallax();
        const Vec2 at = t->position();
        const float dt = Time::deltaTime();
        // The velocities carry over from frame to frame, so each axis needs its own.
        _baseCamX = Mathf::SmoothDamp(_baseCamX, at.x + _offset.x, _xVel, _xSmoothTime, dt);
        _baseCamY = Mathf::SmoothDamp(_baseCamY, at.y + _offset.y, _yVel, _ySmoothTime, dt);
        const Vec2 lead = ClampLead({zoom * _smoothedSide * _facingShiftDistance + parallax.x + _shakeOffset.x,
                                     ySmoothedOffset * yOffsetStrength + parallax.y + _shakeOffset.y});
        const float x = _baseCamX + lead.x;
        const float y = _baseCamY + lead.y;
        const float z = _offset.z + _shakeOffset.z;
        // One non-finite value written to the transform would spoil the view, so such a frame
        // keeps the last position.
        if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) transform().SetPosition({x, y});
    }
    // Clears what a stopped shake left behind, after this frame has used it; a running shake keeps
    // its offset.
    if (!_shakeRoutine) _shakeOffset = {};
}

Vec2 CameraManager::ClampLead(Vec2 lead) const {
    Camera* c = _cam.Get();
    int w = 0, h = 0;
    Graphics::ScreenSize(w, h);
    // Without a camera, a screen area or a positive size there is no extent to measure against, so
    // the lead passes unchanged.
    if (!c || w <= 0 || h <= 0 || !(c->orthographicSize > 0.f)) return lead;
    const float halfHeight = c->orthographicSize;
    const float halfWidth = halfHeight * static_cast<float>(w) / static_cast<float>(h);
    // At size 7 on a 2:1 screen the half-extents are 14 and 7, so the lead is held within 8.4
    // across and 4.2 up or down.
    return {std::clamp(lead.x, -kMaxLeadShare * halfWidth, kMaxLeadShare * halfWidth),
            std::clamp(lead.y, -kMaxLeadShare * halfHeight, kMaxLeadShare * halfHeight)};
}

void CameraManager::Shake(float magnitude, float duration) {
    // The old routine must end first, or two of them would write _shakeOffset in turn.
    if (_shakeRoutine) StopRoutine(_shakeRoutine);
    _shakeRoutine = {};
    if (!isActiveAndEnabled()) return;
    _shakeRoutine = StartRoutine(ShakeRoutine(magnitude, duration));
}

void CameraManager::ShakeIfPresent(float magnitude, float duration) {
    if (CameraManager* camera = TryInstance()) camera->Shake(magnitude, duration);
}

Routine CameraManager::ShakeRoutine(float magnitude, float duration) {
    const float zoom = Zoom();
    float elapsed = 0.f;
    while (elapsed < duration) {
        // The loop condition ensures that duration is above zero here. Halfway through, a
        // magnitude of 0.4 at zoom 1 gives offsets of at most 0.2.
        const Vec2 p = Random::InsideUnitCircle() * magnitude * (1.f - elapsed / duration) * zoom;
        _shakeOffset = {p.x, p.y, 0.f};
        elapsed += Time::unscaledDeltaTime();
        co_await wait::frames{1};
    }
    _shakeRoutine = {};
    _shakeOffset = {};
}

void CameraManager::ChangeCameraSize(float size) {
    if (Camera* c = _cam.Get()) c->orthographicSize = size;
}
