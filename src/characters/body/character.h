#pragma once
// The hub of one ragdoll humanoid (the player or an enemy): its body parts and joints, the
// shared state the rest of the body reads and writes, grounding, and death.
#include "characters/body/body_part_ref.h"
#include "characters/body/step_hints.h"
#include "platform/event.h"
#include "platform/fields.h"
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/routine.h"

#include <array>
#include <string>
#include <vector>

class AIBehavior;
class AIBrain;
class BodyPart;
class BodyPhysicsController;
class CharacterHealth;
class CharacterMovement;
class CharacterRotation;
class CharacterSkin;
class FixedJoint2D;
class FootAlignment;
class GroundDetection;
class HingeJoint2D;
class IKManager2D;
class InteractionHandler;
class LegsController;
class LimbSolver2D;
class Rigidbody2D;
class SkinConfig;
class SpriteRenderer;
class TorsoHeightController;
class WeaponManager;

enum class AimMode { WorldPoint = 0, Direction = 1 };

// Body regions that share an impact-sound cooldown.
enum class BodyPartGroup { Head = 0, Torso = 1, FrontArm = 2, BackArm = 3, FrontLeg = 4, BackLeg = 5 };

// One physics step, in the order the loop runs it (Character is ordered ahead of every other
// game component; the rest run character by character, in the order the template adds them):
//   1. Character::OnFixedStep, for every character: the grounded check; landing and leaving the
//      ground call into LegsController, BodyPhysicsController and TorsoHeightController.
//   2. LegsController::OnFixedStep: picks the leg that must step and starts its foot move.
//   3. TorsoHeightController::OnFixedStep: the spring that holds the lower torso up.
//   4. CharacterMovement::OnFixedStep: horizontal velocity, the jump impulse, kneeling.
//   5. Every balance, from one pass after all the hooks above (BalanceSystem), character by
//      character and part by part: each part turns toward its target angle.
//   6. The physics step, then the step routines (foot moves, the jump, cooldowns, fades).
// Each frame: BodyPhysicsController::OnFrame writes the posture targets, CharacterRotation::OnFrame
// turns the rig round, FootAlignment::OnFrame tilts the feet, and CharacterRotation::OnLateFrame
// computes the aim that the next frame's posture follows.
class Character final : public Component {
public:
    ~Character() override;

    // ---- Editor wiring: the rig and its tuning, set in the template --------------------------
    bool IsPlayer = false;
    AssetRef<::AIBehavior> AIBehavior;
    AssetRef<SkinConfig> Skin;  // replaced at start from randomSkins, or by the loadout before it
    std::vector<AssetRef<SkinConfig>> randomSkins;
    Ref<IKManager2D> IKManager;
    Ref<Transform> IKTargets;

    BodyPartRef Head, UpperTorso, MidTorso, LowerTorso;
    BodyPartRef UpperFrontArm, LowerFrontArm, UpperBackArm, LowerBackArm;
    BodyPartRef UpperFrontLeg, LowerFrontLeg, FrontFoot, UpperBackLeg, LowerBackLeg, BackFoot;
    Ref<SpriteRenderer> HelmetOverlay, UpperTorsoOverlay, MidTorsoOverlay, LowerTorsoOverlay;
    std::vector<BodyPartRef> ExtraParts;

    Ref<HingeJoint2D> HeadHinge, UpperTorsoHinge, MidTorsoHinge, RestHinge, AimHinge;
    Ref<HingeJoint2D> UpperFrontArmHinge, LowerFrontArmHinge, UpperBackArmHinge, LowerBackArmHinge;
    Ref<HingeJoint2D> UpperFrontLegHinge, LowerFrontLegHinge, FrontFootHinge;
    Ref<HingeJoint2D> UpperBackLegHinge, LowerBackLegHinge, BackFootHinge;
    std::vector<Ref<HingeJoint2D>> ExtraHinges;
    Ref<FixedJoint2D> FrontHandFixedJoint, BackHandFixedJoint;
    Ref<GameObject> FrontHand, BackHand;
    Ref<Rigidbody2D> FrontHandIKTarget, BackHandIKTarget, FrontFootIKTarget, BackFootIKTarget;
    Ref<FootAlignment> FrontFootAlignment, BackFootAlignment;
    Ref<BodyPart> FrontFootBodyPart, BackFootBodyPart;
    Ref<GroundDetection> FrontFootDetection, BackFootDetection;
    Ref<GroundDetection> FrontFootTargetDetection, BackFootTargetDetection;
    Ref<GroundDetection> FrontLegDetection, BackLegDetection;
    std::string dieClip;

    // ---- Sibling components, found when created ----------------------------------------------
    // They share this object, so they live and die with it: a controller checks HasBody() once at
    // each entry point and then uses them freely.
    Ref<::WeaponManager> WeaponManager;
    Ref<CharacterHealth> Health;
    Ref<CharacterMovement> Movement;
    Ref<::LegsController> LegsController;
    Ref<BodyPhysicsController> BodyController;
    Ref<TorsoHeightController> HeightController;
    Ref<::CharacterSkin> CharacterSkin;
    Ref<::CharacterRotation> CharacterRotation;
    Ref<::InteractionHandler> InteractionHandler;  // the player's, added when created
    Ref<::AIBrain> AIBrain;                        // an enemy's: the configured one, or one added

    // Found when created: the limb solvers on each limb's upper part, the weapon hinges' anchors.
    Ref<LimbSolver2D> FrontArmSolver, BackArmSolver, FrontLegSolver, BackLegSolver;
    Vec2 HingeNormalInit, HingeAimDownInit;

    // ---- Shared state, with the one writer of each flag ---------------------------------------
    bool IsConscious = true;          // Die (false); BodyPhysicsController::ActivateBalance (true)
    bool IsDead = false;              // BodyPhysicsController: DeactivateBalances, end of FadeOutBalance
    bool IsFacingRight = true;        // CharacterRotation::OnFrame, from the rig's mirroring
    bool IsGrounded = false;          // this class: start, landing, leaving the ground, take-off
    bool IsFrontFootGrounded = true;  // this class: the grounded check and leaving the ground
    bool IsBackFootGrounded = true;   // this class: the grounded check and leaving the ground
    bool IsRunning = false;           // CharacterMovement: StartRunning, StopRunning
    bool IsJumping = false;           // CharacterMovement: take-off in OnFixedStep, end of the jump
    bool IsAiming = false;            // the weapon slot
    bool IsReloading = false;         // the weapon slot and its reload routines
    bool IsCycling = false;           // the weapon slot and its bolt and forend routines

    // Weapon tuning: written by the enemy scaler and the strength skill, read by the weapons.
    float DamageScale = 1.f;
    float ReloadScale = 1.f;
    float FireIntervalOverride = -1.f;  // < 0: none

    // Aim input: written by the player's input or the enemy brain, read by CharacterRotation.
    ::AimMode AimMode = ::AimMode::WorldPoint;
    Vec2 AimWorldPoint;
    Vec2 AimDirectionInput;
    float AimDirection = 0.f;  // degrees

    Event<> onDie;  // once per loss of consciousness

    // Every body controller was found when created. A body missing one is bad content: it is
    // logged once, and the controllers leave it alone instead of half-working.
    bool HasBody() const { return _hasBody; }
    // The one way a character dies; `instant` skips the sagging fade.
    void Die(bool instant);
    // The hit roll of a shooter's ray against this character.
    bool RollHit();
    float GetLastImpactTime(BodyPartGroup group) const { return _lastImpactTimes[static_cast<size_t>(group)]; }
    void SetLastImpactTime(BodyPartGroup group, float time) { _lastImpactTimes[static_cast<size_t>(group)] = time; }

    // An object that leaves a corpse's rig (a dropped weapon, a returned effect) gets back the
    // layer it had before the body moved to "Dead Enemy"; the object pool calls this too.
    static void RestoreLayerOutsideCorpse(GameObject& object);
    // The jump leaves the ground the same way a fall does.
    void OnUngroundedForJump() { OnUngrounded(); }
    // The 14 slots in their fixed order.
    std::array<BodyPartRef*, 14> Parts();
    // Every character whose creation step ran and that is not destroyed yet, in creation order
    // (a search of every component costs far more).
    static const std::vector<Character*>& Existing();
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFixedStep() override;
    void OnDestroy() override;

private:
    void GroundedCheck();
    void OnGrounded();
    void OnUngrounded();
    void SetFootAlignments(bool enabled);
    void SetHeadToDeadFace();
    // Each ground probe's pose slot as last found; the grounded check of the character before
    // this one asks ahead for the probes, their handle entries and their poses (hints, never
    // dereferenced).
    bool Probe(const Ref<GroundDetection>& detection, CachedPoseSlot& pose);
    void PrefetchProbes() const;
    std::array<CachedPoseSlot, 4> _probeHints{};  // front foot, back foot, front target, back target
    size_t _existingIndex = 0;               // this character's place in Existing(), when last found
    std::array<float, 6> _lastImpactTimes{};
    bool _hasBody = false;
};

// The character a body controller works for, when its body is whole; none otherwise. The one
// check a controller's entry point makes.
inline Character* BodyOf(const Ref<Character>& character) {
    Character* c = character.Get();
    return c && c->HasBody() ? c : nullptr;
}

// Registry of the one current player.
class PlayerManager {
public:
    static Character* Player() { return _player.Get(); }
    static void Register(Character* player);
    static void Unregister(Character* player);
    static Event<Character*>& OnPlayerSpawned();
    static Event<Character*>& OnPlayerDespawned();
    // Forgets the player and every listener (once at start-up, before the first scene).
    static void ResetStatics();

private:
    static inline Ref<Character> _player;
    static inline const Character* _identity = nullptr;
};

// Creates the player, waits for it to die, and creates a new one after a delay, for ever.
class PlayerSpawner final : public Component {
public:
    TemplateRef _playerPrefab;
    float _respawnDelay = 3.f;
    void Inspect(Fields& f) override;

protected:
    void OnStart() override;

private:
    Routine SpawnLoop();
};
