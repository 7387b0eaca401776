// Rays over a small static ground try its few shapes one by one instead of walking the ground
// tree: the answers must be the tree's, bit for bit (collider, point, normal, fraction), ties
// and grazing rays included, for every query that takes the shortcut.
#include "platform/physics/physics.h"
#include "platform/physics/box2d/physics_world.h"

#include "engine_fixture.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr int kGround = 9;
constexpr int kLedge = 10;  // static colliders only, on a layer of their own
constexpr int kCrates = 8;  // moving bodies

struct Ray {
    Vec2 origin;
    Vec2 direction;
    float distance;
};

bool Same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
bool Same(Vec2 a, Vec2 b) { return Same(a.x, b.x) && Same(a.y, b.y); }

struct Answers {
    RaycastHit2D full;
    bool point = false;
    RayPoint light{{-7.f, -7.f}, {-7.f, -7.f}, -7.f};
    bool any = false;
};

Answers Ask(const Ray& r, LayerMask mask, bool triggers) {
    Answers a;
    a.full = Physics2D::Raycast(r.origin, r.direction, r.distance, mask, triggers);
    a.point = Physics2D::RaycastPoint(r.origin, r.direction, r.distance, mask, a.light, triggers);
    a.any = Physics2D::RaycastAny(r.origin, r.direction, r.distance, mask, triggers);
    return a;
}

std::string Describe(const Ray& r, LayerMask mask, bool triggers) {
    std::ostringstream s;
    s.precision(9);
    s << "ray (" << r.origin.x << ", " << r.origin.y << ") dir (" << r.direction.x << ", " << r.direction.y << ") dist "
      << r.distance << " mask " << mask.bits << (triggers ? " +triggers" : "");
    return s.str();
}

class GroundRayTest : public EngineTest {
protected:
    void TearDown() override {
        PhysicsWorld::Get().SetFlatGroundRays(true);
        EngineTest::TearDown();
    }

    static GameObject* Static(const char* name, Vec2 at, int layer, float angle = 0.f) {
        GameObject* go = CreateGameObject(name);
        go->SetActive(false);
        go->SetLayer(layer);
        go->transform().SetPosition(at);
        go->transform().SetRotation(angle);
        return go;
    }
    static BoxCollider2D* Box(GameObject* go, Vec2 size) {
        auto* c = go->AddComponent<BoxCollider2D>();
        c->size = size;
        return c;
    }
    static void Crate(Vec2 at) {
        GameObject* go = Static("Crate", at, kCrates);
        go->AddComponent<Rigidbody2D>()->gravityScale = 0.f;
        Box(go, {1.f, 1.f});
        go->SetActive(true);
    }

    // Thirteen ground fixtures: a floor (top y = 0); two blocks side by side with one top (a ray
    // down x = 4 meets both at one fraction); a slope; a chain of three edges; a capsule; two
    // circles mirrored about x = 12 (a tie with mirrored normals); a turned block; a ledge on its
    // own layer and a trigger.
    static void BuildGround() {
        Box(Static("Floor", {0.f, -0.5f}, kGround), {40.f, 1.f})->gameObject().SetActive(true);
        Box(Static("BlockA", {3.5f, 0.5f}, kGround), {1.f, 1.f})->gameObject().SetActive(true);
        Box(Static("BlockB", {4.5f, 0.5f}, kGround), {1.f, 1.f})->gameObject().SetActive(true);
        GameObject* slope = Static("Slope", {7.f, 0.f}, kGround);
        slope->AddComponent<PolygonCollider2D>()->points = {{-1.f, 0.f}, {1.f, 0.f}, {1.f, 1.5f}};
        slope->SetActive(true);
        GameObject* chain = Static("Chain", {0.f, 0.f}, kGround);
        chain->AddComponent<EdgeCollider2D>()->points = {{-10.f, 2.f}, {-8.f, 2.f}, {-6.f, 3.f}, {-5.f, 3.f}};
        chain->SetActive(true);
        GameObject* pill = Static("Pill", {9.5f, 1.f}, kGround);
        pill->AddComponent<CapsuleCollider2D>()->size = {0.5f, 1.5f};
        pill->SetActive(true);
        for (float x : {11.75f, 12.25f}) {
            GameObject* ball = Static("Ball", {x, 1.f}, kGround);
            ball->AddComponent<CircleCollider2D>()->radius = 0.5f;
            ball->SetActive(true);
        }
        Box(Static("Turned", {-2.f, 0.75f}, kGround, 30.f), {1.f, 0.5f})->gameObject().SetActive(true);
        Box(Static("Ledge", {-3.5f, 2.5f}, kLedge), {1.f, 0.4f})->gameObject().SetActive(true);
        GameObject* zone = Static("Zone", {0.f, 2.f}, kGround);
        Box(zone, {1.f, 1.f})->isTrigger = true;
        zone->SetActive(true);
    }

    static std::vector<LayerMask> Masks() {
        return {LayerMask::Of(kGround),
                LayerMask::Of(kLedge),
                {LayerMask::Of(kGround).bits | LayerMask::Of(kLedge).bits},
                {LayerMask::Of(kGround).bits | LayerMask::Of(kCrates).bits},
                LayerMask::All(),
                LayerMask::None()};
    }

    // The ray's answers with the shortcut, then with every ray walking the tree; returns whether
    // the shortcut answered it.
    static bool Compare(const Ray& r, LayerMask mask, bool triggers, int& hits) {
        PhysicsWorld& w = PhysicsWorld::Get();
        w.SetFlatGroundRays(true);
        uint32_t& answered = w.flatGroundAnswers();
        const uint32_t before = answered;
        Answers flat;
        flat.full = Physics2D::Raycast(r.origin, r.direction, r.distance, mask, triggers);
        const bool shortcut = answered != before;
        flat.point = Physics2D::RaycastPoint(r.origin, r.direction, r.distance, mask, flat.light, triggers);
        const std::string what = Describe(r, mask, triggers);
        EXPECT_EQ(answered - before, shortcut ? 2u : 0u) << "both nearest-hit queries take one road: " << what;
        const uint32_t beforeAny = answered;
        flat.any = Physics2D::RaycastAny(r.origin, r.direction, r.distance, mask, triggers);
        // Any hit answers RaycastAny, ties or not; only the ground's size and reach send it on.
        if (shortcut) {
            EXPECT_EQ(answered - beforeAny, 1u) << what;
        }
        w.SetFlatGroundRays(false);
        const Answers tree = Ask(r, mask, triggers);
        w.SetFlatGroundRays(true);
        EXPECT_EQ(static_cast<bool>(flat.full), static_cast<bool>(tree.full)) << what;
        EXPECT_EQ(flat.point, tree.point) << what;
        EXPECT_EQ(flat.any, tree.any) << what;
        if (!flat.full || !tree.full) return shortcut;
        ++hits;
        EXPECT_EQ(flat.full.collider, tree.full.collider) << what;
        EXPECT_EQ(flat.full.rigidbody, tree.full.rigidbody) << what;
        EXPECT_TRUE(Same(flat.full.point, tree.full.point)) << what;
        EXPECT_TRUE(Same(flat.full.normal, tree.full.normal)) << what;
        EXPECT_TRUE(Same(flat.full.fraction, tree.full.fraction)) << what;
        EXPECT_TRUE(Same(flat.full.distance, tree.full.distance)) << what;
        EXPECT_TRUE(Same(flat.light.point, tree.light.point)) << what;
        EXPECT_TRUE(Same(flat.light.normal, tree.light.normal)) << what;
        EXPECT_TRUE(Same(flat.light.distance, tree.light.distance)) << what;
        return shortcut;
    }
};
}  // namespace

TEST_F(GroundRayTest, GroundProxiesKeepAMarginAroundTheirShapes) {
    // The shortcut leans on Box2D fattening every proxy: a hit shape always lies well inside
    // every tree box above it, so rounding never keeps the tree from it.
    BuildGround();
    Loop::RunFrame(0.02f);
    PhysicsWorld& w = PhysicsWorld::Get();
    int fixtures = 0;
    for (const Collider2D* c : w.groundColliders()) {
        const auto& proxies = PhysicsWorld::GroundProxiesOf(*c);
        const auto& own = PhysicsWorld::FixturesOf(*c);
        ASSERT_EQ(proxies.size(), own.size());
        for (size_t i = 0; i < own.size(); ++i) {
            const auto* f = static_cast<const b2Fixture*>(own[i]);
            b2AABB shape;
            f->GetShape()->ComputeAABB(&shape, f->GetBody()->GetTransform(), 0);
            const b2AABB& box = w.groundTree().GetFatAABB(proxies[i]);
            EXPECT_LE(box.lowerBound.x, shape.lowerBound.x - 0.09f) << c->gameObject().name;
            EXPECT_LE(box.lowerBound.y, shape.lowerBound.y - 0.09f) << c->gameObject().name;
            EXPECT_GE(box.upperBound.x, shape.upperBound.x + 0.09f) << c->gameObject().name;
            EXPECT_GE(box.upperBound.y, shape.upperBound.y + 0.09f) << c->gameObject().name;
            ++fixtures;
        }
    }
    EXPECT_EQ(fixtures, 13);
}

TEST_F(GroundRayTest, ChosenRaysAnswerAsTheTree) {
    BuildGround();
    Crate({-1.f, 4.f});
    Loop::RunFrame(0.02f);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Ray ray;
        bool shortcut;  // the ground mask answers it without the tree
    };
    const Case cases[] = {
        {"down onto the floor", {{-12.f, 3.f}, Vec2::Down(), 5.f}, true},
        {"down, too short", {{-12.f, 3.f}, Vec2::Down(), 2.f}, true},
        {"up into nothing", {{-12.f, 3.f}, Vec2::Up(), 10.f}, true},
        {"from inside the floor", {{-12.f, -0.5f}, Vec2::Down(), 1.f}, true},
        {"starting on the floor's top", {{-12.f, 0.f}, Vec2::Down(), 1.f}, true},
        {"along the floor's top", {{-30.f, 0.f}, {1.f, 0.f}, 60.f}, true},
        {"down a block's outer side", {{3.f, 3.f}, Vec2::Down(), 5.f}, true},
        {"through a block's corner", {{2.f, 2.f}, {1.f, -1.f}, 3.f}, true},
        {"down the seam of the blocks (a tie)", {{4.f, 3.f}, Vec2::Down(), 5.f}, false},
        {"down between the circles (a tie)", {{12.f, 5.f}, Vec2::Down(), 10.f}, false},
        {"grazing a circle's side", {{11.25f, 5.f}, Vec2::Down(), 10.f}, true},
        {"onto the slope", {{7.5f, 4.f}, Vec2::Down(), 5.f}, true},
        {"down the slope's high end", {{8.f, 4.f}, Vec2::Down(), 5.f}, true},
        {"onto a joint of the chain (a tie)", {{-8.f, 4.f}, Vec2::Down(), 5.f}, false},
        {"onto an edge of the chain", {{-7.f, 4.f}, Vec2::Down(), 5.f}, true},
        {"onto the capsule", {{9.5f, 4.f}, Vec2::Down(), 5.f}, true},
        {"onto the turned block", {{-2.f, 3.f}, Vec2::Down(), 5.f}, true},
        {"through the trigger", {{0.f, 4.f}, Vec2::Down(), 5.f}, true},
        {"the longest ray", {{-12.f, 3.f}, Vec2::Down(), inf}, false},
        {"far out", {{2e4f, 3.f}, Vec2::Down(), 5.f}, false},
    };
    int hits = 0;
    for (const Case& c : cases) {
        const bool shortcut = Compare(c.ray, LayerMask::Of(kGround), false, hits);
        EXPECT_EQ(shortcut, c.shortcut) << c.what;
        for (LayerMask mask : Masks())
            for (bool triggers : {false, true}) Compare(c.ray, mask, triggers, hits);
    }
    // Both ties are real: the tree's pick has a side's normal or the far block.
    const RaycastHit2D balls = Physics2D::Raycast({12.f, 5.f}, Vec2::Down(), 10.f, LayerMask::Of(kGround));
    ASSERT_TRUE(balls);
    EXPECT_GT(std::fabs(balls.normal.x), 0.3f);
    EXPECT_GT(hits, 100);
}

TEST_F(GroundRayTest, SeededRaysAnswerAsTheTree) {
    BuildGround();
    Crate({-1.f, 4.f});
    Crate({6.f, 3.f});
    Loop::RunFrame(0.02f);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> x(-14.f, 14.f), y(-1.f, 5.f), turn(0.f, 6.2831853f), length(0.05f, 12.f);
    int hits = 0, shortcuts = 0, rays = 0;
    for (int i = 0; i < 4000; ++i) {
        const float a = turn(rng);
        // Half the rays point straight down, as the ground probes do.
        const Vec2 d = i % 2 ? Vec2{std::cos(a), std::sin(a)} : Vec2::Down();
        const Ray r{{x(rng), y(rng)}, d, length(rng)};
        for (LayerMask mask : Masks())
            for (bool triggers : {false, true}) {
                shortcuts += Compare(r, mask, triggers, hits) ? 1 : 0;
                ++rays;
            }
    }
    EXPECT_GT(hits, 10000);
    EXPECT_GT(shortcuts, rays / 3);
}

TEST_F(GroundRayTest, ABigGroundWalksTheTree) {
    BuildGround();
    for (int i = 0; i < 8; ++i)
        Box(Static("Stone", {-14.f + static_cast<float>(i), 4.f}, kGround), {0.5f, 0.5f})->gameObject().SetActive(true);
    Loop::RunFrame(0.02f);
    int hits = 0;
    for (float px = -14.f; px <= 14.f; px += 0.5f)
        EXPECT_FALSE(Compare({{px, 6.f}, Vec2::Down(), 8.f}, LayerMask::Of(kGround), false, hits));
    EXPECT_GT(hits, 40);
}

TEST_F(GroundRayTest, AGroundThatChangesIsFollowed) {
    BuildGround();
    GameObject* block = Static("Moving block", {-12.f, 0.5f}, kGround);
    Box(block, {1.f, 1.f});
    block->SetActive(true);
    Loop::RunFrame(0.02f);
    auto sweep = [](float expectTopAt, float x) {
        int hits = 0;
        for (float px = x - 1.f; px <= x + 1.f; px += 0.125f)
            EXPECT_TRUE(Compare({{px, 4.f}, Vec2::Down(), 8.f}, LayerMask::Of(kGround), false, hits) || px == x - 0.5f ||
                        px == x + 0.5f);
        RayPoint hit;
        EXPECT_TRUE(Physics2D::RaycastPoint({x, 4.f}, Vec2::Down(), 8.f, LayerMask::Of(kGround), hit));
        EXPECT_NEAR(hit.point.y, expectTopAt, 1e-5f);
    };
    sweep(1.f, -12.f);
    // Moved: the ground is baked again where it now stands.
    block->transform().SetPosition({-13.f, 1.f});
    Loop::RunFrame(0.02f);
    sweep(1.5f, -13.f);
    sweep(0.f, -11.5f);
    // Switched off, then on again.
    block->SetActive(false);
    Loop::RunFrame(0.02f);
    sweep(0.f, -13.f);
    block->SetActive(true);
    Loop::RunFrame(0.02f);
    sweep(1.5f, -13.f);
}

TEST_F(GroundRayTest, EveryChangeToTheGroundIsSeenByTheNextRay) {
    // Each change is asked about at once, before any step: the ground the shortcut tries must be
    // the one that stands now. A ray down onto the block finds its top, or the floor below it.
    struct Case {
        const char* what;
        void (*change)(BoxCollider2D& block);
        float topAfter;
    };
    const Case cases[] = {
        {"moved to a layer the mask leaves out", [](BoxCollider2D& b) { b.gameObject().SetLayer(kLedge); }, 0.f},
        {"made a trigger", [](BoxCollider2D& b) { b.SetTrigger(true); }, 0.f},
        {"made taller",
         [](BoxCollider2D& b) {
             b.size = {1.f, 2.f};
             b.Rebuild();
         },
         1.25f},
        {"switched off", [](BoxCollider2D& b) { b.SetEnabled(false); }, 0.f},
        {"destroyed", [](BoxCollider2D& b) { DestroyImmediate(&b.gameObject()); }, 0.f},
        {"given a body on another layer",
         [](BoxCollider2D& b) {
             b.gameObject().SetLayer(kCrates);
             b.gameObject().AddComponent<Rigidbody2D>()->gravityScale = 0.f;
         },
         0.f},
    };
    for (const Case& c : cases) {
        World::Reset();
        BuildGround();
        BoxCollider2D* block = Box(Static("Block", {-12.f, 0.25f}, kGround), {1.f, 0.5f});
        block->gameObject().SetActive(true);
        Loop::RunFrame(0.02f);
        auto top = [] {
            RayPoint hit;
            return Physics2D::RaycastPoint({-12.f, 4.f}, Vec2::Down(), 8.f, LayerMask::Of(kGround), hit) ? hit.point.y : -1.f;
        };
        EXPECT_FLOAT_EQ(top(), 0.5f) << c.what;
        c.change(*block);
        EXPECT_FLOAT_EQ(top(), c.topAfter) << c.what;
        EXPECT_EQ(Physics2D::RaycastAny({-12.f, 4.f}, Vec2::Down(), 3.4f, LayerMask::Of(kGround)), c.topAfter > 0.6f) << c.what;
        int hits = 0;
        for (float px = -13.f; px <= -11.f; px += 0.125f)
            for (LayerMask mask : Masks())
                for (bool triggers : {false, true}) Compare({{px, 4.f}, Vec2::Down(), 8.f}, mask, triggers, hits);
        EXPECT_GT(hits, 40) << c.what;
    }
}

TEST_F(GroundRayTest, AGroundInANewWorldIsNotTakenForTheOldOne) {
    // The same collider made again in a fresh world (likely at the same addresses) but higher:
    // the ray sees the new one.
    for (float height : {1.f, 3.f}) {
        World::Reset();
        Box(Static("Floor", {0.f, height * 0.5f - 1.f}, kGround), {4.f, height})->gameObject().SetActive(true);
        Loop::RunFrame(0.02f);
        RayPoint hit;
        ASSERT_TRUE(Physics2D::RaycastPoint({0.f, 6.f}, Vec2::Down(), 10.f, LayerMask::Of(kGround), hit));
        EXPECT_FLOAT_EQ(hit.point.y, height - 1.f);
    }
}

TEST_F(GroundRayTest, ABodyComingOntoALayerTheGroundRaysTakeIsSeenAtOnce) {
    // A mask of the ground's layer and a crate layer while no crate exists answers from the
    // ground alone; a crate made under the ray, and then moving off, is followed ray by ray.
    BuildGround();
    Loop::RunFrame(0.02f);
    const LayerMask mask{LayerMask::Of(kGround).bits | LayerMask::Of(kCrates).bits};
    auto top = [&] {
        RayPoint hit;
        return Physics2D::RaycastPoint({-12.f, 6.f}, Vec2::Down(), 8.f, mask, hit) ? hit.point.y : -1.f;
    };
    int hits = 0;
    EXPECT_TRUE(Compare({{-12.f, 6.f}, Vec2::Down(), 8.f}, mask, false, hits)) << "the ground alone answers";
    EXPECT_FLOAT_EQ(top(), 0.f);
    GameObject* crate = Static("Crate", {-12.f, 2.f}, kCrates);
    auto* body = crate->AddComponent<Rigidbody2D>();
    body->gravityScale = 0.f;
    Box(crate, {1.f, 1.f});
    crate->SetActive(true);
    EXPECT_FLOAT_EQ(top(), 2.5f) << "the new crate, before any step";
    EXPECT_FALSE(Compare({{-12.f, 6.f}, Vec2::Down(), 8.f}, mask, false, hits)) << "the crate is no ground";
    body->SetVelocity({-5.f, 0.f});
    float last = 2.5f;
    for (int i = 0; i < 30; ++i) {
        Loop::RunFrame(0.02f);
        const float off = std::fabs(crate->transform().position().x + 12.f);
        last = top();
        // Under the ray until the crate's side passes it, the floor after.
        if (off < 0.49f) {
            EXPECT_FLOAT_EQ(last, 2.5f) << off;
        } else if (off > 0.51f) {
            EXPECT_FLOAT_EQ(last, 0.f) << off;
        }
        for (float px = -13.f; px <= -11.f; px += 0.25f) Compare({{px, 6.f}, Vec2::Down(), 8.f}, mask, false, hits);
    }
    EXPECT_FLOAT_EQ(last, 0.f) << "the crate has moved off";
    crate->SetActive(false);
    EXPECT_TRUE(Compare({{-12.f, 6.f}, Vec2::Down(), 8.f}, mask, false, hits)) << "the ground alone answers again";
    EXPECT_GT(hits, 200);
}
