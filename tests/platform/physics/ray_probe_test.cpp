// The probe rays (RaycastPoint, RaycastAny) answer exactly as Raycast does: the same hit, bit for
// bit, over static ground, triggers, layer masks, ties, bodies that join a ground layer and the
// limbs of a walking crowd kept out of Box2D's step.
#include "platform/physics/physics.h"
#include "platform/physics/box2d/physics_world.h"

#include "characters/body/character_fixture.h"
#include "characters/body/character_movement.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {
// A query as the table stores it. The direction need not be unit length, and the distance may be
// infinite, zero, negative or NaN, since the table holds such rays on purpose.
struct Ray {
    Vec2 origin;
    Vec2 direction;
    float distance;
};

std::string Describe(const Ray& r, LayerMask mask, bool triggers) {
    std::ostringstream s;
    s << "ray (" << r.origin.x << ", " << r.origin.y << ") dir (" << r.direction.x << ", " << r.direction.y << ") dist "
      << r.distance << " mask " << mask.bits << (triggers ? " +triggers" : "");
    return s.str();
}

// Compares the bit patterns, so 0.0 and -0.0 differ and a NaN equals a NaN with the same bits. A
// plain == would say the opposite in both cases.
bool Same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Counts Raycast's own answers, so that a test can show its rays gave plenty of both kinds.
// Without that, a scene where nothing is hit would pass on agreement alone.
struct Tally {
    int hits = 0;
    int misses = 0;
};

// Compares the probes with Raycast for one ray; counts what Raycast answered.
void Compare(const Ray& r, LayerMask mask, bool triggers, Tally& tally) {
    const RaycastHit2D full = Physics2D::Raycast(r.origin, r.direction, r.distance, mask, triggers);
    // No real hit has a distance of -7, so these values reveal a probe that writes to its output
    // although it reports a miss.
    const RayPoint untouched{{-7.f, -7.f}, {-7.f, -7.f}, -7.f};
    RayPoint light = untouched;
    const bool got = Physics2D::RaycastPoint(r.origin, r.direction, r.distance, mask, light, triggers);
    const bool any = Physics2D::RaycastAny(r.origin, r.direction, r.distance, mask, triggers);
    auto what = [&] { return Describe(r, mask, triggers); };  // built only for a failure's message
    // ASSERT leaves Compare alone, not the test that called it: the loop goes on with its next
    // ray, and this one is not tallied. ASSERT also needs a function returning void, hence the
    // tally passed by reference.
    ASSERT_EQ(got, static_cast<bool>(full)) << what();
    ASSERT_EQ(any, static_cast<bool>(full)) << what();
    if (!full) {
        ++tally.misses;
        EXPECT_TRUE(Same(light.point.x, untouched.point.x) && Same(light.distance, untouched.distance)) << what();
        return;
    }
    ++tally.hits;
    EXPECT_TRUE(Same(light.point.x, full.point.x) && Same(light.point.y, full.point.y))
        << what() << ": " << light.point.x << "," << light.point.y << " vs " << full.point.x << "," << full.point.y;
    EXPECT_TRUE(Same(light.normal.x, full.normal.x) && Same(light.normal.y, full.normal.y))
        << what() << ": " << light.normal.x << "," << light.normal.y << " vs " << full.normal.x << "," << full.normal.y;
    EXPECT_TRUE(Same(light.distance, full.distance)) << what() << ": " << light.distance << " vs " << full.distance;
}

// Three separate layers, so a mask can pick the ground, the ledge or the crates alone.
constexpr int kGround = 9;
constexpr int kLedge = 10;  // a second layer of static colliders only
constexpr int kCrates = 8;

class RayProbeTest : public EngineTest {
protected:
    // Hands the object back inactive, so the caller can add and size its collider first and must
    // then call SetActive(true). It carries no rigidbody; Crate starts from the same object and
    // adds one.
    static GameObject* Static(const char* name, Vec2 at, int layer) {
        GameObject* go = CreateGameObject(name);
        go->SetActive(false);
        go->SetLayer(layer);
        go->transform().SetPosition(at);
        return go;
    }
    static BoxCollider2D* Box(GameObject* go, Vec2 size) {
        auto* c = go->AddComponent<BoxCollider2D>();
        c->size = size;
        return c;
    }
    static Rigidbody2D* Crate(Vec2 at, int layer) {
        GameObject* go = Static("Crate", at, layer);
        auto* rb = go->AddComponent<Rigidbody2D>();
        // Without gravity the crate stays where it was placed while frames run, so the heights the
        // tests expect remain exact.
        rb->gravityScale = 0.f;
        Box(go, {1.f, 1.f});
        go->SetActive(true);
        return rb;
    }

    // Static ground of several shapes: a floor (top y = 0), a step, a slope, a chain of edges, a
    // capsule, two circles mirrored about x = 12 (a ray down x = 12 meets both at the same
    // fraction with mirrored normals), a ledge on its own layer and a trigger.
    void BuildGround() {
        // Box takes a centre and a full size: the floor spans x -20..20 and y -1..0, and the step
        // below spans x 2..4 and y 0..1. Moving a shape means checking the rays aimed at its edges
        // in Rays().
        Box(Static("Floor", {0.f, -0.5f}, kGround), {40.f, 1.f})->gameObject().SetActive(true);
        Box(Static("Step", {3.f, 0.5f}, kGround), {2.f, 1.f})->gameObject().SetActive(true);
        GameObject* slope = Static("Slope", {6.f, 0.f}, kGround);
        slope->AddComponent<PolygonCollider2D>()->points = {{-1.f, 0.f}, {1.f, 0.f}, {1.f, 1.5f}};
        slope->SetActive(true);
        GameObject* chain = Static("Chain", {0.f, 0.f}, kGround);
        chain->AddComponent<EdgeCollider2D>()->points = {{-10.f, 2.f}, {-8.f, 2.f}, {-6.f, 3.f}, {-5.f, 3.f}};
        chain->SetActive(true);
        GameObject* pill = Static("Pill", {8.5f, 1.f}, kGround);
        pill->AddComponent<CapsuleCollider2D>()->size = {0.5f, 1.5f};
        pill->SetActive(true);
        for (float x : {11.75f, 12.25f}) {
            GameObject* ball = Static("Ball", {x, 1.f}, kGround);
            ball->AddComponent<CircleCollider2D>()->radius = 0.5f;
            ball->SetActive(true);
        }
        Box(Static("Ledge", {-3.f, 1.5f}, kLedge), {1.f, 0.4f})->gameObject().SetActive(true);
        GameObject* zone = Static("Zone", {0.f, 2.f}, kGround);
        Box(zone, {1.f, 1.f})->isTrigger = true;
        zone->SetActive(true);
    }

    static std::vector<Ray> Rays() {
        std::vector<Ray> rays;
        // Several of these are not unit length; {0, -2.5} is Down() stretched, so the probes must
        // normalize just as Raycast does.
        const Vec2 directions[] = {Vec2::Down(), {0.3f, -1.f}, {-1.f, -0.5f}, {1.f, 0.f}, {-1.f, 0.f}, Vec2::Up(), {0.f, -2.5f}};
        const float distances[] = {0.4f, 1.f, 2.f, 30.f, std::numeric_limits<float>::infinity()};
        // Heights above everything, between the shapes, on the floor's surface, inside the floor,
        // the step, the trigger and the crates.
        const float heights[] = {5.f, 2.5f, 2.f, 1.f, 0.5f, 0.f, -0.2f, 3.f};
        // 0.25 is exact in binary, so x reaches 14 without drift and takes 105 values. With 8
        // heights, 7 directions and 5 distances that makes 29400 rays.
        for (float y : heights)
            for (float x = -12.f; x <= 14.f; x += 0.25f)
                for (Vec2 d : directions)
                    for (float dist : distances) rays.push_back({{x, y}, d, dist});
        // Exactly down the tie, along the top of the floor, through the step's corner.
        for (float dist : distances) {
            rays.push_back({{12.f, 5.f}, Vec2::Down(), dist});
            // Starts 10 units left of the floor's edge at x = -20, so the lengths 0.4, 1 and 2
            // stop short while 30 and infinity reach the floor edge-on.
            rays.push_back({{-30.f, 0.f}, {1.f, 0.f}, dist});
            // Meets the step's corner at (4, 1) after about 1.41 units, so length 1 stops before
            // it and length 2 passes it.
            rays.push_back({{5.f, 2.f}, {-1.f, -1.f}, dist});
        }
        // Rays that hit nothing however they are read.
        const float nan = std::nanf("");
        const float inf = std::numeric_limits<float>::infinity();
        // Each ray spoils one field of an otherwise ordinary query: a zero direction, a zero,
        // negative or NaN distance, a NaN or infinite origin, a NaN direction, and one of tiny
        // length. Compare holds the probes to Raycast's answer for them too.
        for (const Ray& bad : {Ray{{0.f, 5.f}, {}, 10.f}, Ray{{0.f, 5.f}, Vec2::Down(), 0.f}, Ray{{0.f, 5.f}, Vec2::Down(), -3.f},
                               Ray{{0.f, 5.f}, Vec2::Down(), nan}, Ray{{nan, 5.f}, Vec2::Down(), 10.f},
                               Ray{{0.f, inf}, Vec2::Down(), 10.f}, Ray{{0.f, 5.f}, {nan, -1.f}, 10.f},
                               Ray{{0.f, 5.f}, {1e-7f, 0.f}, 10.f}})
            rays.push_back(bad);
        return rays;
    }

    static std::vector<LayerMask> Masks() {
        return {LayerMask::All(),          LayerMask::Of(kGround), LayerMask::Of(kLedge),
                {LayerMask::Of(kGround).bits | LayerMask::Of(kLedge).bits},      LayerMask::Of(kCrates),
                {LayerMask::Of(kGround).bits | LayerMask::Of(kCrates).bits},     LayerMask::None()};
    }

    static Tally RunTable() {
        Tally tally;
        const std::vector<Ray> rays = Rays();
        // 7 masks, both trigger settings and 29423 rays give 411922 comparisons a call. The scene
        // has to be built before, since nothing here creates colliders.
        for (LayerMask mask : Masks())
            for (bool triggers : {false, true})
                for (const Ray& r : rays) Compare(r, mask, triggers, tally);
        return tally;
    }
};
}  // namespace

TEST_F(RayProbeTest, ProbesAnswerAsRaycastOverStaticGroundMasksTriggersAndTies) {
    BuildGround();
    Crate({-1.f, 3.f}, kCrates);
    Crate({7.f, 4.f}, kCrates);
    // A frame runs between building the scene and the first query, so the table is asked of a
    // world that has been stepped.
    Loop::RunFrame(0.02f);
    // The tie is real: Raycast's answer down x = 12 has one of the two mirrored normals.
    const RaycastHit2D tie = Physics2D::Raycast({12.f, 5.f}, Vec2::Down(), 10.f, LayerMask::Of(kGround));
    ASSERT_TRUE(tie);
    // The ray passes 0.25 beside each centre of radius 0.5, so the normal's x is 0.5 or -0.5. A
    // flat top would give 0, which means this also shows that a circle was met.
    EXPECT_GT(std::fabs(tie.normal.x), 0.3f);
    const Tally tally = RunTable();
    EXPECT_GT(tally.hits, 10000);
    EXPECT_GT(tally.misses, 10000);
}

TEST_F(RayProbeTest, AUnitAxisRayAnswersAsTheSameAxisAtAnyLength) {
    BuildGround();
    Crate({-1.f, 3.f}, kCrates);
    Loop::RunFrame(0.02f);
    // 2.5 times an axis normalizes to exactly that axis (signed zeros included), so both lengths
    // must give the same hit to the bit.
    const Vec2 axes[] = {Vec2::Down(), Vec2::Up(), {1.f, 0.f}, {-1.f, 0.f}, {-0.f, -1.f}, {1.f, -0.f}, {-0.f, 1.f}};
    Tally tally;
    // 7 axes, 7 masks, 5 heights and 105 columns: 25725 rays, each asked at unit length and at 2.5
    // times that.
    for (Vec2 axis : axes)
        for (LayerMask mask : Masks())
            for (float y : {5.f, 2.5f, 1.f, 0.f, -0.2f})
                for (float x = -12.f; x <= 14.f; x += 0.25f) {
                    RayPoint unit, scaled;
                    const bool a = Physics2D::RaycastPoint({x, y}, axis, 30.f, mask, unit);
                    const bool b = Physics2D::RaycastPoint({x, y}, axis * 2.5f, 30.f, mask, scaled);
                    ASSERT_EQ(a, b) << x << "," << y << " axis " << axis.x << "," << axis.y << " mask " << mask.bits;
                    EXPECT_EQ(Physics2D::RaycastAny({x, y}, axis, 30.f, mask), a);
                    const Ray r{{x, y}, axis, 30.f};
                    // Agreement between the two lengths could still be agreement on a wrong
                    // answer, so the unit ray is held against Raycast as well.
                    Compare(r, mask, false, tally);
                    // After a miss the two outputs hold no answer to compare.
                    if (!a) continue;
                    EXPECT_TRUE(Same(unit.point.x, scaled.point.x) && Same(unit.point.y, scaled.point.y) &&
                                Same(unit.normal.x, scaled.normal.x) && Same(unit.normal.y, scaled.normal.y) &&
                                Same(unit.distance, scaled.distance))
                        << x << "," << y << " axis " << axis.x << "," << axis.y << " mask " << mask.bits;
                }
    EXPECT_GT(tally.hits, 1000);
    EXPECT_GT(tally.misses, 1000);
}

TEST_F(RayProbeTest, ProbesFollowABodyThatJoinsAGroundLayerAndLeavesIt) {
    BuildGround();
    Rigidbody2D* crate = Crate({0.5f, 1.f}, kCrates);
    Loop::RunFrame(0.02f);
    const RayPoint missed{};
    RayPoint hit = missed;
    // The crate spans y 0.5..1.5 right under the ray, yet its layer is outside the mask, so the
    // ray must go through it to the floor.
    ASSERT_TRUE(Physics2D::RaycastPoint({0.5f, 5.f}, Vec2::Down(), 10.f, LayerMask::Of(kGround), hit));
    EXPECT_EQ(hit.point.y, 0.f);
    // On the ground layer the crate is met first; the whole table still agrees with Raycast.
    crate->gameObject().SetLayer(kGround);
    // No frame runs between the layer change and this query, so the probe has to follow the change
    // at once. From y = 5 to the crate's top at 1.5 is 3.5 units.
    ASSERT_TRUE(Physics2D::RaycastPoint({0.5f, 5.f}, Vec2::Down(), 10.f, LayerMask::Of(kGround), hit));
    EXPECT_NEAR(hit.point.y, 1.5f, 1e-5f);
    EXPECT_NEAR(hit.distance, 3.5f, 1e-5f);
    // The tally is dropped because only the agreement matters here, now with a body that has a
    // rigidbody among the static ground.
    RunTable();
    crate->gameObject().SetLayer(kCrates);
    ASSERT_TRUE(Physics2D::RaycastPoint({0.5f, 5.f}, Vec2::Down(), 10.f, LayerMask::Of(kGround), hit));
    // hit still held 1.5 from the query before, so reading 0 shows that the floor's answer was
    // newly written.
    EXPECT_EQ(hit.point.y, 0.f);
    EXPECT_TRUE(Physics2D::RaycastAny({0.5f, 5.f}, Vec2::Down(), 10.f, LayerMask::Of(kCrates)));
    // Three units down from y = 5 ends at y = 2, well above the floor, so a probe that ignored the
    // length would fail here.
    EXPECT_FALSE(Physics2D::RaycastAny({0.5f, 5.f}, Vec2::Down(), 3.f, LayerMask::Of(kGround)));
}

namespace {
// Adds nothing to the character fixture; it gives these tests a suite name of their own.
class RayProbeCrowdTest : public CharacterTest {};
}  // namespace

TEST_F(RayProbeCrowdTest, ProbesThroughAWalkingCrowdWithLimbsKeptOutAnswerAsRaycast) {
    std::vector<Character*> crowd;
    // Six characters stand 1.5 apart, from x = -3.75 to 3.75, inside the span the rays sweep.
    for (int i = 0; i < 6; ++i) crowd.push_back(Spawn("characters/enemy", {static_cast<float>(i) * 1.5f - 3.75f, 0.3f}));
    const LayerMask masks[] = {LayerMask::All(), LayerMask::GetMask({"Ground"}), LayerMask::GetMask({"Enemy"}),
                               LayerMask::GetMask({"Enemy", "Ground"}), LayerMask::GetMask({"Dead Enemy", "Ground"})};
    Tally tally;
    int parkedHits = 0;
    for (int step = 0; step < 60; ++step) {
        // Odd ones walk right and even ones left, so the pairs 1-2 and 3-4 head for each other and
        // their limbs crowd together.
        for (size_t i = 0; i < crowd.size(); ++i)
            if (crowd[i] && crowd[i]->Movement) crowd[i]->Movement->Move(i % 2 ? 1.f : -1.f);
        // Dies halfway, so the checks at steps 9, 19 and 29 see the whole crowd alive and those at
        // 39, 49 and 59 see a body among it.
        if (step == 30) crowd[2]->Die(false);
        Loop::RunFrame(0.02f);
        if (step % 10 != 9) continue;
        for (LayerMask mask : masks)
            for (bool triggers : {false, true})
                for (float x = -6.f; x <= 6.f; x += 0.05f)
                    for (const Ray& r : {Ray{{x, 3.f}, Vec2::Down(), 5.f}, Ray{{x, 1.2f}, Vec2::Down(), 1.f},
                                         Ray{{-8.f, x * 0.2f + 1.2f}, {1.f, -0.02f}, 16.f},
                                         Ray{{8.f, x * 0.2f + 1.2f}, {-1.f, 0.03f}, 16.f}}) {
                        Compare(r, mask, triggers, tally);
                        // Compare does not hand back its hit, so the ray is cast again to learn
                        // which body it met.
                        const RaycastHit2D full = Physics2D::Raycast(r.origin, r.direction, r.distance, mask, triggers);
                        // Ground without a rigidbody has no body to ask about, so both pointers
                        // are tested before the cast to b2Body.
                        if (full && full.rigidbody && full.rigidbody->native() &&
                            PhysicsWorld::IsParked(static_cast<const b2Body*>(full.rigidbody->native())))
                            ++parkedHits;
                    }
    }
    // These two checks prove that limbs were really parked and that rays met them; otherwise the
    // agreement above would say nothing about that case.
    EXPECT_GT(PhysicsWorld::Get().ParkedBodyCount(), 0);
    EXPECT_GT(parkedHits, 100) << "rays met limbs kept out of Box2D's step";
    EXPECT_GT(tally.hits, 1000);
    EXPECT_GT(tally.misses, 1000);
}
