/*
 * Registers the body part, object health, blood and wound components under the type names that
 * asset files use. Wound also gets a keep-room hook, which Assets::KeepRoomFor calls with the JSON
 * of a listed Wound and the number of copies.
 */
#include "characters/body/body_part.h"
#include "characters/world/blood_cascade.h"
#include "characters/world/object_health.h"
#include "characters/world/splat_manager.h"
#include "characters/world/wound.h"
#include "game/game.h"
#include "platform/assets.h"

void RegisterDamageTypes() {
    Assets::RegisterComponent<Head>("Head");
    Assets::RegisterComponent<Torso>("Torso");
    Assets::RegisterComponent<Leg>("Leg");
    Assets::RegisterComponent<ObjectHealth>("ObjectHealth");
    Assets::RegisterComponent<BloodCascade>("BloodCascade");
    Assets::RegisterComponent<BloodSplat>("BloodSplat");
    Assets::RegisterComponent<SplatManager>("SplatManager");
    Assets::RegisterComponent<Wound>("Wound");
    Assets::SetKeepRoom("Wound", Wound::KeepRoom);
}
