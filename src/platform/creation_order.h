#pragma once
// Creation order decides where an object steps, starts and draws among equals. An object made
// ahead and handed out later (a pool's idle instance) can take the place of one made at that
// moment, so making it ahead changes nothing in play.
class GameObject;

namespace CreationOrder {
// Places the object, its children and their components after everything made so far, keeping
// their order among themselves. The step lists follow from the next phase on; until then a
// component already started keeps its old place in the phase under way. Physics bodies keep
// their place in the physics world.
void TakePlaceOfNew(GameObject& object);
}  // namespace CreationOrder
