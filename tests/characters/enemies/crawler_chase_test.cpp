// The crawler's run at the player: toward the player at its speed, standing once its bite reaches.
#include "characters/enemies/crawler_chase.h"

#include "characters/enemies/crawling_mob.h"
#include "mob_fixture.h"

namespace {

TEST(CrawlerChaseVelocity, TowardThePlayerUntilWithinTheStoppingGap) {
    CrawlerChase chase;
    chase.speed = 3.f;
    chase.stopDistance = 0.4f;
    const struct { float dx, v; } cases[] = {{10.f, 3.f}, {-10.f, -3.f}, {0.41f, 3.f}, {0.4f, 0.f}, {-0.4f, 0.f}, {0.f, 0.f}};
    for (auto c : cases) EXPECT_FLOAT_EQ(chase.ChaseVelocity(c.dx), c.v) << c.dx;
}

class CrawlerChaseTest : public MobTest {
protected:
    Character* crawler = nullptr;
    Rigidbody2D* body = nullptr;
    CrawlerChase* chase = nullptr;
    CrawlingMob* legs = nullptr;

    // A crawler's body on the ground at x, with a (footless) stepping rig beside it.
    void Build(float x) {
        crawler = MakeCharacter("Crawler", false);
        body = MakeBody("Body", {x, 0.3f}, nullptr);
        GameObject* rig = CreateGameObject("Rig");
        rig->SetActive(false);
        legs = rig->AddComponent<CrawlingMob>();
        legs->character = crawler;
        rig->SetActive(true);
        GameObject* go = CreateGameObject("Chase");
        go->SetActive(false);
        chase = go->AddComponent<CrawlerChase>();
        chase->crawler = legs;
        chase->character = crawler;
        chase->rb = body;
        go->SetActive(true);
    }
};

TEST_F(CrawlerChaseTest, RunsAtThePlayerAndStandsAtItsSide) {
    Character* player = MakeCharacter("Player", true);
    // Held up out of the crawler's way: only its x counts.
    player->LowerTorso.Rb = MakeBody("Player Torso", {-6.f, 3.f}, &player->transform(), 0.f);
    Build(2.f);
    Seconds(1.f);
    EXPECT_NEAR(body->position().x, 2.f - chase->speed, 0.1f) << "a second at its speed";
    Seconds(4.f);
    EXPECT_NEAR(body->position().x, -6.f + chase->stopDistance, 0.1f) << "stops with its bite at the player";
}

TEST_F(CrawlerChaseTest, WaitsWhileItsSteppingIsOffAndWhenItIsDown) {
    Character* player = MakeCharacter("Player", true);
    player->LowerTorso.Rb = MakeBody("Player Torso", {-6.f, 3.f}, &player->transform(), 0.f);
    Build(2.f);
    legs->SetEnabled(false);  // still hanging from its rope
    Seconds(1.f);
    EXPECT_NEAR(body->position().x, 2.f, 0.01f);
    legs->SetEnabled(true);
    crawler->IsConscious = false;
    Seconds(1.f);
    EXPECT_NEAR(body->position().x, 2.f, 0.01f) << "a downed crawler runs nowhere";
}

}  // namespace
