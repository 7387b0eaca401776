// The eras' special mobs from their generated templates, on flat ground with the player: the
// dropper is let down on its rope and lands awake with the era's gun, the flyer comes in from
// the air and dives into the player, the crawler runs the player down and bites.
#include "characters/body/character_skin.h"
#include "characters/enemies/ai_brain.h"
#include "characters/enemies/crawler_chase.h"
#include "characters/enemies/crawling_mob.h"
#include "characters/enemies/dropping_mob.h"
#include "characters/enemies/flying_mob.h"
#include "characters/enemies/mob_attack.h"
#include "mob_fixture.h"
#include "platform/log.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/weapon_manager.h"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {

// The player stands at x = 0 and each mob is spawned to one side, so the sign of its x tells which
// way it must move. Hits are counted through the player's health event, which covers every source
// of damage reported there.
class EraMobTest : public MobTest {
protected:
    Character* player = nullptr;
    int playerHits = 0;
    Subscription onHit;

    void SetUp() override {
        MobTest::SetUp();
        player = Spawn("characters/player", {0.f, 0.f})->GetComponent<Character>();
        ASSERT_NE(player, nullptr);
        onHit = player->Health->onTakeDamage.Subscribe([this](float, float) { ++playerHits; });
    }
    // A missing template is reported with EXPECT, because ASSERT cannot be used in a function that
    // returns a value; the caller then gets null.
    GameObject* Spawn(const char* name, Vec2 at) {
        const Template* t = Assets::GetTemplate(name);
        EXPECT_NE(t, nullptr) << name;
        return t ? Assets::Instantiate(*t, at) : nullptr;
    }
    // Steps until `done` holds or `seconds` have passed; the seconds it took, or -1.
    template <class F>
    static float Until(float seconds, F done) {
        // The condition is tested before each step, so one that already holds gives 0 and a
        // timeout gives -1. Callers therefore compare with 0 to tell success from a timeout. A
        // step counts as 0.02 s, which makes about 250 steps for 5 seconds.
        for (int i = 0; i <= static_cast<int>(seconds / 0.02f); ++i) {
            if (done()) return static_cast<float>(i) * 0.02f;
            Step();
        }
        return -1.f;
    }
};

TEST_F(EraMobTest, TheDropperIsLetDownOnItsRopeAndLandsAwakeWithTheErasGun) {
    LogCapture log;
    GameObject* go = Spawn("characters/enemies/soldier_dropper", {-8.f, 8.5f});
    auto* dropper = go->GetComponent<DroppingMob>();
    auto* brain = go->GetComponent<AIBrain>();
    Character* c = go->GetComponent<Character>();
    ASSERT_TRUE(dropper && brain && c);
    ASSERT_TRUE(brain->Behavior) << "the era's behaviour, for when it lands";
    GameObject* rope = dropper->rope.Get();
    ASSERT_NE(rope, nullptr);
    // Both heights are taken before the first step, while the rope has not yet moved, so the later
    // checks measure the full descent.
    const float ropeTop = rope->transform().position().y;
    const float torso = c->LowerTorso.Rb->position().y;

    Seconds(1.f);
    EXPECT_NEAR(rope->transform().position().y, ropeTop - 2.2f, 0.1f) << "the rope comes down at its speed";
    EXPECT_NEAR(c->LowerTorso.Rb->position().y, torso - 2.2f, 0.6f) << "the mob hangs on it on the way";
    EXPECT_FALSE(brain->enabled()) << "asleep while hanging";

    int landings = 0;
    auto sub = dropper->onLanded.Subscribe([&] { ++landings; });
    // The clock starts after the second already spent hanging, so a result above 1 means more than
    // two seconds on the rope in all.
    const float took = Until(5.f, [&] { return landings > 0; });
    ASSERT_GE(took, 0.f) << "it reaches the ground";
    EXPECT_GT(took, 1.f) << "let down, not dropped";
    EXPECT_TRUE(brain->enabled());
    EXPECT_FALSE(rope->activeSelf()) << "the rope is let go";
    EXPECT_LT(c->LowerTorso.Rb->position().y, 3.5f);
    Seconds(1.f);
    EXPECT_TRUE(c->IsConscious) << "its crushing feet spare itself";
    EXPECT_EQ(playerHits, 0) << "it came down clear of the player";
    // The cast gives null for an empty hand as well as for a weapon that is not a gun, so one
    // check covers both.
    const Gun* gun = dynamic_cast<const Gun*>(c->WeaponManager->Weapon.Get());
    ASSERT_NE(gun, nullptr) << "armed like the era's gunmen";
    EXPECT_FALSE(gun->IsDropped);
    // The capture has been open since before the spawn, so an error while instantiating,
    // descending or arming would show up here.
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// The creature has two parts to follow: the chase's rigid body, and the crawling component on a
// child. Both must come down together and stay idle until landing, when the crawling component is
// switched on.
TEST_F(EraMobTest, TheDroppingCrawlerIsLetDownAndStepsOutAfterThePlayer) {
    GameObject* go = Spawn("characters/enemies/apocalypse_dropping_crawler", {-8.f, 8.f});
    auto* crawler = go->GetComponentInChildren<CrawlingMob>(true);
    auto* chase = go->GetComponent<CrawlerChase>();
    ASSERT_TRUE(crawler && chase);
    // The spawn is at x = -8 with the player at 0, so running at the player means x grows from
    // this value.
    const float x0 = chase->rb->position().x;
    Seconds(1.f);
    EXPECT_FALSE(crawler->enabled());
    EXPECT_NEAR(chase->rb->position().x, x0, 0.3f) << "it waits on its rope";
    // The bound works out at 8.32, that is 1.5 below a start height of 9.82.
    EXPECT_LT(chase->rb->position().y, 8.f + 1.82f - 1.5f) << "let down";
    EXPECT_NEAR(crawler->transform().position().y, chase->rb->position().y, 0.2f) << "its legs come down with it";
    ASSERT_GE(Until(5.f, [&] { return crawler->enabled(); }), 0.f) << "lands and wakes";
    Seconds(1.f);
    EXPECT_GT(chase->rb->position().x, x0 + 1.f) << "then runs at the player";
}

// Follows one attack from start to end: hover, approach, a single blow, then the claws' collider
// switched off so that the same dive cannot hit twice.
TEST_F(EraMobTest, TheFlyerComesInFromTheAirAndDivesIntoThePlayer) {
    // The spawner hangs 5 above the ground; the flyer starts there, weightless.
    GameObject* go = Spawn("characters/enemies/alien_flyer", {-14.f, 5.f});
    Character* c = go->GetComponent<Character>();
    ASSERT_NE(c, nullptr);
    EXPECT_GT(c->LowerTorso.Rb->position().y, 7.f) << "its body is up in the air from the start";
    Seconds(1.f);
    EXPECT_GT(c->LowerTorso.Rb->position().y, 6.f) << "no gravity: it does not sink to the ground";
    // Stops at the first hit, so the checks below see the state right after the blow.
    const float took = Until(10.f, [&] { return playerHits > 0; });
    ASSERT_GE(took, 0.f) << "it reaches the player and strikes";
    EXPECT_EQ(playerHits, 1);
    EXPECT_FALSE(player->IsConscious) << "a dive is a heavy blow";
    auto* claws = go->GetComponentInChildren<MobAttack>();
    ASSERT_NE(claws, nullptr);
    EXPECT_FALSE(claws->GetComponent<Collider2D>()->enabled()) << "one strike only";
}

TEST_F(EraMobTest, AShotDownFlyerFallsAndNeverStrikes) {
    GameObject* go = Spawn("characters/enemies/alien_flyer", {-14.f, 5.f});
    Character* c = go->GetComponent<Character>();
    Seconds(0.5f);
    // The damage is far beyond what the flyer should survive. Either death or loss of
    // consciousness is accepted, as both should end the flight.
    c->Health->TakeDamage(100000.f, true);
    ASSERT_TRUE(c->IsDead || !c->IsConscious);
    // Three seconds give the body time to reach the ground, and the hit count then shows that the
    // claws did not strike on the way down either.
    Seconds(3.f);
    EXPECT_LT(c->LowerTorso.Rb->position().y, 2.f) << "gravity back: it falls";
    EXPECT_EQ(playerHits, 0);
}

// The spawn at x = 12 makes the approach run toward negative x, the opposite direction to the
// dropping crawler's, so a chase that only worked one way would fail here.
TEST_F(EraMobTest, TheCrawlerRunsThePlayerDownFromBehindAndBites) {
    // It comes from behind a player walking toward negative x, head first.
    GameObject* go = Spawn("characters/enemies/dinopark_crawler", {12.f, 0.3f});
    auto* chase = go->GetComponent<CrawlerChase>();
    ASSERT_NE(chase, nullptr);
    Seconds(1.f);
    EXPECT_LT(chase->rb->position().x, 12.f - 2.f) << "running at the player";
    const float took = Until(8.f, [&] { return playerHits > 0; });
    ASSERT_GE(took, 0.f) << "it reaches and bites";
    EXPECT_EQ(playerHits, 1);
    // Measured just after the bite; a crawler that ran on through the player could still have
    // bitten but would soon be out of this range.
    EXPECT_LT(std::fabs(chase->rb->position().x - player->LowerTorso.Rb->position().x), 2.f) << "it stops at the player";
}

TEST_F(EraMobTest, TheSamuraiNinjaIsLetDownHoodedAndLandsWithTheBow) {
    LogCapture log;
    GameObject* go = Spawn("characters/enemies/samurai_dropper", {-8.f, 8.5f});
    ASSERT_NE(go, nullptr);
    auto* dropper = go->GetComponent<DroppingMob>();
    Character* c = go->GetComponent<Character>();
    ASSERT_TRUE(dropper && c);
    ASSERT_TRUE(c->Skin);
    EXPECT_EQ(c->Skin->Head0, "character/enemy_samurai_ninja/head0") << "the ninja's hooded look, not the gunmen's";
    int landings = 0;
    auto sub = dropper->onLanded.Subscribe([&] { ++landings; });
    // One bound covers two failures: a timeout returns -1 and a fall without the rope would come
    // in under a second.
    ASSERT_GE(Until(6.f, [&] { return landings > 0; }), 1.f) << "let down on its rope, then lands";
    EXPECT_TRUE(go->GetComponent<AIBrain>()->enabled());
    const Gun* gun = dynamic_cast<const Gun*>(c->WeaponManager->Weapon.Get());
    ASSERT_NE(gun, nullptr);
    // The weapon is checked by name because the template could otherwise hand this mob the
    // ordinary gun and still pass the cast.
    EXPECT_EQ(gun->WeaponName, "Yumi Launcher");
    EXPECT_EQ(playerHits, 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Repeats the chase and bite for another template, and first checks the body sprite, since a
// template wired to the wrong art would still run and bite correctly.
TEST_F(EraMobTest, TheFarmCoyoteRunsThePlayerDownFromBehindAndBites) {
    GameObject* go = Spawn("characters/enemies/farm_crawler", {12.f, 0.3f});
    ASSERT_NE(go, nullptr);
    auto* chase = go->GetComponent<CrawlerChase>();
    ASSERT_NE(chase, nullptr);
    auto* body = chase->rb->GetComponent<SpriteRenderer>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->sprite, "enemies/crawler_farm_body") << "a coyote, not another era's breed";
    Seconds(1.f);
    EXPECT_LT(chase->rb->position().x, 12.f - 2.f) << "running at the player";
    ASSERT_GE(Until(8.f, [&] { return playerHits > 0; }), 0.f) << "it reaches and bites";
    EXPECT_EQ(playerHits, 1);
}

TEST_F(EraMobTest, TheFlyerFliesOnSpreadWingsWithItsLegsTucked) {
    GameObject* go = Spawn("characters/enemies/alien_flyer", {-14.f, 5.f});
    Character* c = go->GetComponent<Character>();
    auto* flyer = go->GetComponent<FlyingMob>();
    ASSERT_TRUE(c && flyer && flyer->leftWing && flyer->rightWing);
    // Looks at the pose at about 0.8, 1.6 and 2.4 seconds, so legs that are tucked at the start
    // but sag later are caught. The flyer must still be conscious each time, or the pose would say
    // nothing about flight.
    for (int look = 0; look < 3; ++look) {
        Seconds(0.8f);
        ASSERT_TRUE(c->IsConscious);
        const float hip = c->LowerTorso.Rb->position().y;
        for (Rigidbody2D* foot : {c->FrontFoot.Rb.Get(), c->BackFoot.Rb.Get()}) {
            ASSERT_NE(foot, nullptr);
            // Left to dangle the feet trail about 1.4 below the lower torso; tucked they are well up.
            EXPECT_GT(foot->position().y, hip - 1.1f) << "legs drawn up under the body";
        }
    }
    for (Transform* wing : {flyer->leftWing.Get(), flyer->rightWing.Get()}) {
        auto* sr = wing->gameObject().GetComponent<SpriteRenderer>();
        ASSERT_NE(sr, nullptr);
        // The wing's size comes from the sprite's own description on disk: pixel width over pixels
        // per unit. A sprite 300 pixels wide at 100 per unit would be 3 units. The transform's
        // scale is left out.
        std::ifstream in(Assets::Root() / "sprites" / (sr->sprite + ".json"));
        ASSERT_TRUE(in) << sr->sprite;
        const nlohmann::json s = nlohmann::json::parse(in);
        const float width = s["size"][0].get<float>() / s["pixelsPerUnit"].get<float>();
        EXPECT_GT(width, 2.f) << "a wing spans more than half the body's height";
    }
}

}  // namespace
