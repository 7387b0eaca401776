#include "characters/enemies/ai_aimer.h"

#include "characters/body/character.h"
#include "weapons/guns/gun.h"
#include "weapons/guns/weapon_manager.h"

void AIAimer::SetSkill(float newSkill) { skill = Mathf::Clamp01(newSkill); }
void AIAimer::RollNextShot() {}
void AIAimer::Inspect(Fields& f) { f("skill", skill); }
void AIAimer::OnCreate() {}
void AIAimer::OnStart() {}
void AIAimer::OnFrame() {}
