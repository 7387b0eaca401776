// The special mobs in real rounds of their eras, through the game's own start-up and timeline:
// Soldier's paratroopers are let down on their ropes from high above ahead of the player and land
// awake, Alien's flyers come in through the air from behind, DinoPark's crawlers run the player
// down from behind, Samurai's ninjas drop in ahead and Farm's coyotes come after it. The player
// is given hit points enough to live through the wait.
#include "characters/body/character.h"
#include "characters/body/character_health.h"
#include "characters/enemies/crawler_chase.h"
#include "characters/enemies/dropping_mob.h"
#include "characters/enemies/flying_mob.h"
#include "core/flow/game_manager.h"
#include "game/game.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/loop.h"
#include "platform/scene.h"
#include "temp_dir.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
// The frame step for every wait, also used to turn RunUntil's seconds into a frame count: 60 s is
// about 3000 frames.
constexpr float kDt = 0.02f;

// There is no SetUp, because each test needs a different scene: it calls Start first, and until
// then player is null and neither RunUntil nor PlayerX may be used.
class EraMobsRound : public ::testing::Test {
protected:
    TempDir dir{"ragwalk-mobs"};
    Character* player = nullptr;

    // Leaves the round already begun, so the time limits the tests give to RunUntil count from the
    // round's start and not from loading.
    void Start(const char* scene) {
        GameOptions o;
        o.headless = true;
        o.dataDir = dir.path().string();
        o.scene = scene;
        o.seeded = true;
        o.seed = 4;
        std::string error;
        ASSERT_TRUE(StartGame(o, error)) << error;
        Loop::RunSeconds(1.2f, kDt);  // the opening wipe
        GameManager* gm = GameManager::instance();
        player = PlayerManager::Player();
        ASSERT_TRUE(gm && player);
        gm->Begin();
    }
    void TearDown() override {
        StopGame();
        Files::SetDataDir({});
    }
    // Runs the round until `found` gives something, keeping the player alive; none after `seconds`.
    template <class T, class F>
    T* RunUntil(float seconds, F found) {
        for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
            // Taking away "health minus a million" is a negative amount that tops the player up:
            // at 100 hit points it is -999900. It is repeated before each frame so that damage
            // never adds up over a long wait.
            player->Health->TakeDamage(player->Health->GetHealth() - 1e6f, false);
            Loop::RunFrame(kDt);
            // Asked after every frame, so a mob is returned on the first frame it is found and its
            // position is still close to where it was spawned. The first check comes only after
            // one frame has run.
            if (T* t = found()) return t;
        }
        return nullptr;
    }
    // The round runs toward negative x, so a mob ahead of the player has a smaller x than this and
    // one behind has a larger x.
    float PlayerX() const { return player->LowerTorso.transform()->position().x; }
};

TEST_F(EraMobsRound, SoldierParatroopersAreLetDownAheadAndLandAwake) {
    Start("Soldier");
    // Created after Start and before the wait, so that the spawn message is caught while start-up
    // messages stay out of the counts below.
    LogCapture log;
    DroppingMob* d = RunUntil<DroppingMob>(60.f, [] { return FindObjectOfType<DroppingMob>(); });
    ASSERT_NE(d, nullptr) << "the timeline sends a dropper";
    Character* c = d->GetComponent<Character>();
    ASSERT_NE(c, nullptr);
    // The starting height is kept because the descent is judged against it: from 12, the torso
    // must be below 11 a second later.
    const float y0 = c->LowerTorso.Rb->position().y;
    EXPECT_GT(y0, 8.f) << "it starts high above the ground";
    EXPECT_LT(c->LowerTorso.Rb->position().x, PlayerX() - 10.f) << "ahead of the player";
    // This wait does not top up the player; the hit points given during RunUntil have to last
    // through it.
    Loop::RunSeconds(1.f, kDt);
    EXPECT_LT(c->LowerTorso.Rb->position().y, y0 - 1.f) << "let down on its rope";
    EXPECT_TRUE(d->enabled()) << "still hanging";
    // Held through a Ref and tested before each use, since the component has to be looked at over
    // many more frames.
    Ref<DroppingMob> ref = d;
    // The component switching itself off is the sign of landing. The result is ignored, because
    // the assertion after it checks the same condition and also fails when the time runs out.
    RunUntil<DroppingMob>(6.f, [&]() -> DroppingMob* { return ref && !ref->enabled() ? ref.Get() : nullptr; });
    ASSERT_TRUE(ref && !ref->enabled()) << "it lands";
    EXPECT_LT(c->LowerTorso.Rb->position().y, 3.5f);
    EXPECT_EQ(log.Count(LogLevel::Info, "[DroppingMobDebug] Spawned"), 1);
    EXPECT_EQ(log.Count(LogLevel::Info, "[DroppingMobDebug] Landed and moving toward player"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(EraMobsRound, AlienFlyersComeInFromTheAirBehindAndGainOnThePlayer) {
    Start("Alien");
    FlyingMob* f = RunUntil<FlyingMob>(40.f, [] { return FindObjectOfType<FlyingMob>(); });
    ASSERT_NE(f, nullptr) << "the timeline sends a flyer";
    Character* c = f->GetComponent<Character>();
    // Height and gap are taken at once, before any further frame moves the flyer or the player.
    const Vec2 at = c->LowerTorso.Rb->position();
    const float gap = at.x - PlayerX();
    EXPECT_GT(at.y, 6.5f) << "in the air from the start";
    EXPECT_GT(gap, 15.f) << "from behind, out of view";
    Loop::RunSeconds(3.f, kDt);
    EXPECT_GT(c->LowerTorso.Rb->position().y, 4.5f) << "it stays up";
    // The player keeps walking away, so the flyer must outpace it: a gap of 20 has to shrink below
    // 19 within three seconds.
    EXPECT_LT(c->LowerTorso.Rb->position().x - PlayerX(), gap - 1.f) << "gaining on the walking player";
}

TEST_F(EraMobsRound, DinoParkCrawlersRunThePlayerDownFromBehind) {
    Start("DinoPark");
    CrawlerChase* k = RunUntil<CrawlerChase>(40.f, [] { return FindObjectOfType<CrawlerChase>(); });
    ASSERT_NE(k, nullptr) << "the timeline sends a crawler";
    const float gap = k->rb->position().x - PlayerX();
    EXPECT_GT(gap, 12.f) << "from behind, out of view";
    // Accepts heights between 1.4 and 2.6, which rules out a crawler spawned in the air or sunk
    // into the ground.
    EXPECT_LT(std::fabs(k->rb->position().y - 2.f), 0.6f) << "on its feet";
    Loop::RunSeconds(4.f, kDt);
    EXPECT_LT(k->rb->position().x - PlayerX(), gap - 1.f) << "gaining on the walking player";
}

TEST_F(EraMobsRound, SamuraiNinjasAreLetDownAheadAndLandAwake) {
    Start("Samurai");
    LogCapture log;
    DroppingMob* d = RunUntil<DroppingMob>(60.f, [] { return FindObjectOfType<DroppingMob>(); });
    ASSERT_NE(d, nullptr) << "the timeline sends a ninja";
    // Ninjas use the same DroppingMob component as Soldier's paratroopers, so only the object's
    // name shows that this era sent its own kind.
    EXPECT_NE(d->gameObject().name.find("Ninja"), std::string::npos) << d->gameObject().name;
    Character* c = d->GetComponent<Character>();
    ASSERT_NE(c, nullptr);
    EXPECT_GT(c->LowerTorso.Rb->position().y, 8.f) << "it starts high above the ground";
    EXPECT_LT(c->LowerTorso.Rb->position().x, PlayerX() - 10.f) << "ahead of the player";
    Ref<DroppingMob> ref = d;
    // Waits up to 8 s in one go, where the Soldier test spends one second checking the descent and
    // then up to 6 more.
    RunUntil<DroppingMob>(8.f, [&]() -> DroppingMob* { return ref && !ref->enabled() ? ref.Get() : nullptr; });
    ASSERT_TRUE(ref && !ref->enabled()) << "it lands";
    EXPECT_LT(c->LowerTorso.Rb->position().y, 3.5f);
    EXPECT_EQ(log.Count(LogLevel::Info, "[DroppingMobDebug] Landed and moving toward player"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(EraMobsRound, FarmCoyotesRunThePlayerDownFromBehind) {
    Start("Farm");
    // Coyotes are found by the same component as DinoPark's crawlers, so the distance, height and
    // pursuit checks are the same; only the time allowed for the first one is longer, 45 s against
    // 40.
    CrawlerChase* k = RunUntil<CrawlerChase>(45.f, [] { return FindObjectOfType<CrawlerChase>(); });
    ASSERT_NE(k, nullptr) << "the timeline sends a coyote";
    const float gap = k->rb->position().x - PlayerX();
    EXPECT_GT(gap, 12.f) << "from behind, out of view";
    EXPECT_LT(std::fabs(k->rb->position().y - 2.f), 0.6f) << "on its feet";
    Loop::RunSeconds(4.f, kDt);
    EXPECT_LT(k->rb->position().x - PlayerX(), gap - 1.f) << "gaining on the walking player";
}

}  // namespace
