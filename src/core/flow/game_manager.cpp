#include "core/flow/game_manager.h"

#include "platform/settings.h"

#include <algorithm>

int GameManager::GetCurrentMapIndex() { return std::max(0, Prefs::GetInt(MapPrefKey, 0)); }
int GameManager::GetCurrentRoundNumber() { return Prefs::GetInt(RoundsPrefKey, 0) + 1; }
