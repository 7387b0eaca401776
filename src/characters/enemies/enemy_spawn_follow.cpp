#include "characters/enemies/enemy_spawn_follow.h"

#include "core/flow/game_events.h"
#include "platform/base/format.h"
#include "platform/log.h"

namespace {
constexpr float kRayLift = 3.f;
constexpr float kRayLength = 1000.f;
}  // namespace

void EnemySpawnFollow::Inspect(Fields& f) {
    f.Layers("groundMask", groundMask.bits);
    f("player", player);
}

void EnemySpawnFollow::OnStart() {
    const Transform* p = player.Get();
    if (!p) {
        // Without the player there is nothing to keep the offset to: the point stays put.
        Log::Error(Format("EnemySpawnFollow: '{0}' has no player to follow; the spawn point stays where it is.", name()));
        return;
    }
    offset = transform().position().x - p->position().x;
    myPos = Vec3(transform().position());
    startAction = GameEvents::GameStart().Subscribe([this] { started = true; });
}

void EnemySpawnFollow::OnFrame() {
    if (!started) return;
    const Transform* p = player.Get();
    RaycastHit2D hit = Physics2D::Raycast({myPos.x, myPos.y + kRayLift}, Vec2::Down(), kRayLength, groundMask);
    if (hit) transform().SetPosition(hit.point);
    // The player may be gone between rounds: the point keeps its last offset target.
    if (p) myPos.x = p->position().x + offset;
}
