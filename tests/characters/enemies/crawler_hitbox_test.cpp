// The eras' crawlers can be shot: a rifle aimed at a crawler's body from standing height hits it,
// as it hits a gunman, although a gun held at the hip points a little below where it aims.
#include "characters/body/character_health.h"
#include "characters/enemies/crawler_chase.h"
#include "../../weapons/guns/weapon_fixture.h"

namespace {

class CrawlerHitboxTest : public WeaponTest {};

TEST_F(CrawlerHitboxTest, ARifleAimedAtACrawlersBodyHitsIt) {
    Gun* rifle = nullptr;
    Character* player = ArmedPlayer(rifle);
    ASSERT_TRUE(player && rifle);
    for (const char* name : {"characters/enemies/dinopark_crawler", "characters/enemies/apocalypse_crawler",
                             "characters/enemies/farm_crawler", "characters/enemy"}) {
        const Template* t = Assets::GetTemplate(name);
        ASSERT_NE(t, nullptr) << name;
        GameObject* go = Assets::Instantiate(*t, {7.f, 0.3f});
        Character* c = go->GetComponent<Character>();
        ASSERT_TRUE(c && c->Health) << name;
        // Held where it stands, so only the shots decide.
        if (auto* chase = go->GetComponent<CrawlerChase>()) chase->SetEnabled(false);
        Seconds(1.f);
        const float before = c->Health->GetHealth();
        player->AimMode = AimMode::WorldPoint;
        player->AimWorldPoint = c->UpperTorso.Rb->position();
        Seconds(0.5f);
        for (int i = 0; i < 3; ++i) {
            rifle->Shoot();
            Seconds(0.3f);
        }
        EXPECT_LT(c->Health->GetHealth(), before) << name << " was not hit";
        Destroy(go);
        Seconds(0.1f);
    }
}

}  // namespace
