/*
 * Checks the weapon's own rules: how it turns its body to aim, which action phases reach the
 * trigger, when an attack is accepted, and what equipping changes on the holder. A small Weapon
 * subclass stands in where only the base class matters, with a muzzle that can be turned and
 * counters for the trigger calls. The real rifle and player are used where an owner is needed.
 * Global state such as LockActions and the time scale is restored within the test that changes it.
 */
#include "characters/body/balance.h"
#include "characters/body/character_rotation.h"
#include "characters/body/character_skin.h"
#include "platform/physics/physics.h"
#include "platform/render.h"
#include "platform/time.h"
#include "presentation/menus/vrelk_settings.h"
#include "weapon_fixture.h"

namespace {
// A weapon whose muzzle is turned against its body, with trigger calls counted.
class PointedWeapon final : public Weapon {
public:
    Ref<Transform> muzzle;
    int starts = 0, stops = 0;
    Transform* AimPoint() const override { return muzzle.Get(); }
    void StartAttack() override { ++starts; }
    void StopAttack() override { ++stops; }
};

PointedWeapon* MakePointed(float muzzleTurn) {
    GameObject* go = CreateGameObject("Pointed");
    // The object stays inactive until the muzzle is assigned, so the weapon never becomes active
    // without its aim point.
    go->SetActive(false);
    go->AddComponent<Rigidbody2D>()->bodyType = BodyType::Static;
    GameObject* muzzle = CreateGameObject("Muzzle", &go->transform());
    muzzle->transform().SetLocalRotation(muzzleTurn);
    auto* w = go->AddComponent<PointedWeapon>();
    w->muzzle = &muzzle->transform();
    go->SetActive(true);
    return w;
}
}  // namespace

TEST_F(WeaponTest, AlignAimDirectionPointsTheAimPointAlongTheAngle) {
    // The body has to make up for the muzzle's own turn: with a turn of 20 and an angle of 45 it
    // must stand at 25. The large values also take the sum across the 180 degree wrap, which
    // DeltaAngle evens out.
    for (float turn : {0.f, 20.f, -35.f, 170.f})
        for (float angle : {0.f, 45.f, -120.f, 179.f}) {
            PointedWeapon* w = MakePointed(turn);
            w->AlignAimDirection(angle);
            Seconds(0.02f);  // the body pose reaches the transforms with the step
            EXPECT_NEAR(Mathf::DeltaAngle(w->muzzle->rotation(), angle), 0.f, 1e-3f) << turn << " " << angle;
            Destroy(&w->gameObject());
        }
}

TEST_F(WeaponTest, TheAttackActionPullsOnPerformedAndReleasesOnCanceledOnly) {
    PointedWeapon* w = MakePointed(0.f);
    for (ActionPhase p : {ActionPhase::Started, ActionPhase::Waiting, ActionPhase::Disabled}) w->Attack(p);
    EXPECT_EQ(w->starts + w->stops, 0);
    w->Attack(ActionPhase::Performed);
    w->Attack(ActionPhase::Canceled);
    EXPECT_EQ(w->starts, 1);
    EXPECT_EQ(w->stops, 1);
    Vrelk::Settings::LockActions = true;
    w->Attack(ActionPhase::Performed);
    // The release has to pass even while locked, or a trigger pulled before the lock would stay
    // pulled.
    w->Attack(ActionPhase::Canceled);
    Vrelk::Settings::LockActions = false;
    EXPECT_EQ(w->starts, 1) << "locked actions pull nothing";
    EXPECT_EQ(w->stops, 2) << "a release still gets through the lock";
}

TEST_F(WeaponTest, AnAttackIsAcceptedOnlyFromAConsciousIdleOwner) {
    Gun* rifle = nullptr;
    Character* c = ArmedPlayer(rifle);
    ASSERT_TRUE(c && rifle);
    EXPECT_TRUE(rifle->CanAcceptAttack());
    EXPECT_FLOAT_EQ(rifle->AttackRecoveryProgress(), 1.f);
    struct Case {
        const char* name;
        std::function<void(bool)> set;
    };
    const Case cases[] = {
        {"unconscious", [&](bool on) { c->IsConscious = !on; }},
        {"dropped", [&](bool on) { rifle->IsDropped = on; }},
        {"locked", [&](bool on) { Vrelk::Settings::LockActions = on; }},
        {"paused", [&](bool on) { Time::SetTimeScale(on ? 0.f : 1.f); }},
        {"attacking", [&](bool on) { rifle->IsAttacking = on; }},
        {"running", [&](bool on) { c->IsRunning = on; }},
        {"reloading", [&](bool on) { c->IsReloading = on; }},
        {"cycling", [&](bool on) { c->IsCycling = on; }},
    };
    // Each condition is switched on alone and then off again, so it must block the attack by
    // itself. The check after switching off also shows that nothing carries over into the next
    // case.
    for (const Case& k : cases) {
        k.set(true);
        EXPECT_FALSE(rifle->CanAcceptAttack()) << k.name;
        EXPECT_LT(rifle->AttackRecoveryProgress(), 1.f) << k.name << ": the ring never reads ready";
        k.set(false);
        EXPECT_TRUE(rifle->CanAcceptAttack()) << k.name;
    }
    Gun* loose = Rifle({5.f, 2.f});
    EXPECT_FALSE(loose->CanAcceptAttack()) << "no owner";
}

TEST_F(WeaponTest, AttackStartedReachesItsListeners) {
    PointedWeapon* w = MakePointed(0.f);
    w->NotifyAttackStarted();  // nobody listens: nothing happens
    int heard = 0;
    Subscription s = w->AttackStarted.Subscribe([&] { ++heard; });
    w->NotifyAttackStarted();
    EXPECT_EQ(heard, 1);
}

TEST_F(WeaponTest, EquipShowsTheWeaponsHandPosesAndTurnsTheHolderBalanceDown) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Gun* rifle = Rifle({2.f, 2.f});
    rifle->FrontHandIdx = 2;
    rifle->BackHandIdx = 3;
    // Set beforehand so that the check below proves that equipping ends a reload. The hand indexes
    // above are likewise set first, as they choose the sprites shown on equipping.
    c->IsReloading = true;
    c->WeaponManager->EquipWeapon(rifle);
    const SkinConfig* skin = c->Skin.Get();
    EXPECT_EQ(c->CharacterSkin->FrontHandTargetSRenderer()->sprite, skin->Hands[2]);
    EXPECT_EQ(c->CharacterSkin->BackHandTargetSRenderer()->sprite, skin->Hands[3]);
    EXPECT_FALSE(c->IsReloading);
    EXPECT_FLOAT_EQ(c->CharacterRotation->WeaponHolderBalance->CurrentWeight, 0.25f);
}
