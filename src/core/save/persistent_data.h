#pragma once
// The saved record: the rating flag, the coin balance, the weapon shard records and the shard
// layout version, in the order the file holds them.
#include "core/save/observed_value.h"
#include "core/save/save_list.h"
#include "core/save/shard_state.h"

#include <cstdint>
#include <memory>

using ShardStateList = SaveList<std::shared_ptr<ShardState>>;

class PersistentData {
public:
    bool hasShownRatePrompt = false;
    // The coin holder and the list may be missing (a new record, or a file that stored null)
    // until InitializeNullValues fills them in.
    std::shared_ptr<BigIntegerObservedValue> coinsAmountBigIntegerObservedValue;
    // Elements may be null only when a file held null entries.
    std::shared_ptr<ShardStateList> weaponShardStates;
    int32_t weaponShardMigrationVersion = 0;

    // A missing coin holder becomes a holder of 0 and a missing list an empty one; values
    // already present are kept.
    void InitializeNullValues();
};
