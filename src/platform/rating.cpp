/*
 * Keeps one process-wide backend, created by Get on first use or replaced by Use.
 */
#include "platform/rating.h"

#include "platform/local/local_rating.h"

namespace {
std::unique_ptr<Rating>& Installed() {
    static std::unique_ptr<Rating> backend;
    return backend;
}
}  // namespace

Rating& Rating::Get() {
    auto& backend = Installed();
    if (!backend) backend = MakeLocalRating();
    return *backend;
}

// The previous backend is destroyed here, so references from an earlier Get() end with it.
void Rating::Use(std::unique_ptr<Rating> backend) { Installed() = backend ? std::move(backend) : MakeLocalRating(); }

std::unique_ptr<Rating> MakeLocalRating() { return std::make_unique<LocalRating>(); }
