#pragma once
// The hub of one ragdoll humanoid (the player or an enemy): its body parts and joints, the
// shared state the rest of the body reads and writes, grounding, and death.
#include "characters/body/body_part_ref.h"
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

class Character final : public Component {
public:
    ~Character() override;

    bool IsPlayer = false;
    AssetRef<::AIBehavior> AIBehavior;
    AssetRef<SkinConfig> Skin;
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

    // Siblings, found when the character is created.
    Ref<::WeaponManager> WeaponManager;
    Ref<CharacterHealth> Health;
    Ref<CharacterMovement> Movement;
    Ref<::LegsController> LegsController;
    Ref<BodyPhysicsController> BodyController;
    Ref<TorsoHeightController> HeightController;
    Ref<::CharacterSkin> CharacterSkin;
    Ref<::CharacterRotation> CharacterRotation;
    Ref<::InteractionHandler> InteractionHandler;
    Ref<::AIBrain> AIBrain;

    Ref<LimbSolver2D> FrontArmSolver, BackArmSolver, FrontLegSolver, BackLegSolver;
    Vec2 HingeNormalInit, HingeAimDownInit;

    bool IsConscious = true;
    bool IsDead = false;
    bool IsFacingRight = true;
    bool IsGrounded = false;
    bool IsFrontFootGrounded = true;
    bool IsBackFootGrounded = true;
    bool IsRunning = false;
    bool IsJumping = false;
    bool IsAiming = false;
    bool IsReloading = false;
    bool IsCycling = false;

    float DamageScale = 1.f;
    float ReloadScale = 1.f;
    float FireIntervalOverride = -1.f;

    ::AimMode AimMode = ::AimMode::WorldPoint;
    Vec2 AimWorldPoint;
    Vec2 AimDirectionInput;
    float AimDirection = 0.f;

    std::string dieClip;
    Event<> onDie;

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
    std::array<float, 6> _lastImpactTimes{};
};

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
