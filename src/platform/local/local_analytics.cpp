/*
 * Stands in for an analytics SDK by writing the calls it accepts as records through SdkEvents.
 * Calls are recorded whether or not Initialize has run. Dimension numbers are checked first, and a
 * call with one out of range is logged and dropped. Ad revenue comes by another path: a
 * subscription on the ads backend turns each paid impression into a record.
 */
#include "platform/local/local_analytics.h"

#include "platform/ads.h"
#include "platform/local/sdk_events.h"
#include "platform/log.h"

namespace {
constexpr std::string_view kSdk = "analytics";

bool ValidDimension(int dimension, std::string_view call) {
    if (dimension >= 1 && dimension <= 3) return true;
    Log::Warning("Analytics: {} with dimension {} ignored (dimensions are 1 to 3)", call, dimension);
    return false;
}
}  // namespace

LocalAnalytics::LocalAnalytics(std::optional<AnalyticsSettings> settings) : _settings(std::move(settings)) {}

void LocalAnalytics::Initialize() {
    _initialized = true;
    SdkEvents::Record(kSdk, "initialize");
}

void LocalAnalytics::ConfigureAvailableCustomDimensions(int dimension, const std::vector<std::string>& values) {
    if (!ValidDimension(dimension, "configureAvailableCustomDimensions")) return;
    SdkEvents::Record(kSdk, "configureAvailableCustomDimensions", {{"dimension", dimension}, {"values", values}});
}

void LocalAnalytics::SetCustomDimension(int dimension, std::string_view value) {
    if (!ValidDimension(dimension, "setCustomDimension")) return;
    SdkEvents::Record(kSdk, "setCustomDimension", {{"dimension", dimension}, {"value", value}});
}

void LocalAnalytics::SetGlobalCustomEventFields(const std::map<std::string, std::string>& fields) {
    SdkEvents::Record(kSdk, "setGlobalCustomEventFields", {{"fields", fields}});
}

void LocalAnalytics::AddErrorEvent(AnalyticsErrorSeverity severity, std::string_view message) {
    SdkEvents::Record(kSdk, "addErrorEvent", {{"severity", ToString(severity)}, {"message", message}});
}

void LocalAnalytics::AddProgressionEvent(AnalyticsProgressionStatus status, std::string_view progression, int score) {
    // Called at every round start and end: written straight out, keys in the order a record keeps.
    SdkEvents::RecordText(kSdk, "addProgressionEvent",
                          {{"progression01", progression}, {"score", {}, true, score}, {"status", ToString(status)}});
}

// Without a score the record has no score key at all, which keeps it distinct from a score of
// zero.
void LocalAnalytics::AddProgressionEvent(AnalyticsProgressionStatus status, std::string_view progression) {
    SdkEvents::Record(kSdk, "addProgressionEvent", {{"status", ToString(status)}, {"progression01", progression}});
}

void LocalAnalytics::RequestTrackingAuthorization(TrackingAuthorizationListener& listener) {
    // A desktop asks nobody: the answer is that the question does not apply.
    SdkEvents::Record(kSdk, "requestTrackingAuthorization");
    // The listener is answered before this call returns, so it must be ready for the callback when
    // it asks.
    listener.OnTrackingNotDetermined();
}

void LocalAnalytics::SubscribeToAdImpressions(Ads& ads) {
    // A second live subscription to the same source would record each impression twice, so the
    // existing one is kept. A different source, or a subscription that is no longer active, goes
    // on to subscribe afresh.
    if (_impressionSource == &ads && _impressions.Active()) return;
    _impressionSource = &ads;
    SdkEvents::Record(kSdk, "subscribeToAdImpressions");
    // The handle is kept for the check above. The lambda captures nothing, so recording an
    // impression uses no state of this object.
    _impressions = ads.onAdRevenuePaid.Subscribe([](const AdInfo& info) {
        SdkEvents::Record(kSdk, "addAdImpression",
                          {{"adUnitId", info.adUnitId}, {"networkName", info.networkName},
                           {"placement", info.placement}, {"revenue", info.revenue}});
    });
}
