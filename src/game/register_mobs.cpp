/*
 * Registers the crawling, dropping and flying mob components, their chase and attack parts, and
 * TransformChanger under the type names used in asset files. A mob template that lists a name not
 * registered here loses that component with a warning.
 */
#include "characters/enemies/crawler_chase.h"
#include "characters/enemies/crawling_mob.h"
#include "characters/enemies/dropping_mob.h"
#include "characters/enemies/flying_mob.h"
#include "characters/enemies/mob_attack.h"
#include "characters/world/transform_changer.h"
#include "game/game.h"
#include "platform/assets.h"

void RegisterMobTypes() {
    Assets::RegisterComponent<CrawlingMob>("CrawlingMob");
    Assets::RegisterComponent<CrawlerChase>("CrawlerChase");
    Assets::RegisterComponent<DroppingMob>("DroppingMob");
    Assets::RegisterComponent<FlyingMob>("FlyingMob");
    Assets::RegisterComponent<MobAttack>("MobAttack");
    Assets::RegisterComponent<AttackObject>("AttackObject");
    Assets::RegisterComponent<TransformChanger>("TransformChanger");
}
