/*
 * Runs the slot's cycle of equip, pose and drop, steering the weapon through a relative joint on
 * the holder instead of placing it directly. EquipWeapon joins the weapon and hands it the
 * character's hand targets, then the pose handlers feed ApplyPose, which writes the joint's
 * offsets. Pose offset and recoil kick are stored apart and summed on each write, so either can
 * change without losing the other. Dropping reverses the equip, either at once or after a delay in
 * which the front hand alone holds on.
 */
#include "weapons/guns/weapon_manager.h"

#include "characters/body/body_physics_controller.h"
#include "characters/body/character.h"
#include "characters/body/character_movement.h"
#include "characters/body/character_skin.h"
#include "platform/fields.h"
#include "platform/physics/physics.h"
#include "weapons/guns/weapon_ui.h"

void WeaponManager::Inspect(Fields& f) {
    f("WeaponHolder", WeaponHolder);
    f("_defaultRunOffset", _defaultRunOffset);
    f("_defaultAimDownOffset", _defaultAimDownOffset);
    f("_defaultReloadOffset", _defaultReloadOffset);
}

RelativeJoint2D* WeaponManager::holderJoint() const { return _weaponHolderJoint.Get(); }

void WeaponManager::OnCreate() {
    _character = GetComponent<Character>();
    Transform* holder = WeaponHolder.Get();
    if (!holder) return;
    // Read once, before a pose moves the holder. ApplyPose starts from this value each time, so
    // repeated aiming does not add up shifts.
    _holderRestPosition = holder->localPosition();
    RelativeJoint2D* joint = holder->gameObject().GetComponent<RelativeJoint2D>();
    if (!joint) {
        // A rig authored without the joint still holds weapons, with the default tuning.
        joint = holder->gameObject().AddComponent<RelativeJoint2D>();
        joint->autoConfigureOffset = false;
        joint->correctionScale = DEFAULT_CORRECTION;
        joint->maxForce = 40.f;
        joint->maxTorque = 8.f;
        // Stays off until EquipWeapon has given it a body to connect.
        joint->SetEnabled(false);
    }
    _weaponHolderJoint = joint;
    if (holder->childCount() > 0) {
        GameObject& first = holder->GetChild(0)->gameObject();
        if (::Weapon* w = first.GetComponent<::Weapon>()) {
            // A weapon placed under the holder in the scene is only noted here; OnStart puts it
            // through the full equip.
            Weapon = w;
            _weaponRB = first.GetComponent<Rigidbody2D>();
        }
    }
}

void WeaponManager::OnStart() {
    if (::Weapon* w = Weapon.Get()) EquipWeapon(w);
}

void WeaponManager::EquipWeapon(::Weapon* weapon) {
    Character* owner = _character.Get();
    Transform* holder = WeaponHolder.Get();
    if (!weapon || !owner || !holder) return;
    // The old weapon goes first, since DropWeapon clears the slot and sends the hand targets home.
    // In OnStart the weapon is already in the slot, so it is dropped and taken up again here.
    if (IsHoldingWeapon()) DropWeapon();
    StopRoutine(_dropWeaponCoroutine);
    // A scene without the ammunition display still arms its player.
    if (owner->IsPlayer)
        if (WeaponUI* ui = WeaponUI::TryInstance()) ui->SetWeapon(weapon);

    Weapon = weapon;
    _weaponRB = weapon->GetComponent<Rigidbody2D>();
    weapon->transform().SetParent(holder, true);
    if (RelativeJoint2D* joint = _weaponHolderJoint.Get()) {
        joint->autoConfigureOffset = false;
        joint->connectedBody = _weaponRB;
        if (joint->enabled()) joint->Reconnect();
        else joint->SetEnabled(true);
    }
    if (BodyPhysicsController* body = owner->BodyController.Get()) body->RagdollArms(false);
    // The hands are attached before Equip, whose layer change walks everything below the weapon
    // and has to recognise the hand targets there.
    AttachHandTarget(owner->FrontHandIKTarget.Get(), weapon->FrontHandPoint.Get(), *weapon);
    AttachHandTarget(owner->BackHandIKTarget.Get(), weapon->BackHandPoint.Get(), *weapon);
    weapon->Equip(*owner);
    weapon->transform().SetLocalPosition(weapon->IdlePosition);
    weapon->transform().SetLocalRotation(0.f);

    // Puts the new weapon straight into the pose its owner is already in; running wins over
    // aiming.
    if (owner->IsRunning) HandleWeaponRunState();
    else if (owner->IsAiming) HandleWeaponAimState(AIM_CORRECTION);
    else if (owner->IsReloading) HandleWeaponReloadState();
    else HandleWeaponIdleState(IDLE_CORRECTION);
}

// Puts a hand's target on the weapon in one of two ways: as a child of the hand point, so it moves
// along when that point moves, or as a child of the weapon, with the point's place copied once.
// Without a hand point the target keeps its world position.
void WeaponManager::AttachHandTarget(Rigidbody2D* target, Transform* handPoint, ::Weapon& weapon) {
    if (!target) return;
    Transform& t = target->transform();
    if (weapon.FollowHandPoints() && handPoint) {
        t.SetParent(handPoint, false);
        t.SetLocalPosition({0.f, 0.f});
        t.SetLocalRotation(0.f);
    } else {
        t.SetRotation(weapon.transform().rotation());
        t.SetParent(&weapon.transform(), true);
        if (handPoint) {
            // Hand points sit anywhere below the weapon: their place in the weapon's own frame.
            t.SetLocalPosition(weapon.transform().InverseTransformPoint(handPoint->position()));
            // The point's angle relative to the weapon: point at 50 and weapon at 30 give a local
            // 20.
            if (weapon.CopyHandPointRotation()) t.SetLocalRotation(handPoint->rotation() - weapon.transform().rotation());
        }
    }
    t.SetLocalScale({1.f, 1.f});
}

void WeaponManager::ReturnHandTargets() {
    Character* owner = _character.Get();
    if (!owner) return;
    Transform* home = owner->IKTargets.Get();
    for (Rigidbody2D* target : {owner->FrontHandIKTarget.Get(), owner->BackHandIKTarget.Get()}) {
        if (!target) continue;
        target->transform().SetParent(home, true);
        target->transform().SetLocalScale({1.f, 1.f});
    }
}

void WeaponManager::DropWeapon() {
    ::Weapon* weapon = Weapon.Get();
    if (!weapon) {
        Weapon.Reset();
        return;
    }
    // An immediate drop overtakes a pending delayed one, which would otherwise fire later on
    // whatever the slot then holds.
    StopRoutine(_dropWeaponCoroutine);
    Character* owner = _character.Get();
    if (owner) {
        if (BodyPhysicsController* body = owner->BodyController.Get()) body->RagdollArms(true);
        if (CharacterSkin* skin = owner->CharacterSkin.Get()) skin->DefaultHands();
        if (FixedJoint2D* j = owner->FrontHandFixedJoint.Get()) j->SetEnabled(false);
        if (FixedJoint2D* j = owner->BackHandFixedJoint.Get()) j->SetEnabled(false);
    }
    if (RelativeJoint2D* joint = _weaponHolderJoint.Get()) joint->SetEnabled(false);
    ReturnHandTargets();
    // Otherwise the next weapon would start out displaced by this one's recoil.
    _kickback = {};
    weapon->Drop();
    Weapon.Reset();
    _weaponRB.Reset();
    // A weapon dropped in mid-cycle would leave the flag set, and CanAcceptAttack would refuse the
    // next one.
    if (owner) owner->IsCycling = false;
}

// A second call restarts the wait: a delay of 2 s asked at 0 s and one of 1 s asked at 1.5 s drop
// the weapon at 2.5 s.
void WeaponManager::DropWeapon(float delay) {
    if (!IsHoldingWeapon()) return;
    StopRoutine(_dropWeaponCoroutine);
    _dropWeaponCoroutine = StartRoutine(DropWeaponCoroutine(delay));
}

Routine WeaponManager::DropWeaponCoroutine(float delay) {
    Character* owner = _character.Get();
    if (owner) {
        if (BodyPhysicsController* body = owner->BodyController.Get()) body->RagdollArms(true);
        if (CharacterSkin* skin = owner->CharacterSkin.Get()) skin->DefaultBackHand();
    }
    FixedJoint2D* hand = owner ? owner->FrontHandFixedJoint.Get() : nullptr;
    // The front hand's fixed joint takes the weapon before the holder's joint lets go further
    // down.
    if (hand) {
        hand->connectedBody = _weaponRB;
        if (hand->enabled()) hand->Reconnect();
        else hand->SetEnabled(true);
    }
    if (RelativeJoint2D* joint = _weaponHolderJoint.Get()) joint->SetEnabled(false);
    if (owner && hand)
        if (Rigidbody2D* target = owner->FrontHandIKTarget.Get())
            if (Transform* arm = owner->LowerFrontArm.transform()) {
                target->transform().SetParent(arm, true);
                target->transform().SetLocalPosition(hand->anchor);
            }
    if (Rigidbody2D* rb = _weaponRB.Get()) rb->SetMass(DROP_WEAPON_MASS);
    co_await wait::seconds{delay};
    // DropWeapon stops the routine this handle names, which is the one running now, so the handle
    // is emptied first.
    _dropWeaponCoroutine = {};
    if (FixedJoint2D* j = _character ? _character->FrontHandFixedJoint.Get() : nullptr) j->SetEnabled(false);
    DropWeapon();
}

void WeaponManager::Aim() {
    // Set before the early return, so a character already aiming through the input is held in the
    // aim as well.
    _forceAiming = true;
    Character* owner = _character.Get();
    if (!owner || owner->IsAiming) return;
    if (owner->IsRunning)
        if (CharacterMovement* m = owner->Movement.Get()) m->StopRunning();
    HandleWeaponAimState(AIM_CORRECTION);
    owner->IsAiming = true;
}

void WeaponManager::Aim(ActionPhase phase) {
    Character* owner = _character.Get();
    if (!owner) return;
    if (phase == ActionPhase::Started) {
        if (owner->IsAiming) return;
        if (owner->IsRunning)
            if (CharacterMovement* m = owner->Movement.Get()) m->StopRunning();
        // Comes after StopRunning, so the aim pose is the last one written.
        HandleWeaponAimState(AIM_CORRECTION);
        owner->IsAiming = true;
    } else if (phase == ActionPhase::Canceled && !_forceAiming) {
        if (owner->IsAiming) {
            // Letting go of aim during a reload returns to the reload pose, not to idle.
            if (owner->IsReloading) HandleWeaponReloadState();
            else HandleWeaponIdleState(AIM_CORRECTION);
        }
        owner->IsAiming = false;
    }
}

void WeaponManager::SwitchWeaponFireMode() {
    ::Weapon* weapon = Weapon.Get();
    if (!weapon) return;
    // The mode changes first, because the icon is drawn from the gun's current mode.
    weapon->SwitchFireMode();
    if (_character && _character->IsPlayer)
        if (WeaponUI* ui = WeaponUI::TryInstance()) ui->UpdateFireModeIcon();
}

// The holder joint's offsets live in the holder's own frame, which the rig's mirror turns with the
// body (and the joint is re-created with it): a flip needs nothing negated here. Negating as well
// would point the weapon back over the shoulder.
void WeaponManager::InvertWeaponPositionAndRotation() {}

void WeaponManager::ChangeWeaponPosition(Vec2 newPosition) {
    _poseOffset = newPosition;
    WriteLinearOffset();
}

void WeaponManager::SetKickback(Vec2 kick) {
    _kickback = kick;
    WriteLinearOffset();
}

void WeaponManager::WriteLinearOffset() {
    RelativeJoint2D* joint = _weaponHolderJoint.Get();
    if (!joint) return;
    // A pose of (1, 0) with a kick of (-0.2, 0) gives (0.8, 0); clearing the kick brings back (1,
    // 0).
    joint->linearOffset = _poseOffset + _kickback;
    // A disabled joint only stores the values; they take effect when an equip enables it.
    if (joint->enabled()) joint->Reconnect();
}

void WeaponManager::ChangeWeaponRotation(float newRotation) {
    RelativeJoint2D* joint = _weaponHolderJoint.Get();
    if (!joint) return;
    joint->angularOffset = newRotation;
    if (joint->enabled()) joint->Reconnect();
}

void WeaponManager::SetCorrection(float correction) {
    RelativeJoint2D* joint = _weaponHolderJoint.Get();
    if (!joint) return;
    joint->correctionScale = correction;
    if (joint->enabled()) joint->Reconnect();
}

// Runs the joint at another correction for CORRECTION_DURATION, then returns it to the default:
// entering the aim pose means 0.25 for 0.1 s, then 0.1.
Routine WeaponManager::WeaponCorrection(float correction) {
    SetCorrection(correction);
    co_await wait::seconds{CORRECTION_DURATION};
    SetCorrection(DEFAULT_CORRECTION);
    _weaponCorrectionCoroutine = {};
}

void WeaponManager::ApplyPose(const WeaponHoldOffset& offset, const WeaponHoldOffset& defaultOffset, bool aiming,
                              std::optional<float> temporaryCorrection) {
    ::Weapon* weapon = Weapon.Get();
    Character* owner = _character.Get();
    if (!weapon || !owner) return;
    if (temporaryCorrection) {
        // An older correction still waiting would reset the scale in the middle of the new one.
        StopRoutine(_weaponCorrectionCoroutine);
        _weaponCorrectionCoroutine = {};
        if (isActiveAndEnabled()) _weaponCorrectionCoroutine = StartRoutine(WeaponCorrection(*temporaryCorrection));
    }
    if (CharacterSkin* skin = owner->CharacterSkin.Get())
        if (const SkinConfig* s = owner->Skin.Get()) skin->SetHeadSprite(aiming ? s->Head1 : s->Head0);
    if (HingeJoint2D* rest = owner->RestHinge.Get()) rest->SetEnabled(!aiming);
    if (HingeJoint2D* aim = owner->AimHinge.Get()) aim->SetEnabled(aiming);

    // The holder's place on the torso: its rest place, moved by how far the aim hinge sits from
    // the rest hinge.
    const Vec2 hingeShift = owner->HingeAimDownInit - owner->HingeNormalInit;
    if (Transform* holder = WeaponHolder.Get()) {
        // Moving the holder drags the weapon, its child, along. Restoring the world position
        // leaves the joint to pull it into the new pose instead of letting it jump.
        const Vec2 world = weapon->transform().position();
        holder->SetLocalPosition(aiming ? _holderRestPosition + hingeShift : _holderRestPosition);
        weapon->transform().SetPosition(world);
    }
    const WeaponHoldOffset& p = offset.UseDefaultPose ? defaultOffset : offset;
    Vec2 target = weapon->IdlePosition + p.PositionOffset;
    // The holder has already moved by the hinge shift, so the offset gives it back. Idle (0.5, 0),
    // aim offset (0, 0.3) and shift (0.1, 0.2) make a target of (0.4, 0.1), which is (0.5, 0.3)
    // from the rest place.
    if (aiming) target -= hingeShift;
    _poseOffset = target;
    if (RelativeJoint2D* joint = _weaponHolderJoint.Get()) {
        joint->linearOffset = _poseOffset + _kickback;
        joint->angularOffset = p.Rotation;
        if (joint->enabled()) joint->Reconnect();
    }
}

void WeaponManager::HandleWeaponIdleState(float temporaryCorrection) {
    static const WeaponHoldOffset none{};
    if (!Weapon) return;
    // An empty pose that does not ask for the default leaves the plain IdlePosition at zero
    // rotation.
    ApplyPose(none, none, false, temporaryCorrection);
}

void WeaponManager::HandleWeaponRunState() {
    ::Weapon* weapon = Weapon.Get();
    if (!weapon) return;
    ApplyPose(weapon->RunOffset, _defaultRunOffset, false, RUN_CORRECTION);
}

void WeaponManager::HandleWeaponAimState(float temporaryCorrection) {
    ::Weapon* weapon = Weapon.Get();
    if (!weapon || weapon->IsDropped) return;
    ApplyPose(weapon->AimDownOffset, _defaultAimDownOffset, true, temporaryCorrection);
}

void WeaponManager::HandleWeaponReloadState() {
    ::Weapon* weapon = Weapon.Get();
    if (!weapon || weapon->IsDropped) return;
    // No temporary correction: the joint keeps its present scale, and a correction already running
    // finishes on its own.
    ApplyPose(weapon->ReloadOffset, _defaultReloadOffset, false, std::nullopt);
}
