/*
 * Checks that game events reach their listeners in subscription order and stop when the
 * subscriptions end, and that the stored map and round counters read back within their limits.
 */
#include "core/flow/game_events.h"
#include "core/flow/game_manager.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(GameEvents, ListenersHearTheirEventInSubscriptionOrderUntilTheyLeave) {
    std::vector<std::string> heard;
    {
        auto a = GameEvents::GameStart().Subscribe([&] { heard.push_back("a"); });
        auto b = GameEvents::GameStart().Subscribe([&] { heard.push_back("b"); });
        auto c = GameEvents::PlayerDied().Subscribe([&] { heard.push_back("died"); });
        GameEvents::RaiseGameStart();
        GameEvents::RaisePlayerDied();
        GameEvents::RaiseLevelComplete();  // nobody listens: nothing happens
    }
    // The subscriptions ended with the block above, so this raise adds nothing to the list.
    GameEvents::RaiseGameStart();
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "died"}));
}

TEST(GameManagerCounters, MapIndexNeverBelowZeroAndTheRoundIsTheNextAttempt) {
    Prefs::UseMemory();
    EXPECT_EQ(GameManager::GetCurrentMapIndex(), 0);
    Prefs::SetInt("Map", -4);
    EXPECT_EQ(GameManager::GetCurrentMapIndex(), 0);
    Prefs::SetInt("Map", 3);
    EXPECT_EQ(GameManager::GetCurrentMapIndex(), 3);
    EXPECT_EQ(GameManager::GetCurrentRoundNumber(), 1);
    Prefs::SetInt("Current Level Rounds", 2);
    // The store counts finished attempts, so two of them make this the third round.
    EXPECT_EQ(GameManager::GetCurrentRoundNumber(), 3);
}
