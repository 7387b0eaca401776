// Hits on body parts: the damage table, the pushes, the torso dips, and death once.
#include "characters/body/body_part.h"
#include "characters/body/character_health.h"
#include "characters/body/torso_height_controller.h"
#include "characters/world/blood_cascade.h"
#include "characters/world/object_pool_manager.h"
#include "character_fixture.h"
#include "platform/assets.h"
#include "platform/particles.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"
#include "presentation/hud/damage_popup_handler.h"
#include "presentation/menus/vrelk_settings.h"

#include <cmath>

namespace {
// A shot from the left: the surface faces the shooter, the push goes right.
RaycastHit2D HitOn(const BodyPartRef& part) {
    RaycastHit2D hit;
    hit.point = part.transform()->position();
    hit.normal = {-1.f, 0.f};
    hit.rigidbody = part.Rb.Get();
    return hit;
}

BodyPart* PartOf(const BodyPartRef& ref) { return ref.FindOnPart<BodyPart>(); }

// A dip counts only if both its factor and its remaining time match to within 1e-6. The tests
// therefore ask right after the hit, before a frame can take anything off the time.
bool HasDip(const TorsoHeightController& h, float factor, float duration) {
    for (const auto& m : h.activeModifiers())
        if (std::fabs(m.Multiplier - factor) < 1e-6f && std::fabs(m.TimeRemaining - duration) < 1e-6f) return true;
    return false;
}
}  // namespace

class BodyPartTest : public CharacterTest {
protected:
    // A standing enemy with hit points to spare, so no row of a table kills it.
    Character* Standing(float x, float maxHealth = 1000.f) {
        // The ground's top is at y = 0 and the spawn point at 0.3; the second of frames below lets
        // the body settle before a test measures velocities.
        Character* c = Spawn("characters/enemy", {x, 0.3f});
        c->Health->SetMaxHealth(maxHealth);
        Seconds(1.f);
        return c;
    }
    // Counts down from maxHealth, which relies on SetMaxHealth also filling the current hit
    // points. A test that gives Standing its own maximum must pass the same number here.
    float Lost(const Character* c, float maxHealth = 1000.f) const { return maxHealth - c->Health->GetHealth(); }
};

TEST_F(BodyPartTest, TheRigCarriesTheRightReceiverOnEveryPart) {
    Character* c = Standing(0.f);
    EXPECT_TRUE(dynamic_cast<Head*>(PartOf(c->Head)));
    for (const BodyPartRef* p : {&c->UpperTorso, &c->MidTorso, &c->LowerTorso}) EXPECT_TRUE(dynamic_cast<Torso*>(PartOf(*p)));
    for (const BodyPartRef* p : {&c->UpperFrontLeg, &c->LowerFrontLeg, &c->FrontFoot, &c->UpperBackLeg, &c->LowerBackLeg, &c->BackFoot})
        EXPECT_TRUE(dynamic_cast<Leg*>(PartOf(*p)));
    BodyPart* arm = PartOf(c->UpperFrontArm);
    ASSERT_TRUE(arm);
    EXPECT_FALSE(dynamic_cast<Head*>(arm) || dynamic_cast<Torso*>(arm) || dynamic_cast<Leg*>(arm));
    for (BodyPartRef* p : c->Parts()) EXPECT_EQ(PartOf(*p)->Character.Get(), c) << "every part knows its owner";
}

TEST_F(BodyPartTest, TheDamageTableScalesEachHitAndMarksHeadshots) {
    GameObject* hud = CreateGameObject("Popups");
    DamagePopupHandler* popups = hud->AddComponent<DamagePopupHandler>();
    struct Row {
        const char* name;
        // A pointer to member, since each row hits a fresh character: c->*slot picks the wanted
        // part on whichever one has just been spawned.
        BodyPartRef Character::*slot;
        float multiplier;
        bool showHeadshot;
        float expectedLoss;  // for 10 damage
        bool marked;
    };
    // For a head with multiplier m the damage is scaled by max(m - 1, 2): 4 gives 3 and 30 lost,
    // while 2.5 would give 1.5 and is raised to 2, so 20 are lost. The mark goes by the raw
    // multiplier instead, which must exceed 2 with showHeadshot set; that is why 2.5 and 2 cost
    // the same but only the first is marked.
    const Row rows[] = {
        {"head x4: the bonus less one", &Character::Head, 4.f, true, 30.f, true},
        {"head x2.5: never below two", &Character::Head, 2.5f, true, 20.f, true},
        {"head x2: doubled, not marked", &Character::Head, 2.f, true, 20.f, false},
        {"head x4, pump-action: not marked", &Character::Head, 4.f, false, 30.f, false},
        {"torso x1", &Character::MidTorso, 1.f, true, 10.f, false},
        {"leg x0.8", &Character::LowerFrontLeg, 0.8f, true, 8.f, false},
        {"foot x0.8", &Character::BackFoot, 0.8f, true, 8.f, false},
        {"arm x0.8", &Character::UpperFrontArm, 0.8f, true, 8.f, false},
        {"arm x3: any part above two is marked", &Character::LowerBackArm, 3.f, true, 30.f, true},
    };
    float x = -40.f;
    for (const Row& r : rows) {
        // Moves 6 units on before each spawn, from -34 to 14, so that the enemies of earlier rows,
        // which stay in the scene, are kept apart from the new one. The ground spans -100 to 100,
        // so all of them have footing.
        Character* c = Standing(x += 6.f);
        BodyPart* part = PartOf(c->*r.slot);
        ASSERT_TRUE(part) << r.name;
        part->_damageMultiplier = r.multiplier;
        // Read after Standing has run its frames, so only this hit lies between the two readings.
        // An unmarked hit may leave the streak alone or reset it; neither makes it larger.
        const int before = popups->headshotsInARow();
        part->TakeDamage(HitOn(c->*r.slot), 10.f, 2.f, r.showHeadshot);
        EXPECT_NEAR(Lost(c), r.expectedLoss, 1e-4f) << r.name;
        EXPECT_EQ(popups->headshotsInARow() > before, r.marked) << r.name;
    }
}

TEST_F(BodyPartTest, ThePushFormScalesTheDamageAndPushesThePartWithoutANumber) {
    GameObject* hud = CreateGameObject("Popups");
    DamagePopupHandler* popups = hud->AddComponent<DamagePopupHandler>();
    popups->popupPrefab = {"ui/damage_number"};
    auto numbers = [] { return FindObjectsOfType<Label>(true).size(); };
    Character* c = Standing(0.f);
    PartOf(c->Head)->TakeDamage(Vec2{1.f, 0.f}, 10.f, 25.f);
    EXPECT_NEAR(Lost(c), 30.f, 1e-4f) << "the head's adjusted multiplier applies to pushes too";
    Rigidbody2D* torso = c->UpperTorso.Rb.Get();
    // The push changes the velocity at once, so mass times the change gives the impulse, here 1 x
    // 2 = 2. A frame between the two readings would mix in gravity and joint forces.
    const Vec2 v0 = torso->velocity();
    PartOf(c->UpperTorso)->TakeDamage(Vec2{0.f, 1.f}, 5.f, 2.f);
    EXPECT_NEAR((torso->velocity().y - v0.y) * torso->mass, 2.f, 1e-3f) << "impulse = force x bulletForce on the part";
    EXPECT_EQ(numbers(), 0u) << "pushes show no number";
    PartOf(c->UpperTorso)->TakeDamage(HitOn(c->UpperTorso), 5.f, 2.f, true);
    EXPECT_EQ(numbers(), 1u) << "a bullet does";
}

TEST_F(BodyPartTest, ACorpsesHeadIsOnlyPushedWhileItsTorsoStillTakesDamageAndIsPushedHarder) {
    Vrelk::Settings::RestoreDefaults();
    // Settings are shared beyond this test, so it starts from the defaults and puts them back at
    // the end. Doubling the multiplier makes its share in the expected impulses visible: 3 x 2 = 6
    // for the head and 3 x 1.25 x 2 = 7.5 for the torso.
    Vrelk::Settings::BulletForceMultiplier = 2.f;
    Character* c = Standing(0.f);
    c->Die(true);
    ASSERT_TRUE(c->IsDead);
    const float hp = c->Health->GetHealth();

    Rigidbody2D* head = c->Head.Rb.Get();
    Vec2 v0 = head->velocity();
    PartOf(c->Head)->TakeDamage(HitOn(c->Head), 10.f, 3.f, true);
    EXPECT_EQ(c->Health->GetHealth(), hp) << "no damage to a corpse's head";
    EXPECT_NEAR((head->velocity().x - v0.x) * head->mass, 3.f * 2.f, 1e-3f) << "pushed along -normal x force x BF";

    Rigidbody2D* torso = c->MidTorso.Rb.Get();
    v0 = torso->velocity();
    PartOf(c->MidTorso)->TakeDamage(HitOn(c->MidTorso), 10.f, 3.f, true);
    EXPECT_NEAR(c->Health->GetHealth(), hp - 10.f, 1e-4f) << "a corpse's torso still takes damage";
    EXPECT_NEAR((torso->velocity().x - v0.x) * torso->mass, 3.f * 1.25f * 2.f, 1e-3f) << "1.25 times as hard";
    Vrelk::Settings::RestoreDefaults();
}

TEST_F(BodyPartTest, AHeadHitOnALiveCharacterPushesAndDipsTheTorso) {
    Character* c = Standing(0.f);
    Rigidbody2D* head = c->Head.Rb.Get();
    const Vec2 v0 = head->velocity();
    PartOf(c->Head)->TakeDamage(HitOn(c->Head), 10.f, 3.f, true);
    EXPECT_GT(head->velocity().x, v0.x) << "pushed away from the shooter";
    EXPECT_TRUE(HasDip(*c->HeightController, 0.7f, 0.4f)) << "a dip to 70 % for 0.4 s";
}

TEST_F(BodyPartTest, ALegHitOnAStandingCharacterPushesTheLowerTorsoNotTheLeg) {
    Character* c = Standing(0.f);
    ASSERT_TRUE(c->IsGrounded);
    Rigidbody2D* lower = c->LowerTorso.Rb.Get();
    Rigidbody2D* leg = c->LowerFrontLeg.Rb.Get();
    const Vec2 lower0 = lower->velocity(), leg0 = leg->velocity();
    PartOf(c->LowerFrontLeg)->TakeDamage(HitOn(c->LowerFrontLeg), 10.f, 3.f, true);
    EXPECT_NEAR((lower->velocity().x - lower0.x) * lower->mass, 3.f, 1e-3f) << "the whole lower torso, without BF";
    EXPECT_EQ(leg->velocity().x, leg0.x) << "the leg follows its solver";
    EXPECT_TRUE(HasDip(*c->HeightController, 0.8f, 0.2f)) << "a dip to 80 % for 0.2 s";
    EXPECT_NEAR(Lost(c), 8.f, 1e-4f);

    c->Die(true);
    const float hp = c->Health->GetHealth();
    const Vec2 limp0 = leg->velocity();
    PartOf(c->LowerFrontLeg)->TakeDamage(HitOn(c->LowerFrontLeg), 10.f, 3.f, true);
    EXPECT_EQ(c->Health->GetHealth(), hp) << "an unconscious character's leg takes no damage";
    EXPECT_GT(leg->velocity().x, limp0.x) << "the limp leg itself is pushed";
}

TEST_F(BodyPartTest, HitsKillOnceAtZeroAndLaterHitsOnlyCallDieAgain) {
    Character* c = Standing(0.f, 30.f);
    int died = 0;
    std::vector<std::pair<float, float>> reports;
    auto onDie = c->onDie.Subscribe([&] { ++died; });
    auto onHit = c->Health->onTakeDamage.Subscribe([&](float cur, float max) { reports.push_back({cur, max}); });
    BodyPart* torso = PartOf(c->MidTorso);
    // With a torso factor of 1, the 30 hit points go to 10, then 0, then -10. The first hit leaves
    // the character conscious, the second kills, and the third shows that onDie does not fire
    // again.
    torso->TakeDamage(HitOn(c->MidTorso), 20.f, 1.f, true);
    EXPECT_TRUE(c->IsConscious);
    torso->TakeDamage(HitOn(c->MidTorso), 10.f, 1.f, true);
    EXPECT_FALSE(c->IsConscious) << "exactly 0 hit points kills";
    torso->TakeDamage(HitOn(c->MidTorso), 10.f, 1.f, true);
    EXPECT_EQ(died, 1);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1], (std::pair<float, float>{0.f, 30.f}));
    EXPECT_EQ(reports[2].first, -10.f) << "hit points may fall below 0";
}

TEST_F(BodyPartTest, MaxHealthHasAFloorAndAHurtCharacterStandsLower) {
    Character* c = Standing(0.f, 200.f);
    c->Health->SetMaxHealth(0.f);
    EXPECT_FLOAT_EQ(c->Health->GetMaxHealth(), 0.001f);
    // Fills the hit points again as well as raising the maximum, so the 100 damage below leaves
    // exactly half.
    c->Health->SetMaxHealth(200.f);
    EXPECT_EQ(c->HeightController->Multiplier, 1.f) << "unhurt";
    c->Health->TakeDamage(100.f, false);
    Frames(1, 0.02f);
    // The height factor runs from 0.95 at no health to 1 at full health: 0.95 + 0.05 x 100 / 200 =
    // 0.975. It is brought up to date by a frame, hence the Frames call before this check.
    EXPECT_NEAR(c->HeightController->Multiplier, 0.975f, 1e-6f);
    // Takes the hit points to -400. The health fraction has to stop at 0 here, or the factor would
    // drop to 0.95 - 0.05 x 2 = 0.85.
    c->Health->TakeDamage(500.f, false);
    Frames(1, 0.02f);
    EXPECT_NEAR(c->HeightController->Multiplier, 0.95f, 1e-6f) << "never below 95 %";
}

TEST_F(BodyPartTest, APartGetsThreeCascadesInItsLifeAndNoFourth) {
    Character* c = Standing(0.f);
    BodyPart* part = PartOf(c->UpperTorso);
    const Template* t = Assets::GetTemplate("effects/blood_cascade");
    ASSERT_TRUE(t);
    for (int i = 0; i < 3; ++i) {
        // The order a caller follows: ask first, then create the cascade, parent it to the part
        // and report it with AddBloodCascade, which is what uses up one of the three.
        ASSERT_TRUE(part->CanSpawnBloodCascade()) << i;
        GameObject* go = Assets::Instantiate(*t, part->transform().position());
        go->transform().SetParent(&part->transform(), true);
        part->AddBloodCascade(*go->GetComponent<BloodCascade>());
    }
    EXPECT_FALSE(part->CanSpawnBloodCascade());
    Seconds(12.f);  // every cascade has ended (at most 10 s + 1 s)
    EXPECT_TRUE(part->transform().gameObject().GetComponentsInChildren<BloodCascade>(true).empty());
    EXPECT_FALSE(part->CanSpawnBloodCascade()) << "even after they have ended";
    EXPECT_TRUE(PartOf(c->Head)->CanSpawnBloodCascade()) << "counted per part";
}

TEST_F(BodyPartTest, AnEndedPooledCascadeLeavesItsPartAndBleedsAgainOnTheNextOne) {
    CreateGameObject("Pool")->AddComponent<ObjectPoolManager>();
    Character* c = Standing(0.f);
    const Template* t = Assets::GetTemplate("effects/blood_cascade");
    ASSERT_TRUE(t);
    // Takes the object from the pool, then parents and reports it as above. A null result is
    // handed on for the test to assert on, without touching the part's count.
    auto attach = [&](BodyPartRef& slot) {
        GameObject* go = ObjectPoolManager::SpawnObject(*t, slot.transform()->position(), 0.f, PoolType::Effect);
        if (!go) return go;
        go->transform().SetParent(slot.transform(), true);
        PartOf(slot)->AddBloodCascade(*go->GetComponent<BloodCascade>());
        return go;
    };
    auto cascadesOn = [](BodyPartRef& slot) { return slot.PartObject()->GetComponentsInChildren<BloodCascade>(true).size(); };
    // A Ref instead of a plain pointer, because the check after 12 seconds has to notice if the
    // object was destroyed in the meantime.
    Ref<GameObject> first = attach(c->UpperTorso);
    ASSERT_TRUE(first);
    EXPECT_EQ(cascadesOn(c->UpperTorso), 1u);
    Seconds(12.f);  // at most 10 s of bleeding and 1 s for the last drops
    ASSERT_TRUE(first) << "kept for reuse, not destroyed";
    EXPECT_FALSE(first->activeSelf());
    EXPECT_EQ(first->transform().parent(), ObjectPoolManager::GetPoolParent(PoolType::Effect)) << "off the part";
    EXPECT_EQ(cascadesOn(c->UpperTorso), 0u);
    EXPECT_EQ(ObjectPoolManager::IdleCount(first->name), 1u);
    EXPECT_EQ(PartOf(c->UpperTorso)->currentBloodCascades(), 1) << "still counted against the part it bled from";

    // The idle object must come back fully revived: the same pointer, active, under the head, and
    // emitting again although its particle system has already run to its end once.
    GameObject* second = attach(c->Head);
    EXPECT_EQ(second, first.Get()) << "the idle one is reused";
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->activeInHierarchy());
    EXPECT_TRUE(second->transform().IsChildOf(c->Head.transform()));
    EXPECT_EQ(cascadesOn(c->Head), 1u);
    ParticleSystem* ps = second->GetComponent<ParticleSystem>();
    ASSERT_TRUE(ps);
    EXPECT_TRUE(ps->isEmitting()) << "bleeds again";
    Seconds(0.5f);
    EXPECT_GT(ps->particleCount(), 0);
    Seconds(12.f);
    EXPECT_FALSE(second->activeSelf());
    EXPECT_EQ(ps->particleCount(), 0) << "back empty";
    EXPECT_EQ(cascadesOn(c->Head), 0u);
    // Still one idle object after two uses: a second instance would have made the count 2, and a
    // cascade that failed to return would have left 0.
    EXPECT_EQ(ObjectPoolManager::IdleCount(first->name), 1u) << "one instance served both parts";
}
