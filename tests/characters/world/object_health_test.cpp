/*
 * Checks that a prop whose health runs out announces its death once, even when hit again before
 * the frame removes it.
 */
#include "characters/world/object_health.h"
#include "engine_fixture.h"
#include "platform/log.h"
#include "platform/physics/physics.h"

TEST(ObjectHealthTest, TwoFinalHitsInOneFrameEndThePropOnce) {
    World::Reset();
    LogCapture log;
    GameObject* prop = CreateGameObject("Tnt");
    ObjectHealth* h = prop->AddComponent<ObjectHealth>();
    h->health = 10.f;
    Loop::RunFrame(0.02f);
    EXPECT_EQ(h->startingHealth, 10.f);
    int died = 0;
    auto sub = h->onDie.Subscribe([&] { ++died; });
    const RaycastHit2D hit;
    h->TakeDamage(hit, 4.f, 1.f);
    EXPECT_EQ(died, 0);
    EXPECT_EQ(h->Health(), 6.f);
    // 10 - 4 leaves 6, and 6 - 6 reaches 0, which already counts as death.
    h->TakeDamage(hit, 6.f, 1.f);  // exactly 0
    h->TakeDamage(hit, 6.f, 1.f);  // the same frame, before the object is gone
    EXPECT_EQ(died, 1);
    // The hit after death is still logged; only the death event is held back.
    EXPECT_EQ(log.Count(LogLevel::Info, "tnt hit"), 3);
    Ref<GameObject> ref = prop;
    Loop::RunFrame(0.02f);
    EXPECT_FALSE(ref) << "destroyed at the end of the frame";
    World::Reset();
}
