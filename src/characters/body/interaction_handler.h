#pragma once
// The player's pick-up search: the nearest interactable around or in front of the back hand is
// outlined, refreshed every 0.2 s, and interacted with on request.
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/routine.h"

#include <vector>

class Character;
class Collider2D;
class Interactable;
struct RaycastHit2D;

class InteractionHandler final : public Component {
public:
    float _detectionRadius = 0.5f;
    float _detectionRayDistance = 2.5f;
    float _detectionInterval = 0.2f;

    void InteractWithClosest();
    bool HasInteractable() const;
    void InteractWithPos(Vec2 pos);
    Interactable* closest() const;
    // One refresh of the closest interactable (what the search routine does each interval).
    void UpdateClosest();
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    Routine Search();
    Interactable* CircleSearch(Vec2 hand);
    Interactable* RaySearch(Vec2 hand);
    static constexpr size_t kSearchRoom = 64;
    Ref<Character> _character;
    Ref<Interactable> _closestInteractable;
    Vec2 _closestPoint;
    RoutineHandle _checkRoutine;
    std::vector<Collider2D*> _overlaps;
    std::vector<RaycastHit2D> _hits;
};
