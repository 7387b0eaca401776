/*
 * Registers the flow components and the methods that can be called by name, then counts round
 * events and adds a "round" section to the run summary. The event handlers and the summary
 * function share one RoundCounts object, reached through Counts().
 */
#include "core/flow/barrier_trigger.h"
#include "core/flow/game_events.h"
#include "core/flow/game_manager.h"
#include "core/flow/ui_manager.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/persistent_call.h"
#include "platform/settings.h"
#include "presentation/screens/level_complete_manager.h"
#include "progression/economy/coin_manager.h"

namespace {
// Rounds seen by this process, for the run summary.
struct RoundCounts {
    int started = 0, wins = 0, deaths = 0;
    // Kept beside the counts they feed: a is the GameStart subscription, b LevelComplete and c
    // PlayerDied.
    Subscription a, b, c;
};
RoundCounts& Counts() {
    static RoundCounts counts;
    return counts;
}
}  // namespace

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

    RoundCounts& n = Counts();
    // The handlers capture nothing and go through Counts(), so they don't depend on the local
    // reference n.
    n.a = GameEvents::GameStart().Subscribe([] { ++Counts().started; });
    n.b = GameEvents::LevelComplete().Subscribe([] { ++Counts().wins; });
    n.c = GameEvents::PlayerDied().Subscribe([] { ++Counts().deaths; });
    AddSummarySection("round", [] {
        nlohmann::json j;
        j["map"] = GameManager::GetCurrentMapIndex();
        j["attempt"] = GameManager::GetCurrentRoundNumber();
        // With no stored high score this reports 0.
        j["highScore"] = Prefs::GetFloat(GameManager::HIGH_SCORE, 0.f);
        j["rounds"] = Counts().started;
        j["wins"] = Counts().wins;
        j["deaths"] = Counts().deaths;
        j["coins"] = CoinManager::GetCoins().ToString();
        // Without a GameManager the section has no "running" and no "score" key, so a reader must
        // allow for their absence.
        if (GameManager* gm = GameManager::instance()) {
            j["running"] = gm->started() && !gm->gameOver();
            j["score"] = gm->GetScore();
        }
        return j;
    });
}
