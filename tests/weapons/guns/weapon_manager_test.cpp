/*
 * Follows a rifle through being equipped, posed, mirrored with its holder, dropped, thrown on a
 * delay and picked up again. Most tests start from ArmedPlayer, which equips the rifle and lets
 * one second pass, then call the WeaponManager directly and read the outcome from the holder
 * joint, the transforms, the arm solvers and the skin. Joint offsets, parents, layers and flags
 * are checked right after the call that sets them. Positions reached through physics are checked
 * only after Seconds has run, because the joint and the arms need steps to get there.
 */
#include "characters/body/body_physics_controller.h"
#include "characters/body/character_movement.h"
#include "characters/body/character_skin.h"
#include "characters/body/interaction_handler.h"
#include "platform/ik.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/render.h"
#include "presentation/menus/vrelk_settings.h"
#include "weapon_fixture.h"

#include <cmath>

namespace {
constexpr float kNear = 0.02f;

// Each axis is compared on its own, so the tolerance is a box and not a radius: at 0.05, a point
// off by 0.04 on both axes passes although it is about 0.057 away. A miss is reported and the test
// goes on.
void ExpectNear(Vec2 a, Vec2 b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
}
}  // namespace

TEST_F(WeaponTest, EquippingJoinsTheRifleToTheHolderAndPutsBothHandsOnItsGrips) {
    // The capture opens before ArmedPlayer so that anything logged while spawning and equipping is
    // counted too.
    LogCapture log;
    Gun* rifle = nullptr;
    Character* c = ArmedPlayer(rifle);
    ASSERT_TRUE(c && rifle);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    WeaponManager* slot = c->WeaponManager.Get();
    EXPECT_TRUE(slot->IsHoldingWeapon());
    EXPECT_EQ(slot->Weapon.Get(), rifle);
    EXPECT_FALSE(rifle->IsDropped);
    EXPECT_EQ(rifle->character.Get(), c);
    EXPECT_TRUE(rifle->IsEquippedByPlayer());
    EXPECT_EQ(rifle->transform().parent(), slot->WeaponHolder.Get());
    EXPECT_EQ(rifle->gameObject().layer(), Assets::LayerFromName("Weapon")) << "the player's own weapon";
    // A held rifle weighs 0.1, against the 1 that the drop tests expect after release, so the two
    // values have to be kept in step across these tests.
    EXPECT_FLOAT_EQ(rifle->body()->GetMass(), 0.1f);
    EXPECT_EQ(rifle->GetComponent<SortingGroup>()->sortingLayerName, "Gun");
    ASSERT_NE(slot->holderJoint(), nullptr);
    EXPECT_TRUE(slot->holderJoint()->isConnected());
    EXPECT_EQ(slot->holderJoint()->connectedBody.Get(), rifle->body());

    // The arm solvers reach for targets that sit on the rifle's grips.
    EXPECT_EQ(c->FrontHandIKTarget->transform().parent(), &rifle->transform());
    EXPECT_EQ(c->BackHandIKTarget->transform().parent(), &rifle->transform());
    // The targets are children of the rifle placed on its grips, so they match within 0.001. The
    // hands are brought there by the solvers while the bodies move, which is why the effectors
    // below get 0.05.
    ExpectNear(c->FrontHandIKTarget->transform().position(), rifle->FrontHandPoint->position(), 1e-3f, "front target");
    ExpectNear(c->BackHandIKTarget->transform().position(), rifle->BackHandPoint->position(), 1e-3f, "back target");
    EXPECT_TRUE(c->FrontArmSolver->enabled() && c->BackArmSolver->enabled()) << "the arms left the ragdoll";
    ExpectNear(c->FrontArmSolver->effector->position(), rifle->FrontHandPoint->position(), 0.05f, "front hand on grip");
    ExpectNear(c->BackArmSolver->effector->position(), rifle->BackHandPoint->position(), 0.05f, "back hand on grip");

    // Held at its idle place in front of the chest.
    Transform* holder = slot->WeaponHolder.Get();
    // IdlePosition is given in the holder's frame, so the rifle's world position is converted
    // first. The 0.06 leaves room for the joint not holding the body exactly on its offset.
    ExpectNear(Local(*holder, rifle->transform().position()), rifle->IdlePosition, 0.06f, "idle place");
    EXPECT_GT(rifle->transform().position().x, c->UpperTorso.transform()->position().x);
    // The skin shows the holding hands, the grip hand over the rifle.
    EXPECT_TRUE(c->CharacterSkin->BackHandTargetSRenderer()->enabled());
    // The back hand has two renderers that take turns: the one at the target while holding, the
    // ordinary one otherwise. Both enabled at once would draw the hand twice.
    EXPECT_FALSE(c->CharacterSkin->BackHandSRenderer()->enabled());
    EXPECT_EQ(c->CharacterSkin->BackHandTargetSRenderer()->sortingLayerName, "Outer Limb");
}

// One character goes through all the poses in a row, so each pose must also undo the one before
// it. Idle comes last and shows that offset, rotation, hinges and head sprite all return after the
// others.
TEST_F(WeaponTest, EachPoseMovesTheHolderJointAndTheHandsFollowTheGrips) {
    Gun* rifle = nullptr;
    Character* c = ArmedPlayer(rifle);
    ASSERT_TRUE(c && rifle);
    WeaponManager* slot = c->WeaponManager.Get();
    RelativeJoint2D* joint = slot->holderJoint();
    const Vec2 idle = rifle->IdlePosition;
    struct Case {
        const char* name;
        std::function<void()> apply;
        // The full joint offset in the holder's frame, with the idle place already added. With an
        // idle of (0.4, 0) and a pose offset of (-0.1, -0.2), the joint must read (0.3, -0.2).
        Vec2 offset;
        float rotation;
        bool aiming;
    };
    // Aim stands between run and reload, so the hinges and the head sprite have to switch over and
    // then back again. Only the aim row expects AimHinge on and RestHinge off.
    const Case cases[] = {
        {"run", [&] { slot->HandleWeaponRunState(); }, idle + rifle->RunOffset.PositionOffset, rifle->RunOffset.Rotation, false},
        {"aim", [&] { slot->HandleWeaponAimState(0.25f); }, idle + rifle->AimDownOffset.PositionOffset,
         rifle->AimDownOffset.Rotation, true},
        {"reload", [&] { slot->HandleWeaponReloadState(); }, idle + rifle->ReloadOffset.PositionOffset,
         rifle->ReloadOffset.Rotation, false},
        {"idle", [&] { slot->HandleWeaponIdleState(0.15f); }, idle, 0.f, false},
    };
    const SkinConfig* skin = c->Skin.Get();
    for (const Case& k : cases) {
        // The pose writes the joint, the hinges and the head sprite at once, so they are checked
        // before any time passes. The second that follows lets the rifle and the hands catch up.
        k.apply();
        EXPECT_NEAR(joint->linearOffset.x, k.offset.x, 1e-5f) << k.name;
        EXPECT_NEAR(joint->linearOffset.y, k.offset.y, 1e-5f) << k.name;
        EXPECT_FLOAT_EQ(joint->angularOffset, k.rotation) << k.name;
        EXPECT_EQ(c->AimHinge->enabled(), k.aiming) << k.name;
        EXPECT_EQ(c->RestHinge->enabled(), !k.aiming) << k.name;
        EXPECT_EQ(c->Head.Sr->sprite, k.aiming ? skin->Head1 : skin->Head0) << k.name;
        Seconds(1.f);
        Transform* holder = slot->WeaponHolder.Get();
        ExpectNear(Local(*holder, rifle->transform().position()), k.offset, 0.08f, k.name);
        // DeltaAngle measures the short way round, so a holder at 359 degrees and a rifle at 1
        // differ by 2 and not by 358.
        EXPECT_NEAR(Mathf::DeltaAngle(holder->rotation(), rifle->transform().rotation()), k.rotation, 4.f) << k.name;
        ExpectNear(c->FrontArmSolver->effector->position(), rifle->FrontHandPoint->position(), 0.06f, k.name);
        ExpectNear(c->BackArmSolver->effector->position(), rifle->BackHandPoint->position(), 0.06f, k.name);
    }
}

TEST_F(WeaponTest, ATemporaryCorrectionReturnsToTheDefaultAfterItsDuration) {
    Gun* rifle = nullptr;
    Character* c = ArmedPlayer(rifle);
    ASSERT_TRUE(c && rifle);
    WeaponManager* slot = c->WeaponManager.Get();
    // The argument is the correction scale that the joint gets for a short while. The two waits
    // enclose its duration: the scale still holds after 0.06 s and is back at the default by 0.12
    // s.
    slot->HandleWeaponAimState(WeaponManager::AIM_CORRECTION);
    EXPECT_FLOAT_EQ(slot->holderJoint()->correctionScale, 0.25f);
    Seconds(0.06f);
    EXPECT_FLOAT_EQ(slot->holderJoint()->correctionScale, 0.25f);
    Seconds(0.06f);
    EXPECT_FLOAT_EQ(slot->holderJoint()->correctionScale, WeaponManager::DEFAULT_CORRECTION);
    slot->HandleWeaponReloadState();
    EXPECT_FLOAT_EQ(slot->holderJoint()->correctionScale, WeaponManager::DEFAULT_CORRECTION) << "reload brings none";
}

TEST_F(WeaponTest, EquippingPicksThePoseOfTheStateRunningFirst) {
    struct Case {
        bool running, aiming, reloading;
        const char* pose;
    };
    // The first row sets both flags and expects the run pose, so running wins over aiming. Aiming
    // counts only when the character is not running, and neither flag leaves the bare idle place.
    const Case cases[] = {{true, true, false, "run"}, {false, true, false, "aim"}, {false, false, false, "idle"}};
    for (const Case& k : cases) {
        Character* c = Spawn("characters/player", {0.f, 0.3f});
        Seconds(0.5f);
        // The flags must be set before EquipWeapon, which picks the pose from them during the
        // call. That is also why the joint can be read below without waiting.
        c->IsRunning = k.running;
        c->IsAiming = k.aiming;
        Gun* rifle = Rifle({2.f, 2.f});
        c->WeaponManager->EquipWeapon(rifle);
        const Vec2 expected = rifle->IdlePosition + (k.running  ? rifle->RunOffset.PositionOffset
                                                     : k.aiming ? rifle->AimDownOffset.PositionOffset
                                                                : Vec2{});
        EXPECT_NEAR(c->WeaponManager->holderJoint()->linearOffset.x, expected.x, 1e-5f) << k.pose;
        EXPECT_NEAR(c->WeaponManager->holderJoint()->linearOffset.y, expected.y, 1e-5f) << k.pose;
        EXPECT_EQ(c->AimHinge->enabled(), !k.running && k.aiming) << k.pose;
        // The next case spawns its character at the same spot, so both objects are destroyed and a
        // frame is run before it begins.
        Destroy(&c->gameObject());
        Destroy(&rifle->gameObject());
        Frames(1);
    }
}

TEST_F(WeaponTest, TurningRoundMirrorsTheHeldRifleToTheOtherSide) {
    Gun* rifle = nullptr;
    Character* c = ArmedPlayer(rifle);
    ASSERT_TRUE(c && rifle);
    WeaponManager* slot = c->WeaponManager.Get();
    slot->HandleWeaponAimState(0.25f);
    Seconds(1.f);
    Transform* torso = c->UpperTorso.transform();
    // Measured from the torso, so that a body that sways or shifts while turning does not count as
    // movement of the rifle.
    const float rightSide = rifle->transform().position().x - torso->position().x;
    const Vec2 offsetBefore = slot->holderJoint()->linearOffset;
    // The mirror check below proves something only if the rifle starts clearly to the right, so
    // the test stops here otherwise.
    ASSERT_GT(rightSide, 0.2f);
    EXPECT_GT(rifle->transform().right().x, 0.5f) << "muzzle forward";

    c->BodyController->FlipCharacter();
    // The aim is a world angle, 0 to the right and 180 to the left, so it has to change together
    // with the flip. The flip back further down is paired with 0 in the same way.
    c->AimDirection = 180.f;  // aiming the way it now faces
    Seconds(1.f);
    EXPECT_FALSE(c->IsFacingRight);
    const float leftSide = rifle->transform().position().x - torso->position().x;
    EXPECT_LT(leftSide, -0.2f) << "the rifle is on the new front";
    // The distance has to be mirrored, not just change sign: from 0.5 on the right, the rifle must
    // end between -0.65 and -0.35.
    EXPECT_NEAR(leftSide, -rightSide, 0.15f);
    EXPECT_LT(rifle->transform().TransformDirection({1.f, 0.f}).x, -0.5f) << "muzzle forward again";
    // Poses are therefore written once, for both directions. Negating x for a character facing
    // left would mirror the offset twice and put the rifle behind the back.
    EXPECT_EQ(slot->holderJoint()->linearOffset, offsetBefore) << "the offset lives in the mirrored frame";
    ExpectNear(c->FrontArmSolver->effector->position(), rifle->FrontHandPoint->position(), 0.06f, "front hand");
    ExpectNear(c->BackArmSolver->effector->position(), rifle->BackHandPoint->position(), 0.06f, "back hand");

    // A pose set while facing left lands on the left as well.
    slot->HandleWeaponIdleState(0.15f);
    Seconds(1.f);
    EXPECT_LT(rifle->transform().position().x - torso->position().x, -0.1f);
    c->BodyController->FlipCharacter();
    c->AimDirection = 0.f;
    Seconds(1.f);
    EXPECT_GT(rifle->transform().position().x - torso->position().x, 0.1f) << "and back again";
}

TEST_F(WeaponTest, DroppingLetsTheRifleFallFreeAndTheArmsGoLimp) {
    Gun* rifle = nullptr;
    Character* c = ArmedPlayer(rifle);
    ASSERT_TRUE(c && rifle);
    // Set by hand so that the check after the drop shows DropWeapon clearing it, and not a flag
    // that was false all along.
    c->IsCycling = true;
    WeaponManager* slot = c->WeaponManager.Get();
    slot->DropWeapon();
    EXPECT_FALSE(slot->IsHoldingWeapon());
    EXPECT_TRUE(rifle->IsDropped);
    EXPECT_EQ(rifle->character.Get(), c) << "the last owner is remembered";
    // The owner is still set at this point, so a non-null character alone must not count as being
    // equipped.
    EXPECT_FALSE(rifle->IsEquippedByPlayer());
    EXPECT_FALSE(c->IsCycling);
    EXPECT_EQ(rifle->transform().parent(), nullptr);
    EXPECT_EQ(rifle->gameObject().layer(), Assets::LayerFromName("Phasing"));
    EXPECT_FLOAT_EQ(rifle->body()->GetMass(), 1.f);
    EXPECT_FALSE(slot->holderJoint()->isConnected());
    // The hand targets go back under the character. Left on the rifle, they would travel with it
    // as it falls.
    EXPECT_EQ(c->FrontHandIKTarget->transform().parent(), c->IKTargets.Get());
    EXPECT_EQ(c->BackHandIKTarget->transform().parent(), c->IKTargets.Get());
    EXPECT_FALSE(c->FrontArmSolver->enabled()) << "arms back in the ragdoll";
    EXPECT_TRUE(c->CharacterSkin->FrontHandSRenderer()->enabled());
    EXPECT_FALSE(c->CharacterSkin->FrontHandTargetSRenderer()->enabled());
    const float heldY = rifle->transform().position().y;
    // Two seconds are enough for the fall. The upper bound shows that the rifle came down, the
    // lower one that the ground stopped it.
    Seconds(2.f);
    EXPECT_LT(rifle->transform().position().y, 0.5f) << "fell to the ground from " << heldY;
    EXPECT_GT(rifle->transform().position().y, -0.2f) << "and rests on it";
    slot->DropWeapon();  // nothing held: nothing happens
    EXPECT_TRUE(rifle->IsDropped);
}

TEST_F(WeaponTest, TheDroppedRifleCanBePickedUpAgainThroughTheInteractionSearch) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    Gun* rifle = Rifle(c->BackHand->transform().position() + Vec2{0.2f, -0.3f});
    ASSERT_TRUE(rifle);
    // Equipping must turn the body dynamic again, which is checked below; a static rifle would not
    // follow the holder joint.
    rifle->body()->SetType(BodyType::Static);  // stays where the hand can find it
    InteractionHandler* finder = c->InteractionHandler.Get();
    // The search is run by hand so that closest() is current at this moment. It runs again after
    // the pickup, when the held rifle no longer qualifies and the outline has to go.
    finder->UpdateClosest();
    ASSERT_EQ(finder->closest(), rifle);
    Outline* outline = rifle->GetComponent<Outline>();
    EXPECT_TRUE(outline->shown()) << "the closest interactable is outlined";
    finder->InteractWithClosest();
    EXPECT_TRUE(c->WeaponManager->IsHoldingWeapon());
    EXPECT_EQ(c->WeaponManager->Weapon.Get(), rifle);
    EXPECT_EQ(rifle->body()->type(), BodyType::Dynamic);
    EXPECT_FALSE(rifle->CanInteract()) << "a held weapon cannot be picked up";
    finder->UpdateClosest();
    EXPECT_EQ(finder->closest(), nullptr);
    EXPECT_FALSE(outline->shown()) << "no longer outlined once held";
    Seconds(1.f);
    ExpectNear(c->FrontArmSolver->effector->position(), rifle->FrontHandPoint->position(), 0.06f, "front hand");
}

TEST_F(WeaponTest, EquippingWhileHoldingDropsTheOldWeaponFirst) {
    Gun* first = nullptr;
    Character* c = ArmedPlayer(first);
    ASSERT_TRUE(c && first);
    Gun* second = Rifle({3.f, 1.f});
    // The old rifle must end in the same state as after a plain drop. The order matters for the
    // hands: a drop sends the targets back to the character, so it has to come before they are
    // attached to the second rifle.
    c->WeaponManager->EquipWeapon(second);
    EXPECT_TRUE(first->IsDropped);
    EXPECT_EQ(first->gameObject().layer(), Assets::LayerFromName("Phasing"));
    EXPECT_FLOAT_EQ(first->body()->GetMass(), 1.f);
    EXPECT_EQ(first->transform().parent(), nullptr);
    EXPECT_EQ(c->WeaponManager->Weapon.Get(), second);
    EXPECT_EQ(c->FrontHandIKTarget->transform().parent(), &second->transform());
}

TEST_F(WeaponTest, NothingCanBePickedUpWhileActionsAreLocked) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Gun* rifle = Rifle({3.f, 0.3f});
    ASSERT_TRUE(c && rifle);
    EXPECT_TRUE(rifle->CanInteract());
    // The lock is a global setting that outlives this test's objects, so it has to be false again
    // before the test ends.
    Vrelk::Settings::LockActions = true;
    EXPECT_FALSE(rifle->CanInteract());
    // Interact is called directly although CanInteract already said no, which shows that it
    // refuses by itself and does not rely on the caller to ask first.
    rifle->Interact(*c);
    EXPECT_FALSE(c->WeaponManager->IsHoldingWeapon());
    Vrelk::Settings::LockActions = false;
    rifle->Interact(*c);
    EXPECT_TRUE(c->WeaponManager->IsHoldingWeapon());
}

TEST_F(WeaponTest, AnEnemyHoldsItsWeaponOnThePhasingLayer) {
    Character* e = Spawn("characters/enemy", {0.f, 0.3f});
    Gun* rifle = Rifle({2.f, 2.f});
    e->WeaponManager->EquipWeapon(rifle);
    // The same call puts the player's rifle on the Weapon layer, so the layer depends on who holds
    // it.
    EXPECT_EQ(rifle->gameObject().layer(), Assets::LayerFromName("Phasing"));
    EXPECT_FALSE(rifle->IsEquippedByPlayer());
    EXPECT_EQ(e->FrontHandIKTarget->gameObject().layer(), e->LowerTorso.transform()->gameObject().layer())
        << "the hands keep the body's layer";
}

TEST_F(WeaponTest, ThrowingOnDeathHoldsWithTheFrontHandUntilTheDelayThenLetsGo) {
    Gun* rifle = nullptr;
    Character* c = ArmedPlayer(rifle);
    ASSERT_TRUE(c && rifle);
    WeaponManager* slot = c->WeaponManager.Get();
    // With a delay the drop has two stages. The joint lets go, the mass changes and the back hand
    // is freed at once, yet the rifle counts as held until the delay ends.
    slot->DropWeapon(1.f);
    EXPECT_TRUE(slot->isDroppingWeapon());
    EXPECT_TRUE(slot->IsHoldingWeapon()) << "still in the hand during the delay";
    EXPECT_FALSE(slot->holderJoint()->isConnected());
    EXPECT_FLOAT_EQ(rifle->body()->GetMass(), WeaponManager::DROP_WEAPON_MASS);
    EXPECT_TRUE(c->CharacterSkin->BackHandSRenderer()->enabled()) << "the back hand let go";
    // The waits enclose the one-second delay: still held at 0.9 s, dropped by 1.1 s.
    Seconds(0.9f);
    EXPECT_FALSE(rifle->IsDropped);
    Seconds(0.2f);
    EXPECT_TRUE(rifle->IsDropped);
    EXPECT_FALSE(slot->IsHoldingWeapon());
    EXPECT_FALSE(slot->isDroppingWeapon());
}

TEST_F(WeaponTest, AnImmediateDropCancelsAPendingDelayedOne) {
    Gun* rifle = nullptr;
    Character* c = ArmedPlayer(rifle);
    ASSERT_TRUE(c && rifle);
    WeaponManager* slot = c->WeaponManager.Get();
    // This drop would fall due at 2 s. It is cancelled and the rifle equipped again at 0.5 s, so
    // the last wait runs to 2.5 s, past the moment when a surviving routine would let go.
    slot->DropWeapon(2.f);
    Seconds(0.5f);
    slot->DropWeapon();
    EXPECT_TRUE(rifle->IsDropped);
    EXPECT_FALSE(slot->isDroppingWeapon());
    // Picked up again before the old delay would have ended: the old routine must not drop it.
    slot->EquipWeapon(rifle);
    Seconds(2.f);
    EXPECT_FALSE(rifle->IsDropped);
    EXPECT_TRUE(slot->IsHoldingWeapon());
}

TEST_F(WeaponTest, ThrownOnDeathTheWeaponEndsOnTheGroundApartFromTheBody) {
    Gun* rifle = nullptr;
    Character* c = ArmedPlayer(rifle);
    ASSERT_TRUE(c && rifle);
    c->Die(false);
    EXPECT_FALSE(c->IsConscious);
    // One second more than the longest hold, which leaves a rifle released at the last moment time
    // to reach the ground.
    Seconds(4.f);
    EXPECT_FALSE(c->WeaponManager->IsHoldingWeapon()) << "every death lets go within 3 s";
    EXPECT_TRUE(rifle->IsDropped);
    EXPECT_EQ(rifle->transform().parent(), nullptr);
    EXPECT_LT(rifle->transform().position().y, 0.6f);
}

TEST_F(WeaponTest, ForcedAimKeepsAimingAndTheAimReleaseThenDoesNothing) {
    Gun* rifle = nullptr;
    Character* c = ArmedPlayer(rifle);
    ASSERT_TRUE(c && rifle);
    WeaponManager* slot = c->WeaponManager.Get();
    slot->Aim(ActionPhase::Started);
    EXPECT_TRUE(c->IsAiming);
    slot->Aim(ActionPhase::Canceled);
    EXPECT_FALSE(c->IsAiming) << "an ordinary aim ends with its release";
    EXPECT_TRUE(c->RestHinge->enabled());
    c->Movement->StartRunning();
    ASSERT_TRUE(c->IsRunning);
    // Without a phase the aim is forced. Calling it again must not toggle it off, and the Canceled
    // phase that ends an ordinary aim has no effect on it.
    slot->Aim();
    EXPECT_FALSE(c->IsRunning) << "aiming stops a run";
    EXPECT_TRUE(c->IsAiming);
    EXPECT_TRUE(slot->forceAiming());
    slot->Aim();
    EXPECT_TRUE(c->IsAiming);
    slot->Aim(ActionPhase::Canceled);
    EXPECT_TRUE(c->IsAiming) << "a forced aim outlasts the release";
    EXPECT_TRUE(c->AimHinge->enabled());
}

TEST_F(WeaponTest, ARifleUnderTheHolderIsEquippedWhenTheCharacterStarts) {
    const Template* t = Assets::GetTemplate("characters/player_armed");
    ASSERT_NE(t, nullptr);
    LogCapture log;
    GameObject* go = Assets::Instantiate(*t, Vec2{0.f, 0.3f});
    Character* c = go->GetComponent<Character>();
    // The test never calls EquipWeapon: within this one frame the character has to find the rifle
    // under its holder and equip it.
    Frames(1);
    ASSERT_TRUE(c->WeaponManager->IsHoldingWeapon());
    Weapon* w = c->WeaponManager->Weapon.Get();
    EXPECT_FALSE(w->IsDropped);
    EXPECT_EQ(w->transform().parent(), c->WeaponManager->WeaponHolder.Get());
    EXPECT_EQ(c->FrontHandIKTarget->transform().parent(), &w->transform());
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponTest, AlignAimDirectionTurnsTheBodySoTheAimPointLiesAlongTheAngle) {
    Gun* rifle = Rifle({0.f, 3.f});
    ASSERT_TRUE(rifle);
    rifle->body()->SetType(BodyType::Static);
    rifle->AlignAimDirection(30.f);
    // The rotation is read from the body itself, so no step is needed before the check. The static
    // body keeps gravity from moving the rifle.
    EXPECT_NEAR(rifle->body()->rotation(), 30.f, 1e-3f) << "no aim point: the body itself";
}
