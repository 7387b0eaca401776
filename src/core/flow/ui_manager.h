#pragma once
// The round scene's pick of the level-cleared panel: the treatment panel in the upgrade
// presentation test when one is set, else the control panel.
#include "core/util/singleton.h"

class LevelCompleteManager;

class UIManager final : public SingletonOf<UIManager> {
public:
    Ref<LevelCompleteManager> levelCompleteManager;
    Ref<LevelCompleteManager> treatmentLevelCompleteManager;

    LevelCompleteManager* ActiveLevelCompleteManager() const;
    bool HasLevelCompleteManager() const { return ActiveLevelCompleteManager() != nullptr; }
    // Shows the active panel with the multiplier from before the win and the new map index.
    void ShowPersistenceLevelComplete(float beforeMultiplier);

    void Inspect(Fields& f) override;
};
