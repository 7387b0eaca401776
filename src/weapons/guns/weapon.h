#pragma once
// The base of everything a character can hold, and one pose of a held weapon.
#include "platform/input.h"
#include "platform/base/maths.h"
#include "platform/event.h"
#include "platform/fields.h"
#include "weapons/guns/interactable.h"

#include <string>

class Character;
class GunAudioConfig;
class Rigidbody2D;
class SortingGroup;

// The weapon slot and the weapon read an input action's phase as the input system gives it.
using ActionPhase = Input::ActionPhase;

// One pose of a held weapon.
struct WeaponHoldOffset {
    bool UseDefaultPose = false;  // take the slot's default pose of the same kind instead
    Vec2 PositionOffset;          // added to the weapon's idle position (world units)
    float Rotation = 0.f;         // degrees, in the holder
    void Inspect(Fields& f);
};

class Weapon : public Interactable {
public:
    static constexpr float MaximumIncompleteRecovery = 0.99f;

    Ref<Transform> FrontHandPoint, BackHandPoint;
    std::string WeaponName = "Weapon";
    Vec2 IdlePosition;
    WeaponHoldOffset RunOffset, AimDownOffset, ReloadOffset;
    int FrontHandIdx = 0;  // hand poses of the owner's skin shown while held
    int BackHandIdx = 1;
    AssetRef<GunAudioConfig> AudioConfig;

    Ref<Character> character;  // the last owner; none while never equipped
    bool IsDropped = true;
    bool IsAttacking = false;
    bool UsesScheduledTrigger = false;
    Event<> AttackStarted;

    // ---- the operations subclasses override, in order ----
    bool CanInteract() override;
    void Interact(Character& interactor) override;
    virtual Transform* AimPoint() const { return nullptr; }
    virtual bool AlignHeadWithAim() const { return false; }
    virtual bool NeedsReload() const { return false; }
    virtual bool NeedsScheduledRecovery() const { return false; }
    virtual bool CanAcceptAttack() const;
    virtual float AttackRecoveryProgress() const { return CanAcceptAttack() ? 1.f : 0.f; }
    virtual float AttackRecoveryEndTime() const { return 0.f; }
    virtual bool CopyHandPointRotation() const { return false; }
    virtual bool FollowHandPoints() const { return false; }
    virtual void StartAttack() {}
    virtual void StopAttack() {}
    virtual void Reload() {}
    virtual void SwitchFireMode() {}
    virtual void AbortAllActions() {}
    virtual void Equip(Character& owner);
    virtual void Drop();

    bool IsEquippedByPlayer() const;
    // The Attack input action: performed pulls the trigger, canceled releases it.
    void Attack(ActionPhase phase);
    // Turns the weapon so that its aim point points along `angle` (degrees).
    void AlignAimDirection(float angle);
    void NotifyAttackStarted();
    void PlaySound(const std::string& clip);
    void PlayFireAudio();

    Rigidbody2D* body() const;
    void Inspect(Fields& f) override;

protected:
    Weapon() = default;
    void SetUp() override;

    Ref<SortingGroup> _sortingGroup;
    Ref<Rigidbody2D> _rigidbody;
};
