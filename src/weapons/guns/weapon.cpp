/*
 * Moves a weapon between lying in the world and being held, and turns the Attack input into
 * StartAttack and StopAttack, which do nothing until a subclass overrides them. Interact only asks
 * the interactor's weapon slot; the slot does the parenting and the joints, then calls back into
 * Equip and later Drop. IsDropped and character are the state both sides share: Drop sets the flag
 * but leaves the last owner in place, so code asking whether someone holds the weapon must test
 * both.
 */
#include "weapons/guns/weapon.h"


#include "characters/body/balance.h"
#include "characters/body/character.h"
#include "characters/body/character_rotation.h"
#include "characters/body/character_skin.h"
#include "characters/world/audio_manager.h"
#include "core/services/haptics_manager.h"
#include "platform/assets.h"
#include "platform/physics/physics.h"
#include "platform/render.h"
#include "platform/time.h"
#include "presentation/menus/vrelk_settings.h"
#include "weapons/guns/gun_audio_config.h"
#include "weapons/guns/weapon_manager.h"

void WeaponHoldOffset::Inspect(Fields& f) {
    f("UseDefaultPose", UseDefaultPose);
    f("PositionOffset", PositionOffset);
    f("Rotation", Rotation);
}

void Weapon::Inspect(Fields& f) {
    f("FrontHandPoint", FrontHandPoint);
    f("BackHandPoint", BackHandPoint);
    f("WeaponName", WeaponName);
    f("IdlePosition", IdlePosition);
    f("RunOffset", RunOffset);
    f("AimDownOffset", AimDownOffset);
    f("ReloadOffset", ReloadOffset);
    f("FrontHandIdx", FrontHandIdx);
    f("BackHandIdx", BackHandIdx);
    f("AudioConfig", AudioConfig);
}

Rigidbody2D* Weapon::body() const { return _rigidbody.Get(); }

void Weapon::SetUp() {
    Interactable::SetUp();
    _sortingGroup = GetComponent<SortingGroup>();
    _rigidbody = GetComponent<Rigidbody2D>();
}

bool Weapon::CanInteract() { return !Vrelk::Settings::LockActions && IsDropped; }

void Weapon::Interact(Character& interactor) {
    if (!CanInteract()) return;
    if (WeaponManager* slot = interactor.WeaponManager.Get()) slot->EquipWeapon(this);
}

// Base answer to whether an attack may start now; Attack does not consult it before calling
// StartAttack. The default AttackRecoveryProgress turns the answer into 1 or 0, with no steps
// between.
bool Weapon::CanAcceptAttack() const {
    const Character* owner = character.Get();
    return owner && owner->IsConscious && !IsDropped && !Vrelk::Settings::LockActions && Time::timeScale() > 0.f &&
           !IsAttacking && !owner->IsRunning && !owner->IsReloading && !owner->IsCycling;
}

bool Weapon::IsEquippedByPlayer() const {
    const Character* owner = character.Get();
    return !IsDropped && owner && owner->IsPlayer;
}

namespace {
// The weapon's own objects change layer; the hands that hold it stay the character's.
void SetLayerBelow(Transform& t, int layer, const Character* owner) {
    if (owner) {
        const Rigidbody2D* body = t.gameObject().GetComponent<Rigidbody2D>();
        // While the weapon is held its hand targets can hang below it, and returning here spares
        // everything under them too. With no owner there are no hands to spare and the whole tree
        // changes.
        if (body && (body == owner->FrontHandIKTarget.Get() || body == owner->BackHandIKTarget.Get())) return;
    }
    t.gameObject().SetLayer(layer);
    for (Transform* child : t.children()) SetLayerBelow(*child, layer, owner);
}
void SetWeaponLayer(Weapon& w, std::string_view name) {
    const int layer = Assets::LayerFromName(name);
    // A negative index leaves the weapon on the layers it already has.
    if (layer >= 0) SetLayerBelow(w.transform(), layer, w.character.Get());
}
}  // namespace

void Weapon::Equip(Character& owner) {
    if (SortingGroup* g = _sortingGroup.Get()) g->sortingLayerName = "Gun";
    if (Rigidbody2D* rb = _rigidbody.Get()) {
        rb->SetType(BodyType::Dynamic);
        rb->SetMass(0.1f);
    }
    // Upgrade tiers differ only in a depth scale, which a 2D transform does not have.
    transform().SetLocalScale({1.f, 1.f});

    character = &owner;
    if (CharacterSkin* skin = owner.CharacterSkin.Get()) {
        skin->ChangeHandSprite(true, FrontHandIdx);
        skin->ChangeHandSprite(false, BackHandIdx);
        if (SpriteRenderer* back = skin->BackHandTargetSRenderer()) back->sortingLayerName = "Outer Limb";
    }
    // A reload flag left over from the previous weapon would make CanAcceptAttack refuse this one.
    owner.IsReloading = false;
    if (CharacterRotation* rotation = owner.CharacterRotation.Get())
        if (Balance* b = rotation->WeaponHolderBalance.Get()) b->CurrentWeight = 0.25f;

    IsDropped = false;
    SetWeaponLayer(*this, owner.IsPlayer ? "Weapon" : "Phasing");
}

void Weapon::Drop() {
    // Ends the weapon's own routines first, so none of them carries on once it has left the hand.
    StopAllRoutines();
    IsDropped = true;
    SetWeaponLayer(*this, "Phasing");
    transform().SetParent(nullptr, true);
    if (Rigidbody2D* rb = _rigidbody.Get()) rb->SetMass(1.f);
    if (SortingGroup* g = _sortingGroup.Get()) g->SetEnabled(true);
}

void Weapon::Attack(ActionPhase phase) {
    // A release still gets through the pause lock, so a trigger held when the pause opened is not
    // left held after it closes.
    if (Vrelk::Settings::LockActions && phase != ActionPhase::Canceled) return;
    if (phase == ActionPhase::Performed) StartAttack();
    else if (phase == ActionPhase::Canceled) StopAttack();
}

void Weapon::AlignAimDirection(float angle) {
    Rigidbody2D* rb = _rigidbody.Get();
    if (!rb) return;
    const Transform* aim = AimPoint();
    // The aim point may be tilted against the weapon, so the tilt is taken off the wanted angle.
    // Weapon at 10, aim point at 15: d is 5, and for an angle of 90 the body turns to 85, which
    // puts the aim point at 90. Without an aim point the body takes the angle itself.
    const float d = aim ? Mathf::DeltaAngle(transform().rotation(), aim->rotation()) : 0.f;
    rb->SetRotation(angle - d);
}

void Weapon::NotifyAttackStarted() {
    if (AttackStarted.HasListeners()) AttackStarted.Invoke();
}

void Weapon::PlaySound(const std::string& clip) { AudioManager::Play(clip, transform().position(), 1.f, 0.f); }

void Weapon::PlayFireAudio() {
    const GunAudioConfig* audio = AudioConfig.Get();
    // Without an audio config a shot gives neither sound nor haptics.
    if (!audio) return;
    PlaySound(audio->ShootClip);
    if (HapticsManager* haptics = HapticsManager::instance()) haptics->PlayHaptic(audio->shootHaptic);
}
