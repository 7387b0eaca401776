#pragma once
// Local attribution backend: remembers whether it was started and records each call as an
// "attribution" line through SdkEvents.
#include "platform/attribution.h"

class LocalAttribution final : public Attribution {
public:
    void Start(const AttributionConfig& config) override;
    bool IsStarted() const override { return _started; }
    void TrackAdRevenue(const AttributionAdRevenue& revenue) override;

private:
    bool _started = false;
};
