/*
 * Holds the process-wide analytics service and turns its enums into text. Get makes a local
 * backend on first use and Use replaces the service, both through the one pointer in Installed().
 */
#include "platform/analytics.h"

#include "platform/local/local_analytics.h"

namespace {
std::unique_ptr<Analytics>& Installed() {
    static std::unique_ptr<Analytics> backend;
    return backend;
}
}  // namespace

std::string_view ToString(AnalyticsErrorSeverity severity) {
    switch (severity) {
        case AnalyticsErrorSeverity::Debug: return "Debug";
        case AnalyticsErrorSeverity::Info: return "Info";
        case AnalyticsErrorSeverity::Warning: return "Warning";
        case AnalyticsErrorSeverity::Error: return "Error";
        case AnalyticsErrorSeverity::Critical: return "Critical";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "Undefined";
}

std::string_view ToString(AnalyticsProgressionStatus status) {
    switch (status) {
        case AnalyticsProgressionStatus::Start: return "Start";
        case AnalyticsProgressionStatus::Complete: return "Complete";
        case AnalyticsProgressionStatus::Fail: return "Fail";
    }
    return "Undefined";
}

Analytics& Analytics::Get() {
    auto& backend = Installed();
    if (!backend) backend = MakeLocalAnalytics();
    return *backend;
}

void Analytics::Use(std::unique_ptr<Analytics> backend) {
    // The assignment destroys the previous backend, so a reference from an earlier Get() must not
    // be used after this.
    Installed() = backend ? std::move(backend) : MakeLocalAnalytics();
}

std::unique_ptr<Analytics> MakeLocalAnalytics(std::optional<AnalyticsSettings> settings) {
    return std::make_unique<LocalAnalytics>(std::move(settings));
}
