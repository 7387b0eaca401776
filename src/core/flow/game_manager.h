#pragma once
// The round of an era scene. The round lifecycle arrives with the round work; today it carries
// the stored map and attempt counters that prices and readers need.
#include "platform/object.h"

class GameManager final : public Component {
public:
    static constexpr const char* MapPrefKey = "Map";
    static constexpr const char* HIGH_SCORE = "High Score";
    static constexpr const char* RoundsPrefKey = "Current Level Rounds";

    // The stored map index, never below 0.
    static int GetCurrentMapIndex();
    // The attempt being played on the current map (stored rounds + 1).
    static int GetCurrentRoundNumber();
};
