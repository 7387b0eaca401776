#pragma once
// A character's weapon slot: holds at most one weapon, joins it to the body through the holder,
// puts both hands on it and moves it between the idle, run, aim and reload poses.
#include "platform/object.h"
#include "platform/routine.h"
#include "weapons/guns/weapon.h"

#include <optional>

class RelativeJoint2D;

class WeaponManager final : public Component {
public:
    static constexpr float DEFAULT_CORRECTION = 0.1f;
    static constexpr float AIM_CORRECTION = 0.25f;
    static constexpr float IDLE_CORRECTION = 0.15f;
    static constexpr float RUN_CORRECTION = 0.15f;
    static constexpr float CORRECTION_DURATION = 0.1f;
    static constexpr float DROP_WEAPON_MASS = 1.f;

    Ref<Transform> WeaponHolder;
    WeaponHoldOffset _defaultRunOffset, _defaultAimDownOffset, _defaultReloadOffset;
    Ref<::Weapon> Weapon;

    bool IsHoldingWeapon() const { return static_cast<bool>(Weapon); }
    void EquipWeapon(::Weapon* weapon);
    void DropWeapon();
    // The front hand alone keeps the weapon for `delay` seconds of game time, then lets go.
    void DropWeapon(float delay);
    // A forced aim: the Aim input's release no longer leaves the aim pose afterwards.
    void Aim();
    // The Aim input action.
    void Aim(ActionPhase phase);
    void SwitchWeaponFireMode();
    void InvertWeaponPositionAndRotation();
    void HandleWeaponIdleState(float temporaryCorrection);
    void HandleWeaponRunState();
    void HandleWeaponAimState(float temporaryCorrection);
    void HandleWeaponReloadState();
    void ChangeWeaponPosition(Vec2 newPosition);
    void ChangeWeaponRotation(float newRotation);
    // The recoil's kick, a term of its own on top of the pose's offset.
    void SetKickback(Vec2 kick);
    Vec2 kickback() const { return _kickback; }
    Vec2 poseOffset() const { return _poseOffset; }

    RelativeJoint2D* holderJoint() const;
    bool forceAiming() const { return _forceAiming; }
    bool isDroppingWeapon() const { return static_cast<bool>(_dropWeaponCoroutine); }
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnStart() override;

private:
    void ApplyPose(const WeaponHoldOffset& offset, const WeaponHoldOffset& defaultOffset, bool aiming,
                   std::optional<float> temporaryCorrection);
    void AttachHandTarget(Rigidbody2D* target, Transform* handPoint, ::Weapon& weapon);
    void ReturnHandTargets();
    void SetCorrection(float correction);
    void WriteLinearOffset();
    Routine WeaponCorrection(float correction);
    Routine DropWeaponCoroutine(float delay);

    Ref<Character> _character;
    Ref<RelativeJoint2D> _weaponHolderJoint;
    Ref<Rigidbody2D> _weaponRB;
    Vec2 _holderRestPosition;
    Vec2 _poseOffset, _kickback;
    RoutineHandle _weaponCorrectionCoroutine, _dropWeaponCoroutine;
    bool _forceAiming = false;
};
