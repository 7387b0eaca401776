#pragma once
// Counts kept in the stored settings (attempts, purchases, the map) are never negative: a stored
// value below 0 (a hand-edited or damaged file) reads as 0, said once per key, and the stored
// value itself is left as it is until the game writes the key again.
#include <string_view>

int ReadStoredCount(std::string_view key);
