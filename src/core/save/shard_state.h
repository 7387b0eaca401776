#pragma once
// One weapon's shard progress as the save file holds it. A file may hold no id or no flags
// (null in the file); both survive a load and a save unchanged.
#include <optional>
#include <string>
#include <vector>

struct ShardState {
    std::optional<std::string> itemId;
    bool unlocked = false;
    std::optional<std::vector<bool>> collectedShards;  // one flag per piece
};
