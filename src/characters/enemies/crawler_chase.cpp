/*
 * Sets a crawler's horizontal velocity toward the living player on each physics step, while it is
 * conscious and its stepping is enabled.
 */
#include "characters/enemies/crawler_chase.h"

#include "characters/body/character.h"
#include "characters/enemies/crawling_mob.h"
#include "platform/fields.h"
#include "platform/physics/physics.h"

#include <cmath>

void CrawlerChase::Inspect(Fields& f) {
    f("crawler", crawler);
    f("character", character);
    f("rb", rb);
    f("speed", speed);
    f("stopDistance", stopDistance);
}

float CrawlerChase::ChaseVelocity(float dx) const {
    // Inside the stop distance the speed is zero on either side, which keeps the body from
    // flipping direction over the player. With the defaults, dx = -2 gives -3.5 and dx = 0.3 gives
    // 0.
    if (std::fabs(dx) <= stopDistance) return 0.f;
    return dx > 0.f ? speed : -speed;
}

void CrawlerChase::OnFixedStep() {
    const Character* c = character.Get();
    const CrawlingMob* legs = crawler.Get();
    Rigidbody2D* body = rb.Get();
    if (!c || !c->IsConscious || !body || (legs && !legs->enabled())) return;
    const Character* player = PlayerManager::Player();
    const Transform* target = player && !player->IsDead ? player->LowerTorso.transform() : nullptr;
    // Nothing to run at: it is left to drift and settle.
    if (!target) return;
    // The vertical velocity is passed through, so the hover spring and gravity keep working.
    body->SetVelocity({ChaseVelocity(target->position().x - body->position().x), body->velocity().y});
}
