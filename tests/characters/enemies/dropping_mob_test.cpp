/*
 * Checks a mob that hangs asleep from a rope until it comes near the ground, its rope breaks or it
 * dies. Build hangs a body by a hinge from a kinematic rope, switches the AI brain off and counts
 * landing events in `landings`. The tests then lower the rope, shoot it or kill the mob, and watch
 * the brain, the dropper, the rope object and the count.
 */
#include "characters/enemies/ai_brain.h"
#include "characters/enemies/crawling_mob.h"
#include "characters/enemies/dropping_mob.h"
#include "characters/world/object_health.h"
#include "mob_fixture.h"
#include "platform/log.h"

#include <string>

namespace {
// True when `text` has the form of `shape`: '#' stands for one digit, '*' for one or more digits,
// every other character for itself.
bool MatchesShape(const std::string& text, const std::string& shape) {
    // `t` walks the text while the loop walks the shape, and both must end together. For "12.34s"
    // and "*.##s", '*' takes 12, the dot itself, the two '#' 3 and 4, and 's' the rest. '*' gives
    // no digit back, so a digit or '#' right after it in a shape can never match.
    size_t t = 0;
    for (char c : shape) {
        auto digit = [&] { return t < text.size() && text[t] >= '0' && text[t] <= '9'; };
        if (c == '#') {
            if (!digit()) return false;
            ++t;
        } else if (c == '*') {
            if (!digit()) return false;
            while (digit()) ++t;
        } else {
            if (t >= text.size() || text[t] != c) return false;
            ++t;
        }
    }
    return t == text.size();
}


class DroppingMobTest : public MobTest {
protected:
    Character* mob = nullptr;
    DroppingMob* dropper = nullptr;
    Rigidbody2D* body = nullptr;
    GameObject* rope = nullptr;
    Rigidbody2D* ropeBody = nullptr;
    AIBrain* brain = nullptr;
    int landings = 0;
    Subscription onLanded;

    // A mob hanging with its torso at `height` from a rope fixed 2 units above it.
    void Build(float height, float landDist = 1.f) {
        mob = MakeCharacter("Dropper", false, 100.f);
        GameObject* go = &mob->gameObject();
        go->transform().SetPosition({0.f, height});
        brain = go->GetComponent<AIBrain>();
        brain->SetEnabled(false);  // asleep until it lands
        body = go->AddComponent<Rigidbody2D>();
        body->freezeRotation = true;
        go->AddComponent<BoxCollider2D>()->SetSize({0.5f, 0.5f});
        GameObject* torso = CreateGameObject("Torso", &go->transform());
        torso->transform().SetLocalPosition({0.f, 0.f});

        rope = CreateGameObject("Rope");
        rope->transform().SetPosition({0.f, height + 2.f});
        ropeBody = rope->AddComponent<Rigidbody2D>();
        ropeBody->bodyType = BodyType::Kinematic;
        ropeBody->SetType(BodyType::Kinematic);
        auto* ropeBox = rope->AddComponent<BoxCollider2D>();
        ropeBox->SetSize({0.1f, 0.1f});
        // A trigger makes no solid contacts, so the rope's box cannot push the mob about.
        ropeBox->SetTrigger(true);
        auto* ropeHealth = rope->AddComponent<ObjectHealth>();
        // Low enough that the single hit of 5 in the shooting test breaks the rope.
        ropeHealth->health = 1.f;
        auto* hinge = rope->AddComponent<HingeJoint2D>();
        // The hinge was added before it had a partner, so it is reconnected once the mob's body is
        // known.
        hinge->connectedBody = body;
        hinge->Reconnect();

        dropper = go->AddComponent<DroppingMob>();
        dropper->rope = rope;
        dropper->ropeHealth = ropeHealth;
        dropper->groundMask = groundMask;
        dropper->torsoPos = &torso->transform();
        dropper->landDist = landDist;
        onLanded = dropper->onLanded.Subscribe([this] { ++landings; });
    }
};

TEST_F(DroppingMobTest, HangsAsleepWhileTheGroundIsOutOfReach) {
    Build(6.f);
    Seconds(1.f);
    EXPECT_NEAR(body->position().y, 6.f, 0.05f) << "the rope holds it";
    EXPECT_FALSE(brain->enabled());
    EXPECT_TRUE(dropper->enabled());
    EXPECT_TRUE(rope->activeSelf());
    EXPECT_EQ(landings, 0);
}

TEST_F(DroppingMobTest, LandsWhenTheRopeBringsItWithinReach) {
    Build(6.f, 1.f);
    Step();
    LogCapture log;
    // The rope lowers the mob until the ground is within a unit of its torso.
    for (int i = 0; i < 300 && landings == 0; ++i) {
        // At 0.05 a step the torso needs about 100 steps to come from 6 down to 1. The limit of
        // 300 ends the loop if no landing comes.
        ropeBody->MovePosition(ropeBody->position() + Vec2{0.f, -0.05f});
        Step();
    }
    ASSERT_EQ(landings, 1);
    // The landing comes on the first probe within 1 unit, and the rope moves only 0.05 a step, so
    // the torso cannot be far below 1.
    EXPECT_LE(body->position().y, 1.05f);
    EXPECT_GT(body->position().y, 0.8f);
    EXPECT_TRUE(brain->enabled()) << "the brain wakes on landing";
    EXPECT_FALSE(dropper->enabled()) << "probing is over";
    EXPECT_FALSE(rope->activeSelf());
    EXPECT_TRUE(rope->GetComponents<HingeJoint2D>().empty()) << "the hinge is gone";

    ASSERT_EQ(log.Count(LogLevel::Info, "[DroppingMobDebug]"), 1);
    std::string line;
    for (const LogEntry& e : log.Entries())
        if (e.text.find("[DroppingMobDebug]") != std::string::npos) line = e.text;
    EXPECT_TRUE(MatchesShape(line, "[DroppingMobDebug] Landed and moving toward player Dropper "
                                   "Time=*.##s Delay=*.##s HasCrawlingMob=False "
                                   "Position=(0.00, #.##, 0.00) TorsoPosition=(0.00, #.##, 0.00)"))
        << line;
    Step(10);
    EXPECT_EQ(landings, 1) << "lands once";
}

TEST_F(DroppingMobTest, AShotRopeDropsItAndWakesItsBrainAtOnceAndItStillLands) {
    Build(6.f);
    Step(5);
    dropper->ropeHealth->TakeDamage(RaycastHit2D{}, 5.f, 0.f);
    EXPECT_TRUE(brain->enabled()) << "awake the moment the rope goes";
    EXPECT_FALSE(rope->activeSelf());
    EXPECT_EQ(landings, 0);
    Step();
    const float startY = body->position().y;
    Seconds(0.3f);
    // Free fall covers about 0.44 in 0.3 s, so a drop of 0.2 leaves room for the stepping.
    EXPECT_LT(body->position().y, startY - 0.2f) << "it falls free";
    EXPECT_TRUE(dropper->enabled()) << "still probing for the ground";
    // Falling the 5 units from 6 to 1 takes about a second, so the landing is well past by then.
    Seconds(2.f);
    EXPECT_EQ(landings, 1) << "the landing still comes when the ground is in reach";
    EXPECT_FALSE(dropper->enabled());
}

TEST_F(DroppingMobTest, DeathDropsItWakesTheBrainAndNeverLands) {
    Build(6.f);
    Step(5);
    mob->Health->TakeDamage(1000.f, false);
    EXPECT_FALSE(mob->IsConscious);
    // The brain comes on even though the mob is dead. The dropper goes off, which is why the fall
    // past its reach raises no landing.
    EXPECT_TRUE(brain->enabled());
    EXPECT_FALSE(dropper->enabled());
    EXPECT_FALSE(rope->activeSelf());
    Seconds(3.f);
    EXPECT_LT(body->position().y, 1.f) << "the body fell";
    EXPECT_EQ(landings, 0);
}

TEST_F(DroppingMobTest, TheLandingNotesACrawlerBelowEvenAnInactiveOne) {
    // Already within the reach of 1, so the first step lands it.
    Build(0.8f);
    GameObject* rig = CreateGameObject("Rig", &mob->transform());
    rig->AddComponent<CrawlingMob>();
    // Switched off after the component is added, so the landing finds the crawler only if its
    // search takes in inactive children.
    rig->SetActive(false);
    LogCapture log;
    Step();
    EXPECT_EQ(landings, 1);
    EXPECT_EQ(log.Count(LogLevel::Info, "HasCrawlingMob=True"), 1);
}

}  // namespace
