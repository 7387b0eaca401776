/*
 * Keeps track of the one interactable the character could use now and outlines it. While the
 * component is enabled, a routine calls UpdateClosest at each interval, which searches a circle
 * around the back hand and then, if that is empty, a ray in the aiming direction. The result is
 * stored, and InteractWithClosest acts on that stored choice without searching again.
 */
#include "characters/body/interaction_handler.h"

#include "characters/body/character.h"
#include "platform/fields.h"
#include "platform/physics/physics.h"
#include "weapons/guns/interactable.h"
#include "weapons/input/player_info.h"

void InteractionHandler::Inspect(Fields& f) {
    f("_detectionRadius", _detectionRadius);
    f("_detectionRayDistance", _detectionRayDistance);
    f("_detectionInterval", _detectionInterval);
}

bool InteractionHandler::HasInteractable() const { return _closestInteractable.Get() != nullptr; }
Interactable* InteractionHandler::closest() const { return _closestInteractable.Get(); }

void InteractionHandler::OnCreate() {
    _character = GetComponent<Character>();
    // The searches' hit lists have their room from the start, so no search grows them mid-round.
    _overlaps.reserve(kSearchRoom);
    _hits.reserve(kSearchRoom);
}

void InteractionHandler::OnEnable() { _checkRoutine = StartRoutine(Search()); }

void InteractionHandler::OnDisable() {
    StopRoutine(_checkRoutine);
    // The outline must go before the reference is dropped, or nothing here could find the object
    // again to hide it.
    if (Interactable* i = _closestInteractable.Get()) i->HideOutline();
    _closestInteractable = nullptr;
}

Routine InteractionHandler::Search() {
    for (;;) {
        // Waiting comes first, so nothing is outlined until one interval after enabling.
        co_await wait::seconds{_detectionInterval};
        UpdateClosest();
    }
}

namespace {
Interactable* InteractableOf(Collider2D* c) {
    if (!c) return nullptr;
    Interactable* i = c->gameObject().GetComponent<Interactable>();
    // The collider may sit on a child of the interactable, so the parents are asked when its own
    // object has none.
    if (!i) i = c->gameObject().GetComponentInParent<Interactable>();
    return i;
}
}  // namespace

Interactable* InteractionHandler::CircleSearch(Vec2 hand) {
    Physics2D::OverlapCircleAll(hand, _detectionRadius, LayerMask::All(), _overlaps);
    Interactable* best = nullptr;
    float bestDistance = Mathf::Infinity;
    _closestPoint = hand;
    for (Collider2D* c : _overlaps) {
        Interactable* i = InteractableOf(c);
        if (!i || !i->CanInteract()) continue;
        // Distance is taken to the nearest point of the collider, not its centre, so a long object
        // counts as near when its edge is. Squared lengths are enough for comparing.
        const Vec2 p = c->ClosestPoint(hand);
        const float d = (p - hand).SqrMagnitude();
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            _closestPoint = p;
        }
    }
    return best;
}

Interactable* InteractionHandler::RaySearch(Vec2 hand) {
    Vec2 dir = (PlayerInfo::mousePos - hand).Normalized();
    // On a gamepad the stick gives the direction. A stick at rest gives zero, which has no
    // direction to cast along, so the search then finds nothing.
    if (PlayerInfo::currentDevice == InputDevice::Gamepad) dir = PlayerInfo::controllerInput;
    _closestPoint = hand;
    if (dir == Vec2{}) return nullptr;
    Physics2D::RaycastAll(hand, dir, _detectionRayDistance, LayerMask::All(), _hits);
    Interactable* best = nullptr;
    float bestDistance = Mathf::Infinity;
    for (const RaycastHit2D& h : _hits) {
        Interactable* i = InteractableOf(h.collider);
        if (!i || !i->CanInteract()) continue;
        const float d = (h.point - hand).SqrMagnitude();
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            _closestPoint = h.point;
        }
    }
    return best;
}

void InteractionHandler::UpdateClosest() {
    // The old choice is cleared before the consciousness test, so an unconscious character loses
    // its outline at the next refresh.
    if (Interactable* current = _closestInteractable.Get()) current->HideOutline();
    _closestInteractable = nullptr;
    Character* c = _character.Get();
    if (!c || !c->IsConscious) return;
    GameObject* handObject = c->BackHand.Get();
    const Vec2 hand = handObject ? handObject->transform().position() : transform().position();
    Interactable* found = CircleSearch(hand);
    // The ray reaches farther, 2.5 against 0.5 by default, but anything usable in the circle wins
    // over it.
    if (!found) found = RaySearch(hand);
    _closestInteractable = found;
    if (found) found->ShowOutline();
}

void InteractionHandler::InteractWithClosest() {
    Character* c = _character.Get();
    if (!c || !c->IsConscious) return;
    if (Interactable* i = _closestInteractable.Get()) i->Interact(*c);
}

void InteractionHandler::InteractWithPos(Vec2 pos) {
    Character* c = _character.Get();
    if (!c || !c->IsConscious) return;
    // This acts on whatever collider lies at the point, regardless of which object is outlined.
    if (Interactable* i = InteractableOf(Physics2D::OverlapPoint(pos))) i->Interact(*c);
}
