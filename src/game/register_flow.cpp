#include "core/flow/barrier_trigger.h"
#include "core/flow/game_manager.h"
#include "core/flow/ui_manager.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/persistent_call.h"
#include "presentation/screens/level_complete_manager.h"

void RegisterFlowTypes() {
    Assets::RegisterComponent<GameManager>("GameManager");
    Assets::RegisterComponent<BarrierTrigger>("BarrierTrigger");
    Assets::RegisterComponent<UIManager>("UIManager");
    Assets::RegisterComponent<LevelCompleteManager>("LevelCompleteManager");

    PersistentCalls::Register<GameManager>("GameManager", "Begin", &GameManager::Begin);
    PersistentCalls::Register<GameManager>("GameManager", "LoadLevel", &GameManager::LoadLevel);
    PersistentCalls::Register<GameManager>("GameManager", "SkipLevel", &GameManager::SkipLevel);
    PersistentCalls::Register<GameManager>("GameManager", "Replay", &GameManager::Replay);
    PersistentCalls::Register<LevelCompleteManager>("LevelCompleteManager", "Continue", &LevelCompleteManager::Continue);
}
