// A scripted volley on the shipped test level: wounds, bursts and cascades placed the way a gun's
// impact places them, the damage through the body parts, and the caps under sustained fire.
// Set RAGWALK_VOLLEY_PNG to a file name to keep a screenshot of the result.
#include "characters/body/body_part.h"
#include "characters/body/character.h"
#include "characters/body/character_health.h"
#include "characters/world/blood_cascade.h"
#include "characters/world/object_pool_manager.h"
#include "characters/world/splat_grid.h"
#include "characters/world/splat_manager.h"
#include "characters/world/wound.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/base/random.h"
#include "platform/loop.h"
#include "platform/particles.h"
#include "platform/physics/physics.h"
#include "platform/render.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
std::vector<Character*> Enemies() {
    std::vector<Character*> out;
    for (Character* c : FindObjectsOfType<Character>())
        if (!c->IsPlayer) out.push_back(c);
    return out;
}

// One bullet from the left on a part, with the effects an impact leaves.
void Shoot(BodyPartRef& slot, float damage, bool cascade) {
    BodyPart* part = slot.FindOnPart<BodyPart>();
    if (!part) return;
    RaycastHit2D hit;
    hit.point = slot.transform()->position() + Vec2{-0.1f, Random::Range(-0.1f, 0.1f)};
    hit.normal = {-1.f, 0.f};
    const float r = 180.f;  // the normal's angle
    if (const Template* w = Assets::GetTemplate("effects/wound"))
        if (GameObject* go = ObjectPoolManager::SpawnObject(*w, hit.point, r, PoolType::Effect)) {
            go->transform().SetParent(slot.transform(), true);
            go->transform().SetPosition(hit.point + Vec2{0.08f, 0.f});
            go->GetComponent<Wound>()->RandomizeSprite();
        }
    if (const Template* b = Assets::GetTemplate("effects/blood_splat")) ObjectPoolManager::SpawnObject(*b, hit.point, r, PoolType::Effect);
    if (cascade && part->CanSpawnBloodCascade())
        if (const Template* c = Assets::GetTemplate("effects/blood_cascade"))
            if (GameObject* go = ObjectPoolManager::SpawnObject(*c, hit.point, r, PoolType::Effect)) {
                go->transform().SetParent(slot.transform(), true);
                part->AddBloodCascade(*go->GetComponent<BloodCascade>());
            }
    if (part->Character && part->Character->IsDead) return;
    part->TakeDamage(hit, damage, 2.f, true);
}

class DamageVolleyTest : public ::testing::Test {
protected:
    TempDir dir{"ragwalk-volley"};
    void SetUp() override {
        GameOptions o;
        o.headless = true;
        o.dataDir = dir.path().string();
        o.scene = "TestLevel";
        o.seed = 7;
        o.seeded = true;
        std::string error;
        ASSERT_TRUE(StartGame(o, error)) << error;
        Loop::RunSeconds(1.f, 0.02f);
    }
    void TearDown() override { StopGame(); }
};
}  // namespace

TEST_F(DamageVolleyTest, AVolleyLeavesWoundsBloodAndSplatsAndKillsOnce) {
    std::vector<Character*> enemies = Enemies();
    ASSERT_EQ(enemies.size(), 2u);
    ASSERT_TRUE(SplatManager::TryInstance()) << "the test level places splats";
    int deaths = 0;
    std::vector<Subscription> subs;
    for (Character* e : enemies) subs.push_back(e->onDie.Subscribe([&] { ++deaths; }));
    // The near enemy is shot to death; the far one only in the legs and arms.
    for (int i = 0; i < 24; ++i) {
        Character* near = enemies[0];
        BodyPartRef* parts[] = {&near->UpperTorso, &near->MidTorso, &near->Head, &near->LowerTorso};
        Shoot(*parts[i % 4], 9.f, i % 3 == 0);
        Character* far = enemies[1];
        BodyPartRef* limbs[] = {&far->UpperFrontLeg, &far->LowerFrontArm, &far->UpperTorso};
        if (i % 2 == 0) Shoot(*limbs[(i / 2) % 3], 6.f, i % 4 == 0);
        Loop::RunSeconds(0.1f, 0.02f);
    }
    Loop::RunSeconds(2.f, 0.02f);
    EXPECT_FALSE(enemies[0]->IsConscious);
    EXPECT_TRUE(enemies[1]->IsConscious);
    EXPECT_EQ(deaths, 1);
    EXPECT_LT(enemies[1]->Health->GetHealth(), 100.f);
    EXPECT_GT(SplatManager::TryInstance()->liveSplats(), 10u) << "drops landed as splats";
    const nlohmann::json summary = GameSummary();
    for (const auto& c : summary["characters"]) EXPECT_TRUE(c.contains("health")) << c.dump();
    if (const char* png = std::getenv("RAGWALK_VOLLEY_PNG")) {
        Loop::RunFrame(0.02f);
        EXPECT_TRUE(Graphics::SaveScreenshot(png));
    }
}

TEST_F(DamageVolleyTest, SustainedFireKeepsSplatsCascadesAndParticlesCapped) {
    SplatManager* splats = SplatManager::TryInstance();
    ASSERT_TRUE(splats);
    auto splatObjects = [] {
        size_t n = 0;
        for (SpriteRenderer* sr : FindObjectsOfType<SpriteRenderer>(true)) n += sr->sprite == "effects/splat";
        return n;
    };
    // The scene made its splats ahead, up to the cap it started with.
    const size_t madeAhead = splatObjects();
    splats->_maxSplats = 60;
    std::vector<Character*> enemies = Enemies();
    for (Character* e : enemies) e->Health->SetMaxHealth(1e9f);  // before any hit; start has run, so set the rest directly
    for (Character* e : enemies) e->Health->TakeDamage(-1e9f + 100.f, false);
    for (int i = 0; i < 600; ++i) {  // 30 s at 20 shots a second
        Character* e = enemies[static_cast<size_t>(i) % enemies.size()];
        std::array<BodyPartRef*, 14> parts = e->Parts();
        Shoot(*parts[static_cast<size_t>(i / 2) % parts.size()], 1.f, true);
        Loop::RunFrames(2, 0.025f);
        ASSERT_LE(splats->liveSplats(), 60u) << i;
        ASSERT_LE(ParticleSystem::TotalLiveParticles(), ParticleSystem::kMaxLiveParticles);
    }
    // Old splats are recycled, never leaked: none beyond those made ahead (or the cap), and each
    // is either lying in the scene or waiting in the pool.
    const size_t objects = splatObjects();
    EXPECT_LE(objects, std::max<size_t>(madeAhead, 60u));
    EXPECT_EQ(objects, splats->liveSplats() + ObjectPoolManager::IdleCount("Blood Splat"));
    EXPECT_EQ(SplatGrid::Count(), splats->liveSplats());
    for (Character* e : enemies)
        for (BodyPartRef* p : e->Parts()) {
            EXPECT_LE(p->FindOnPart<BodyPart>()->currentBloodCascades(), 3);
            EXPECT_LE(p->PartObject()->GetComponentsInChildren<BloodCascade>(true).size(), 3u);
        }
}
