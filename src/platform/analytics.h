#pragma once
// The analytics SDK as the game calls it. The local backend logs every call and records it
// through SdkEvents (a line of "sdk-events.jsonl", or memory in tests); it sends nothing anywhere.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Ads;

enum class AnalyticsErrorSeverity { Debug, Info, Warning, Error, Critical };
std::string_view ToString(AnalyticsErrorSeverity severity);
enum class AnalyticsProgressionStatus { Start, Complete, Fail };
std::string_view ToString(AnalyticsProgressionStatus status);

// The SDK's settings asset: what the game reads of it.
struct AnalyticsSettings {
    bool submitErrors = true;  // error events are sent only while this is on
    // Allowed values of custom dimensions 1, 2 and 3 (an empty list registers nothing).
    std::vector<std::string> customDimensions01;
    std::vector<std::string> customDimensions02;
    std::vector<std::string> customDimensions03;
};

// The four answers of the user to the device's tracking-consent question.
class TrackingAuthorizationListener {
public:
    virtual ~TrackingAuthorizationListener() = default;
    virtual void OnTrackingAuthorized() = 0;
    virtual void OnTrackingDenied() = 0;
    virtual void OnTrackingNotDetermined() = 0;
    virtual void OnTrackingRestricted() = 0;
};

class Analytics {
public:
    virtual ~Analytics() = default;

    // Starts the SDK. Events are only reported once this has been called.
    virtual void Initialize() = 0;
    // Whether Initialize has been called in this process.
    virtual bool IsInitialized() const = 0;
    // The settings asset, or nullptr when the game ships none.
    virtual const AnalyticsSettings* Settings() const = 0;

    // Registers the values custom dimension `dimension` (1..3) may take.
    virtual void ConfigureAvailableCustomDimensions(int dimension, const std::vector<std::string>& values) = 0;
    // Sets custom dimension `dimension` (1..3) for every later event.
    virtual void SetCustomDimension(int dimension, std::string_view value) = 0;
    // Replaces the fields attached to every later event.
    virtual void SetGlobalCustomEventFields(const std::map<std::string, std::string>& fields) = 0;
    virtual void AddErrorEvent(AnalyticsErrorSeverity severity, std::string_view message) = 0;
    // A progression step ("Level 3") with a score (the attempt number for rounds).
    virtual void AddProgressionEvent(AnalyticsProgressionStatus status, std::string_view progression, int score) = 0;
    // The same without a score ("Tutorial Complete").
    virtual void AddProgressionEvent(AnalyticsProgressionStatus status, std::string_view progression) = 0;

    // Whether this device asks the user before tracking (then the game asks first).
    virtual bool NeedsTrackingConsent() const = 0;
    // Asks the user; the listener hears the answer (it must outlive the question).
    virtual void RequestTrackingAuthorization(TrackingAuthorizationListener& listener) = 0;
    // Reports the impression revenue of every ad `ads` shows from now on (once per ads service).
    virtual void SubscribeToAdImpressions(Ads& ads) = 0;

    // The process-wide service (a local backend with default settings until one is installed).
    static Analytics& Get();
    // Installs `backend` (nullptr: a fresh local backend with default settings).
    static void Use(std::unique_ptr<Analytics> backend);
};

// The local backend; `settings` nullopt stands for a game without a settings asset.
std::unique_ptr<Analytics> MakeLocalAnalytics(std::optional<AnalyticsSettings> settings = AnalyticsSettings{});
