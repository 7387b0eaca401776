/*
 * Keeps the process's one Attribution backend in a function-local static. Get fills it with the
 * local backend on first use; Use replaces it and destroys the old one, so a reference taken from
 * Get must not be held across a Use.
 */
#include "platform/attribution.h"

#include "platform/fields.h"
#include "platform/local/local_attribution.h"

namespace {
std::unique_ptr<Attribution>& Installed() {
    static std::unique_ptr<Attribution> backend;
    return backend;
}
}  // namespace

// A value other than Production reads as "sandbox".
std::string_view ToString(AttributionEnvironment environment) {
    return environment == AttributionEnvironment::Production ? "production" : "sandbox";
}

Attribution& Attribution::Get() {
    auto& backend = Installed();
    if (!backend) backend = MakeLocalAttribution();
    return *backend;
}

void Attribution::Use(std::unique_ptr<Attribution> backend) {
    Installed() = backend ? std::move(backend) : MakeLocalAttribution();
}

std::unique_ptr<Attribution> MakeLocalAttribution() { return std::make_unique<LocalAttribution>(); }

void AttributionComponent::Inspect(Fields& f) {
    f.Enum("environment", environment,
           {{"Sandbox", AttributionEnvironment::Sandbox}, {"Production", AttributionEnvironment::Production}});
}
