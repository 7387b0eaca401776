#include "characters/enemies/crawling_mob.h"
#include "characters/enemies/dropping_mob.h"
#include "characters/enemies/flying_mob.h"
#include "characters/enemies/mob_attack.h"
#include "game/game.h"
#include "platform/assets.h"

void RegisterMobTypes() {
    Assets::RegisterComponent<CrawlingMob>("CrawlingMob");
    Assets::RegisterComponent<DroppingMob>("DroppingMob");
    Assets::RegisterComponent<FlyingMob>("FlyingMob");
    Assets::RegisterComponent<MobAttack>("MobAttack");
    Assets::RegisterComponent<AttackObject>("AttackObject");
}
