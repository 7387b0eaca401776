/*
 * Steers a mob through the velocity of its lower torso and keeps its other bodies weightless while
 * it lives. Start-up finds the player's rigidbody, switches gravity off, subscribes to death and
 * to the level's end, and starts the wing tweens. Each fixed step then asks Goal for a point and
 * sets a velocity toward it. Death and level completion end this in separate ways: one restores
 * gravity and kills the tweens, the other disables the component.
 */
#include "characters/enemies/flying_mob.h"

#include "characters/body/character.h"
#include "core/flow/game_events.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/physics/physics.h"

#include <cmath>

void FlyingMob::Inspect(Fields& f) {
    f("speed", speed);
    f("hoverHeight", hoverHeight);
    f("attackDistance", attackDistance);
    f("flapTime", flapTime);
    f("leftWing", leftWing);
    f("rightWing", rightWing);
}

void FlyingMob::OnStart() {
    if (Character* p = PlayerManager::Player())
        if (Rigidbody2D* rb = p->gameObject().GetComponentInChildren<Rigidbody2D>()) player = &rb->transform();
    if (!player) Log::Warning("FlyingMob: '{}' found no player to follow; it hovers where it is", name());
    character = GetComponent<Character>();
    for (Rigidbody2D* rb : gameObject().GetComponentsInChildren<Rigidbody2D>()) {
        rb->SetGravityScale(0.f);
        _bodies.emplace_back(rb);
    }
    if (Character* c = character.Get()) _onDie = c->onDie.Subscribe([this] { OnDied(); });
    _onLevelComplete = GameEvents::LevelComplete().Subscribe([this] { StopBehaviour(); });
    Flap();
}

void FlyingMob::Flap() {
    for (Transform* wing : {leftWing.Get(), rightWing.Get()}) {
        if (!wing) continue;
        _flaps.push_back(Tweens::ScaleY(*wing, -1.f, flapTime)
                             .SetEase(Ease::InOutSine)
                             .SetLoops(-1, LoopType::Yoyo)
                             .SetOwner(wing->gameObject()));
    }
}

void FlyingMob::OnDied() {
    for (const Ref<Rigidbody2D>& rb : _bodies)
        if (Rigidbody2D* b = rb.Get()) b->SetGravityScale(1.f);
    // The tweens loop without end, so they have to be killed here for the wings to stop.
    for (const Tween& t : _flaps) t.Kill();
    _flaps.clear();
}

void FlyingMob::StopBehaviour() { SetEnabled(false); }

// The death subscription is kept, so a mob disabled by the win still gets its gravity back when it
// dies.
void FlyingMob::OnDisable() { _onLevelComplete.Reset(); }

Vec2 FlyingMob::Goal(Vec2 lowerTorso, Vec2 playerPosition) const {
    // Only the horizontal gap counts. With the defaults and the player at (4, 1), a torso at x = 0
    // heads for (4, 6); at x = 1 the gap is exactly 3 and it heads for (4, 1).
    if (std::fabs(lowerTorso.x - playerPosition.x) > attackDistance) return playerPosition + Vec2{0.f, hoverHeight};
    return playerPosition;
}

void FlyingMob::OnFixedStep() {
    Character* c = character.Get();
    Transform* target = player.Get();
    // Leaving early keeps the last velocity, so an unconscious mob is left to physics.
    if (!c || !c->IsConscious || !target) return;
    Rigidbody2D* lower = c->LowerTorso.Rb.Get();
    if (!lower) return;
    const Vec2 from = lower->position();
    const Vec2 to = Goal(from, target->position());
    // Right on the goal there is no way to head; the body holds still rather than jitter.
    lower->SetVelocity((to - from).Normalized() * speed);
}
