/*
 * Stands behind the Analytics interface with three pieces of state: optional settings, a started
 * flag and a subscription to ad impressions. The getters answer straight from that state and
 * change nothing.
 */
#pragma once
// Local analytics backend: remembers whether it was started and records each call as an
// "analytics" line through SdkEvents.
#include "platform/analytics.h"
#include "platform/event.h"

class LocalAnalytics final : public Analytics {
public:
    explicit LocalAnalytics(std::optional<AnalyticsSettings> settings);

    void Initialize() override;
    bool IsInitialized() const override { return _initialized; }
    // Points into this object, so the pointer must not outlive it; null when no settings are held.
    const AnalyticsSettings* Settings() const override { return _settings ? &*_settings : nullptr; }
    void ConfigureAvailableCustomDimensions(int dimension, const std::vector<std::string>& values) override;
    void SetCustomDimension(int dimension, std::string_view value) override;
    void SetGlobalCustomEventFields(const std::map<std::string, std::string>& fields) override;
    void AddErrorEvent(AnalyticsErrorSeverity severity, std::string_view message) override;
    void AddProgressionEvent(AnalyticsProgressionStatus status, std::string_view progression, int score) override;
    void AddProgressionEvent(AnalyticsProgressionStatus status, std::string_view progression) override;
    // A constant answer, whatever the settings hold or whether Initialize has run.
    bool NeedsTrackingConsent() const override { return false; }
    void RequestTrackingAuthorization(TrackingAuthorizationListener& listener) override;
    void SubscribeToAdImpressions(Ads& ads) override;

private:
    Subscription _impressions;
    // Not owned: holding this pointer does not keep the Ads object alive.
    const Ads* _impressionSource = nullptr;
    std::optional<AnalyticsSettings> _settings;
    bool _initialized = false;
};
