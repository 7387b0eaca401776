/*
 * Fills the record's missing parts, so later code can dereference both pointers.
 */
#include "core/save/persistent_data.h"

void PersistentData::InitializeNullValues() {
    if (!coinsAmountBigIntegerObservedValue) coinsAmountBigIntegerObservedValue = std::make_shared<BigIntegerObservedValue>(0);
    if (!weaponShardStates) weaponShardStates = std::make_shared<ShardStateList>();
}
