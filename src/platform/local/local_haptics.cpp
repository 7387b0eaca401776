/*
 * Records both platforms' versions of a haptic pattern in one call, skipping empty pairs.
 */
#include "platform/local/local_haptics.h"

#include "platform/local/sdk_events.h"

void LocalHaptics::Play(const HapticPatternPair& pattern) {
    if (pattern.empty()) return;
    SdkEvents::RecordText("haptics", "play", {{"android", pattern.android}, {"ios", pattern.ios}});
}
