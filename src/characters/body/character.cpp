/*
 * Wires a character's parts and sibling components together, tracks whether it stands or falls,
 * and carries it through death. OnCreate settles _hasBody, and the start, fixed step and death
 * paths test it, because the helpers behind them use the humanoid controllers unchecked. Gaining
 * or losing ground switches the legs between solver and ragdoll. Death moves a mob's body to a
 * corpse layer and remembers the old layers, which objects get back when they are taken off the
 * corpse. Alongside, the code keeps the list of existing characters in creation order, registers
 * the current player and respawns it in a loop.
 */
#include "characters/body/character.h"

#include "characters/body/balance.h"
#include "characters/body/body_part.h"
#include "characters/body/body_physics_controller.h"
#include "characters/body/character_health.h"
#include "characters/body/character_movement.h"
#include "characters/body/character_rotation.h"
#include "characters/body/character_skin.h"
#include "characters/body/foot_alignment.h"
#include "characters/body/ground_detection.h"
#include "characters/body/interaction_handler.h"
#include "characters/body/legs_controller.h"
#include "characters/body/torso_height_controller.h"
#include "characters/enemies/ai_brain.h"
#include "characters/enemies/mob_spawn_manager.h"
#include "platform/assets.h"
#include "platform/ik.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/base/random.h"
#include "platform/render.h"
#include "weapons/guns/weapon_manager.h"

#include <algorithm>

namespace {
void OnParentChanged(GameObject& object, Transform* oldParent);
}

Character::~Character() = default;

// The pointers lead into this character's own fields and must not outlive it. ExtraParts are not
// included, so callers that need them walk them separately.
std::array<BodyPartRef*, 14> Character::Parts() {
    return {&Head,          &UpperTorso,    &MidTorso,      &LowerTorso, &UpperFrontArm, &LowerFrontArm, &UpperBackArm,
            &LowerBackArm, &UpperFrontLeg, &LowerFrontLeg, &FrontFoot,  &UpperBackLeg,  &LowerBackLeg,  &BackFoot};
}

void Character::Inspect(Fields& f) {
    f("IsPlayer", IsPlayer);
    f("AIBehavior", AIBehavior);
    f("Skin", Skin);
    f("randomSkins", randomSkins);
    f("IKManager", IKManager);
    f("IKTargets", IKTargets);
    f("Head", Head);
    f("UpperTorso", UpperTorso);
    f("MidTorso", MidTorso);
    f("LowerTorso", LowerTorso);
    f("UpperFrontArm", UpperFrontArm);
    f("LowerFrontArm", LowerFrontArm);
    f("UpperBackArm", UpperBackArm);
    f("LowerBackArm", LowerBackArm);
    f("UpperFrontLeg", UpperFrontLeg);
    f("LowerFrontLeg", LowerFrontLeg);
    f("FrontFoot", FrontFoot);
    f("UpperBackLeg", UpperBackLeg);
    f("LowerBackLeg", LowerBackLeg);
    f("BackFoot", BackFoot);
    f("HelmetOverlay", HelmetOverlay);
    f("UpperTorsoOverlay", UpperTorsoOverlay);
    f("MidTorsoOverlay", MidTorsoOverlay);
    f("LowerTorsoOverlay", LowerTorsoOverlay);
    f("ExtraParts", ExtraParts);
    f("HeadHinge", HeadHinge);
    f("UpperTorsoHinge", UpperTorsoHinge);
    f("MidTorsoHinge", MidTorsoHinge);
    f("RestHinge", RestHinge);
    f("AimHinge", AimHinge);
    f("UpperFrontArmHinge", UpperFrontArmHinge);
    f("LowerFrontArmHinge", LowerFrontArmHinge);
    f("UpperBackArmHinge", UpperBackArmHinge);
    f("LowerBackArmHinge", LowerBackArmHinge);
    f("UpperFrontLegHinge", UpperFrontLegHinge);
    f("LowerFrontLegHinge", LowerFrontLegHinge);
    f("FrontFootHinge", FrontFootHinge);
    f("UpperBackLegHinge", UpperBackLegHinge);
    f("LowerBackLegHinge", LowerBackLegHinge);
    f("BackFootHinge", BackFootHinge);
    f("ExtraHinges", ExtraHinges);
    f("FrontHandFixedJoint", FrontHandFixedJoint);
    f("BackHandFixedJoint", BackHandFixedJoint);
    f("FrontHand", FrontHand);
    f("BackHand", BackHand);
    f("FrontHandIKTarget", FrontHandIKTarget);
    f("BackHandIKTarget", BackHandIKTarget);
    f("FrontFootIKTarget", FrontFootIKTarget);
    f("BackFootIKTarget", BackFootIKTarget);
    f("FrontFootAlignment", FrontFootAlignment);
    f("BackFootAlignment", BackFootAlignment);
    f("FrontFootBodyPart", FrontFootBodyPart);
    f("BackFootBodyPart", BackFootBodyPart);
    f("FrontFootDetection", FrontFootDetection);
    f("BackFootDetection", BackFootDetection);
    f("FrontFootTargetDetection", FrontFootTargetDetection);
    f("BackFootTargetDetection", BackFootTargetDetection);
    f("FrontLegDetection", FrontLegDetection);
    f("BackLegDetection", BackLegDetection);
    f("AIBrain", AIBrain);
    f("dieClip", dieClip);
}

namespace {
std::vector<Character*>& ExistingList() {
    // Room for a crowd from the first character on, so enemies made in play add none.
    static std::vector<Character*> list = [] {
        std::vector<Character*> v;
        v.reserve(256);
        return v;
    }();
    return list;
}
}  // namespace

const std::vector<Character*>& Character::Existing() { return ExistingList(); }

void Character::OnCreate() {
    {
        std::vector<Character*>& list = ExistingList();
        // Inserting by creation sequence keeps the list sorted even if characters are set up out
        // of order: with 3, 5 and 9 present, 7 goes before 9. The binary search in OnFixedStep
        // depends on this order.
        const auto at = std::upper_bound(list.begin(), list.end(), this, [](const Character* a, const Character* b) {
            return a->creationSequence() < b->creationSequence();
        });
        list.insert(at, this);
    }
    // A limb taken out of its rig (or put back) changes which bodies may touch: one listener for
    // every character, made by the first.
    static Subscription onParentChanged = ObjectEvents::ParentChanged().Subscribe(&OnParentChanged);
    // The player goes to the player registry and anyone else to the mob manager, if there is one;
    // without it a mob simply stays unregistered.
    if (IsPlayer) {
        PlayerManager::Register(this);
    } else if (MobSpawnManager* mobs = MobSpawnManager::Instance()) {
        mobs->RegisterMob(this);
    }

    GameObject& go = gameObject();
    WeaponManager = go.GetComponent<::WeaponManager>();
    Health = go.GetComponent<CharacterHealth>();
    Movement = go.GetComponent<CharacterMovement>();
    LegsController = go.GetComponent<::LegsController>();
    BodyController = go.GetComponent<BodyPhysicsController>();
    HeightController = go.GetComponent<TorsoHeightController>();
    CharacterSkin = go.GetComponent<::CharacterSkin>();
    CharacterRotation = go.GetComponent<::CharacterRotation>();
    const std::pair<const char*, bool> siblings[] = {
        {"WeaponManager", static_cast<bool>(WeaponManager)},
        {"CharacterHealth", static_cast<bool>(Health)},
        {"CharacterMovement", static_cast<bool>(Movement)},
        {"LegsController", static_cast<bool>(LegsController)},
        {"BodyPhysicsController", static_cast<bool>(BodyController)},
        {"TorsoHeightController", static_cast<bool>(HeightController)},
        {"CharacterSkin", static_cast<bool>(CharacterSkin)},
        {"CharacterRotation", static_cast<bool>(CharacterRotation)},
    };
    std::string missing;
    for (const auto& [name, found] : siblings)
        if (!found) missing += missing.empty() ? name : std::string(", ") + name;
    // All or nothing: a single missing sibling turns off the whole body, which spares the code
    // behind this flag from testing each controller.
    _hasBody = missing.empty();
    // A creature with none of the humanoid controllers (a crawler: hit points only) is built that
    // way; only a humanoid missing some of them is broken.
    const bool humanoid = std::any_of(std::begin(siblings), std::end(siblings),
                                      [](const auto& s) { return s.second && std::string_view(s.first) != "CharacterHealth"; });
    if (!_hasBody && humanoid) Log::Error("Character: '{}' lacks {}; its body stays inert", go.name, missing);
    if (IsPlayer) {
        InteractionHandler = go.AddComponent<::InteractionHandler>();
    } else if (::AIBrain* existing = go.GetComponent<::AIBrain>()) {
        // A brain already assigned in the data wins over one found on the object, and a found
        // brain keeps its own behavior. AIBehavior is handed over only when the brain is added
        // here.
        if (!AIBrain) AIBrain = existing;
    } else {
        ::AIBrain* brain = go.AddComponent<::AIBrain>();
        brain->Behavior = AIBehavior;
        AIBrain = brain;
    }

    for (BodyPartRef* p : Parts()) p->CacheComponents();
    for (BodyPartRef& p : ExtraParts) p.CacheComponents();

    // A limb's solver is looked for on the object of its upper part. A limb without one leaves the
    // handle empty, which RagdollLimb tolerates.
    FrontLegSolver = UpperFrontLeg.FindOnPart<LimbSolver2D>();
    BackLegSolver = UpperBackLeg.FindOnPart<LimbSolver2D>();
    FrontArmSolver = UpperFrontArm.FindOnPart<LimbSolver2D>();
    BackArmSolver = UpperBackArm.FindOnPart<LimbSolver2D>();

    // Records the anchors as the rig came with them, before play can move them.
    if (HingeJoint2D* h = RestHinge.Get()) HingeNormalInit = h->anchor;
    if (HingeJoint2D* h = AimHinge.Get()) HingeAimDownInit = h->anchor;
}

void Character::OnStart() {
    // A filled list overrides Skin, and the pick has to precede ApplySkin below. The upper bound
    // is exclusive, so three skins give an index from 0 to 2. A character without a body gets its
    // pick as well, since the body test comes afterwards.
    if (!randomSkins.empty())
        Skin = randomSkins[static_cast<size_t>(Random::Range(0, static_cast<int>(randomSkins.size())))];
    if (!_hasBody) return;
    CharacterSkin->ApplySkin();

    if (IKManager2D* ik = IKManager.Get()) ik->SetEnabled(true);
    const bool frontGround = FrontFootDetection && FrontFootDetection->IsGrounded();
    const bool backGround = BackFootDetection && BackFootDetection->IsGrounded();
    // One foot on the ground is enough to start standing. The standing case sets things up
    // directly instead of calling OnGrounded, so a spawn brings no jump cooldown and no brief
    // change of height.
    if (!frontGround && !backGround) {
        OnUngrounded();
    } else {
        IsGrounded = true;
        BodyController->RagdollLegs(false, false);
        LegsController->PlaceLegs(true);
        SetFootAlignments(true);
    }
    CharacterSkin->StartBlinking();
}

void Character::OnFixedStep() {
    // Characters step one after another in creation order, each one's probes scattered over
    // memory: the next character's are asked for now, the one after's hints a step ahead.
    const std::vector<Character*>& list = ExistingList();
    // The remembered position is checked with one comparison and searched for again only when the
    // list has shifted. If this character was at 5 and an earlier one is destroyed, slot 5 now
    // holds another, and the search finds 4.
    if (_existingIndex >= list.size() || list[_existingIndex] != this) {
        const auto at = std::lower_bound(list.begin(), list.end(), this, [](const Character* a, const Character* b) {
            return a->creationSequence() < b->creationSequence();
        });
        _existingIndex = static_cast<size_t>(at - list.begin());
    }
    // Prefetches are mere hints to the cache and change no result. The bounds tests are still
    // needed, because the list elements themselves are read here.
    if (_existingIndex + 2 < list.size()) {
        const Character& later = *list[_existingIndex + 2];
        __builtin_prefetch(&later._probeHints);
        __builtin_prefetch(&later.IsConscious);          // the flags the check reads and writes
        __builtin_prefetch(&later.FrontFootDetection);  // the probes' handles
    }
    if (_existingIndex + 1 < list.size()) list[_existingIndex + 1]->PrefetchProbes();
    // A jumping body is not probed: it is already off the ground by its flag, and feet still
    // touching at take-off would land it again at once.
    if (_hasBody && IsConscious && !IsJumping) GroundedCheck();
}

void Character::PrefetchProbes() const {
    const detail::PoseTable& poses = detail::Poses();
    const std::vector<detail::SlotEntry>& slots = detail::Slots();
    // A hint may be empty or out of date, so its slot and pose are compared with the table sizes
    // before an address is formed from them. What h.of points to is not read here, just its
    // address passed on.
    for (const CachedPoseSlot& h : _probeHints) {
        if (!h.of) continue;
        __builtin_prefetch(h.of);
        if (h.slot < slots.size()) __builtin_prefetch(&slots[h.slot]);  // where its handle checks it
        if (h.pose < poses.poses.size()) __builtin_prefetch(&poses.poses[h.pose]);
    }
}

// A missing detector counts as not grounded. The pose hint speeds up finding the position and
// belongs to one detector, so every call must pass the same pair.
bool Character::Probe(const Ref<GroundDetection>& detection, CachedPoseSlot& pose) {
    const GroundDetection* g = detection.Get();
    return g && g->IsGroundedAt(Poses::Position(pose.Get(*g)));
}

void Character::OnDestroy() {
    // Removal shifts later characters down by one; their remembered positions correct themselves
    // in OnFixedStep.
    std::erase(ExistingList(), this);
    if (IsPlayer) PlayerManager::Unregister(this);
}

void Character::SetFootAlignments(bool enabled) {
    if (FootAlignment* f = FrontFootAlignment.Get()) f->Enabled = enabled;
    if (FootAlignment* b = BackFootAlignment.Get()) b->Enabled = enabled;
}

void Character::GroundedCheck() {
    auto probe = [](const Ref<GroundDetection>& d) {
        const GroundDetection* g = d.Get();
        return g && g->IsGrounded();
    };
    // The foot's own probe comes first. The probe at its target counts only while the body stands,
    // so a foot lifted in a step still has ground if its target does, but a falling body cannot
    // land on a target alone.
    IsFrontFootGrounded = Probe(FrontFootDetection, _probeHints[0]);
    if (!IsFrontFootGrounded && IsGrounded) IsFrontFootGrounded = Probe(FrontFootTargetDetection, _probeHints[2]);
    IsBackFootGrounded = Probe(BackFootDetection, _probeHints[1]);
    if (!IsBackFootGrounded && IsGrounded) IsBackFootGrounded = Probe(BackFootTargetDetection, _probeHints[3]);
    // The leg probes can only land a body that is off the ground: a standing one skips them.
    if (!IsGrounded && (IsFrontFootGrounded || IsBackFootGrounded || probe(FrontLegDetection) || probe(BackLegDetection))) {
        OnGrounded();
        // Leaving here keeps the landing step from also running the test for lost ground below.
        return;
    }
    // Losing both feet is not yet a fall while either leg is moving, since a step may lift them.
    // Once neither leg moves, the body lets go.
    if (IsGrounded && !IsFrontFootGrounded && !IsBackFootGrounded) {
        const bool moving = LegsController->FrontLegState.IsMoving() || LegsController->BackLegState.IsMoving();
        if (!moving) OnUngrounded();
    }
}

// Reached only from entry points that checked the body (the grounded check, start, the jump).
void Character::OnGrounded() {
    IsGrounded = true;
    Movement->StartRoutine(Movement->JumpCooldown());
    // Runs before RagdollLegs turns the solvers back on, so they start from the targets as this
    // call leaves them and not from those of before the fall.
    LegsController->MoveTargetToFeet();
    BodyController->RagdollLegs(false, false);
    LegsController->PlaceLegs(false);
    SetFootAlignments(true);
    HeightController->TemporaryChangeHeight(0.8f, 0.1f);
}

void Character::OnUngrounded() {
    IsGrounded = false;
    // The foot flags are cleared by hand because the grounded check, which would refresh them, is
    // skipped during a jump.
    IsFrontFootGrounded = false;
    IsBackFootGrounded = false;
    // Foot alignment goes off before the legs turn to ragdoll and take up the falling pose.
    SetFootAlignments(false);
    BodyController->RagdollLegs(true, true);
}

void Character::SetHeadToDeadFace() {
    if (const SkinConfig* s = Skin.Get()) CharacterSkin->SetHeadSprite(s->Head2);
}

namespace {
// Layers objects had before their body died, by object; entries of destroyed objects read empty.
struct SavedLayer {
    Ref<GameObject> object;
    int layer;
};
std::vector<SavedLayer>& SavedLayers() {
    static std::vector<SavedLayer> saved;
    return saved;
}

// Saves an old layer only where it really changes, so running over the same object twice cannot
// replace its original layer with the corpse layer.
void SetLayerRecursively(Transform& t, int layer) {
    GameObject& go = t.gameObject();
    if (go.layer() != layer) SavedLayers().push_back({&go, go.layer()});
    go.SetLayer(layer);
    for (Transform* child : t.children()) SetLayerRecursively(*child, layer);
}

// Starts at the object itself and climbs to the root; one unconscious character anywhere on the
// way is enough.
bool UnderCorpse(const Transform* t) {
    for (; t; t = t->parent())
        if (const Character* c = t->gameObject().GetComponent<Character>(); c && !c->IsConscious) return true;
    return false;
}

// Fires for any object that changes parent. One moved about within a corpse keeps the corpse
// layer.
void OnParentChanged(GameObject& object, Transform*) {
    if (!UnderCorpse(&object.transform())) Character::RestoreLayerOutsideCorpse(object);
}
}  // namespace

void Character::RestoreLayerOutsideCorpse(GameObject& object) {
    auto& saved = SavedLayers();
    // Most callers (every pooled spawn) hand in objects that never lay on a corpse.
    if (saved.empty() || object.layer() != Assets::LayerFromName("Dead Enemy")) return;
    // Entries of destroyed objects are dropped here, which keeps the list from filling up and the
    // search below short.
    std::erase_if(saved, [](const SavedLayer& s) { return !s.object; });
    // A kept stack, so a pooled effect coming off a corpse allocates nothing (a call from within
    // a layer change uses its own).
    static std::vector<Transform*> kept;
    static bool busy = false;
    std::vector<Transform*> own;
    std::vector<Transform*>& stack = busy ? own : kept;
    // Only the outermost call may clear the flag. If a nested call did, a further one could take
    // the kept stack and empty it while the outer walk still needs it.
    const bool outer = !busy;
    busy = true;
    stack.clear();
    stack.push_back(&object.transform());
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        // A restored object loses its entry, so a later death can save its layer afresh. Objects
        // without an entry keep their layer, but their children are still visited.
        for (auto it = saved.begin(); it != saved.end(); ++it)
            if (it->object.Get() == &t->gameObject()) {
                t->gameObject().SetLayer(it->layer);
                saved.erase(it);
                break;
            }
        for (Transform* child : t->children()) stack.push_back(child);
    }
    if (outer) busy = false;
}

void Character::Die(bool instant) {
    if (!_hasBody) {
        // Listeners still learn of the death; there is no body to let go of.
        if (IsConscious) {
            IsConscious = false;
            onDie.InvokeEach();
        }
        return;
    }
    // Death can come in two calls. The first takes consciousness and, unless instant, starts the
    // slow fade. A later instant call on the unconscious body skips to the end, while a later
    // ordinary one just sets the face again.
    if (IsConscious) {
        if (!IsPlayer) {
            const int dead = Assets::LayerFromName("Dead Enemy");
            // Covers the lower torso and everything beneath it; parts hung elsewhere keep their
            // layer. A negative index means there is no such layer, and then nothing is changed or
            // saved.
            if (Transform* lower = LowerTorso.transform(); lower && dead >= 0) SetLayerRecursively(*lower, dead);
        }
        // Cleared before the listeners run, so a listener that calls Die again does not enter this
        // branch and announce the death twice.
        IsConscious = false;
        onDie.InvokeEach();
        ::WeaponManager& wm = *WeaponManager;
        // Ongoing weapon actions are broken off while the weapon is still held, ahead of both ways
        // of dropping it.
        if (wm.IsHoldingWeapon())
            if (Weapon* w = wm.Weapon.Get()) w->AbortAllActions();
        if (HingeJoint2D* h = RestHinge.Get()) h->SetEnabled(false);
        if (HingeJoint2D* h = AimHinge.Get()) h->SetEnabled(false);
        if (!instant) {
            if (wm.IsHoldingWeapon()) {
                // About four deaths in five pass a random value from 0 to 3 to the drop; the rest
                // use the plain call.
                if (Random::Fraction() < 0.8f) wm.DropWeapon(Random::Range(0.f, 3.f));
                else wm.DropWeapon();
            }
            // IsDead is not set on this path yet: the routine does that when the fade, here 0.5 to
            // 3 seconds plus the second phase, is over.
            StartRoutine(BodyController->FadeOutBalance(Random::Range(0.5f, 3.f)));
            SetHeadToDeadFace();
            return;
        }
        if (wm.IsHoldingWeapon()) wm.DropWeapon();
    } else if (!instant) {
        SetHeadToDeadFace();
        return;
    }
    // The separate balance fades run on the body controller, so they are stopped before the
    // balances are switched off; a fade still running could go on changing them.
    BodyController->StopAllRoutines();
    BodyController->DeactivateBalances();
    SetHeadToDeadFace();
}

// The player, and a mob without a brain or behavior, is hit without a roll. Otherwise HitChance is
// the share of hits: 0.3 lets about three in ten through.
bool Character::RollHit() {
    if (IsPlayer) return true;
    ::AIBrain* brain = AIBrain.Get();
    ::AIBehavior* behavior = brain ? brain->Behavior.Get() : nullptr;
    if (!behavior) return true;
    return Random::Fraction() < behavior->HitChance;
}

// ---- player registry --------------------------------------------------------------------------

Event<Character*>& PlayerManager::OnPlayerSpawned() {
    static Event<Character*> e;
    return e;
}
Event<Character*>& PlayerManager::OnPlayerDespawned() {
    static Event<Character*> e;
    return e;
}

void PlayerManager::Register(Character* player) {
    // Registering the current player again raises no second event. A different player takes its
    // place without a despawn event for the old one, whose later Unregister is then ignored
    // because the identity no longer matches.
    if (!player || player == _player.Get()) return;
    _player = player;
    _identity = player;
    OnPlayerSpawned().InvokeEach(player);
}

void PlayerManager::Unregister(Character* player) {
    // Compared by identity: a player being torn down already reads as empty through its Ref.
    if (!player || player != _identity) return;
    // Both fields are emptied before the event, so listeners already see no current player; the
    // departing one reaches them as the argument.
    _player = nullptr;
    _identity = nullptr;
    OnPlayerDespawned().InvokeEach(player);
}

// Drops the listeners along with the player, without a despawn event, so whoever wants the events
// must subscribe again afterwards.
void PlayerManager::ResetStatics() {
    _player = nullptr;
    _identity = nullptr;
    OnPlayerSpawned().Clear();
    OnPlayerDespawned().Clear();
}

// ---- spawner ----------------------------------------------------------------------------------

void PlayerSpawner::Inspect(Fields& f) {
    f("_playerPrefab", _playerPrefab);
    f("_respawnDelay", _respawnDelay);
}

void PlayerSpawner::OnStart() { StartRoutine(SpawnLoop()); }

// Spawns a player, waits for its death, pauses and removes the old body before the next round. The
// prefab is looked up anew each time, and the loop ends once there is none.
Routine PlayerSpawner::SpawnLoop() {
    for (;;) {
        const Template* t = _playerPrefab.Get();
        if (!t) co_return;
        GameObject* go = Assets::Instantiate(*t, transform().position(), transform().rotation());
        Ref<Character> character = go ? go->GetComponentInChildren<Character>() : nullptr;
        Ref<GameObject> object = go;
        // The condition holds its own copy of the handle, which reads empty once the character is
        // destroyed, so removal from outside also ends the wait. A spawn without a character
        // passes straight through, and the respawn delay then spaces out the attempts.
        co_await wait::until{[character] { return !character || !character->IsConscious; }};
        co_await wait::seconds{_respawnDelay};
        // The object may have been destroyed during the delay, so it is resolved again through its
        // handle.
        if (GameObject* g = object.Get()) Destroy(g);
    }
}
