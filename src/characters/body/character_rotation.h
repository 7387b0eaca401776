#pragma once
// Turns the character toward what it aims at (flipping the rig when the aim is behind it) and,
// after the frame's other updates, computes the aim angle the weapon holder, head and torso follow.
#include "platform/object.h"

class Balance;
class Character;
class Rigidbody2D;
class Weapon;
class WeaponManager;

class CharacterRotation final : public Component {
public:
    Ref<Balance> WeaponHolderBalance;
    float HeadRotation = 0.f;  // degrees
    static constexpr float AIM_PIVOT_OFFSET = 3.f;

    float targetRotation() const { return _targetRotation; }
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnFrame() override;
    void OnLateFrame() override;

private:
    Character* Body();
    Ref<Character> _character;
    float _targetRotation = 0.f;
    RememberedRef<Character> _characterKnown;
    RememberedPose<Rigidbody2D> _lowerKnown;
    RememberedRef<WeaponManager> _weaponsKnown;
    RememberedRef<Weapon> _weaponKnown;
    RememberedRef<Transform> _holderKnown;
    RememberedRef<Balance> _holderBalanceKnown;
};
