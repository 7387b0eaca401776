/*
 * Chooses the level-cleared panel at each call and passes it the win's multiplier and the map
 * index.
 */
#include "core/flow/ui_manager.h"

#include "core/experiments/abs_handler.h"
#include "core/flow/game_manager.h"
#include "presentation/screens/level_complete_manager.h"

void UIManager::Inspect(Fields& f) {
    SingletonOf<UIManager>::Inspect(f);
    f("levelCompleteManager", levelCompleteManager);
    f("treatmentLevelCompleteManager", treatmentLevelCompleteManager);
}

LevelCompleteManager* UIManager::ActiveLevelCompleteManager() const {
    if (ABsHandler::upgradePresentationAB().on && treatmentLevelCompleteManager)
        return treatmentLevelCompleteManager.Get();
    return levelCompleteManager.Get();
}

void UIManager::ShowPersistenceLevelComplete(float beforeMultiplier) {
    // The map index is read at this moment, so the map must be advanced before the call.
    if (LevelCompleteManager* panel = ActiveLevelCompleteManager())
        panel->Show(beforeMultiplier, GameManager::GetCurrentMapIndex());
}
