#include "platform/ads.h"

#include "platform/local/local_ads.h"

namespace {
// Never destroyed: the local backend holds a frame-loop hook, which must not outlive the loop's
// own table at exit.
std::unique_ptr<Ads>& Installed() {
    static auto* backend = new std::unique_ptr<Ads>();
    return *backend;
}
}  // namespace

Ads& Ads::Get() {
    auto& backend = Installed();
    if (!backend) backend = MakeLocalAds();
    return *backend;
}

void Ads::Use(std::unique_ptr<Ads> backend) { Installed() = backend ? std::move(backend) : MakeLocalAds(); }

std::unique_ptr<Ads> MakeLocalAds(LocalAdsOptions options) { return std::make_unique<LocalAds>(std::move(options)); }
