#pragma once
// A character's weapon slot. Weapons arrive with the weapons work; today the slot is empty and
// its operations do what an empty slot does.
#include "weapons/guns/interactable.h"

namespace Input {
class CallbackContext;
}

class Weapon : public Interactable {
public:
    bool IsDropped = false;
    bool CanInteract() override { return IsDropped; }
    void Interact(Character&) override {}
    virtual void AbortAllActions() {}
    virtual bool AlignHeadWithAim() const { return false; }
    virtual Transform* AimPoint() const { return nullptr; }
    virtual void AlignAimDirection(float /*angle*/) {}
    // The Attack input action: performed starts the attack, canceled stops it.
    virtual void Attack(const Input::CallbackContext& /*context*/) {}
    virtual void Reload() {}
};

class WeaponManager final : public Component {
public:
    Ref<::Weapon> Weapon;
    Ref<Transform> WeaponHolder;
    void Inspect(Fields& f) override;
    bool IsHoldingWeapon() const { return static_cast<bool>(Weapon); }
    void DropWeapon() { Weapon.Reset(); }
    void DropWeapon(float /*delay*/) { Weapon.Reset(); }
    void InvertWeaponPositionAndRotation() {}
    // The Aim input action (started aims, canceled lets go) and the fire-mode switch.
    void Aim(const Input::CallbackContext& /*context*/) {}
    void SwitchWeaponFireMode() {}
    // The holder's poses; they take effect once weapons are held.
    void HandleWeaponIdleState(float /*temporaryCorrection*/) {}
    void HandleWeaponRunState() {}
    void HandleWeaponAimState(float /*temporaryCorrection*/) {}
    void HandleWeaponReloadState() {}
};
