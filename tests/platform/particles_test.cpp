/*
 * Steps the particle system through fixed 0.02 s frames and compares live counts, motion, colours,
 * collisions and draws with values worked out by hand. Systems are built on an inactive object,
 * configured, then activated, so that the settings are in place when play begins. Particles come
 * from the timed rate and bursts or from a direct Emit call, and they count towards a total shared
 * by the live systems, so loops over cases reset the world first. The later tests watch the
 * particle list's buffer address, its capacity and the heap allocation count to show when storage
 * is reused.
 */
#include "platform/particles.h"

#include "alloc_count.h"
#include "engine_fixture.h"
#include "platform/assets.h"
#include "platform/physics/physics.h"
#include "platform/base/random.h"
#include "platform/render.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace {
// 50 steps make one second, the conversion behind the step counts below.
constexpr float kDt = 0.02f;

class ParticlesTest : public EngineTest {
protected:
    // Gravity and the random generator are global, so they are set for each test: the seed makes
    // random draws repeat, and the expected falls are worked from a gravity of -10.
    void SetUp() override {
        EngineTest::SetUp();
        Random::Seed(7);
        Physics2D::SetGravity({0.f, -10.f});
    }
    void TearDown() override {
        EngineTest::TearDown();
        // Gravity outlives the world, so it has to be put back or later tests would fall at -10.
        Physics2D::SetGravity({0.f, -9.81f});
    }
    static void Steps(int n) { Frames(n, kDt); }

    // Built inactive so the fields are in place before OnEnable (playOnAwake) runs.
    static ParticleSystem* MakeSystem(Vec2 position, bool playOnAwake, void (*setup)(ParticleSystem&) = nullptr) {
        GameObject* go = CreateGameObject("Particles");
        go->SetActive(false);
        go->transform().SetPosition(position);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->playOnAwake = playOnAwake;
        // Far longer than a test runs, so unless setup shortens it no particle dies of age and the
        // live count equals the number emitted.
        ps->startLifetime = MinMaxFloat::Constant(100.f);
        // With no rate, particles come only from Emit or from what setup adds.
        ps->rateOverTime = 0.f;
        // Runs after the defaults so it can override them. It is a plain function pointer, so a
        // lambda passed here cannot capture; values that vary by loop are assigned after
        // MakeSystem returns.
        if (setup) setup(*ps);
        go->SetActive(true);
        return ps;
    }

    // A static box whose top is at y = 0.
    static BoxCollider2D* Ground(int layer = 0) {
        GameObject* go = CreateGameObject("Ground");
        go->SetActive(false);
        go->SetLayer(layer);
        // The centre at -0.5 plus half of the height 1 gives the top at 0; the box spans x from
        // -10 to 10.
        go->transform().SetPosition({0.f, -0.5f});
        auto* box = go->AddComponent<BoxCollider2D>();
        box->size = {20.f, 1.f};
        go->SetActive(true);
        return box;
    }
};

// One emission setup and the live count expected after the given number of steps. Lifetimes are
// 100 s in this test, so expected is everything emitted so far.
struct EmissionCase {
    const char* what;
    float rate;
    std::vector<ParticleBurst> bursts;
    float duration;
    bool looping;
    int steps;
    int expected;
};

TEST_F(ParticlesTest, EmitsRateTimesTimePlusBursts) {
    // Worked counts: 25 steps are 0.5 s, so 10 per second gives 5. The 0.9 s burst is not reached
    // in 40 steps (0.8 s), leaving 2. The one-shot emits 20 per second for 0.5 s only, giving 10
    // although the run lasts 1 s. The looping 0.5 s cycle starts at 0 and 0.5 within 0.8 s, so its
    // burst of 2 fires twice, giving 4.
    const std::vector<EmissionCase> cases = {
        {"rate over one second", 50.f, {}, 10.f, true, 50, 50},
        {"rate over half a second", 10.f, {}, 10.f, true, 25, 5},
        {"bursts fire once each", 0.f, {{0.f, 5}, {0.5f, 3}}, 10.f, true, 50, 8},
        {"a burst later than the run has not fired", 0.f, {{0.f, 2}, {0.9f, 4}}, 10.f, true, 40, 2},
        {"a one-shot cycle stops emitting", 20.f, {}, 0.5f, false, 50, 10},
        {"a looping cycle repeats its bursts", 0.f, {{0.f, 2}}, 0.5f, true, 40, 4},
    };
    for (const EmissionCase& c : cases) {
        // Without the reset, the systems of earlier cases would still add to TotalLiveParticles
        // below.
        World::Reset();
        GameObject* go = CreateGameObject("Particles");
        go->SetActive(false);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->startLifetime = MinMaxFloat::Constant(100.f);
        ps->rateOverTime = c.rate;
        ps->bursts = c.bursts;
        ps->duration = c.duration;
        ps->looping = c.looping;
        go->SetActive(true);
        Steps(c.steps);
        EXPECT_EQ(ps->particleCount(), c.expected) << c.what;
        EXPECT_EQ(ParticleSystem::TotalLiveParticles(), c.expected) << c.what;
    }
}

// Walks one system through idle, playing, stopped and cleared. Ten steps at 50 per second give 10
// particles; Stop ends emission but leaves those alive, and isPlaying turns false only once Clear
// removes them.
TEST_F(ParticlesTest, StoppedOrNotPlayingEmitsNothing) {
    ParticleSystem* idle = MakeSystem({}, false, [](ParticleSystem& p) { p.rateOverTime = 50.f; });
    Steps(20);
    EXPECT_EQ(idle->particleCount(), 0);
    EXPECT_FALSE(idle->isPlaying());
    idle->Play();
    Steps(10);
    EXPECT_EQ(idle->particleCount(), 10);
    idle->Stop();
    Steps(10);
    EXPECT_EQ(idle->particleCount(), 10) << "stopping keeps the live ones";
    EXPECT_TRUE(idle->isPlaying()) << "still playing while particles live";
    idle->Clear();
    EXPECT_EQ(idle->particleCount(), 0);
    EXPECT_FALSE(idle->isPlaying());
    EXPECT_EQ(ParticleSystem::TotalLiveParticles(), 0);
}

TEST_F(ParticlesTest, ParticlesDieAtTheEndOfTheirLifetime) {
    ParticleSystem* ps = MakeSystem({}, true, [](ParticleSystem& p) {
        p.startLifetime = MinMaxFloat::Constant(0.5f);
        p.bursts = {{0.f, 10}};
        // The cycle ends at 0.1 s, well before the particles do at 0.5 s, so the system has to
        // stay in play until the last one dies.
        p.duration = 0.1f;
        p.looping = false;
    });
    Steps(20);  // 0.4 s
    EXPECT_EQ(ps->particleCount(), 10);
    Steps(10);  // 0.6 s
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying()) << "a finished one-shot system is no longer playing";
    EXPECT_EQ(ParticleSystem::TotalLiveParticles(), 0);
}

TEST_F(ParticlesTest, RangedLifetimesStayInsideTheRange) {
    ParticleSystem* ps = MakeSystem({}, false, [](ParticleSystem& p) { p.startLifetime = MinMaxFloat::Range(0.2f, 0.6f); });
    ps->Emit(200);
    EXPECT_FLOAT_EQ(ps->startLifetime.UpperConstant(), 0.6f);
    // Both start outside the range on the far side, so the first particle replaces each. An empty
    // list would leave lo at 1 and fail the checks below.
    float lo = 1.f, hi = 0.f;
    for (const auto& p : ps->particles()) {
        lo = std::min(lo, p.lifetime);
        hi = std::max(hi, p.lifetime);
    }
    EXPECT_GE(lo, 0.2f);
    EXPECT_LE(hi, 0.6f);
    EXPECT_LT(lo, 0.3f) << "the range is used, not one end";
    EXPECT_GT(hi, 0.5f);
    Steps(15);  // 0.3 s: some died, some live
    EXPECT_GT(ps->particleCount(), 0);
    EXPECT_LT(ps->particleCount(), 200);
    // 35 steps in all are 0.7 s, past the longest lifetime of 0.6 s.
    Steps(20);
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticlesTest, FollowsGravityScaledByTheModifier) {
    for (float modifier : {1.f, 0.5f, 0.f}) {
        World::Reset();
        ParticleSystem* ps = MakeSystem({1.f, 2.f}, false, [](ParticleSystem& p) {
            p.shape = ParticleShape::Point;
            p.direction = {1.f, 0.f};
            p.startSpeed = MinMaxFloat::Constant(3.f);
        });
        // The modifier comes from the loop and the setup lambda cannot capture it, so it is set
        // here, before the particle is emitted.
        ps->gravityModifier = modifier;
        ps->Emit(1);
        ASSERT_EQ(ps->particleCount(), 1);
        EXPECT_NEAR(ps->particles()[0].position.x, 1.f, 1e-6f);
        const int n = 25;
        Steps(n);
        // Semi-implicit Euler: the velocity is updated first, then the position.
        Vec2 pos{1.f, 2.f}, vel{3.f, 0.f};
        // Repeats the integration by hand in the same order. With modifier 1 the fall is 10 * 0.02
        // * 0.02 * (1 + 2 + ... + 25) = 0.004 * 325 = 1.3, ending at y = 0.7. Moving before
        // updating the velocity would give another sum and miss the 1e-4 tolerance.
        for (int i = 0; i < n; ++i) {
            vel.y += -10.f * modifier * kDt;
            pos.x += vel.x * kDt;
            pos.y += vel.y * kDt;
        }
        const auto& p = ps->particles()[0];
        EXPECT_NEAR(p.position.x, pos.x, 1e-4f) << modifier;
        EXPECT_NEAR(p.position.y, pos.y, 1e-4f) << modifier;
        EXPECT_NEAR(p.velocity.y, vel.y, 1e-4f) << modifier;
        // And close to the closed form (the step error is small).
        const float t = n * kDt;
        // At t = 0.5 and modifier 1 the closed form gives 2 - 1.25 = 0.75 against 0.7 from the
        // steps. That gap of 0.05 is why the tolerance is 0.06.
        EXPECT_NEAR(p.position.y, 2.f - 0.5f * 10.f * modifier * t * t, 0.06f) << modifier;
    }
}

TEST_F(ParticlesTest, EmitsAlongTheObjectsLocalDirection) {
    ParticleSystem* ps = MakeSystem({}, false, [](ParticleSystem& p) {
        p.shape = ParticleShape::Cone;
        p.angle = 10.f;
        p.direction = {0.f, 1.f};
        p.startSpeed = MinMaxFloat::Constant(2.f);
    });
    // Rotated before Emit, because the direction is turned into world space when a particle is
    // made.
    ps->transform().SetRotation(-90.f);  // local up now points along +x
    ps->Emit(50);
    for (const auto& p : ps->particles()) {
        EXPECT_NEAR(p.velocity.Magnitude(), 2.f, 1e-4f);
        // Converted from radians to degrees. The cone's axis now lies on +x, which is 0 degrees,
        // so the angle itself is the deviation from the axis.
        const float deg = std::atan2(p.velocity.y, p.velocity.x) * 57.29578f;
        EXPECT_LE(std::abs(deg), 10.f + 1e-3f);
    }
}

// Lifetime keys multiply the start values. At half of a 1 s life the colour key is 0.5 in each
// channel, so green is 0.5 * 0.5 = 0.25 and alpha is 1 * 0.5; the size is 2 * 0.5 = 1.
TEST_F(ParticlesTest, ColourAndSizeFollowTheirLifetimeKeys) {
    ParticleSystem* ps = MakeSystem({}, false, [](ParticleSystem& p) {
        p.startLifetime = MinMaxFloat::Constant(1.f);
        p.startSize = MinMaxFloat::Constant(2.f);
        p.startColor = {1.f, 0.5f, 0.5f, 1.f};
        p.colorOverLifetime = true;
        p.colorStart = Color::White();
        p.colorEnd = {0.f, 0.f, 0.f, 0.f};
        p.sizeOverLifetime = true;
        p.sizeStart = 1.f;
        p.sizeEnd = 0.f;
    });
    ps->Emit(1);
    const auto& fresh = ps->particles()[0];
    EXPECT_FLOAT_EQ(ps->CurrentSize(fresh), 2.f);
    EXPECT_FLOAT_EQ(ps->CurrentColor(fresh).g, 0.5f);
    Steps(25);  // half its life
    const auto& half = ps->particles()[0];
    EXPECT_NEAR(half.age, 0.5f, 1e-4f);
    EXPECT_NEAR(ps->CurrentSize(half), 1.f, 1e-3f);
    const Color c = ps->CurrentColor(half);
    EXPECT_NEAR(c.r, 0.5f, 1e-3f);
    EXPECT_NEAR(c.g, 0.25f, 1e-3f);
    EXPECT_NEAR(c.a, 0.5f, 1e-3f);
    // The keys are evaluated when the size or colour is asked for, not stored in the particle, so
    // switching them off shows at once on one already half way through its life.
    ps->colorOverLifetime = false;
    ps->sizeOverLifetime = false;
    EXPECT_FLOAT_EQ(ps->CurrentSize(half), 2.f) << "the keys are off";
    EXPECT_FLOAT_EQ(ps->CurrentColor(half).a, 1.f);
}

// The cap is shared by all systems, so the second one gets only what the first left over. The
// numbers need kMaxLiveParticles to lie between 3000 and 6000; otherwise the first Emit would be
// cut or the second would fit whole.
TEST_F(ParticlesTest, AGlobalCapDropsFurtherEmissions) {
    ParticleSystem* a = MakeSystem({}, false);
    ParticleSystem* b = MakeSystem({}, false);
    a->Emit(3000);
    b->Emit(3000);
    EXPECT_EQ(a->particleCount(), 3000);
    EXPECT_EQ(b->particleCount(), ParticleSystem::kMaxLiveParticles - 3000);
    EXPECT_EQ(ParticleSystem::TotalLiveParticles(), ParticleSystem::kMaxLiveParticles);
    // Clearing one system returns its share at once, so the next 10 from the other fit in full.
    a->Clear();
    b->Emit(10);
    EXPECT_EQ(b->particleCount(), ParticleSystem::kMaxLiveParticles - 3000 + 10);
    Destroy(&b->gameObject());
    // Destroy takes effect as a frame runs, so one frame has to pass before the total is read.
    Frames(1, kDt);
    EXPECT_EQ(ParticleSystem::TotalLiveParticles(), 0) << "a destroyed system gives its share back";
}

TEST_F(ParticlesTest, APoolDisableEmptiesTheSystem) {
    ParticleSystem* ps = MakeSystem({}, false);
    ps->Emit(5);
    // No frame runs between this and the checks: disabling itself drops the particles and their
    // share of the total.
    ps->gameObject().SetActive(false);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_EQ(ParticleSystem::TotalLiveParticles(), 0);
}

// Collision settings and whether the particle outlives its first contact. A lifetimeLoss of 1
// takes the whole lifetime, bounce scales the speed along the surface normal, and dampen is the
// fraction of speed removed.
struct CollisionCase {
    const char* what;
    float lifetimeLoss;
    float bounce;
    float dampen;
    bool survives;
};

TEST_F(ParticlesTest, AFallingParticleCollidesOncePerContact) {
    const std::vector<CollisionCase> cases = {
        {"dies on contact", 1.f, 1.f, 0.f, false},
        {"elastic bounce", 0.f, 1.f, 0.f, true},
        {"half bounce, half dampen", 0.f, 0.5f, 0.5f, true},
    };
    for (const CollisionCase& c : cases) {
        World::Reset();
        BoxCollider2D* ground = Ground();
        ParticleSystem* ps = MakeSystem({0.5f, 2.f}, false, [](ParticleSystem& p) {
            p.shape = ParticleShape::Point;
            p.startSpeed = MinMaxFloat::Constant(0.f);
            p.gravityModifier = 1.f;
            p.collision = true;
        });
        ps->lifetimeLoss = c.lifetimeLoss;
        ps->bounce = c.bounce;
        ps->dampen = c.dampen;
        // Declared before the subscription, so the list the handler writes to outlives the handle.
        std::vector<ParticleCollision> hits;
        Subscription sub = ps->onParticleCollision.Subscribe([&](const ParticleCollision& h) { hits.push_back(h); });
        ps->Emit(1);
        int steps = 0;
        // After n steps the fall is 0.002 * n * (n + 1), which passes 2 units at about step 32
        // with a speed near 6.4. The limit of 60 ends the loop if no contact comes, and the size
        // check after it then fails.
        while (hits.empty() && steps < 60) {
            Steps(1);
            ++steps;
        }
        ASSERT_EQ(hits.size(), 1u) << c.what;
        EXPECT_GT(steps, 20) << c.what << ": it fell 2 units first";
        EXPECT_NEAR(hits[0].point.y, 0.f, 1e-3f) << c.what;
        EXPECT_NEAR(hits[0].point.x, 0.5f, 1e-4f) << c.what;
        EXPECT_NEAR(hits[0].normal.x, 0.f, 1e-4f) << c.what;
        EXPECT_NEAR(hits[0].normal.y, 1.f, 1e-4f) << c.what;
        EXPECT_EQ(hits[0].collider, ground) << c.what;
        EXPECT_LT(hits[0].velocity.y, -5.f) << c.what;
        if (!c.survives) {
            EXPECT_EQ(ps->particleCount(), 0) << c.what;
            // The list is empty in this case, so indexing it below would be out of bounds.
            continue;
        }
        ASSERT_EQ(ps->particleCount(), 1) << c.what;
        const auto& p = ps->particles()[0];
        EXPECT_GE(p.position.y, 0.f) << c.what << ": never below the surface";
        // In the half and half case 0.5 * 0.5 leaves a quarter of the speed, so about 6.4 down
        // becomes 1.6 up.
        EXPECT_NEAR(p.velocity.y, -hits[0].velocity.y * c.bounce * (1.f - c.dampen), 1e-4f) << c.what;
        // Gravity takes 0.2 of speed per step, so even 1.6 upwards is still about 1.0 after three
        // steps. The particle is rising throughout and a second hit could only be a repeat of the
        // first contact.
        Steps(3);
        EXPECT_EQ(hits.size(), 1u) << c.what << ": leaving the surface is no second contact";
    }
}

TEST_F(ParticlesTest, ABounceLosesTheConfiguredSpeed) {
    // A particle thrown straight down right above the ground: the first step hits.
    Ground();
    ParticleSystem* ps = MakeSystem({0.f, 0.05f}, false, [](ParticleSystem& p) {
        p.shape = ParticleShape::Point;
        // The direction is normalised, so each component of the speed is 10 / sqrt(2), about 7.07.
        // One step covers about 0.14 downwards, more than the 0.05 to the ground. Afterwards x is
        // 7.07 * 0.8 = 5.66 and y is 7.07 * 0.5 * 0.8 = 2.83.
        p.direction = {1.f, -1.f};
        p.startSpeed = MinMaxFloat::Constant(10.f);
        p.collision = true;
        p.bounce = 0.5f;
        p.dampen = 0.2f;
    });
    int hits = 0;
    Subscription sub = ps->onParticleCollision.Subscribe([&](const ParticleCollision&) { ++hits; });
    ps->Emit(1);
    Steps(1);
    ASSERT_EQ(hits, 1);
    const Vec2 v = ps->particles()[0].velocity;
    const float s = 10.f / std::sqrt(2.f);
    EXPECT_NEAR(v.x, s * 0.8f, 1e-3f) << "tangential speed only dampened";
    EXPECT_NEAR(v.y, s * 0.5f * 0.8f, 1e-3f) << "normal speed reversed, bounced and dampened";
}

// Drops the same particle three times: with a mask that misses the ground's layer, with one that
// includes it, and with collision switched off. Clear and Emit restart the fall from the system's
// position, and the changed settings apply without rebuilding the system.
TEST_F(ParticlesTest, CollisionLayersFilterTheWorld) {
    Ground(3);
    ParticleSystem* ps = MakeSystem({0.f, 1.f}, false, [](ParticleSystem& p) {
        p.shape = ParticleShape::Point;
        p.startSpeed = MinMaxFloat::Constant(0.f);
        p.gravityModifier = 1.f;
        p.collision = true;
        p.collisionLayers = LayerMask::Of(4);
    });
    int hits = 0;
    Subscription sub = ps->onParticleCollision.Subscribe([&](const ParticleCollision&) { ++hits; });
    ps->Emit(1);
    Steps(50);
    EXPECT_EQ(hits, 0);
    // A free fall of 50 steps covers 0.002 * 50 * 51 = 5.1 units, from y = 1 to about -4.1.
    EXPECT_LT(ps->particles()[0].position.y, -2.f) << "fell through a layer it does not collide with";

    ps->collisionLayers = LayerMask::Of(3);
    ps->Clear();
    ps->Emit(1);
    Steps(50);
    // At least one, since a particle that bounces may land again within the second.
    EXPECT_GE(hits, 1);
    ps->collision = false;
    // The hit count runs on through the test, so the last part compares with the value reached so
    // far.
    const int before = hits;
    ps->Clear();
    ps->Emit(1);
    Steps(50);
    EXPECT_EQ(hits, before) << "collision off";
}

TEST_F(ParticlesTest, DrawsItsParticlesIntoTheFrame) {
    Graphics::Init(MakeHeadlessRenderer(320, 200));
    ParticleSystem* ps = MakeSystem({2.f, 3.f}, false, [](ParticleSystem& p) {
        p.startSpeed = MinMaxFloat::Constant(0.f);
        p.startSize = MinMaxFloat::Constant(0.25f);
        p.startColor = {1.f, 0.f, 0.f, 1.f};
    });
    ps->Emit(3);
    Frames(1, kDt);
    const auto& frame = Graphics::Backend()->LastFrame();
    // One draw per particle. This has to hold before the loop, which would check nothing on an
    // empty frame.
    ASSERT_EQ(frame.size(), 3u);
    for (const SpriteDraw& d : frame) {
        // No sprite was set on the system, so it falls back to the circle.
        EXPECT_EQ(d.sprite, &Graphics::Sprites().Get("circle"));
        EXPECT_NEAR(d.position.x, 2.f, 1e-5f);
        EXPECT_NEAR(d.position.y, 3.f, 1e-5f);
        EXPECT_FLOAT_EQ(d.scale.x, 0.25f);
        EXPECT_FLOAT_EQ(d.color.g, 0.f);
        EXPECT_EQ(d.sortingLayer, SortingLayers::IndexOf("Effects"));
    }
    ps->gameObject().SetActive(false);
    // LastFrame holds the most recent frame, so a new one has to be drawn before the missing
    // sprites show.
    Frames(1, kDt);
    EXPECT_TRUE(Graphics::Backend()->LastFrame().empty()) << "a disabled system draws nothing";

    // The effect sprites the game's particles use.
    const Sprite* casing = Graphics::Sprites().Find("effects/casing");
    ASSERT_NE(casing, nullptr);
    EXPECT_NEAR(casing->WorldSize().x, 0.12f, 1e-4f);
    EXPECT_NEAR(casing->WorldSize().y, 0.05f, 1e-4f);
    EXPECT_NE(Graphics::Sprites().Find("effects/blood_drop"), nullptr);
    Graphics::Shutdown();
}
}  // namespace

// A played system makes room for the most particles its settings can keep alive, so an effect
// played again and again from a pool never grows its list on the way.
TEST_F(ParticlesTest, APlayingSystemNeverGrowsItsListAcrossReplays) {
    struct Case {
        const char* what;
        float rate, lifetime;
        std::vector<ParticleBurst> bursts;
        float duration;
        bool looping;
    };
    // Most that can live at once: the stream holds 22 * 1.5 = 33. In the second case a cycle emits
    // 42 and particles live up to 1.2 s, so three 0.5 s cycles can overlap, up to 126. The
    // one-shot emits 20 + 40 * 0.3 = 32, and all of them can be alive when its cycle ends.
    const std::vector<Case> cases = {
        {"a steady stream", 22.f, 1.5f, {}, 1.f, true},
        {"bursts outliving their cycle", 0.f, 1.2f, {{0.f, 30}, {0.1f, 12}}, 0.5f, true},
        {"a one-shot burst and stream", 40.f, 0.6f, {{0.f, 20}}, 0.3f, false},
    };
    for (const Case& c : cases) {
        World::Reset();
        GameObject* go = CreateGameObject("Particles");
        go->SetActive(false);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->startLifetime = MinMaxFloat::Range(c.lifetime * 0.5f, c.lifetime);
        ps->rateOverTime = c.rate;
        ps->bursts = c.bursts;
        ps->duration = c.duration;
        ps->looping = c.looping;
        go->SetActive(true);
        // Taken right after activation, when the room has been made and before any step. A vector
        // that grows moves to another buffer, so an unchanged address over the steps shows that it
        // did not grow.
        const ParticleSystem::Particle* buffer = ps->particles().data();
        const size_t capacity = ps->particles().capacity();
        int most = 0;
        for (int round = 0; round < 3; ++round) {
            // 150 steps are 3 s, longer than any cycle plus lifetime in the cases, so each round
            // gets past its peak.
            for (int i = 0; i < 150; ++i) {
                Steps(1);
                most = std::max(most, ps->particleCount());
                ASSERT_EQ(ps->particles().data(), buffer) << c.what << " round " << round << " step " << i;
            }
            go->SetActive(false);  // back to a pool, and out again
            go->SetActive(true);
        }
        // Guards against the buffer checks passing only because nothing was emitted.
        EXPECT_GT(most, 0) << c.what;
        EXPECT_GE(capacity, static_cast<size_t>(most)) << c.what;
        EXPECT_EQ(ps->particles().capacity(), capacity) << c.what;
    }
}

// A system whose rate is raised while it plays (barrel smoke heating up).
TEST_F(ParticlesTest, ARateRaisedWhilePlayingGrowsTheListOnceOrNotAtAllWhenReserved) {
    for (const bool reserved : {false, true}) {
        World::Reset();
        ParticleSystem* ps = MakeSystem({}, true, [](ParticleSystem& p) {
            p.startLifetime = MinMaxFloat::Constant(0.8f);
            p.rateOverTime = 1.f;
        });
        // Room for 100 per second at a lifetime of 0.8 s, about 80 particles, asked for while the
        // rate is still 1.
        if (reserved) ps->ReserveForRate(100.f);
        Steps(60);
        ps->rateOverTime = 100.f;
        // The step in which an unreserved system may grow for the new rate. The address is taken
        // after it, so from here on the list has to stay put in both runs.
        Steps(1);
        const ParticleSystem::Particle* buffer = ps->particles().data();
        int most = 0;
        // 120 steps are 2.4 s, three lifetimes, so the count levels off near 100 * 0.8 = 80.
        for (int i = 0; i < 120; ++i) {
            Steps(1);
            most = std::max(most, ps->particleCount());
            ASSERT_EQ(ps->particles().data(), buffer) << "reserved " << reserved << " step " << i;
        }
        EXPECT_GE(most, 70) << "about rate times lifetime live";
        if (!reserved) continue;
        ps->rateOverTime = 1.f;
        ps->Play();
        EXPECT_EQ(ps->particles().data(), buffer) << "a reserve is kept at a lower rate";
    }
}

// A gun made in play: its barrel smoke takes the storage of a system gone instead of new room.
TEST_F(ParticlesTest, ASystemMadeLaterTakesTheStorageOfOneGone) {
    auto setup = [](ParticleSystem& p) {
        p.startLifetime = MinMaxFloat::Constant(1.f);
        p.rateOverTime = 50.f;
    };
    ParticleSystem* first = MakeSystem({}, true, setup);
    first->ReserveForRate(333.f);
    Steps(20);
    ASSERT_GT(first->particleCount(), 0);
    // Measured rather than taken as zero, so the checks below count only this test's systems.
    const int othersLive = ParticleSystem::TotalLiveParticles() - first->particleCount();
    DestroyImmediate(&first->gameObject());
    EXPECT_EQ(ParticleSystem::TotalLiveParticles(), othersLive) << "its particles left with it";

    // Made without playing, so it has not yet made room when ReserveForRate is measured.
    ParticleSystem* second = MakeSystem({}, false, setup);
    // Read after the object is made, since creating it may allocate; only the reserve is counted.
    const long before = TestAllocations();
    second->ReserveForRate(333.f);
    EXPECT_EQ(TestAllocations() - before, 0);
    EXPECT_EQ(second->particleCount(), 0) << "the storage comes empty";
    // Set before PeakParticles is asked, so the peak is the one for the full rate, about 333 * 1
    // s.
    second->rateOverTime = 333.f;
    EXPECT_GE(second->particles().capacity(), second->PeakParticles());

    second->Play();
    const ParticleSystem::Particle* buffer = second->particles().data();
    // 40 steps are 0.8 s, so about 266 particles are out, none of them old enough to die.
    Steps(40);
    EXPECT_GT(second->particleCount(), 200);
    EXPECT_EQ(second->particles().data(), buffer) << "room enough for the full rate";
    EXPECT_EQ(ParticleSystem::TotalLiveParticles(), othersLive + second->particleCount());
}

// A system read from its template: its bursts (however many) in the file's order and its sprite
// name; one made again once warm reads them without the heap.
TEST_F(ParticlesTest, ASystemFromATemplateReadsItsBurstsAndSpriteAndAgainTakesNoHeap) {
    // Templates live in a global cache, so it is emptied here and again at the end to keep this
    // test apart from others.
    Assets::ClearCaches();
    Assets::RegisterComponent<ParticleSystem>("ParticleSystem");
    // Burst lists as JSON text with the values expected after reading. The third keeps 0.25 ahead
    // of 0, showing that bursts are not sorted, and its count of 3.6 rounds to 4. In the last list
    // a count of -5 becomes 0 but the burst keeps its place.
    const struct {
        const char* bursts;
        std::vector<std::pair<float, int>> expected;
    } cases[] = {
        {"[]", {}},
        {"[[0, 6]]", {{0.f, 6}}},
        {"[[0.25, 2], [0, 3.6]]", {{0.25f, 2}, {0.f, 4}}},
        {"[[0, 1], [0.1, 2], [0.2, 3], [0.3, 4], [0.4, -5], [0.5, 6]]",
         {{0.f, 1}, {0.1f, 2}, {0.2f, 3}, {0.3f, 4}, {0.4f, 0}, {0.5f, 6}}},
    };
    int k = 0;
    for (const auto& c : cases) {
        // The sprite name is too long for the small buffer inside a std::string, so a copy made
        // for each instance would show up as an allocation.
        const std::string text = std::string(R"({"objects": [{"name": "Smoke", "components": [{"type": "ParticleSystem",
          "playOnAwake": false, "rateOverTime": 0, "sprite": "effects/a_smoke_puff_with_a_long_name", "bursts": )") +
                                 c.bursts + "}]}]}";
        // The counter gives each case a template name of its own.
        const Template* smoke = Assets::AddTemplate("test/smoke" + std::to_string(k++), nlohmann::json::parse(text));
        auto make = [&] { return Assets::Instantiate(*smoke, {0.f, 0.f})->GetComponent<ParticleSystem>(); };
        ParticleSystem* ps = make();
        ASSERT_NE(ps, nullptr) << c.bursts;
        EXPECT_EQ(ps->sprite, "effects/a_smoke_puff_with_a_long_name");
        ASSERT_EQ(ps->bursts.size(), c.expected.size()) << c.bursts;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_FLOAT_EQ(ps->bursts[i].time, c.expected[i].first) << c.bursts << " burst " << i;
            EXPECT_EQ(ps->bursts[i].count, c.expected[i].second) << c.bursts << " burst " << i;
        }
        // The heap check runs only for the list with two bursts.
        if (c.expected.size() != 2) continue;
        // Warm-up: two instances are made and destroyed, with a frame after each to carry out the
        // destruction, so that their storage is there for the measured one. The first instance
        // stays alive for the comparison of names below.
        for (int i = 0; i < 2; ++i) {
            Destroy(&make()->gameObject());
            Frames(1);
        }
        const long before = TestAllocations();
        ParticleSystem* again = make();
        EXPECT_EQ(TestAllocations() - before, 0);
        EXPECT_EQ(again->bursts.size(), 2u);
        // Equal addresses mean that both systems point at the same characters, not merely at equal
        // text.
        EXPECT_EQ(again->sprite.data(), ps->sprite.data()) << "one copy of the sprite's name";
    }
    Assets::ClearCaches();
}
