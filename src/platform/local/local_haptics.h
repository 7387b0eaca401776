#pragma once
// Local haptics backend: records each pattern it is asked to play as a "haptics" line through
// SdkEvents.
#include "platform/haptics.h"

class LocalHaptics final : public Haptics {
public:
    void Play(const HapticPatternPair& pattern) override;
};
