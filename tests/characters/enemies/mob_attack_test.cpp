/*
 * Puts body parts onto small trigger boxes that carry a MobAttack or an AttackObject, steps
 * physics, and checks how much damage and push come out. Both attacks are good for one hit, and a
 * spent attack shows as a disabled trigger collider, so the tests read that flag beside the damage
 * list. The fixture supplies a mob, a player and a recorder of the player's losses; a test links
 * an owner through the hitbox's ch field before it steps.
 */
#include "characters/enemies/mob_attack.h"
#include "mob_fixture.h"

#include <vector>

namespace {

class MobAttackTest : public MobTest {
protected:
    Character* mob = nullptr;
    Character* player = nullptr;
    std::vector<float> hits;  // damage per hit on the player
    Subscription onHit;

    void SetUp() override {
        MobTest::SetUp();
        mob = MakeCharacter("Mob", false);
        player = MakeCharacter("Player", true);
        // The event reports the health left, so each hit is the difference to the previous value:
        // 100000 down to 95000 is recorded as 5000. Without moving last along, a second hit would
        // be recorded as the running total.
        float last = player->Health->MaxHealth;
        onHit = player->Health->onTakeDamage.Subscribe([this, last](float current, float) mutable {
            hits.push_back(last - current);
            last = current;
        });
    }

    // A static trigger box at the origin.
    template <class T>
    T* MakeHitbox(Vec2 at = {0.f, 5.f}) {
        GameObject* go = CreateGameObject("Hitbox");
        go->transform().SetPosition(at);
        auto* box = go->AddComponent<BoxCollider2D>();
        box->SetSize({1.f, 1.f});
        box->SetTrigger(true);
        // T goes on last, so the collider is already on the object when T is added.
        return go->AddComponent<T>();
    }
    Collider2D* TriggerOf(Component* c) { return c->GetComponent<Collider2D>(); }
};

TEST_F(MobAttackTest, APlayerPartTakesOneHeavyPushLeftThenTheAttackIsOff) {
    auto* attack = MakeHitbox<MobAttack>();
    attack->ch = mob;
    BodyPart* part = MakePart(player, {5.f, 5.f}, "Player", 2.f);
    Step();
    // The first step ran with the part 5 units away, so this move makes the touch begin in the
    // next step.
    part->GetComponent<Rigidbody2D>()->SetPosition({0.f, 5.f});
    Step();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_FLOAT_EQ(hits[0], 5000.f);
    const Vec2 v = part->GetComponent<Rigidbody2D>()->velocity();
    // 25 / 2 kg gives 12.5 to the left. The part is weightless, so gravity adds nothing to y.
    EXPECT_NEAR(v.x, -25.f / 2.f, 1e-3f) << "an impulse of 25 to the left on a 2 kg part";
    EXPECT_NEAR(v.y, 0.f, 1e-3f);
    EXPECT_FALSE(TriggerOf(attack)->enabled());

    // Out and back in: nothing more.
    Rigidbody2D* rb = part->GetComponent<Rigidbody2D>();
    // The push would otherwise keep carrying the part along, 0.25 units in each 0.02 s step.
    rb->SetVelocity({});
    rb->SetPosition({5.f, 5.f});
    Step(2);
    rb->SetPosition({0.f, 5.f});
    Step(2);
    EXPECT_EQ(hits.size(), 1u);
}

TEST_F(MobAttackTest, PartsNotTaggedPlayerOrOfAFallenCharacterAreIgnored) {
    auto* attack = MakeHitbox<MobAttack>();
    attack->ch = mob;
    MakePart(player, {0.f, 5.f}, "Untagged");
    Step(3);
    EXPECT_TRUE(hits.empty());
    EXPECT_TRUE(TriggerOf(attack)->enabled()) << "an ignored touch does not spend the attack";

    player->Die(false);
    MakePart(player, {0.f, 5.f}, "Player");
    Step(3);
    EXPECT_TRUE(hits.empty());
    EXPECT_TRUE(TriggerOf(attack)->enabled());
}

TEST_F(MobAttackTest, SeveralPartsArrivingInOneStepMakeOneHit) {
    auto* attack = MakeHitbox<MobAttack>();
    attack->ch = mob;
    // The parts are 0.4 wide and at most 0.2 off centre, so all three lie within the 1 x 1 box and
    // touch it from the same step on.
    MakePart(player, {0.1f, 5.f}, "Player");
    MakePart(player, {-0.1f, 5.f}, "Player");
    MakePart(player, {0.f, 5.2f}, "Player");
    Step(3);
    EXPECT_EQ(hits.size(), 1u);
}

TEST_F(MobAttackTest, TheMobsDeathSwitchesItsAttackOff) {
    auto* attack = MakeHitbox<MobAttack>();
    attack->ch = mob;
    Step();
    mob->Die(false);
    // Read with no step in between: the switch-off has to happen during Die itself.
    EXPECT_FALSE(TriggerOf(attack)->enabled());
    MakePart(player, {0.f, 5.f}, "Player");
    Step(3);
    EXPECT_TRUE(hits.empty());
}

TEST_F(MobAttackTest, AnAttackObjectPushesAnyPartDownOnceThenIsOff) {
    Character* enemy = MakeCharacter("Enemy", false);
    std::vector<float> enemyHits;
    // max - current equals a single hit only while the first hit comes from full health, which the
    // count of one secures.
    auto sub = enemy->Health->onTakeDamage.Subscribe([&](float current, float max) { enemyHits.push_back(max - current); });
    auto* attack = MakeHitbox<AttackObject>();
    BodyPart* part = MakePart(enemy, {0.f, 5.f}, "Untagged", 4.f);
    Step();
    ASSERT_EQ(enemyHits.size(), 1u);
    EXPECT_FLOAT_EQ(enemyHits[0], 1000.f);
    const Vec2 v = part->GetComponent<Rigidbody2D>()->velocity();
    EXPECT_NEAR(v.x, 0.f, 1e-3f);
    EXPECT_NEAR(v.y, -25.f / 4.f, 1e-3f) << "an impulse of 25 downward on a 4 kg part";
    EXPECT_FALSE(attack->col->enabled());

    MakePart(player, {0.f, 5.f}, "Player");
    Step(3);
    EXPECT_TRUE(hits.empty()) << "spent";
}

TEST_F(MobAttackTest, AnAttackObjectGoesOffWithItsOwnerAndStaysOnWithoutOne) {
    auto* owned = MakeHitbox<AttackObject>({0.f, 5.f});
    owned->ch = mob;
    // Ten units apart, so each part placed below can reach only one of the two hitboxes.
    auto* unowned = MakeHitbox<AttackObject>({10.f, 5.f});
    Step();
    mob->Die(false);
    EXPECT_FALSE(owned->col->enabled());
    EXPECT_TRUE(unowned->col->enabled());
    MakePart(player, {0.f, 5.f}, "Player");
    MakePart(player, {10.f, 5.f}, "Player");
    Step(3);
    EXPECT_EQ(hits.size(), 1u) << "only the hitbox without an owner still hits";
    EXPECT_FALSE(unowned->col->enabled());
}

}  // namespace
