// The mob templates as the spawner creates them, on flat ground.
#include "characters/enemies/ai_brain.h"
#include "characters/enemies/crawling_mob.h"
#include "characters/enemies/dropping_mob.h"
#include "characters/enemies/flying_mob.h"
#include "characters/enemies/mob_attack.h"
#include "characters/world/object_health.h"
#include "mob_fixture.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/sprites.h"

namespace {

// Runs the shipped templates instead of hand-built objects, so the expected values are mostly read
// from the spawned components and follow when a template is tuned.
class MobTemplateTest : public MobTest {
protected:
    // EXPECT_NE records the failure but does not stop the test, so an unknown name has to be
    // turned into a null result here before it is dereferenced.
    GameObject* Spawn(const char* name, Vec2 at) {
        const Template* t = Assets::GetTemplate(name);
        EXPECT_NE(t, nullptr) << name;
        return t ? Assets::Instantiate(*t, at) : nullptr;
    }
    // Stands in for a shot at the rope: an empty hit record and 10 damage, which is enough to
    // release the droppers used here.
    static void ShootRope(DroppingMob& d) { d.ropeHealth->TakeDamage(RaycastHit2D{}, 10.f, 0.f); }
};

TEST_F(MobTemplateTest, EveryMobTemplateLoadsCleanAndRuns) {
    const char* names[] = {"enemies/crawler_dinopark", "enemies/crawler_apocalypse", "enemies/crawler_dropping",
                           "enemies/dropper", "enemies/flyer"};
    Character* player = Spawn("characters/player", {-30.f, 0.f})->GetComponent<Character>();
    ASSERT_NE(player, nullptr);
    SpriteLibrary sprites;
    sprites.LoadFolder(Assets::Root() / "sprites", /*lazy=*/true);
    for (const char* name : names) {
        // Created inside the loop and ahead of Spawn, so the counts belong to one template and
        // include what is logged while it is created.
        LogCapture log;
        GameObject* go = Spawn(name, {0.f, 0.f});
        ASSERT_NE(go, nullptr) << name;
        Seconds(2.f);
        EXPECT_EQ(log.Count(LogLevel::Warning), 0) << name;
        EXPECT_EQ(log.Count(LogLevel::Error), 0) << name;
        for (SpriteRenderer* r : go->GetComponentsInChildren<SpriteRenderer>(true))
            if (!r->sprite.empty()) {
                // A renderer may have no sprite name; one that names a sprite must find it in the
                // library.
                EXPECT_NE(sprites.Find(r->sprite), nullptr) << name << " " << r->sprite;
            }
        // The templates share one spawn point, so each is removed and a step run before the next
        // arrives.
        Destroy(go);
        Step();
    }
}

TEST_F(MobTemplateTest, TheCrawlerStandsOnItsFeetAndBitesThePlayerOnce) {
    GameObject* go = Spawn("enemies/crawler_dinopark", {0.f, 0.f});
    Seconds(3.f);
    auto* crawler = FindObjectOfType<CrawlingMob>();
    ASSERT_NE(crawler, nullptr);
    // The feet stand at 0.5 and the body hangs on a spring, so it rests below the desired height
    // by weight / strength. A mass of 2 on a strength of 196.2 would sag 19.62 / 196.2 = 0.1.
    const float rest = crawler->desiredHeight + 0.5f - crawler->rb->GetMass() * 9.81f / crawler->springStrength;
    EXPECT_NEAR(crawler->rb->position().y, rest, 0.02f) << "hovering over its feet";
    for (Transform* t : {crawler->frontTarget1.Get(), crawler->backtarget2.Get()}) EXPECT_NEAR(t->position().y, 0.5f, 0.01f);

    // Pushed along, it walks after its body.
    crawler->rb->SetVelocity({2.f, 0.f});
    Seconds(1.f);
    // A steady 2 units per second would give 2; the lower bound leaves room for the body slowing
    // down.
    EXPECT_GT(crawler->transform().position().x, 0.8f) << "the rig follows the body";
    EXPECT_NEAR(crawler->frontTarget1->position().x - crawler->transform().position().x, crawler->frontDesPos1, 0.9f);

    // A player part walking into the bite.
    Character* player = Spawn("characters/player", {-20.f, 0.f})->GetComponent<Character>();
    // The player settles before the subscription below, so damage taken earlier would not be
    // counted as a bite.
    Seconds(0.5f);
    int hits = 0;
    float lost = 0.f;
    auto sub = player->Health->onTakeDamage.Subscribe([&](float current, float max) {
        ++hits;
        lost = max - current;
    });
    Rigidbody2D* head = player->Head.Rb.Get();
    auto* bite = go->GetComponentInChildren<MobAttack>();
    ASSERT_NE(bite, nullptr);
    head->SetPosition(bite->transform().position());
    Step(3);
    EXPECT_EQ(hits, 1);
    // The bite's 5000 is scaled by the part it lands on: with a multiplier of 2 the loss would be
    // 10000.
    EXPECT_FLOAT_EQ(lost, 5000.f * head->GetComponent<BodyPart>()->EffectiveMultiplier());
    EXPECT_FALSE(bite->GetComponent<Collider2D>()->enabled());
}

TEST_F(MobTemplateTest, TheDropperHangsUntilItsRopeIsShotThenLandsAwake) {
    GameObject* go = Spawn("enemies/dropper", {0.f, 4.f});
    auto* dropper = go->GetComponent<DroppingMob>();
    auto* brain = go->GetComponent<AIBrain>();
    Character* c = go->GetComponent<Character>();
    ASSERT_TRUE(dropper && brain && c);
    int landings = 0;
    auto sub = dropper->onLanded.Subscribe([&] { ++landings; });
    Seconds(2.f);
    EXPECT_FALSE(brain->enabled());
    EXPECT_GT(c->LowerTorso.Rb->position().y, 5.5f) << "still hanging";
    ShootRope(*dropper);
    // The brain wakes as the rope goes, within the same call and before any landing.
    EXPECT_TRUE(brain->enabled());
    Seconds(3.f);
    EXPECT_EQ(landings, 1);
    EXPECT_LT(c->LowerTorso.Rb->position().y, 3.f) << "down on the ground";
}

TEST_F(MobTemplateTest, TheDroppingCrawlerWaitsTuckedThenStepsOutWhenItLands) {
    GameObject* go = Spawn("enemies/crawler_dropping", {0.f, 4.f});
    auto* dropper = go->GetComponent<DroppingMob>();
    auto* crawler = go->GetComponentInChildren<CrawlingMob>(true);
    ASSERT_TRUE(dropper && crawler);
    Seconds(1.f);
    EXPECT_FALSE(crawler->enabled());
    EXPECT_NEAR(crawler->frontTarget1->localPosition().x, -0.3f, 1e-4f);
    // Taken before the shot, because the landing raises desiredHeight for a while.
    const float normal = crawler->desiredHeight;
    ShootRope(*dropper);
    Seconds(0.2f);
    // Waits at most 150 steps, 3 s, and stops in the first frame the crawler is on, while the
    // raised height can still be seen.
    for (int i = 0; i < 150 && !crawler->enabled(); ++i) Step();
    ASSERT_TRUE(crawler->enabled()) << "the landing wakes the crawler";
        EXPECT_GT(crawler->desiredHeight, normal + 1.f) << "springing up";  // up to 1.5 above
    Seconds(2.f);
    // Compared as equal: the spring-up has to end on the original value and not merely near it.
    EXPECT_FLOAT_EQ(crawler->desiredHeight, normal);
    EXPECT_NEAR(crawler->frontTarget1->position().y, 0.5f, 0.01f);
}

TEST_F(MobTemplateTest, TheFlyerClimbsAboveThePlayer) {
    Character* player = Spawn("characters/player", {0.f, 0.f})->GetComponent<Character>();
    GameObject* go = Spawn("enemies/flyer", {12.f, 3.f});  // flyers come in from the air
    Character* c = go->GetComponent<Character>();
    Seconds(3.f);
    const Vec2 p = c->LowerTorso.Rb->position();
    const float speed = go->GetComponent<FlyingMob>()->speed;
    // Three seconds of flight must cover more than two seconds' worth at full speed, which leaves
    // time to accelerate. At a speed of 3 it would have to be left of x = 6.
    EXPECT_LT(p.x, 12.f - 2.f * speed) << "heading for the player";
    EXPECT_GT(p.y, 5.f) << "climbing toward 5 above the player's body";
    (void)player;
}

}  // namespace
