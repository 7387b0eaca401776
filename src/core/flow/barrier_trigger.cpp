/*
 * Reports a win when the player's collider enters, then plays one of two endings. Each ending
 * first stops further triggering, by deactivating the whole object or by disabling its collider.
 */
#include "core/flow/barrier_trigger.h"

#include "characters/body/character.h"
#include "core/flow/game_manager.h"
#include "platform/physics/physics.h"
#include "platform/tween.h"

void BarrierTrigger::OnTriggerEnter2D(Collider2D& other) {
    if (!isActiveAndEnabled() || !other.gameObject().CompareTag("Player")) return;
    if (GameManager* gm = GameManager::instance()) gm->GameOver(true);

    if (Transform* b = barrier.Get()) {
        gameObject().SetActive(false);
        Tweens::MoveY(*b, 0.f, 0.3f);
        return;
    }
    if (auto* own = gameObject().GetComponent<Collider2D>()) own->SetEnabled(false);
    Character* c = other.gameObject().GetComponentInParent<Character>();
    // The win is already reported above; without a conscious character only the closing animation
    // is left out.
    if (!c || !c->IsConscious) return;
    // Parenting is what shrinks the player: the tween scales the trigger alone, and children
    // follow their parent's scale.
    c->transform().SetParent(&transform());
    Ref<GameObject> self = &gameObject();
    Tweens::Scale(transform(), 0.f, 0.5f).OnComplete([self] {
        if (GameObject* g = self.Get()) g->SetActive(false);
    });
}
