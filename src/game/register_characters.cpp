/*
 * Registers the character body, enemy, spawning, pooling and sound components with the asset
 * loader, together with two data-asset types. The strings are the names by which the loader knows
 * each type, so they must stay in step with the assets that use them. One type gets an explicit
 * execution order, and the sound types also get a shared keep-room function once they are
 * registered.
 */
#include "characters/body/balance.h"
#include "characters/body/body_part.h"
#include "characters/body/body_physics_controller.h"
#include "characters/body/character.h"
#include "characters/body/character_health.h"
#include "characters/body/character_movement.h"
#include "characters/body/character_rotation.h"
#include "characters/body/character_skin.h"
#include "characters/body/foot_alignment.h"
#include "characters/body/ground_detection.h"
#include "characters/body/interaction_handler.h"
#include "characters/body/legs_controller.h"
#include "characters/body/torso_height_controller.h"
#include "characters/enemies/ai_brain.h"
#include "characters/enemies/mob_spawn_manager.h"
#include "characters/world/audio_manager.h"
#include "characters/world/casing.h"
#include "characters/world/impact_sound.h"
#include "characters/world/object_pool_manager.h"
#include "game/execution_order.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/ik.h"
#include "platform/particles.h"
#include "platform/physics/physics.h"
#include "weapons/guns/interactable.h"
#include "weapons/guns/weapon_manager.h"

void RegisterCharacterTypes() {
    // At -30, Character runs after PlayerLoadoutSetup at -40 and before the other components here,
    // which give no order and so run at 0.
    Assets::RegisterComponent<Character>("Character", ExecutionOrder::Character);
    Assets::RegisterComponent<Balance>("Balance");
    Assets::RegisterComponent<BodyPhysicsController>("BodyPhysicsController");
    Assets::RegisterComponent<LegsController>("LegsController");
    Assets::RegisterComponent<TorsoHeightController>("TorsoHeightController");
    Assets::RegisterComponent<CharacterMovement>("CharacterMovement");
    Assets::RegisterComponent<CharacterRotation>("CharacterRotation");
    Assets::RegisterComponent<CharacterSkin>("CharacterSkin");
    Assets::RegisterComponent<CharacterHealth>("CharacterHealth");
    Assets::RegisterComponent<WeaponManager>("WeaponManager");
    Assets::RegisterComponent<GroundDetection>("GroundDetection");
    Assets::RegisterComponent<FootAlignment>("FootAlignment");
    Assets::RegisterComponent<BodyPart>("BodyPart");
    Assets::RegisterComponent<InteractionHandler>("InteractionHandler");
    Assets::RegisterComponent<Outline>("Outline");
    Assets::RegisterComponent<AIBrain>("AIBrain");
    Assets::RegisterComponent<MobSpawnManager>("MobSpawnManager");
    Assets::RegisterComponent<PlayerSpawner>("PlayerSpawner");
    Assets::RegisterComponent<ObjectPoolManager>("ObjectPoolManager");
    Assets::RegisterComponent<ReturnToPool>("ReturnToPool");
    Assets::RegisterComponent<Casing>("Casing");
    Assets::RegisterComponent<AudioManager>("AudioManager");
    Assets::RegisterComponent<ImpactSound>("ImpactSound");
    Assets::RegisterComponent<CharacterImpactSound>("CharacterImpactSound");
    Assets::RegisterComponent<WeaponImpactSound>("WeaponImpactSound");
    // The three sound types share ImpactSound's function, which is attached by name, so these
    // strings must match the ones registered just above. A further impact sound type that needs
    // the same treatment has to be added to this list as well.
    for (const char* sound : {"ImpactSound", "CharacterImpactSound", "WeaponImpactSound"})
        Assets::SetKeepRoom(sound, ImpactSound::KeepRoom);
    // These two are data assets and not components, so they go through a separate registration
    // call and have no execution order.
    Assets::RegisterAssetType<SkinConfig>("SkinConfig");
    Assets::RegisterAssetType<AIBehavior>("AIBehavior");
}
