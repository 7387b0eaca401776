// The splat grid: overlap refusal with growth, reach, lazy clean-up; the manager's placement.
#include "characters/world/splat_grid.h"
#include "characters/world/splat_manager.h"
#include "characters/world/blood_cascade.h"
#include "engine_fixture.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/base/random.h"
#include "platform/particles.h"
#include "platform/physics/physics.h"
#include "platform/render.h"

#include <cmath>
#include <vector>

namespace {
// The size is the full width, so a splat stored with radius r gets an object of size 2r; the
// height is 0.4 of the width.
GameObject* SplatObject(Vec2 at, float size) {
    GameObject* go = CreateGameObject("splat");
    go->transform().SetPosition(at);
    go->transform().SetLocalScale({size, size * 0.4f});
    return go;
}
}  // namespace

class SplatGridTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
        // Cells are 0.25 wide, which the tests below rely on when they place probes in the same
        // cell or in others.
        SplatGrid::Init(0.25f);
    }
};

// A probe is refused while its distance to a stored splat is less than the sum of both radii, here
// 0.1 + 0.05 = 0.15; at exactly 0.15 it is free. The neighbour rows stay under that limit across a
// cell border: (-0.12, 0.02) is about 0.122 away.
TEST_F(SplatGridTest, OverlapRulesTable) {
    struct Row {
        const char* name;
        Vec2 probe;
        float radius;
        bool free;
    };
    // One stored splat of radius 0.1 at the origin.
    const Row rows[] = {
        {"on top", {0.f, 0.f}, 0.05f, false},
        {"just inside the two radii", {0.149f, 0.f}, 0.05f, false},
        {"exactly the two radii apart", {0.15f, 0.f}, 0.05f, true},
        {"beside it", {0.3f, 0.f}, 0.05f, true},
        {"below, in another cell row", {0.f, -0.14f}, 0.05f, false},
        {"across a cell border to the left", {-0.12f, 0.02f}, 0.05f, false},
        {"far away", {5.f, 5.f}, 0.05f, true},
    };
    for (const Row& r : rows) {
        // A refused probe enlarges the stored splat, so each row needs a fresh grid and a splat of
        // exactly 0.1. With a grown one left over, the row at 0.15 would be refused.
        SplatGrid::Init(0.25f);
        GameObject* go = SplatObject({0.f, 0.f}, 0.2f);
        SplatGrid::Add({0.f, 0.f}, 0.1f, true, &go->transform());
        EXPECT_EQ(SplatGrid::IsFree(r.probe, r.radius), r.free) << r.name;
        Destroy(go);
        Frames(1);
    }
}

TEST_F(SplatGridTest, ARefusedSplatGrowsTheOneThereUpToThreeTimesItsRadius) {
    GameObject* go = SplatObject({0.f, 0.f}, 0.2f);
    SplatGrid::Add({0.f, 0.f}, 0.1f, true, &go->transform());
    const Vec2 scale0 = go->transform().localScale();
    // IsFree is not a pure query: this refusal, at 0.1 against 0.1 + 0.067, is what causes the
    // growth measured below.
    ASSERT_FALSE(SplatGrid::IsFree({0.1f, 0.f}, 0.2f / 3.f)) << "half a splat-size away is refused";
    // Points at the live entry rather than a copy, so the later reads of Radius see the growth. No
    // splat is added or removed while it is in use.
    const SplatGrid::Splat* s = SplatGrid::Find(&go->transform());
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->Radius, 0.11f, 1e-6f) << "grown by 0.01";
    // A radius gain of 0.01 widens the object by 0.02, the change in diameter, but adds just 0.004
    // to its height. The splat gets slightly flatter as it grows, from 0.2 by 0.08 to 0.22 by
    // 0.084.
    EXPECT_NEAR(go->transform().localScale().x - scale0.x, 0.02f, 1e-6f);
    EXPECT_NEAR(go->transform().localScale().y - scale0.y, 0.004f, 1e-6f);
    // The maximum has to follow growth as well as Add, because it sets how far a search looks for
    // neighbours.
    EXPECT_NEAR(SplatGrid::MaxStoredRadius, 0.11f, 1e-6f);
    // From 0.11 to the cap of 0.3 is 0.19, so 40 refusals reach it if each adds about 0.005 on
    // average.
    for (int i = 0; i < 40; ++i) SplatGrid::IsFree({0.1f, 0.f}, 0.05f);
    EXPECT_NEAR(s->Radius, 0.3f, 1e-5f) << "stops at three times its first radius";
    const Vec2 capped = go->transform().localScale();
    EXPECT_FALSE(SplatGrid::IsFree({0.1f, 0.f}, 0.05f)) << "still refused";
    EXPECT_EQ(go->transform().localScale(), capped) << "without growth";
}

TEST_F(SplatGridTest, TheSearchReachesAsFarAsTheLargestStoredSplat) {
    GameObject* big = SplatObject({0.f, 0.f}, 2.f);
    SplatGrid::Add({0.f, 0.f}, 1.f, true, &big->transform());  // spans four cells each way
    // The probe is about 0.95 away, inside 1 + 0.05, yet several cells from the centre where the
    // splat is stored. A search limited to the adjacent cells would miss it.
    EXPECT_FALSE(SplatGrid::IsFree({0.9f, 0.3f}, 0.05f)) << "found from cells away";
    // The refusal above may already have enlarged the splat, so the probe sits well past 1.05 and
    // stays free up to a radius of 1.15.
    EXPECT_TRUE(SplatGrid::IsFree({1.2f, 0.f}, 0.05f));
}

TEST_F(SplatGridTest, EntriesOfVanishedSplatsLeaveWhenASearchMeetsThem) {
    GameObject* go = SplatObject({0.f, 0.f}, 0.2f);
    SplatGrid::Add({0.f, 0.f}, 0.1f, true, &go->transform());
    Destroy(go);
    Frames(1);
    EXPECT_EQ(SplatGrid::Count(), 1u) << "lazily";
    // The search itself drops the entry whose transform is gone and then reports the place as
    // free, which is why the count falls to 0 after this call.
    EXPECT_TRUE(SplatGrid::IsFree({0.f, 0.f}, 0.05f));
    EXPECT_EQ(SplatGrid::Count(), 0u);
}

// A cell emptied by a removal is taken again for a splat somewhere else: the places stay apart.
TEST_F(SplatGridTest, ARecycledCellServesANewPlaceAndForgetsTheOld) {
    GameObject* a = SplatObject({0.f, 0.f}, 0.2f);
    GameObject* b = SplatObject({5.f, 2.f}, 0.2f);
    GameObject* c = SplatObject({0.02f, 0.f}, 0.2f);
    SplatGrid::Add({0.f, 0.f}, 0.1f, true, &a->transform());
    // Takes the entry out at once, unlike a destroyed object, whose entry waits for a search to
    // meet it.
    SplatGrid::Remove(&a->transform());
    EXPECT_EQ(SplatGrid::Count(), 0u);
    SplatGrid::Add({5.f, 2.f}, 0.1f, false, &b->transform());
    EXPECT_TRUE(SplatGrid::IsFree({0.f, 0.f}, 0.05f)) << "nothing left where the old one lay";
    EXPECT_FALSE(SplatGrid::IsFree({5.f, 2.f}, 0.05f));
    const SplatGrid::Splat* found = SplatGrid::Find(&b->transform());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Position, (Vec2{5.f, 2.f}));
    EXPECT_FALSE(found->Horizontal);
    // Both cells in use at once: the old place gets a cell of its own again.
    SplatGrid::Add({0.02f, 0.f}, 0.1f, true, &c->transform());
    EXPECT_EQ(SplatGrid::Count(), 2u);
    EXPECT_FALSE(SplatGrid::IsFree({0.f, 0.f}, 0.05f));
    // 0.02 lies in the same 0.25 cell as the origin, so the place used first is served again while
    // the other cell holds the splat at (5, 2).
    EXPECT_EQ(SplatGrid::CellOf(SplatGrid::Find(&c->transform())->Position), SplatGrid::CellOf({0.f, 0.f}));
}

TEST_F(SplatGridTest, CellsMadeAheadServeNewPlacesAndMoreComeWhenTheyRunOut) {
    // Five places at least 3 apart need five separate cells, so the last two go beyond the three
    // made here.
    SplatGrid::Reserve(3);
    const std::vector<Vec2> places = {{0.f, 0.f}, {3.f, 0.f}, {-3.f, 1.f}, {6.f, -2.f}, {9.f, 4.f}};
    std::vector<GameObject*> splats;
    for (Vec2 p : places) {
        splats.push_back(SplatObject(p, 0.2f));
        ASSERT_TRUE(SplatGrid::IsFree(p, 0.1f));
        SplatGrid::Add(p, 0.1f, true, &splats.back()->transform());
    }
    EXPECT_EQ(SplatGrid::Count(), places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        const SplatGrid::Splat* found = SplatGrid::Find(&splats[i]->transform());
        ASSERT_TRUE(found) << i;
        EXPECT_EQ(found->Position, places[i]);
        EXPECT_FALSE(SplatGrid::IsFree(places[i], 0.05f)) << "a made-ahead cell answers for its new place " << i;
    }
    EXPECT_TRUE(SplatGrid::IsFree({1.f, 0.f}, 0.05f)) << "the made-ahead cells' own first places hold nothing";
}

// Adds a manager to the grid fixture; the prefab is set before any splat is placed.
class SplatManagerTest : public SplatGridTest {
protected:
    SplatManager* manager = nullptr;
    void SetUp() override {
        SplatGridTest::SetUp();
        GameObject* go = CreateGameObject("Splats");
        manager = go->AddComponent<SplatManager>();
        manager->_splatPrefab = {"effects/splat"};
    }
};

TEST_F(SplatManagerTest, FloorSplatsLieFlatAndWallSplatsStandUpright) {
    Random::Seed(5);
    ASSERT_TRUE(manager->PlaceBloodSplat({0.f, 0.f}, true));
    ASSERT_TRUE(manager->PlaceBloodSplat({3.f, 1.f}, false));
    std::vector<Transform*> splats;
    for (SpriteRenderer* sr : FindObjectsOfType<SpriteRenderer>())
        if (sr->sprite == "effects/splat") splats.push_back(&sr->transform());
    ASSERT_EQ(splats.size(), 2u);
    for (Transform* t : splats) {
        // The floor splat was placed at x = 0 and the wall splat at x = 3, so x alone tells them
        // apart, whatever order the search returns.
        const bool floor = t->position().x < 1.f;
        EXPECT_NEAR(t->rotation(), floor ? 0.f : 90.f, 1e-4f);
        const Vec2 s = t->localScale();
        EXPECT_GE(s.x, 0.15f);
        EXPECT_LE(s.x, 0.2f);
        EXPECT_NEAR(s.y, s.x * 0.4f, 1e-6f) << "flattened by the elongation";
        const SplatGrid::Splat* e = SplatGrid::Find(t);
        ASSERT_TRUE(e);
        // The stored radius is half the width, so widths of 0.15 to 0.2 give radii of 0.075 to
        // 0.1.
        EXPECT_NEAR(e->Radius, s.x * 0.5f, 1e-6f);
        EXPECT_EQ(e->Horizontal, floor);
    }
    // 0.02 is less than even the smallest possible radius, so the refusal does not depend on the
    // random size.
    EXPECT_FALSE(manager->PlaceBloodSplat({0.02f, 0.f}, true)) << "not on top of another";
}

TEST_F(SplatManagerTest, SustainedFireRecyclesTheOldestSplatsInsteadOfLeakingThem) {
    manager->_maxSplats = 50;
    Random::Seed(9);
    int placed = 0;
    // Places are 0.5 apart and two radii add up to at most 0.2, so no placement can be refused for
    // overlap. Every third splat, starting with the first, goes on a wall.
    for (int i = 0; i < 600; ++i) placed += manager->PlaceBloodSplat({static_cast<float>(i) * 0.5f, 0.f}, i % 3 != 0);
    EXPECT_EQ(placed, 600) << "every place was free";
    EXPECT_EQ(manager->liveSplats(), 50u);
    EXPECT_EQ(SplatGrid::Count(), 50u) << "recycled splats leave the grid";
    size_t objects = 0;
    for (SpriteRenderer* sr : FindObjectsOfType<SpriteRenderer>(true)) objects += sr->sprite == "effects/splat";
    EXPECT_EQ(objects, 50u) << "no splat object is ever leaked";
    // With 50 kept out of 600, the survivors are numbers 550 to 599, from x = 275 to 299.5, so the
    // origin was given up long ago.
    EXPECT_TRUE(SplatGrid::IsFree({0.f, 0.f}, 0.05f)) << "the oldest place is free again";
    EXPECT_FALSE(SplatGrid::IsFree({599.f * 0.5f, 0.f}, 0.05f)) << "the newest is kept";
}

TEST_F(SplatGridTest, WithoutASplatManagerDropsFindNowhereToLand) {
    EXPECT_EQ(SplatManager::TryInstance(), nullptr);
    // Without a manager the helper returns false, so callers need not check for one first.
    EXPECT_FALSE(PlaceSplatIfAny({0.f, 0.f}, true));
    // A burst over the ground in a scene without the manager: its drops land and nothing breaks.
    GameObject* ground = CreateGameObject("Ground");
    ground->SetLayer(Assets::LayerFromName("Ground"));
    auto* box = ground->AddComponent<BoxCollider2D>();
    box->SetSize({20.f, 1.f});
    // Puts the top of the box, which is 1 high, at y = 0.
    box->offset = {0.f, -0.5f};
    // Switched off and on again so the collider is enabled anew with its layer, size and offset
    // already set.
    box->SetEnabled(false);
    box->SetEnabled(true);
    const Template* t = Assets::GetTemplate("effects/blood_splat");
    ASSERT_TRUE(t);
    GameObject* burst = Assets::Instantiate(*t, {0.f, 1.f}, -90.f);
    int landed = 0;
    auto sub = burst->GetComponent<ParticleSystem>()->onParticleCollision.Subscribe([&](const ParticleCollision&) { ++landed; });
    Loop::RunSeconds(2.f, 0.02f);
    // Without this check the empty grid below would prove nothing, as it would also be empty if no
    // drop had landed.
    EXPECT_GT(landed, 0) << "the drops did reach the ground";
    EXPECT_EQ(SplatGrid::Count(), 0u);
}

// The axis with the larger absolute value wins and keeps its sign, so (0.2, -0.9) gives (0, -1).
// Equal axes are not covered here.
TEST(CardinalDirection, PicksTheLargerAxisBySign) {
    EXPECT_EQ(CardinalDirection({0.2f, 0.9f}), (Vec2{0.f, 1.f}));
    EXPECT_EQ(CardinalDirection({0.2f, -0.9f}), (Vec2{0.f, -1.f}));
    EXPECT_EQ(CardinalDirection({-0.8f, 0.3f}), (Vec2{-1.f, 0.f}));
    EXPECT_EQ(CardinalDirection({0.8f, -0.3f}), (Vec2{1.f, 0.f}));
}
