#include "characters/enemies/ai_brain.h"

#include "characters/body/character.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/weapon_manager.h"

void AIBrain::Inspect(Fields& f) { f("Behavior", Behavior); }
void AIBrain::StopBehaviour() { SetEnabled(false); }
void AIBrain::UpdateBehavior() {}
bool AIBrain::TryFindCleanShot(float& offsetDeg) const {
    offsetDeg = 0.f;
    return false;
}
void AIBrain::OnCreate() {}
void AIBrain::OnEnable() {}
void AIBrain::OnDisable() {}
void AIBrain::OnFrame() {}
