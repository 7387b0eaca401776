/*
 * Turns attribution calls into recorded events, with a started flag that Start sets and nothing
 * here clears. Calls out of order or with missing data are warned about, not refused.
 */
#include "platform/local/local_attribution.h"

#include "platform/local/sdk_events.h"
#include "platform/log.h"

namespace {
constexpr std::string_view kSdk = "attribution";
}

void LocalAttribution::Start(const AttributionConfig& config) {
    // An empty token only warns: the start still counts and is recorded.
    if (config.appToken.empty()) Log::Warning("Attribution: Started without an app token.");
    _started = true;
    SdkEvents::Record(kSdk, "start", {{"appToken", config.appToken}, {"environment", ToString(config.environment)}});
}

void LocalAttribution::TrackAdRevenue(const AttributionAdRevenue& r) {
    // Warns and carries on, so an early report still reaches the record.
    if (!_started) Log::Warning("Attribution: Ad revenue reported before the SDK was started.");
    SdkEvents::Record(kSdk, "trackAdRevenue",
                      {{"source", r.source},
                       {"revenue", r.revenue},
                       {"currency", r.currency},
                       {"network", r.network},
                       {"adUnit", r.adUnit},
                       {"placement", r.placement}});
}
